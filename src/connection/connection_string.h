#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tabuscan {

// The string the query component holds until the user first composes one.
extern const std::string kDesignTimeConnectionString;

// What a connection string asks for, read by the connection-string syntax:
// "key=value" pairs joined by ";", keys without regard to case, a value in
// double or single quotes when it holds ";" (a doubled quote stands for one),
// an unquoted value without blanks at its ends. A key given twice counts last.
struct ConnectionSettings {
    std::string provider;
    std::string dataSource;
    std::string userId;
    std::string password;
    std::optional<std::string> initialCatalog;
};

// Throws Error when the string is malformed or names a provider other than
// the one for ODBC data sources.
ConnectionSettings ParseConnectionString(std::string_view text);

} // namespace tabuscan
