/*
 * Decodes UTF-8 one code point at a time, turning malformed input into U+FFFD, and encodes code
 * points back into one to four bytes.
 */
#include "common/utf8.h"

namespace tabuscan {

char32_t NextCodePoint(std::string_view text, std::size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80)
        return lead;
    // The lead byte gives the number of continuation bytes. Bytes 0x80 to 0xC1 are continuation
    // bytes or leads of overlong two-byte forms, so they are refused.
    const int trailing = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (trailing < 0 || lead > 0xF4)
        return kReplacementCharacter;
    // The lead keeps only its payload bits: with two trailing bytes, 0x3F >> 2 = 0x0F keeps four
    // bits.
    char32_t cp = lead & (0x3Fu >> trailing);
    for (int i = 0; i < trailing; ++i) {
        if (pos >= text.size() || !IsUtf8Continuation(text[pos]))
            return kReplacementCharacter;
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3Fu);
    }
    constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (0xE0 0x80 0x80 decodes to 0, which is below 0x800), values above
    // 0x10FFFF, and surrogates. The bytes already read stay consumed.
    if (cp < smallest[trailing] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacementCharacter;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace tabuscan
