/*
 * Reads and writes ODBC connection strings as lists of key/value pairs. ParseOdbcConnectionString
 * splits text into pairs with the two helpers above it. OdbcAttributeText and
 * ComposeOdbcConnectionString write pairs back in the braced form the parser reads.
 * OdbcAttributeValue, NamesALogin and the Trusted_Connection builders work on those pairs or
 * strings.
 */
#include "connection/odbc_connection_string.h"

#include "common/blanks.h"
#include "common/errors.h"
#include "common/letter_case.h"
#include "common/quoting.h"

#include <algorithm>

namespace tabuscan {
namespace {

// Past the next ";" from pos, or the end.
std::size_t AfterSeparator(std::string_view text, std::size_t pos)
{
    // With no ";" left, the end of the text is returned, which ends the parse loop.
    const auto separator = text.find(';', pos);
    return separator == std::string_view::npos ? text.size() : separator + 1;
}

// The braced value that starts after the opening brace at pos, and where it ends.
std::string BracedValue(std::string_view text, std::size_t& pos)
{
    std::string value;
    while (pos < text.size()) {
        const char c = text[pos++];
        // A doubled brace is one literal "}", and a single one ends the value with pos just past
        // it: "a}}b}c" gives "a}b" with pos at "c".
        if (c != '}') {
            value += c;
        } else if (pos < text.size() && text[pos] == '}') {
            value += '}';
            ++pos;
        } else {
            break;
        }
    }
    return value;
}

} // namespace

std::vector<OdbcAttribute> ParseOdbcConnectionString(std::string_view text)
{
    std::vector<OdbcAttribute> attributes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto equals = text.find_first_of("=;", pos);
        // A part with no "=" before its ";" is skipped whole; with neither left, AfterSeparator
        // returns the end and the loop stops.
        if (equals == std::string_view::npos || text[equals] == ';') {
            pos = AfterSeparator(text, pos);
            continue;
        }
        const std::string key(Trimmed(text.substr(pos, equals - pos)));
        // For a value of blanks only, find_first_not_of gives npos; the min turns it into the end,
        // so the brace check fails and the value is empty.
        pos = std::min(text.find_first_not_of(kBlanks, equals + 1), text.size());
        std::string value;
        if (pos < text.size() && text[pos] == '{') {
            ++pos;
            value = BracedValue(text, pos);
            // Text after the closing brace up to the next ";" is dropped, so "PWD={x;y}junk;"
            // gives the value x;y.
            pos = AfterSeparator(text, pos);
        } else {
            value = Trimmed(text.substr(pos, text.find(';', pos) - pos));
            pos = AfterSeparator(text, pos);
        }
        // The value is read before the key is judged, so a refused pair still moves pos past its
        // own braced value.
        if (!key.empty() && key.find_first_of("{}") == std::string::npos)
            attributes.push_back({key, std::move(value)});
    }
    return attributes;
}

std::string OdbcAttributeText(std::string_view key, std::string_view value)
{
    if (key.empty() || key != Trimmed(key) || key.find_first_of("=;{}") != std::string_view::npos)
        throw Error("An ODBC connection string cannot hold the key \"" + std::string(key) + "\"");
    return std::string(key) + "=" + Enclosed(value, '{', '}') + ";";
}

std::string ComposeOdbcConnectionString(const std::vector<OdbcAttribute>& attributes)
{
    std::string text;
    for (const auto& attribute : attributes)
        text += OdbcAttributeText(attribute.key, attribute.value);
    return text;
}

std::optional<std::string> OdbcAttributeValue(const std::vector<OdbcAttribute>& attributes, std::string_view key)
{
    for (const auto& attribute : attributes)
        if (EqualIgnoringAsciiCase(attribute.key, key))
            return attribute.value;
    return std::nullopt;
}

bool NamesALogin(std::string_view odbcConnectionString)
{
    const auto attributes = ParseOdbcConnectionString(odbcConnectionString);
    const auto given = [&](std::string_view key) {
        const auto value = OdbcAttributeValue(attributes, key);
        return value && !value->empty();
    };
    const auto trusted = OdbcAttributeValue(attributes, "Trusted_Connection");
    return given("UID") || given("Authentication")
        || (trusted && (EqualIgnoringAsciiCase(*trusted, "yes") || EqualIgnoringAsciiCase(*trusted, "true")));
}

std::string WithTrustedConnection(std::string_view odbcConnectionString)
{
    std::string text(odbcConnectionString);
    // An empty string gets no leading ";" and becomes just "Trusted_Connection=Yes;".
    if (!text.empty() && !text.ends_with(';'))
        text += ';';
    return text + "Trusted_Connection=Yes;";
}

std::string TrustedConnectionTo(std::string_view dataSource)
{
    return WithTrustedConnection(OdbcAttributeText("DSN", dataSource));
}

} // namespace tabuscan
