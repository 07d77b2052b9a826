#include "scan/catalog.h"

#include "common/quoting.h"

namespace tabuscan {

std::string CatalogStatement(const ListingScope& scope)
{
    // object_id of each bare name once: DISTINCT (sys.tables has no two rows
    // alike) keeps a server from merging the derived table and calling it once
    // per column, as MariaDB did, whose object_id on the test server is a query.
    // Tables by object id, the order SQL Server keeps sys.tables in and the
    // window's unordered list most often comes in (on the test server the id is
    // the name, the order its stand-in lists in); columns by position, the
    // order SQL Server keeps sys.syscolumns in.
    if (!scope.allSchemas)
        return "select s.name as schema_name, t.name as table_name, c.name as column_name, "
               "case when t.reached_id = t.object_id then 1 else 0 end as reached "
               "from (select distinct name, object_id, schema_id, object_id(name) as reached_id from sys.tables) t "
               "join sys.schemas s on s.schema_id = t.schema_id "
               "left join sys.syscolumns c on c.id = t.reached_id and c.collation is not null "
               "order by t.object_id, c.colid";
    // The names of INFORMATION_SCHEMA are nvarchar where a T-SQL engine sends
    // those of sys.tables in a code page, letters outside it lost; its tables
    // view does so too, its columns view does not: column_table_name is the
    // table's name whole. A view spanning every database keeps to the schemas
    // of this one.
    return std::string("select t.TABLE_SCHEMA as schema_name, t.TABLE_NAME as table_name, "
                       "c.TABLE_NAME as column_table_name, c.COLUMN_NAME as column_name "
                       "from INFORMATION_SCHEMA.TABLES t left join INFORMATION_SCHEMA.COLUMNS c "
                       "on c.TABLE_SCHEMA = t.TABLE_SCHEMA and c.TABLE_NAME = t.TABLE_NAME and c.COLLATION_NAME is not null "
                       "where t.TABLE_TYPE ")
        + (scope.views ? "in ('BASE TABLE', 'VIEW')" : "= 'BASE TABLE'")
        + " and t.TABLE_SCHEMA in (select name from sys.schemas) "
          "order by t.TABLE_SCHEMA, t.TABLE_NAME, c.ORDINAL_POSITION";
}

ProbeTarget SchemaProbeTarget(std::string_view schema, std::string_view table, std::string_view column)
{
    const std::string quotedTable = QuotedName(schema) + "." + QuotedName(table);
    return {quotedTable + "." + QuotedName(column), quotedTable};
}

std::string DatabaseListStatement()
{
    return "select name from sys.databases where name not in ('master', 'tempdb', 'model', 'msdb') order by name";
}

} // namespace tabuscan
