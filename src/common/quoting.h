#pragma once

#include <string>
#include <string_view>

// How a value keeps its place in a statement or a connection string: it is
// written so that it can never end early and run as text of its own.
namespace tabuscan {

// The text between an opening and a closing mark, the closing mark doubled
// inside it: how T-SQL literals and names, connection-string values and ODBC
// braces keep a value from ending early.
std::string Enclosed(std::string_view text, char open, char close);

// A NUL ends the text on its way to the server with some drivers (MariaDB's
// cuts the statement there), and no T-SQL literal can hold one in a form every
// server reads alike: throws Error naming what holds one.
void RequireNoNul(std::string_view value, std::string_view what);

// [name], a "]" doubled: SQL Server's bracketed name.
std::string BracketedName(std::string_view name);

// A name quoted so that it stays one name on every T-SQL server: bracketed, or
// "name" with '"' doubled when it holds "]" (SQL Server takes "]]" inside
// brackets, some T-SQL servers do not; both take a double-quoted name while
// QUOTED_IDENTIFIER is on, as ODBC connections have it). Refuses a NUL.
std::string QuotedName(std::string_view name);

// A string literal, its apostrophes doubled; non-ASCII text goes as a Unicode
// literal N'...' so that it does not pass through the database's code page on
// its way to a Unicode column.
std::string StringLiteral(std::string_view text);

// N'...', whatever the text: a literal of the type of the nvarchar expression
// it is compared with.
std::string UnicodeStringLiteral(std::string_view text);

} // namespace tabuscan
