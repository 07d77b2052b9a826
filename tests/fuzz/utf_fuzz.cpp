// UTF-8 and UTF-16 at the ODBC boundary: valid text goes both ways unchanged;
// invalid text never stops a conversion, gives U+FFFD where it was invalid
// and nowhere else, and what comes out is always valid.
#include "fuzz_support.h"

#include "common/utf8.h"
#include "connection/utf16.h"

#include <cstdint>
#include <cstring>

namespace tabuscan::fuzz {
namespace {

bool IsHighSurrogate(char32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool IsLowSurrogate(char32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The code points of UTF-16 units, an unpaired surrogate as U+FFFD.
std::u32string CodePointsOf(std::u16string_view units)
{
    std::u32string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            // The two halves make one code point. For D83D DE00: (0xD83D − 0xD800) << 10 is
            // 0xF400, plus 0xDE00 − 0xDC00 is 0xF600, plus 0x10000 gives 0x1F600. Then i skips the
            // low half.
            out += 0x10000 + ((char32_t{units[i]} - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        } else {
            // A lone high surrogate, a high surrogate at the end, or a low surrogate with no high
            // one before it each become one U+FFFD.
            out += IsHighSurrogate(units[i]) || IsLowSurrogate(units[i]) ? char32_t{0xFFFD} : char32_t{units[i]};
        }
    }
    return out;
}

// Valid only when every surrogate is a high one directly followed by a low one; the loop steps
// over the low half of each pair.
bool IsValidUtf16(std::u16string_view units)
{
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1]))
            ++i;
        else if (IsHighSurrogate(units[i]) || IsLowSurrogate(units[i]))
            return false;
    }
    return true;
}

void CheckFromUtf8(std::string_view bytes)
{
    const Decoded reference = DecodeUtf8(bytes);

    std::u32string decoded;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t before = pos;
        const char32_t cp = tabuscan::NextCodePoint(bytes, pos);
        // Each call must consume at least one byte and stay inside the text; otherwise this loop
        // would never end or would read past the end.
        Require(pos > before && pos <= bytes.size(), "NextCodePoint moves on within the text", {bytes});
        Require(cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF), "NextCodePoint gives a scalar value", {bytes});
        decoded += cp;
    }
    // Runs of U+FFFD are merged on both sides, so a different count of replacements for one
    // invalid stretch still compares equal.
    Require(WithReplacementRunsMerged(decoded) == WithReplacementRunsMerged(reference.text),
            "NextCodePoint keeps every valid character and gives U+FFFD where the text is invalid", {bytes});

    std::string encoded;
    for (const char32_t cp : decoded)
        tabuscan::AppendUtf8(encoded, cp);
    // Encoding the code points one at a time must give the same bytes as the reference encoding of
    // the whole string.
    Require(encoded == EncodeUtf8(decoded), "AppendUtf8 writes UTF-8", {bytes, encoded});

    const std::u16string wide = tabuscan::ToUtf16(bytes);
    Require(IsValidUtf16(wide), "ToUtf16 gives valid UTF-16", {bytes, BytesOf(wide)});
    // ToUtf16 must read the bytes exactly as NextCodePoint does, replacement for replacement, and
    // not merely give valid output.
    Require(CodePointsOf(wide) == decoded, "ToUtf16 gives the characters NextCodePoint reads", {bytes, BytesOf(wide)});
    const std::string back = tabuscan::ToUtf8(wide);
    Require(IsValidUtf8(back), "ToUtf8 gives valid UTF-8", {bytes, back});
    // Valid input must come back byte for byte. Invalid input cannot, so it is compared with the
    // re-encoding of what NextCodePoint read.
    if (reference.valid)
        Require(back == bytes, "valid UTF-8 goes to UTF-16 and back unchanged", {bytes, back});
    else
        Require(back == encoded, "invalid UTF-8 comes back as the characters read", {bytes, back});
}

void CheckFromUtf16(std::u16string_view units)
{
    const std::string narrow = tabuscan::ToUtf8(units);
    Require(IsValidUtf8(narrow), "ToUtf8 gives valid UTF-8", {BytesOf(units), narrow});
    // CodePointsOf turns each unpaired surrogate into one U+FFFD, so ToUtf8 may neither drop nor
    // double them.
    Require(DecodeUtf8(narrow).text == CodePointsOf(units),
            "ToUtf8 keeps every character and gives one U+FFFD for each unpaired surrogate", {BytesOf(units), narrow});
    const std::u16string back = tabuscan::ToUtf16(narrow);
    // Only valid UTF-16 has to come back unchanged; an unpaired surrogate became U+FFFD and cannot
    // return.
    if (IsValidUtf16(units))
        Require(back == units, "valid UTF-16 goes to UTF-8 and back unchanged", {BytesOf(units), BytesOf(back)});
}

} // namespace
} // namespace tabuscan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tabuscan::fuzz;
    CheckFromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    // The same bytes as UTF-16 units, in the machine's byte order.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    CheckFromUtf16(units);
    return 0;
}
