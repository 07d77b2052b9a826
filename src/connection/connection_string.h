#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tabuscan {

class Query;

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
    // A whole ODBC connection string, used in place of the data source.
    std::optional<std::string> extendedProperties;
};

// Throws Error when the string is malformed or names a provider other than
// the one for ODBC data sources.
ConnectionSettings ParseConnectionString(std::string_view text);

// "Provider=MSDASQL.1;Persist Security Info=True;User ID=" login ";Password="
// password ";Data Source=" data source. A value that holds ";", "=", a quote,
// or a blank at either end is written in double quotes (a double quote inside
// doubled), so that it reads back whole; any other value goes in as it is.
std::string ConnectionStringFor(std::string_view dataSource, std::string_view login, std::string_view password);

// The same for a whole ODBC connection string (DSN-less, "Driver=...;Server=...;"),
// carried as "Extended Properties" in place of the data source.
std::string DriverConnectionStringFor(std::string_view odbcConnectionString, std::string_view login,
                                      std::string_view password);

// The connection string, its connection then to use the database: "Initial Catalog=" database.
std::string WithInitialCatalog(std::string_view connectionString, std::string_view database);

// Sets ConnectionStringFor(...) on the query. Throws DatabaseError when the
// text differs from the one the query holds while it is open.
void ComposeConnectionString(Query& query, std::string_view dataSource, std::string_view login, std::string_view password);

} // namespace tabuscan
