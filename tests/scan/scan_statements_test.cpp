/*
 * Checks, byte for byte, the SQL text the scan composes. That covers probe predicates for each
 * match mode and column kind, the one-row table statements of flags, counts and values, and the
 * matching-rows and show-rows statements. It also covers the catalog, row-count, database-list and
 * key statements. A column comes in either as a reference parsed by ProbeTargetOf or as schema,
 * table and column parts quoted by SchemaProbeTarget; each statement's from clause is cut from
 * that same target. Glob and name filters, and the refusal of values holding a NUL, close the
 * file.
 */
#include "common/errors.h"
#include "common/quoting.h"
#include "memory_query.h"
#include "scan/catalog.h"
#include "scan/filters.h"
#include "scan/scan_statements.h"

#include <gtest/gtest.h>

namespace tabuscan {
namespace {

// The probe of a text column of the type for the text.
Probe TextProbe(const ProbeTarget& target, const std::string& text, TextMatch match = TextMatch::Pattern,
                const std::string& type = "varchar")
{
    // The collation is fixed and the type defaults to varchar. The result is dereferenced
    // unchecked, which fits text columns only.
    return *ProbeOf({target, {type, "SQL_Latin1_General_CP1_CI_AS"}, ColumnKind::Text, {}}, SearchTerm(text, match));
}

// The probes of the window's column references, each for each text in turn.
std::vector<Probe> ProbesOf(const std::vector<std::string>& columnRefs, const std::vector<std::string>& texts,
                            TextMatch match = TextMatch::Pattern)
{
    // Column-major: each column takes every text before the next column, the order that flags f1,
    // f2 and so on follow.
    std::vector<Probe> probes;
    for (const auto& ref : columnRefs)
        for (const auto& text : texts)
            probes.push_back(TextProbe(ProbeTargetOf(ref), text, match));
    return probes;
}

TEST(ScanStatements, ALiteralTextEscapesWhatLikeWouldReadAsAWildcard)
{
    struct Row { const char* text; const char* like; };
    const Row rows[] = {
        {"abc", "like '%abc%' escape '!'"},
        {"100%", "like '%100!%%' escape '!'"},
        {"a_c", "like '%a!_c%' escape '!'"},
        {"[x]", "like '%![x]%' escape '!'"},   // "]" alone is no wildcard
        {"wow!", "like '%wow!!%' escape '!'"}, // the escape character itself
        {"C:\\temp", "like '%C:\\temp%' escape '!'"},
        {"it's 5%", "like '%it''s 5!%%' escape '!'"},
        {"kůň_", "like N'%kůň!_%' escape '!'"},
        {"", "like '%%' escape '!'"},
    };
    // A literal text escapes %, _, [ and the escape character ! with a leading !, doubles single
    // quotes, and leaves backslash alone. Text beyond ASCII becomes an N'' literal. For example,
    // "100%" becomes '%100!%%'.
    for (const auto& r : rows) {
        EXPECT_EQ(ComposeColumnProbeStatement(TextProbe(ProbeTargetOf("t.[c]"), r.text, TextMatch::Literal)),
                  std::string("select t.[c] from t where t.[c] ") + r.like)
            << r.text;
        EXPECT_EQ(ComposeTableProbeStatement(ProbesOf({"t.[c]"}, {r.text}, TextMatch::Literal)),
                  std::string("select max(case when t.[c] ") + r.like + " then 1 else 0 end) as f1 from t")
            << r.text;
    }
    // A pattern keeps its wildcards and takes no escape clause, so it equals ComposeProbeStatement
    // for the same column and text.
    EXPECT_EQ(ComposeColumnProbeStatement(TextProbe(ProbeTargetOf("t.[c]"), "100%")),
              ComposeProbeStatement("t.[c]", "100%"))
        << "a pattern is the window's probe";
}

TEST(ScanStatements, AWholeValueIsComparedWithEqualsButTextAndNtextWithAnEscapedLikeWithoutWildcards)
{
    struct Row { const char* type; const char* text; const char* predicate; };
    const Row rows[] = {
        {"varchar", "Praha", "t.[c] = 'Praha'"},
        {"nvarchar", "Praha", "t.[c] = 'Praha'"}, // ASCII stays varchar: the column is never converted
        {"nchar", "kůň", "t.[c] = N'kůň'"},
        {"char", "it's", "t.[c] = 'it''s'"},
        {"varchar", "100%", "t.[c] = '100%'"}, // no wildcard in "="
        {"", "Praha", "t.[c] = 'Praha'"},     // a type the listing did not say
        {"text", "Praha", "t.[c] like 'Praha' escape '!'"},
        {"NTEXT", "100% a_b [x] !", "t.[c] like '100!% a!_b ![x] !!' escape '!'"},
        {"ntext", "kůň", "t.[c] like N'kůň' escape '!'"},
    };
    // A whole value uses = with quotes doubled and no escaping, since = has no wildcards. Text and
    // ntext, in any case of the type name, use like instead: every wildcard is escaped and no % is
    // added, so only the whole value matches. An unknown (empty) type takes =.
    for (const auto& r : rows)
        EXPECT_EQ(TextProbe(ProbeTargetOf("t.[c]"), r.text, TextMatch::Whole, r.type).predicate, r.predicate)
            << r.type << " " << r.text;
    // An ASCII value keeps a varchar literal even for an nvarchar column, and the schema target
    // quotes all three parts.
    EXPECT_EQ(ComposeColumnProbeStatement(TextProbe(SchemaProbeTarget("S", "T", "C"), "x", TextMatch::Whole, "nvarchar")),
              "select [S].[T].[C] from [S].[T] where [S].[T].[C] = 'x'");
    // A NUL is refused with Error rather than cut short.
    EXPECT_THROW(TextProbe(ProbeTargetOf("t.[c]"), std::string("a\0b", 3), TextMatch::Whole), Error);
}

TEST(ScanStatements, TableProbeAsksForOneFlagPerColumnAndTextWithTheProbesPredicates)
{
    // One max(case ...) flag per probe, named f1, f2 and so on. The from clause is the table part
    // of the reference, bracketed when it holds a blank, with "]" doubled inside brackets.
    EXPECT_EQ(ComposeTableProbeStatement(ProbesOf({"Orders.[Note]"}, {"abc"})),
              "select max(case when Orders.[Note] like '%abc%' then 1 else 0 end) as f1 from Orders");
    EXPECT_EQ(ComposeTableProbeStatement(ProbesOf({"my table.[a]", "my table.[b]c]"}, {"it's kůň"})),
              "select max(case when [my table].[a] like N'%it''s kůň%' then 1 else 0 end) as f1, "
              "max(case when [my table].[b]]c] like N'%it''s kůň%' then 1 else 0 end) as f2 from [my table]");
    EXPECT_EQ(ComposeTableProbeStatement(ProbesOf({"a.b.[c]"}, {"s"})),
              "select max(case when a.b.[c] like '%s%' then 1 else 0 end) as f1 from a")
        << "the same cut as the probe's";
    EXPECT_EQ(ComposeTableProbeStatement(ProbesOf({"T.[a]", "T.[b]"}, {"Praha", "Brno"})),
              "select max(case when T.[a] like '%Praha%' then 1 else 0 end) as f1, "
              "max(case when T.[a] like '%Brno%' then 1 else 0 end) as f2, "
              "max(case when T.[b] like '%Praha%' then 1 else 0 end) as f3, "
              "max(case when T.[b] like '%Brno%' then 1 else 0 end) as f4 from T")
        << "a flag per column and text, in the order of the probes";
    // Figures {true, 0} count instead of flag: sum() columns named n1, n2, and no values.
    EXPECT_EQ(ComposeTableProbeStatement(ProbesOf({"T.[a]"}, {"Praha", "kůň"}, TextMatch::Whole), {true, 0}),
              "select sum(case when T.[a] = 'Praha' then 1 else 0 end) as n1, "
              "sum(case when T.[a] = N'kůň' then 1 else 0 end) as n2 from T");
    EXPECT_EQ(TableProbeFlag(0), "f1");
    // All probes must share one table, and an empty list is refused.
    EXPECT_THROW(ComposeTableProbeStatement(ProbesOf({"t.[a]", "u.[b]"}, {"s"})), Error) << "one table a statement";
    EXPECT_THROW(ComposeTableProbeStatement({}), Error);
}

TEST(ScanStatements, CountsAndValuesComeFromTheSameScan)
{
    // The figures are {count, value width}. {true, 0} gives counts only; {false, 40} gives flags
    // plus values cut to 40; {true, 5} gives counts plus values cut to 5. Each value is the max
    // over the substrings of matching rows, with N'' for rows that do not match.
    struct Row { TableProbeFigures figures; const char* want; };
    const auto probes = std::vector<Probe>{TextProbe(SchemaProbeTarget("dbo", "T", "a"), "x"),
                                           TextProbe(SchemaProbeTarget("dbo", "T", "b"), "x")};
    const Row rows[] = {
        {{true, 0},
         "select sum(case when [dbo].[T].[a] like '%x%' then 1 else 0 end) as n1, "
         "sum(case when [dbo].[T].[b] like '%x%' then 1 else 0 end) as n2 from [dbo].[T]"},
        {{false, 40},
         "select max(case when [dbo].[T].[a] like '%x%' then 1 else 0 end) as f1, "
         "max(case when [dbo].[T].[a] like '%x%' then substring([dbo].[T].[a], 1, 40) else N'' end) as v1, "
         "max(case when [dbo].[T].[b] like '%x%' then 1 else 0 end) as f2, "
         "max(case when [dbo].[T].[b] like '%x%' then substring([dbo].[T].[b], 1, 40) else N'' end) as v2 from [dbo].[T]"},
        {{true, 5},
         "select sum(case when [dbo].[T].[a] like '%x%' then 1 else 0 end) as n1, "
         "max(case when [dbo].[T].[a] like '%x%' then substring([dbo].[T].[a], 1, 5) else N'' end) as v1, "
         "sum(case when [dbo].[T].[b] like '%x%' then 1 else 0 end) as n2, "
         "max(case when [dbo].[T].[b] like '%x%' then substring([dbo].[T].[b], 1, 5) else N'' end) as v2 from [dbo].[T]"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ComposeTableProbeStatement(probes, r.figures), r.want) << r.want;
    EXPECT_EQ(TableProbeCount(1), "n2");
    EXPECT_EQ(TableProbeValue(1), "v2");
}

TEST(ScanStatements, ColumnFiguresScanTheColumnAgainForWhatIsAsked)
{
    const ProbeTarget target = ProbeTargetOf("my table.[c]");
    // One scan of the column: count(*) as n, max(substring) as v, or both, under the probe's own
    // predicate. Empty figures ask nothing, which throws Error.
    EXPECT_EQ(ComposeColumnFiguresStatement(TextProbe(target, "it's"), {true, 0}),
              "select count(*) as n from [my table] where [my table].[c] like '%it''s%'");
    EXPECT_EQ(ComposeColumnFiguresStatement(TextProbe(target, "x"), {false, 60}),
              "select max(substring([my table].[c], 1, 60)) as v from [my table] where [my table].[c] like '%x%'");
    EXPECT_EQ(ComposeColumnFiguresStatement(TextProbe(target, "kůň", TextMatch::Whole), {true, 60}),
              "select count(*) as n, max(substring([my table].[c], 1, 60)) as v from [my table] "
              "where [my table].[c] = N'kůň'");
    EXPECT_THROW(ComposeColumnFiguresStatement(TextProbe(target, "x"), {}), Error);
}

TEST(ScanStatements, EachKindGoesIntoTheStatementsWithItsPredicateAndValueText)
{
    // "4711": a number, and a piece of a GUID.
    const SearchTerm term("4711", TextMatch::Pattern);
    const auto probeOf = [&](const char* column, ColumnType type, ColumnKind kind) {
        return ProbeOf({SchemaProbeTarget("dbo", "T", column), std::move(type), kind, {}}, term);
    };
    const auto number = probeOf("n", {"int", ""}, ColumnKind::Number);
    ASSERT_TRUE(number);
    EXPECT_EQ(ComposeColumnProbeStatement(*number), "select [dbo].[T].[n] from [dbo].[T] where [dbo].[T].[n] = 4711");
    // A number's value text is its cast to nchar(40), trimmed, then cut to the width asked.
    EXPECT_EQ(ComposeColumnFiguresStatement(*number, {true, 20}),
              "select count(*) as n, max(substring(rtrim(cast([dbo].[T].[n] as nchar(40))), 1, 20)) as v from [dbo].[T] "
              "where [dbo].[T].[n] = 4711");
    // tinyint holds only 0 to 255, so ProbeOf yields no probe, and nothing is ever asked of such a
    // column for this text.
    EXPECT_FALSE(probeOf("t", {"tinyint", ""}, ColumnKind::Number)) << "no value of a tinyint is 4711";

    const std::vector<Probe> probes = {*number, *probeOf("g", {"uniqueidentifier", ""}, ColumnKind::Guid),
                                       *probeOf("d", {"datetime2", ""}, ColumnKind::Date),
                                       *probeOf("x", {"xml", ""}, ColumnKind::Xml)};
    EXPECT_EQ(ComposeTableProbeStatement(probes, {true, 20}),
              "select sum(case when [dbo].[T].[n] = 4711 then 1 else 0 end) as n1, "
              "max(case when [dbo].[T].[n] = 4711 then substring(rtrim(cast([dbo].[T].[n] as nchar(40))), 1, 20) "
              "else N'' end) as v1, "
              "sum(case when upper(cast([dbo].[T].[g] as nchar(36))) like N'%4711%' then 1 else 0 end) as n2, "
              "max(case when upper(cast([dbo].[T].[g] as nchar(36))) like N'%4711%' "
              "then substring(cast([dbo].[T].[g] as nchar(36)), 1, 20) else N'' end) as v2, "
              "sum(case when convert(nvarchar(33), [dbo].[T].[d], 126) like N'%4711%' then 1 else 0 end) as n3, "
              "max(case when convert(nvarchar(33), [dbo].[T].[d], 126) like N'%4711%' "
              "then substring(convert(nvarchar(33), [dbo].[T].[d], 126), 1, 20) else N'' end) as v3, "
              "sum(case when convert(nvarchar(max), [dbo].[T].[x]) like N'%4711%' then 1 else 0 end) as n4, "
              "max(case when convert(nvarchar(max), [dbo].[T].[x]) like N'%4711%' "
              "then substring(convert(nvarchar(max), [dbo].[T].[x]), 1, 20) else N'' end) as v4 from [dbo].[T]");
}

TEST(ScanStatements, AMatchsRowsComeFirstByKeyWithTheProbesPredicate)
{
    const Probe window = TextProbe(ProbeTargetOf("my table.[c]"), "it's");
    const Probe schema = TextProbe(SchemaProbeTarget("S", "T", "C"), "kůň", TextMatch::Whole, "nvarchar");
    struct Row { const Probe& probe; std::vector<std::string> key; std::size_t rows, width; const char* want; };
    // Each key column becomes k1, k2 and so on, and the value becomes v. The rows are ordered by
    // the key, then take offset 0 and fetch the number asked. Without a key the order is (select
    // null). A key name holding "]" is double-quoted.
    const Row rows[] = {
        {window, {"Id"}, 1, 60,
         "select [my table].[Id] as k1, substring([my table].[c], 1, 60) as v from [my table] "
         "where [my table].[c] like '%it''s%' order by [my table].[Id] offset 0 rows fetch next 1 rows only"},
        {schema, {"Day", "a]b"}, 20, 5,
         "select [S].[T].[Day] as k1, [S].[T].\"a]b\" as k2, substring([S].[T].[C], 1, 5) as v from [S].[T] "
         "where [S].[T].[C] = N'kůň' order by [S].[T].[Day], [S].[T].\"a]b\" offset 0 rows fetch next 20 rows only"},
        {schema, {}, 3, 60,
         "select substring([S].[T].[C], 1, 60) as v from [S].[T] where [S].[T].[C] = N'kůň' "
         "order by (select null) offset 0 rows fetch next 3 rows only"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ComposeMatchingRowsStatement(r.probe, r.key, r.rows, r.width), r.want) << r.want;
    EXPECT_EQ(MatchingRowsKey(1), "k2");
    // Asking for zero rows throws Error.
    EXPECT_THROW(ComposeMatchingRowsStatement(window, {}, 0, 60), Error);
}

TEST(ScanStatements, TheStatementThatShowsAMatchsRowsHoldsExactlyTheProbesPredicate)
{
    const ProbeTarget target = SchemaProbeTarget("Sales", "we'ird", "c");
    struct Row { TextMatch match; const char* want; };
    // The show-rows predicate is the probe's predicate, word for word. For ntext with Whole it is
    // like without % and with the escape clause.
    const Row rows[] = {
        {TextMatch::Pattern, "select * from [Sales].[we'ird] where [Sales].[we'ird].[c] like N'%kůň_%'"},
        {TextMatch::Literal, "select * from [Sales].[we'ird] where [Sales].[we'ird].[c] like N'%kůň!_%' escape '!'"},
        {TextMatch::Whole, "select * from [Sales].[we'ird] where [Sales].[we'ird].[c] like N'kůň!_' escape '!'"},
    };
    for (const auto& r : rows) {
        const Probe probe = TextProbe(target, "kůň_", r.match, "ntext");
        EXPECT_EQ(ComposeShowRowsStatement(probe), r.want);
        EXPECT_EQ(ComposeColumnProbeStatement(probe), "select [Sales].[we'ird].[c] from [Sales].[we'ird] where " + probe.predicate);
    }
    EXPECT_EQ(ComposeShowRowsStatement(TextProbe(ProbeTargetOf("t.[c]"), "x")),
              "select * from t where t.[c] like '%x%'");
}

TEST(Catalog, StatementsByteForByte)
{
    const std::string names = "select s.name as schema_name, cast(s.name as nchar(128)) as whole_schema_name, "
                              "t.name as table_name, cast(t.name as nchar(128)) as whole_table_name, "
                              "c.name as column_name, cast(c.name as nchar(128)) as whole_column_name, ";
    // The default listing reads sys.tables and sys.syscolumns. Each table is resolved by
    // object_id(name), and reached is 1 only when that id is the table's own. Only columns with a
    // collation are kept, which are the text kinds.
    EXPECT_EQ(CatalogStatement({}),
              names
                  + "type_name(c.xtype) as type_name, c.collation as collation_name, c.prec as numeric_precision, "
                    "c.scale as numeric_scale, case when t.reached_id = t.object_id then 1 else 0 end as reached "
                    "from (select distinct name, object_id, schema_id, object_id(name) as reached_id from sys.tables) t "
                    "join sys.schemas s on s.schema_id = t.schema_id "
                    "left join sys.syscolumns c on c.id = t.reached_id and c.collation is not null "
                    "order by t.object_id, c.colid");
    // Every schema uses sys.columns and has no reached column. "%s" marks where withViews inserts
    // the union with sys.views.
    const std::string everySchema = names
        + "type_name(c.system_type_id) as type_name, c.collation_name as collation_name, "
          "c.[precision] as numeric_precision, c.scale as numeric_scale "
          "from (select object_id, name, schema_id from sys.tables%s) t "
          "join sys.schemas s on s.schema_id = t.schema_id "
          "left join sys.columns c on c.object_id = t.object_id and c.collation_name is not null "
          "order by t.object_id, c.column_id";
    const auto withViews = [&](const std::string& views) {
        return everySchema.substr(0, everySchema.find("%s")) + views + everySchema.substr(everySchema.find("%s") + 2);
    };
    EXPECT_EQ(CatalogStatement({true, false}), withViews(""));
    EXPECT_EQ(CatalogStatement({true, true}), withViews(" union all select object_id, name, schema_id from sys.views"));
    // With --max-table-rows each table's id as the counts give it: of the table the probes read.
    ListingScope counted;
    counted.objectIds = true;
    // The added object_id is reached_id, so the row counts join to the table the probes actually
    // read.
    EXPECT_EQ(CatalogStatement(counted),
              names
                  + "type_name(c.xtype) as type_name, c.collation as collation_name, c.prec as numeric_precision, "
                    "c.scale as numeric_scale, case when t.reached_id = t.object_id then 1 else 0 end as reached, "
                    "t.reached_id as object_id "
                    "from (select distinct name, object_id, schema_id, object_id(name) as reached_id from sys.tables) t "
                    "join sys.schemas s on s.schema_id = t.schema_id "
                    "left join sys.syscolumns c on c.id = t.reached_id and c.collation is not null "
                    "order by t.object_id, c.colid");
    counted.allSchemas = true;
    EXPECT_EQ(CatalogStatement(counted),
              names
                  + "type_name(c.system_type_id) as type_name, c.collation_name as collation_name, "
                    "c.[precision] as numeric_precision, c.scale as numeric_scale, t.object_id "
                    "from (select object_id, name, schema_id from sys.tables) t "
                    "join sys.schemas s on s.schema_id = t.schema_id "
                    "left join sys.columns c on c.object_id = t.object_id and c.collation_name is not null "
                    "order by t.object_id, c.column_id");
    // Rows are summed per object over the heap (index_id 0) or clustered index (index_id 1)
    // partitions, so each row is counted once.
    EXPECT_EQ(RowCountsStatement(), "select p.object_id, sum(p.rows) as row_count from sys.partitions p "
                                    "where p.index_id in (0, 1) group by p.object_id");
    // The four system databases are left out, and names come sorted, each with its whole form.
    EXPECT_EQ(DatabaseListStatement(),
              "select name as name, cast(name as nchar(128)) as whole_name from sys.databases "
              "where name not in ('master', 'tempdb', 'model', 'msdb') order by name");
}

TEST(Catalog, ANameThatLostALetterOnItsWayIsReadFromItsWholeForm)
{
    struct Case { const char* sent; const char* whole; const char* read; };
    const Case cases[] = {
        {"Orders", "Orders", "Orders"},
        {"trail ", "trail  ", "trail "},    // SQL Server: sent whole, its trailing blank kept
        {"??", "您您    ", "您您"},           // a T-SQL engine: sent in a code page, the cast pads
        {"Ú?et", "Účet ", "Účet"},
        {"", "", ""},                        // the NULL of a table without a column
    };
    for (const auto& c : cases) {
        // Every statement gets the same one-row answer, so only WholeName's reading of it is under
        // test.
        test::MemoryServer server([&](const std::string&) {
            return test::MemoryResult{{"name", "whole_name"}, {{c.sent, c.whole}}};
        });
        const auto query = server.MakeQuery();
        query->AppendStatementLine(DatabaseListStatement());
        query->Open(RowsWanted::All);
        // As the cases show, a sent name that its whole form begins with is kept as sent, trailing
        // blank included. A name that lost letters is read from the whole form with the padding
        // cut. An empty pair stays empty.
        EXPECT_EQ(WholeName(*query, "name"), c.read) << c.sent;
    }
}

TEST(Catalog, TheListingTakesTheKindsAskedByCollationOrBaseType)
{
    using K = ColumnKind;
    const std::string numbers =
        "'tinyint', 'smallint', 'int', 'bigint', 'decimal', 'numeric', 'money', 'smallmoney', 'float', 'real'";
    struct Row { KindSet kinds; std::string condition, schemaCondition; };
    const Row rows[] = {
        {KindSet::Of({K::Text}), "c.collation is not null", "c.collation_name is not null"},
        {KindSet::Of({K::Number}), "type_name(c.xtype) in (" + numbers + ")",
         "type_name(c.system_type_id) in (" + numbers + ")"},
        {KindSet::Of({K::Text, K::Guid, K::Xml}), "(c.collation is not null or type_name(c.xtype) in ('uniqueidentifier', 'xml'))",
         "(c.collation_name is not null or type_name(c.system_type_id) in ('uniqueidentifier', 'xml'))"},
        {KindSet::Of({K::Date}),
         "type_name(c.xtype) in ('date', 'time', 'datetime', 'datetime2', 'smalldatetime', 'datetimeoffset')",
         "type_name(c.system_type_id) in ('date', 'time', 'datetime', 'datetime2', 'smalldatetime', 'datetimeoffset')"},
    };
    // Each kind set must reach the column join of both listings as the condition shown, just
    // before the order by.
    for (const auto& r : rows) {
        const std::string listing = CatalogStatement({false, false, r.kinds});
        EXPECT_NE(listing.find("left join sys.syscolumns c on c.id = t.reached_id and " + r.condition + " order by t.object_id"),
                  std::string::npos)
            << listing;
        const std::string everySchema = CatalogStatement({true, false, r.kinds});
        EXPECT_NE(everySchema.find("c.object_id = t.object_id and " + r.schemaCondition + " order by t.object_id"), std::string::npos)
            << everySchema;
    }
}

TEST(Catalog, TheKeyIsThePrimaryKeyElseTheNarrowestUniqueIndexOfTheTableNamed)
{
    // Primary key first, then the unique index with the fewest key columns, then the lowest
    // index_id. Filtered, disabled and hypothetical indexes never count. The chosen index's key
    // columns come in key order.
    const auto statement = [](const std::string& literal) {
        return "select c.name as column_name, cast(c.name as nchar(128)) as whole_column_name, "
               "type_name(c.system_type_id) as type_name "
               "from (select i.object_id, i.index_id, row_number() over (order by i.is_primary_key desc, "
               "(select count(*) from sys.index_columns n where n.object_id = i.object_id and n.index_id = i.index_id "
               "and n.is_included_column = 0), i.index_id) as pick "
               "from sys.indexes i where i.object_id = object_id("
            + literal
            + ") and (i.is_primary_key = 1 or i.is_unique = 1) "
              "and i.has_filter = 0 and i.is_disabled = 0 and i.is_hypothetical = 0) k "
              "join sys.index_columns ic on ic.object_id = k.object_id and ic.index_id = k.index_id "
              "and ic.is_included_column = 0 "
              "join sys.columns c on c.object_id = ic.object_id and c.column_id = ic.column_id "
              "where k.pick = 1 order by ic.key_ordinal";
    };
    EXPECT_EQ(KeyColumnsStatement("Orders"), statement("'Orders'"));
    EXPECT_EQ(KeyColumnsStatement("we'ird"), statement("'we''ird'"));
    // The table name becomes a string literal: quotes doubled, and an N prefix for text beyond
    // ASCII.
    EXPECT_EQ(KeyColumnsStatement("[Účty].\"pozn]x\""), statement("N'[Účty].\"pozn]x\"'"));
    EXPECT_THROW(KeyColumnsStatement(std::string("a\0b", 3)), Error);
}

TEST(Catalog, SchemaQualifiedNamesStayOneNameEach)
{
    struct Row { const char* schema; const char* table; const char* column; const char* qualified; const char* from; };
    const Row rows[] = {
        {"Sales", "Customer", "Name", "[Sales].[Customer].[Name]", "[Sales].[Customer]"},
        {"dbo", "we'ird", "it's", "[dbo].[we'ird].[it's]", "[dbo].[we'ird]"},
        // "]" takes double quotes, a '"' inside them doubled; a "[" needs nothing
        {"dbo", "br]acket", "a\"b]c", "[dbo].\"br]acket\".\"a\"\"b]c\"", "[dbo].\"br]acket\""},
        {"dbo", "q\"uote", "[x", "[dbo].[q\"uote].[[x]", "[dbo].[q\"uote]"},
        {"Prodej", "Zákazník", "Jméno", "[Prodej].[Zákazník].[Jméno]", "[Prodej].[Zákazník]"},
        {"a.b", "x];drop table t;--", "c", "[a.b].\"x];drop table t;--\".[c]", "[a.b].\"x];drop table t;--\""},
    };
    for (const auto& r : rows) {
        const ProbeTarget target = SchemaProbeTarget(r.schema, r.table, r.column);
        EXPECT_EQ(target.qualified, r.qualified) << r.qualified;
        EXPECT_EQ(target.table, r.from) << r.qualified;
    }
    EXPECT_EQ(ComposeColumnProbeStatement(TextProbe(SchemaProbeTarget("Sales", "it's", "x]"), "kůň")),
              "select [Sales].[it's].\"x]\" from [Sales].[it's] where [Sales].[it's].\"x]\" like N'%kůň%'");
    EXPECT_THROW(QuotedName(std::string("a\0b", 3)), Error);
}

TEST(Filters, GlobsTakeNamesAsTheUserMeansThem)
{
    struct Row { const char* pattern; const char* name; bool matches; };
    const Row rows[] = {
        {"Customer*", "Customers", true},   {"Customer*", "customer", true},  {"Customer*", "MyCustomer", false},
        {"*audit*", "OrderAudit2024", true}, {"*", "", true},                 {"", "", true},
        {"", "a", false},                   {"?", "ř", true},                 {"??", "ř", false},
        {"t?x", "tax", true},               {"t?x", "tx", false},             {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},         {"Zák*", "Zákazník", true},        {"*.*", "x", false},
        // letters beyond ASCII in either case, one letter for one
        {"*č*", "ÚČET.ČAS", true},          {"účet.*", "ÚČET.x", true},       {"ÚČ?T", "účet", true},
        {"σίσυφος", "ΣΊΣΥΦΟΣ", true},       {"*ς", "ΟΔΟΣ", true},             {"Kč", "\u212Ač", true},
        {"straße", "STRASSE", false},       {"*ž*", "zlato", false},          {"?", "Ř", true},
        // bytes that are not UTF-8 match only themselves, "?" one of them
        {"\xff", "\xfe", false},            {"a\xff*", "A\xff" "B", true},       {"?", "\xff", true},
        {"\xc3", "\xc3\xa9", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(GlobMatches(r.pattern, r.name), r.matches) << r.pattern << " ~ " << r.name;
}

TEST(Filters, APatternWithADotIsMatchedAgainstTheQualifiedName)
{
    // A pattern with a dot is matched against schema.table for tables, or table.column for
    // columns. A pattern without a dot is matched against the bare name.
    NameFilter filter;
    filter.tables = {"dbo.Customer*", "Orders"};
    filter.excludedTables = {"*Audit"};
    filter.columns = {"Name", "Orders.Note*"};
    EXPECT_TRUE(filter.TakesTable("dbo", "Customers"));
    EXPECT_FALSE(filter.TakesTable("Sales", "Customers")) << "another schema";
    EXPECT_TRUE(filter.TakesTable("Sales", "Orders")) << "no dot: any schema";
    // An exclusion wins over any pattern that takes the table.
    EXPECT_FALSE(filter.TakesTable("dbo", "CustomerAudit")) << "excluded wins";
    EXPECT_FALSE(filter.TakesTable("dbo", "Products"));
    EXPECT_TRUE(filter.TakesColumn("Customers", "name"));
    EXPECT_TRUE(filter.TakesColumn("Orders", "Notes"));
    EXPECT_FALSE(filter.TakesColumn("Customers", "Notes"));
    EXPECT_TRUE(NameFilter{}.TakesTable("s", "t")) << "no pattern takes everything";
    EXPECT_TRUE(NameFilter{}.TakesColumn("t", "c"));
}

TEST(ScanStatements, AValueHoldingANulIsRefusedNotCutShort)
{
    const std::string withNul("a\0b", 3);
    // In every match mode, a NUL in the value is refused, and so is a NUL in a name part.
    for (const TextMatch match : {TextMatch::Pattern, TextMatch::Literal, TextMatch::Whole})
        EXPECT_THROW(TextProbe(ProbeTargetOf("t.[c]"), withNul, match), Error);
    EXPECT_THROW(SchemaProbeTarget("dbo", withNul, "c"), Error);
}

} // namespace
} // namespace tabuscan
