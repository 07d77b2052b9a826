#pragma once

#include <string>
#include <string_view>

namespace tabuscan {

// The text between an opening and a closing mark, the closing mark doubled
// inside it: how T-SQL literals and names, connection-string values and ODBC
// braces keep a value from ending early.
std::string Enclosed(std::string_view text, char open, char close);

} // namespace tabuscan
