#pragma once

#include "search/statements.h"

#include <string>
#include <string_view>

// The command line's listing: one statement per database that lists the
// tables, their schemas and their text columns together, in place of the
// window's column list per table.
namespace tabuscan {

struct ListingScope {
    // Every table of every schema, each probed by its schema-qualified name;
    // else the tables and columns of the window's listing.
    bool allSchemas = false;
    bool views = false; // views as well, with allSchemas
};

// Columns schema_name, table_name, column_name: one row per text column, and a
// row with a NULL column for a table without one, by table, then column
// position. For the window's scope, the tables and columns of the window's
// listing (object_id of the bare name) with the names as it has them, and a
// column "reached": whether the bare name reaches the listed table itself (1)
// or another table or none (0):
//   select s.name as schema_name, t.name as table_name, c.name as column_name,
//   case when t.reached_id = t.object_id then 1 else 0 end as reached
//   from (select distinct name, object_id, schema_id, object_id(name) as reached_id from sys.tables) t
//   join sys.schemas s on s.schema_id = t.schema_id
//   left join sys.syscolumns c on c.id = t.reached_id and c.collation is not null
//   order by t.object_id, c.colid
// For every schema, from INFORMATION_SCHEMA.TABLES and .COLUMNS, with a column
// column_table_name: the table's name again, from the columns' view, NULL
// where column_name is.
std::string CatalogStatement(const ListingScope& scope);

// A name quoted so that it stays one name: [name], or "name" with '"' doubled
// when it holds "]" (SQL Server takes "]]" inside brackets, some T-SQL servers
// do not; both take a double-quoted name while QUOTED_IDENTIFIER is on, as ODBC
// connections have it).
std::string QuotedName(std::string_view name);

// [schema].[table] as a probe names it, and [schema].[table].[column].
ProbeTarget SchemaProbeTarget(std::string_view schema, std::string_view table, std::string_view column);

// The user databases of the server, by name: "select name from sys.databases
// where name not in ('master', 'tempdb', 'model', 'msdb') order by name".
std::string DatabaseListStatement();

} // namespace tabuscan
