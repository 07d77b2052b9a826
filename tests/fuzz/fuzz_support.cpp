/*
 * Reports broken properties and gives the fuzz targets a UTF-8 decoder and encoder separate from
 * the tool's. Fail prints the property and each value through Shown and then aborts, and Require
 * calls it only when the property fails. ReferenceCodePoint reads one character at a time.
 * DecodeUtf8 runs ReferenceCodePoint over a whole text and marks the text invalid wherever a
 * U+FFFD came from a bad sequence. EncodeUtf8 and WithReplacementRunsMerged put decoded texts into
 * a form that can be compared with the tool's output.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace tabuscan::fuzz {

constexpr char32_t kReplacement = 0xFFFD;

std::string Shown(std::string_view text)
{
    std::string shown = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A backslash or a quote is written as \xNN like the other escaped bytes, so the shown
        // form cannot be misread.
        if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"') {
            shown += c;
        } else {
            char escaped[8];
            // "\x", two hex digits and the terminator fit in the 8 bytes.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown + "\"";
}

void Fail(std::string_view property, std::initializer_list<std::string_view> values)
{
    // %.* bounds the print, since a string_view need not end in a terminator.
    std::fprintf(stderr, "\nproperty broken: %.*s\n", static_cast<int>(property.size()), property.data());
    for (const auto value : values)
        std::fprintf(stderr, "  %s\n", Shown(value).c_str());
    std::abort();
}

char32_t ReferenceCodePoint(std::string_view text, std::size_t& pos)
{
    // The caller keeps pos below text.size(); the lead byte is always consumed.
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80)
        return lead;
    int needed = 0;
    char32_t cp = 0;
    // These bounds apply to the next continuation byte, and only the first one is narrowed.
    unsigned lower = 0x80, upper = 0xBF;
    // C0 and C1 would start overlong forms, and lone continuation bytes and F5 to FF reach the
    // else branch, which skips just that one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        cp = lead & 0x0Fu;
        lower = lead == 0xE0 ? 0xA0 : lower; // no overlong form
        upper = lead == 0xED ? 0x9F : upper; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        cp = lead & 0x07u;
        lower = lead == 0xF0 ? 0x90 : lower; // no overlong form
        upper = lead == 0xF4 ? 0x8F : upper; // nothing past U+10FFFF
    } else {
        return kReplacement;
    }
    for (int i = 0; i < needed; ++i) {
        if (pos >= text.size())
            return kReplacement;
        const auto next = static_cast<unsigned char>(text[pos]);
        // pos is not advanced, so E2 41 gives U+FFFD and then 'A'.
        if (next < lower || next > upper)
            return kReplacement; // that byte is read again
        ++pos;
        lower = 0x80;
        upper = 0xBF;
        // For C3 A9, cp starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (next & 0x3Fu);
    }
    return cp;
}

Decoded DecodeUtf8(std::string_view text)
{
    Decoded decoded;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = ReferenceCodePoint(text, pos);
        // U+FFFD written as such is EF BF BD, three bytes; a replacement never is.
        if (cp == kReplacement && text.substr(start, pos - start) != "\xEF\xBF\xBD")
            decoded.valid = false;
        decoded.text += cp;
    }
    return decoded;
}

bool IsValidUtf8(std::string_view text)
{
    return DecodeUtf8(text).valid;
}

std::string EncodeUtf8(std::u32string_view text)
{
    std::string out;
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        // For 0xE9, there is 1 trailing byte, the lead is 0xC0 | (0xE9 >> 6) = 0xC3, and the
        // trailing byte is 0x80 | 0x29 = 0xA9.
        const int trailing = cp < 0x800 ? 1 : cp < 0x10000 ? 2 : 3;
        constexpr unsigned char leadMarks[] = {0, 0xC0, 0xE0, 0xF0};
        out += static_cast<char>(leadMarks[trailing] | (cp >> (6 * trailing)));
        for (int i = trailing - 1; i >= 0; --i)
            out += static_cast<char>(0x80 | ((cp >> (6 * i)) & 0x3F));
    }
    return out;
}

std::u32string WithReplacementRunsMerged(std::u32string_view text)
{
    std::u32string merged;
    for (const char32_t cp : text)
        if (cp != kReplacement || merged.empty() || merged.back() != kReplacement)
            merged += cp;
    return merged;
}

} // namespace tabuscan::fuzz
