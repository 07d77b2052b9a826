#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabuscan {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Whether the byte continues a UTF-8 sequence rather than starting a character.
constexpr bool IsUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Decodes the code point that starts at text[pos] and moves pos past it. An
// invalid or overlong sequence gives U+FFFD and consumes what it examined.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);

// Appends the code point, which must be a Unicode scalar value, as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

} // namespace tabuscan
