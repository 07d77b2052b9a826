#include "scan/filters.h"

#include "common/letter_case.h"
#include "common/utf8.h"

#include <algorithm>

namespace tabuscan {
namespace {

// A "?" takes one character, not one byte: the bytes that continue a UTF-8 sequence go with it.
std::size_t CharacterLength(std::string_view text, std::size_t pos)
{
    std::size_t end = pos + 1;
    while (end < text.size() && IsUtf8Continuation(text[end]))
        ++end;
    return end - pos;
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

bool GlobMatches(std::string_view pattern, std::string_view name)
{
    // Greedy with one step back to the last "*": linear for any pattern.
    std::size_t p = 0, n = 0;
    std::size_t starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += CharacterLength(name, n);
        } else if (p < pattern.size() && AsciiLower(pattern[p]) == AsciiLower(name[n])) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            resumeAt += CharacterLength(name, resumeAt);
            n = resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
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
