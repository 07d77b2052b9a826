#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tabuscan {

// Whether "*" and "?" patterns take the name: "*" any run of characters, "?"
// one character; letters match in either case, folded as Unicode's simple case
// folding does, as SQL Server's case-insensitive collations compare names.
bool GlobMatches(std::string_view pattern, std::string_view name);

// The tables and columns a search takes. A pattern holding "." is matched
// against "schema.table" (for a column: "table.column"), any other against
// the bare name.
struct NameFilter {
    std::vector<std::string> tables;         // when given, only the tables one of them takes
    std::vector<std::string> excludedTables; // never a table one of these takes
    std::vector<std::string> columns;        // when given, only the columns one of them takes

    bool TakesTable(std::string_view schema, std::string_view table) const;
    bool TakesColumn(std::string_view table, std::string_view column) const;
};

} // namespace tabuscan
