#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ODBC connection strings as SQLDriverConnect reads them: "key=value" pairs
// joined by ";", a value in braces holding ";" and "=" as text, "}}" inside
// braces standing for "}".
namespace tabuscan {

struct OdbcAttribute {
    std::string key;
    std::string value;
    bool operator==(const OdbcAttribute&) const = default;
};

// The pairs in their order. Blanks around a key and around an unbraced value
// are not theirs. Never throws, whatever the text: a part without "=", or
// whose key is empty or holds a brace, is skipped, so is what follows a
// closing brace up to the next ";", and a brace that never closes runs to the end.
std::vector<OdbcAttribute> ParseOdbcConnectionString(std::string_view text);

// "key={value};", a "}" in the value doubled: ParseOdbcConnectionString reads
// it back as it was, whatever the value holds. Throws Error for a key it could
// not read back: empty, with blanks at its ends, or holding "=", ";", "{" or "}".
std::string OdbcAttributeText(std::string_view key, std::string_view value);

// The pairs one after another, each as OdbcAttributeText writes it.
std::string ComposeOdbcConnectionString(const std::vector<OdbcAttribute>& attributes);

// The value of the first pair with the key, letter case aside (ODBC takes the
// first); none when no pair has it.
std::optional<std::string> OdbcAttributeValue(const std::vector<OdbcAttribute>& attributes, std::string_view key);

// Whether the string itself says who logs in: a UID, Trusted_Connection=Yes
// (or True), or an Authentication method.
bool NamesALogin(std::string_view odbcConnectionString);

// The string asking for Windows authentication: "Trusted_Connection=Yes;"
// after it, a ";" put between where it has none at its end.
std::string WithTrustedConnection(std::string_view odbcConnectionString);

// "DSN={name};Trusted_Connection=Yes;": the data source with Windows authentication.
std::string TrustedConnectionTo(std::string_view dataSource);

} // namespace tabuscan
