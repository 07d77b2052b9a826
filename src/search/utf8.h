#pragma once

#include <cstddef>
#include <string_view>

namespace tabuscan {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point that starts at text[pos] and moves pos past it. An
// invalid or overlong sequence gives U+FFFD and consumes what it examined.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);

} // namespace tabuscan
