#include "scan/catalog.h"

#include "common/quoting.h"

#include <initializer_list>
#include <utility>

namespace tabuscan {
namespace {

// The condition on a listed column: a collation for text, a base type of the other kinds.
std::string KindsCondition(const KindSet& kinds, std::string_view collation, std::string_view typeName)
{
    std::string types;
    for (const ColumnKind kind : {ColumnKind::Number, ColumnKind::Guid, ColumnKind::Date, ColumnKind::Xml})
        if (kinds.Has(kind))
            for (const auto name : TypeNamesOf(kind))
                types += (types.empty() ? "" : ", ") + StringLiteral(name);
    const std::string text = std::string(collation) + " is not null";
    if (types.empty())
        return text;
    const std::string typed = std::string(typeName) + " in (" + types + ")";
    return kinds.Has(ColumnKind::Text) ? "(" + text + " or " + typed + ")" : typed;
}

// A name as it comes, and again cast to nchar, whole: a T-SQL engine sends the
// names of its catalog in a code page, a letter outside it as "?", while the
// cast brings every letter (SQL Server's names are whole either way). MariaDB,
// the test server, takes no nvarchar in a cast.
std::string Names(std::initializer_list<std::pair<std::string_view, std::string_view>> names)
{
    std::string listed;
    for (const auto& [expression, name] : names) {
        listed += listed.empty() ? "" : ", ";
        listed += std::string(expression) + " as " + std::string(name) + ", cast(" + std::string(expression)
            + " as nchar(128)) as whole_" + std::string(name);
    }
    return listed;
}

} // namespace

std::string CatalogStatement(const ListingScope& scope)
{
    const std::string names =
        "select " + Names({{"s.name", "schema_name"}, {"t.name", "table_name"}, {"c.name", "column_name"}}) + ", ";
    // object_id of each bare name once: DISTINCT (sys.tables has no two rows
    // alike) keeps a server from merging the derived table and calling it once
    // per column, as MariaDB did, whose object_id on the test server is a query.
    // Tables by object id, the order SQL Server keeps sys.tables in and the
    // window's unordered list most often comes in (on the test server the id is
    // the name, the order its stand-in lists in); columns by position, the
    // order SQL Server keeps sys.syscolumns in.
    // The id of the table the probes read: the one the bare name reaches.
    if (!scope.allSchemas)
        return names
            + "type_name(c.xtype) as type_name, c.collation as collation_name, c.prec as numeric_precision, "
              "c.scale as numeric_scale, case when t.reached_id = t.object_id then 1 else 0 end as reached"
            + (scope.objectIds ? ", t.reached_id as object_id" : "")
            + " from (select distinct name, object_id, schema_id, object_id(name) as reached_id from sys.tables) t "
              "join sys.schemas s on s.schema_id = t.schema_id "
              "left join sys.syscolumns c on c.id = t.reached_id and "
            + KindsCondition(scope.kinds, "c.collation", "type_name(c.xtype)") + " order by t.object_id, c.colid";
    // From sys.*, not INFORMATION_SCHEMA: a T-SQL engine planned its views on a
    // new catalog for minutes where these take a second or two.
    return names
        + "type_name(c.system_type_id) as type_name, c.collation_name as collation_name, "
          "c.[precision] as numeric_precision, c.scale as numeric_scale"
        + (scope.objectIds ? ", t.object_id" : "")
        + " from (select object_id, name, schema_id from sys.tables"
        + (scope.views ? " union all select object_id, name, schema_id from sys.views" : "")
        + ") t "
          "join sys.schemas s on s.schema_id = t.schema_id "
          "left join sys.columns c on c.object_id = t.object_id and "
        + KindsCondition(scope.kinds, "c.collation_name", "type_name(c.system_type_id)")
        + " order by t.object_id, c.column_id";
}

std::string WholeName(const Query& row, const std::string& column)
{
    const std::string asSent = row.FieldText(column);
    if (asSent.find('?') == std::string::npos)
        return asSent;
    // nchar pads: a name that lost a letter loses its trailing blanks too, as
    // only a name with both could.
    std::string whole = row.FieldText("whole_" + column);
    whole.erase(whole.find_last_not_of(' ') + 1);
    return whole;
}

std::string KeyColumnsStatement(std::string_view objectName)
{
    RequireNoNul(objectName, "The table name");
    return "select " + Names({{"c.name", "column_name"}})
        + ", type_name(c.system_type_id) as type_name "
          "from (select i.object_id, i.index_id, row_number() over (order by i.is_primary_key desc, "
          "(select count(*) from sys.index_columns n where n.object_id = i.object_id and n.index_id = i.index_id "
          "and n.is_included_column = 0), i.index_id) as pick "
          "from sys.indexes i where i.object_id = object_id("
        + StringLiteral(objectName)
        + ") and (i.is_primary_key = 1 or i.is_unique = 1) "
          "and i.has_filter = 0 and i.is_disabled = 0 and i.is_hypothetical = 0) k "
          "join sys.index_columns ic on ic.object_id = k.object_id and ic.index_id = k.index_id "
          "and ic.is_included_column = 0 "
          "join sys.columns c on c.object_id = ic.object_id and c.column_id = ic.column_id "
          "where k.pick = 1 order by ic.key_ordinal";
}

std::string RowCountsStatement()
{
    // p.rows: MariaDB takes rows, a word of its own, only qualified.
    return "select p.object_id, sum(p.rows) as row_count from sys.partitions p where p.index_id in (0, 1) "
           "group by p.object_id";
}

ProbeTarget SchemaProbeTarget(std::string_view schema, std::string_view table, std::string_view column)
{
    const std::string quotedTable = QuotedName(schema) + "." + QuotedName(table);
    return {quotedTable + "." + QuotedName(column), quotedTable};
}

std::string DatabaseListStatement()
{
    return "select " + Names({{"name", "name"}})
        + " from sys.databases where name not in ('master', 'tempdb', 'model', 'msdb') order by name";
}

} // namespace tabuscan
