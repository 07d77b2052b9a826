/*
 * Changes and compares case for ASCII letters only, and folds a code point by binary search over a
 * sorted table of code-point pairs.
 */
#include "common/letter_case.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tabuscan {
namespace {

constexpr std::pair<char32_t, char32_t> kSimpleCaseFolding[] = {
#include "common/case_folding_table.inc"
};
// The lookup below is a binary search, so the table must stay sorted by code point; the build
// fails otherwise.
static_assert(std::is_sorted(std::begin(kSimpleCaseFolding), std::end(kSimpleCaseFolding)));

} // namespace

std::string AsciiLowered(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), AsciiLower);
    return lowered;
}

std::string AsciiUppered(std::string_view text)
{
    std::string uppered(text);
    std::transform(uppered.begin(), uppered.end(), uppered.begin(), AsciiUpper);
    return uppered;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // Both ranges are given in full, so texts of different lengths compare unequal instead of
    // reading past the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

char32_t SimpleCaseFolded(char32_t cp)
{
    const auto* found = std::lower_bound(std::begin(kSimpleCaseFolding), std::end(kSimpleCaseFolding), cp,
                                         [](const auto& entry, char32_t wanted) { return entry.first < wanted; });
    return found != std::end(kSimpleCaseFolding) && found->first == cp ? found->second : cp;
}

} // namespace tabuscan
