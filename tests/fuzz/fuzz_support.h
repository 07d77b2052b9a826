#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// What every fuzz target shares: how a broken property is told, and a UTF-8
// reader of its own, written from RFC 3629 and the WHATWG decoder, not from the
// tool's.
namespace tabuscan::fuzz {

// The text with every byte outside printable ASCII written as \xNN, in quotes.
std::string Shown(std::string_view text);

// The bytes of UTF-16 units, in the machine's order, for a failure's message.
inline std::string_view BytesOf(std::u16string_view units)
{
    return {reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t)};
}

// A broken property ends the run as a crash, libFuzzer keeps the input: the
// property is named and the values shown on standard error first.
[[noreturn]] void Fail(std::string_view property, std::initializer_list<std::string_view> values = {});

inline void Require(bool holds, std::string_view property, std::initializer_list<std::string_view> values = {})
{
    if (!holds)
        Fail(property, values);
}

// Reads the character at text[pos] and moves past it; an ill-formed sequence
// gives U+FFFD and moves past its maximal subpart only (the WHATWG decoder,
// as Unicode recommends), so that a byte that may start a character is read again.
char32_t ReferenceCodePoint(std::string_view text, std::size_t& pos);

// The text decoded as ReferenceCodePoint reads it, and whether it was well formed.
struct Decoded {
    std::u32string text;
    bool valid = true;
};
Decoded DecodeUtf8(std::string_view text);

bool IsValidUtf8(std::string_view text);

// UTF-8 of Unicode scalar values.
std::string EncodeUtf8(std::u32string_view text);

// The text with every run of U+FFFD made one: decoders may differ in how many
// they give for one ill-formed stretch, never in where they give them.
std::u32string WithReplacementRunsMerged(std::u32string_view text);

} // namespace tabuscan::fuzz
