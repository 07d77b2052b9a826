// The --table and --column patterns: GlobMatches against a plain recursive
// matcher by code point ("*" any run, "?" one character, letters folded by
// Unicode's simple case folding); for text that is not UTF-8, what holds of
// any bytes.
#include "fuzz_support.h"

#include "common/letter_case.h"
#include "scan/filters.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>

namespace tabuscan::fuzz {
namespace {

// The reference matcher: one object per pattern and name, because m_known is keyed only on
// positions.
class ReferenceGlob {
public:
    ReferenceGlob(std::u32string pattern, std::u32string name) : m_pattern(std::move(pattern)), m_name(std::move(name)) {}

    // Whether the pattern from p matches the name from n; each (p, n) pair is worked out once and
    // then read from m_known.
    bool Matches(std::size_t p = 0, std::size_t n = 0)
    {
        const auto known = m_known.find({p, n});
        if (known != m_known.end())
            return known->second;
        bool matches = false;
        // An exhausted pattern matches only an exhausted name.
        if (p == m_pattern.size())
            matches = n == m_name.size();
        else if (m_pattern[p] == U'*')
            matches = Matches(p + 1, n) || (n < m_name.size() && Matches(p, n + 1));
        else if (n < m_name.size())
            matches = (m_pattern[p] == U'?' || SimpleCaseFolded(m_pattern[p]) == SimpleCaseFolded(m_name[n])) && Matches(p + 1, n + 1);
        m_known[{p, n}] = matches;
        return matches;
    }

private:
    std::u32string m_pattern, m_name;
    std::map<std::pair<std::size_t, std::size_t>, bool> m_known; // keeps "a*b*c*" from going exponential
};

} // namespace
} // namespace tabuscan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tabuscan::fuzz;
    FuzzedDataProvider input(data, size);
    const std::string pattern = input.ConsumeRandomLengthString(64);
    const std::string name = input.ConsumeRandomLengthString(128);

    const bool matches = tabuscan::GlobMatches(pattern, name);
    // The reference is consulted only when both texts decode cleanly; otherwise only the
    // byte-level properties below are checked.
    const auto decodedPattern = DecodeUtf8(pattern), decodedName = DecodeUtf8(name);
    if (decodedPattern.valid && decodedName.valid)
        Require(matches == ReferenceGlob(decodedPattern.text, decodedName.text).Matches(),
                "GlobMatches as the reference matcher", {pattern, name});
    if (pattern.find_first_of("*?") == std::string::npos && tabuscan::EqualIgnoringAsciiCase(pattern, name))
        Require(matches, "a pattern without wildcards takes the name it spells, ASCII letters in either case",
                {pattern, name});
    // A valid name cannot hold ill-formed bytes, so it must not match such a pattern.
    if (pattern.find_first_of("*?") == std::string::npos && !decodedPattern.valid && decodedName.valid)
        Require(!matches, "bytes that are not UTF-8 take only themselves", {pattern, name});
    Require(tabuscan::GlobMatches("*", name), "\"*\" takes every name", {name});
    // A name containing "*" or "?" would be read as a pattern, so it is skipped here.
    if (name.find_first_of("*?") == std::string::npos)
        Require(tabuscan::GlobMatches(name, name), "a name without wildcards takes itself", {name});
    // The added "*" may take nothing, so everything the pattern matched must still match.
    Require(tabuscan::GlobMatches("*" + pattern, name) || !matches, "a leading \"*\" takes more, never less",
            {pattern, name});
    return 0;
}
