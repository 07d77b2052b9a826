/*
 * Builds quoted names and string literals for statements by putting text between marks and
 * doubling each closing mark found inside it.
 */
#include "common/quoting.h"

#include "common/errors.h"

#include <algorithm>

namespace tabuscan {

std::string Enclosed(std::string_view text, char open, char close)
{
    std::string out(1, open);
    out.reserve(text.size() + 2);
    for (char c : text) {
        out += c;
        // Only the closing mark is doubled: Enclosed("a]b", '[', ']') gives [a]]b].
        if (c == close)
            out += c;
    }
    return out + close;
}

void RequireNoNul(std::string_view value, std::string_view what)
{
    if (value.find('\0') != std::string_view::npos)
        throw Error(std::string(what) + " holds a NUL character, which no statement can carry");
}

std::string BracketedName(std::string_view name)
{
    return Enclosed(name, '[', ']');
}

std::string QuotedName(std::string_view name)
{
    RequireNoNul(name, "The name");
    // A name without "]" goes in brackets; a name with "]" goes in double quotes, and any '"'
    // inside it is doubled.
    return name.find(']') == std::string_view::npos ? BracketedName(name) : Enclosed(name, '"', '"');
}

std::string StringLiteral(std::string_view text)
{
    // A single byte at or above 0x80 makes the whole literal an N'...' one.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return (ascii ? "" : "N") + Enclosed(text, '\'', '\'');
}

std::string UnicodeStringLiteral(std::string_view text)
{
    return "N" + Enclosed(text, '\'', '\'');
}

} // namespace tabuscan
