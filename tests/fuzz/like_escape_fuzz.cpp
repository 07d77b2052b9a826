// The text as typed (-F): the predicate's LIKE pattern, read by a LIKE matcher
// of this test's own with SQL Server's rules, matches exactly the values that
// hold the text: the text itself, the text among other characters, and none
// of the near misses (a character dropped, changed or added, a wildcard of
// the text replaced by a letter it would have taken).
#include "fuzz_support.h"
#include "tsql_tokens.h"

#include "common/errors.h"
#include "connection/utf16.h"
#include "scan/scan_statements.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tabuscan::fuzz {
namespace {

// One element of a LIKE pattern as SQL Server reads it.
struct LikeElement {
    enum Kind { AnyRun, AnyOne, Unit, Class } kind;
    char16_t unit = 0;
    std::vector<std::pair<char16_t, char16_t>> ranges; // of a class
    bool negated = false;                              // [^...]
};

// %: any run, _: any one character, [a-z]/[^...]: one of a class, the escape
// character: the character after it as itself. Nothing when the pattern ends in
// the escape character: SQL Server's LIKE then matches nothing.
std::optional<std::vector<LikeElement>> ReadLikePattern(std::u16string_view pattern, char16_t escape)
{
    std::vector<LikeElement> elements;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        if (c == escape) {
            if (++i == pattern.size())
                return std::nullopt;
            elements.push_back({.kind = LikeElement::Unit, .unit = pattern[i]});
        } else if (c == u'%') {
            elements.push_back({.kind = LikeElement::AnyRun});
        } else if (c == u'_') {
            elements.push_back({.kind = LikeElement::AnyOne});
        } else if (c == u'[' && pattern.find(u']', i + 1) != std::u16string_view::npos) {
            LikeElement set{.kind = LikeElement::Class};
            std::size_t j = i + 1;
            if (pattern[j] == u'^') {
                set.negated = true;
                ++j;
            }
            for (; pattern[j] != u']'; ++j) {
                if (j + 2 < pattern.size() && pattern[j + 1] == u'-' && pattern[j + 2] != u']') {
                    set.ranges.emplace_back(pattern[j], pattern[j + 2]);
                    j += 2;
                } else {
                    set.ranges.emplace_back(pattern[j], pattern[j]);
                }
            }
            elements.push_back(set);
            i = j;
        } else {
            elements.push_back({.kind = LikeElement::Unit, .unit = c});
        }
    }
    return elements;
}

bool TakesOne(const LikeElement& element, char16_t c)
{
    switch (element.kind) {
    case LikeElement::AnyOne:
        return true;
    case LikeElement::Unit:
        return element.unit == c;
    case LikeElement::Class: {
        bool inside = false;
        for (const auto& [low, high] : element.ranges)
            inside = inside || (c >= low && c <= high);
        return inside != element.negated;
    }
    case LikeElement::AnyRun:
        break;
    }
    return false;
}

// Whether the whole value is taken by the pattern (binary comparison).
bool Like(std::u16string_view value, const std::vector<LikeElement>& pattern)
{
    // taken[j]: the elements read so far take the first j units of the value.
    std::vector<char> taken(value.size() + 1, false), next(value.size() + 1);
    taken[0] = true;
    for (const auto& element : pattern) {
        for (std::size_t j = 0; j <= value.size(); ++j) {
            if (element.kind == LikeElement::AnyRun)
                next[j] = taken[j] || (j > 0 && next[j - 1]);
            else
                next[j] = j > 0 && taken[j - 1] && TakesOne(element, value[j - 1]);
        }
        taken.swap(next);
    }
    return taken[value.size()];
}

} // namespace
} // namespace tabuscan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tabuscan::fuzz;
    FuzzedDataProvider input(data, size);
    const std::string text = input.ConsumeRandomLengthString(64);
    const std::string others = input.ConsumeRandomLengthString(64);

    std::string predicate;
    try {
        predicate = tabuscan::ComposeMatchPredicate("c", text, tabuscan::TextMatch::Literal);
    } catch (const tabuscan::Error&) {
        Require(text.find('\0') != std::string::npos, "the predicate is refused only for a NUL", {text});
        return 0;
    }
    Require(text.find('\0') == std::string::npos, "a NUL is refused", {text});
    const auto tokens = ReadTokens(predicate);
    Require(tokens && tokens->size() == 5
                && Matches(*tokens,
                           {Keyword("c"), Keyword("like"), StringOf((*tokens)[2].text), Keyword("escape"),
                            StringOf((*tokens)[4].text)}),
            "the predicate is c like 'P' escape 'E'", {predicate});
    // What the server gets: the statement in UTF-16.
    const std::u16string escape = tabuscan::ToUtf16((*tokens)[4].text);
    Require(escape.size() == 1, "the escape is one character", {predicate});
    const auto pattern = ReadLikePattern(tabuscan::ToUtf16((*tokens)[2].text), escape[0]);
    Require(pattern.has_value(), "the pattern does not end in its escape character", {predicate});

    const std::u16string wanted = tabuscan::ToUtf16(text);
    const std::u16string noise = tabuscan::ToUtf16(others);
    std::vector<std::u16string> values = {wanted, noise + wanted, wanted + noise, noise + wanted + noise, noise,
                                          u"",    wanted + wanted};
    const char16_t stranger = noise.empty() ? u'x' : noise[0];
    const std::size_t step = wanted.size() / 8 + 1;
    for (std::size_t i = 0; i < wanted.size(); i += step) {
        values.push_back(std::u16string(wanted).erase(i, 1));
        values.push_back(std::u16string(wanted).insert(i, 1, stranger));
        std::u16string changed = wanted;
        changed[i] = changed[i] == stranger ? static_cast<char16_t>(stranger + 1) : stranger;
        values.push_back(noise + changed + noise);
    }
    // A wildcard read as one would take a letter; the text as typed must not.
    std::u16string tamed = wanted;
    for (auto& c : tamed)
        if (c == u'%' || c == u'_' || c == u'[' || c == escape[0])
            c = u'a';
    values.push_back(tamed);
    values.push_back(noise + tamed + noise);

    for (const auto& value : values) {
        const bool holds = value.find(wanted) != std::u16string::npos;
        if (Like(value, *pattern) != holds)
            Fail(holds ? "the pattern takes every value that holds the text"
                       : "the pattern takes no value that does not hold the text",
                 {text, predicate, BytesOf(value)});
    }
    return 0;
}
