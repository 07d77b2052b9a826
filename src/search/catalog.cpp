/*
 * Builds the catalog statements the scan sends: the listing for a scope, the schema-qualified
 * names of a probe target, and the list of user databases. Every name passes through QuotedName,
 * which SchemaProbeTarget builds on.
 */
#include "search/catalog.h"

#include "search/errors.h"
#include "search/quoting.h"

namespace tabuscan {

std::string CatalogStatement(const ListingScope& scope)
{
    const std::string listed = "select s.name as schema_name, t.name as table_name, c.name as column_name";
    const std::string schemaOfTable = " join sys.schemas s on s.schema_id = t.schema_id";
    // The collation test is joined to the ON clause, not a WHERE, so a table with no column that
    // has a collation still gives one row, its column NULL.
    const std::string textColumns = " and c.collation is not null order by ";
    // The window's scope finds columns through the bare table name, and reached is 1 only when
    // that name leads to this very table.
    if (!scope.allSchemas)
        return listed + ", case when object_id(t.name) = t.object_id then 1 else 0 end as reached from sys.tables t"
               + schemaOfTable + " left join sys.syscolumns c on c.id = object_id(t.name)" + textColumns
               + "t.name, t.object_id, c.colid";
    const std::string tables = scope.views ? "(select object_id, schema_id, name from sys.tables union all "
                                             "select object_id, schema_id, name from sys.views) t"
                                           : "sys.tables t";
    return listed + " from " + tables + schemaOfTable + " left join sys.syscolumns c on c.id = t.object_id"
           + textColumns + "s.name, t.name, c.colid";
}

std::string QuotedName(std::string_view name)
{
    if (name.find('\0') != std::string_view::npos)
        throw Error("The name holds a NUL character, which no statement can carry");
    return name.find(']') == std::string_view::npos ? Enclosed(name, '[', ']') : Enclosed(name, '"', '"');
}

ProbeTarget SchemaProbeTarget(std::string_view schema, std::string_view table, std::string_view column)
{
    const std::string quotedTable = QuotedName(schema) + "." + QuotedName(table);
    // The column's full name comes first and the table's second, in the order ProbeTarget takes
    // them.
    return {quotedTable + "." + QuotedName(column), quotedTable};
}

std::string DatabaseListStatement()
{
    return "select name from sys.databases where name not in ('master', 'tempdb', 'model', 'msdb') order by name";
}

} // namespace tabuscan
