#pragma once

#include "scan/kinds.h"
#include "search/query.h"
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
    // The kinds of column listed: text, the columns with a collation, and
    // those of the base types of the others.
    KindSet kinds = KindSet::Of({ColumnKind::Text});
    // A column object_id: the id of the table that the probes read, as
    // RowCountsStatement gives it.
    bool objectIds = false;
};

// Columns schema_name, table_name, column_name (each read with WholeName),
// type_name (the column's base type), collation_name, numeric_precision and
// numeric_scale: one row per column of the kinds asked, and a row with a NULL
// column for a table without one, by table, then column position. For the
// window's scope, the tables and columns of the window's listing (object_id of
// the bare name), with a column "reached": whether the bare name reaches the
// listed table itself (1) or another table or none (0).
std::string CatalogStatement(const ListingScope& scope);

// The name in the named column of a listing's row, every letter of it.
std::string WholeName(const Query& row, const std::string& column);

// The columns of the key of the table that object_id('name') gives, in key
// order, as column_name (read with WholeName) and type_name, its base type:
// the primary key's, else those of the unique index of the fewest columns
// (the first made of those), neither filtered nor disabled. No row: no key.
std::string KeyColumnsStatement(std::string_view objectName);

// Columns object_id and row_count: the rows of each table as the catalog
// keeps them (sys.partitions: those of its heap or clustered index, summed
// over its partitions; NULL or negative where the server does not know them).
// A statement of its own: in the listing's, the T-SQL engine took seconds more.
std::string RowCountsStatement();

// [schema].[table] as a probe names it, and [schema].[table].[column].
ProbeTarget SchemaProbeTarget(std::string_view schema, std::string_view table, std::string_view column);

// The user databases of the server, by name (read with WholeName), without
// SQL Server's own.
std::string DatabaseListStatement();

} // namespace tabuscan
