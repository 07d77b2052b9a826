#pragma once

#include <string>
#include <string_view>

// Letter case as SQL Server's usual collations, ODBC and connection strings
// ignore it in keys and names: ASCII letters only, every other byte as it is.
namespace tabuscan {

constexpr char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiLowered(std::string_view text);
std::string AsciiUppered(std::string_view text);

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// Unicode's simple case folding of one code point (CaseFolding.txt, its C and S
// mappings): "Č" and "č" both give "č", "Σ" and "ς" both "σ"; a code point
// without a folding gives itself. As SQL Server's case-insensitive collations
// take names, letter for letter.
char32_t SimpleCaseFolded(char32_t cp);

} // namespace tabuscan
