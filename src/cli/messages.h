#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The program's own words in the user's language, through gettext: the
// catalogs of po/, installed beside the program. The lines of results are
// data, not words, and are never translated.
namespace tabuscan::cli {

// Takes the language from LANGUAGE, LC_ALL, LC_MESSAGES or LANG; on Windows,
// where none is set, from the user's display language. English without a catalog.
void ChooseLanguage();

// The English text in the chosen language, UTF-8.
const char* Tr(const char* english);

// Marks a text for the catalogs where Tr is called on it later.
constexpr const char* TrLater(const char* english)
{
    return english;
}

// The text with %1, %2, ... replaced by the values: a translation may put them
// in another order.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> values);

} // namespace tabuscan::cli
