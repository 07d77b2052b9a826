#include "scan/filters.h"

#include "common/letter_case.h"
#include "common/utf8.h"

#include <algorithm>

namespace tabuscan {
namespace {

// Where a byte that is not UTF-8 stands in a folded text: past every code
// point, so that such bytes match only themselves.
constexpr char32_t kStrayByte = 0x110000;

// The text's code points, each folded: "?" takes one character, not one byte,
// and letters beyond ASCII match in either case.
std::u32string Folded(std::string_view text)
{
    constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
    std::u32string folded;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = NextCodePoint(text, pos);
        if (cp == kReplacementCharacter && text.substr(start, pos - start) != kReplacementUtf8)
            for (std::size_t i = start; i < pos; ++i)
                folded += kStrayByte + static_cast<unsigned char>(text[i]);
        else
            folded += SimpleCaseFolded(cp);
    }
    return folded;
}

// Any pattern of the list takes "qualifier.name" when it holds ".", else "name".
bool AnyTakes(const std::vector<std::string>& patterns, std::string_view qualifier, std::string_view name)
{
    const std::string qualified = std::string(qualifier) + "." + std::string(name);
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return GlobMatches(pattern, pattern.find('.') == std::string::npos ? name : std::string_view(qualified));
    });
}

} // namespace

bool GlobMatches(std::string_view patternText, std::string_view nameText)
{
    const std::u32string pattern = Folded(patternText);
    const std::u32string name = Folded(nameText);
    // Greedy with one step back to the last "*": linear for any pattern.
    std::size_t p = 0, n = 0;
    std::size_t starAt = std::u32string::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starAt != std::u32string::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

bool NameFilter::TakesTable(std::string_view schema, std::string_view table) const
{
    return (tables.empty() || AnyTakes(tables, schema, table)) && !AnyTakes(excludedTables, schema, table);
}

bool NameFilter::TakesColumn(std::string_view table, std::string_view column) const
{
    return columns.empty() || AnyTakes(columns, table, column);
}

} // namespace tabuscan
