/*
 * Runs the scan against an in-memory server that answers by exact statement text, so any statement
 * the scan was not expected to send fails; each test then checks what the listener was told and
 * what the server was asked. Answers builds that statement map from a list of Tables for either
 * strategy, and Told turns every outcome and notice into a line, so a whole run can be compared
 * with ExpectedLines. For timing and concurrency, tests hold chosen statements on the server and
 * release them, or interrupt the scan, from a second thread. That thread first waits for a count
 * of held or answered statements, so no test depends on sleeping.
 */
#include "common/errors.h"
#include "memory_query.h"
#include "scan/catalog.h"
#include "scan/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The scan's order, failures, interrupts and parallel work, over a server in
// memory that answers exactly the statements the scan must send.
namespace tabuscan {
namespace {

using test::MemoryResult;
using test::MemoryServer;

// The probe of a varchar column for the text.
Probe TextProbe(const std::string& columnRef, const std::string& text = "x")
{
    // ProbeOf yields nothing for a column that cannot hold the term, as the tinyint case in the
    // statement tests shows. Its result is dereferenced here without a check, so this helper suits
    // only varchar columns, which take any text.
    return *ProbeOf({ProbeTargetOf(columnRef), {"varchar", "Latin1_General_CI_AS"}, ColumnKind::Text, {}},
                    SearchTerm(text, TextMatch::Pattern));
}

// Tables of one text column each, "T" + number with column "c", or the columns given.
struct Table {
    std::string name;
    // Listed in this order, which both the table statement's flags and ExpectedLines follow.
    std::vector<std::string> columns;
    std::vector<std::string> matching; // the columns that hold the text
};

// The answers of a database of these tables to the scan's statements for the
// text "x", by statement text; any other statement fails.
class Answers {
public:
    // For each table, one column statement is registered per column: it answers one row when the
    // column matches and none otherwise. Under Strategy::Table, one table statement is also
    // registered, with a single row holding one flag per column in column order. The listing
    // gathers every column of every table. Under Strategy::Column no table statement exists, so a
    // scan that sent one would get an error.
    Answers(const std::vector<Table>& tables, Strategy strategy)
    {
        // The listing carries the sent name and the whole name of each schema, table and column,
        // as the catalog statement selects them. Here both forms are equal, so no name needs
        // repair.
        MemoryResult listing{{"schema_name", "whole_schema_name", "table_name", "whole_table_name", "column_name",
                              "whole_column_name", "type_name", "collation_name", "numeric_precision", "numeric_scale",
                              "reached"},
                             {}};
        for (const auto& table : tables) {
            std::vector<Probe> probes;
            MemoryResult flags;
            std::vector<std::string> flagRow;
            for (const auto& column : table.columns) {
                listing.rows.push_back(
                    {"dbo", "dbo", table.name, table.name, column, column, "varchar", "Latin1_General_CI_AS", "0", "0", "1"});
                // probes starts empty for each table, so the table statement covers only this
                // table's columns; ComposeTableProbeStatement throws on probes of two tables.
                probes.push_back(TextProbe(ComposeColumnRef(table.name, column)));
                const bool matches = std::find(table.matching.begin(), table.matching.end(), column) != table.matching.end();
                // The key is the statement text itself, so a probe must be composed exactly as the
                // scan composes it, or its lookup fails.
                answers[ComposeColumnProbeStatement(probes.back())] =
                    matches ? MemoryResult{{"v"}, {{"x"}}} : MemoryResult{{"v"}, {}};
                // Flags are named by position (TableProbeFlag(0) is "f1"), so the table's i-th
                // column reads flag i+1.
                flags.columns.push_back(TableProbeFlag(flags.columns.size()));
                flagRow.push_back(matches ? "1" : "0");
            }
            // One row, since the table statement's max() aggregates always give one row.
            flags.rows.push_back(flagRow);
            if (strategy == Strategy::Table)
                answers[ComposeTableProbeStatement(probes)] = flags;
            // The first statement the scan sends for this table: its table statement, or the
            // column statement of its first column. Tests hold it to delay one table's work.
            tableStatements[table.name] = strategy == Strategy::Table ? ComposeTableProbeStatement(probes)
                                                                      : ComposeColumnProbeStatement(probes.front());
        }
        // The default-scope listing, the first statement of every scan built on Answers.
        answers[CatalogStatement({})] = listing;
    }

    // The returned callable captures this by pointer, so the Answers object must outlive each
    // server that uses it. An unregistered statement throws Error rather than answering an empty
    // result, so a stray statement can never pass as "no match".
    MemoryServer::Answer Answer() const
    {
        return [this](const std::string& statement) {
            const auto found = answers.find(statement);
            if (found == answers.end())
                throw Error("unexpected statement: " + statement);
            return found->second;
        };
    }

    std::map<std::string, MemoryResult> answers;
    std::map<std::string, std::string> tableStatements; // the first statement of each table's work
};

// Tables T0 to T(count-1), each with column c; the even-numbered ones match. For count 4, T0 and
// T2 match, which gives a summary of 2 matches.
std::vector<Table> OneColumnTables(int count)
{
    std::vector<Table> tables;
    for (int i = 0; i < count; ++i)
        tables.push_back({"T" + std::to_string(i), {"c"}, i % 2 == 0 ? std::vector<std::string>{"c"} : std::vector<std::string>{}});
    return tables;
}

// Records, in call order, one line per column outcome and one per fallback, connection, source or
// skip notice. Listing, table-start and not-reached calls are ignored, so they never enter line
// comparisons.
class Told : public ScanListener {
public:
    void ColumnsListed(std::size_t, std::size_t) override {}
    void TableStarted(const std::string&) override {}
    void ColumnDone(const ColumnOutcome& outcome) override
    {
        // The column reference, then " matched", then the error text, each only when present. For
        // example, "T.[a] matched no catalog" is a match whose rows could not be read.
        lines.push_back(outcome.columnRef + (outcome.matched ? " matched" : "") + (outcome.error ? " " + *outcome.error : ""));
        // The full outcomes are kept too, for tests that read the text, rows, key or statements.
        outcomes.push_back(outcome);
    }
    void ColumnsComparedUnderFallback(const std::vector<FallbackColumn>& columns) override
    {
        for (const auto& column : columns)
            lines.push_back("fallback: " + column.columnRef + " " + column.collation + " -> " + column.fallback);
    }
    void ConnectionFailed(const std::string& message) override { lines.push_back("connection: " + message); }
    void TablesNotReached(const std::string&, const std::vector<std::string>&) override {}
    void SourceFailed(const std::string& source, const std::string& message) override
    {
        // For example, "one: no such database" is a failed source labeled "one".
        lines.push_back(source + ": " + message);
    }
    void TablesSkipped(const std::vector<SkippedTable>& tables) override
    {
        for (const auto& table : tables)
            lines.push_back("skipped " + table.table + " " + std::to_string(table.rows));
    }
    std::vector<std::string> lines;
    std::vector<ColumnOutcome> outcomes;
};

// The lines a clean scan reports: every column in table order then column order, marked matched
// when listed as matching, and no errors. Any test that compares against it also checks that
// outcomes arrive in listing order.
std::vector<std::string> ExpectedLines(const std::vector<Table>& tables)
{
    std::vector<std::string> lines;
    for (const auto& table : tables)
        for (const auto& column : table.columns) {
            const bool matches = std::find(table.matching.begin(), table.matching.end(), column) != table.matching.end();
            lines.push_back(ComposeColumnRef(table.name, column) + (matches ? " matched" : ""));
        }
    return lines;
}

TEST(ScanInMemory, LinesKeepTheListingsOrderWhileTheProbesEndInAnyOrder)
{
    const auto tables = OneColumnTables(4);
    // Under Column the held statement is T0's column probe; under Table it is T0's table
    // statement.
    for (const Strategy strategy : {Strategy::Column, Strategy::Table}) {
        const Answers answers(tables, strategy);
        MemoryServer server(answers.Answer());
        // The first table's statement waits until every other table is answered.
        const std::string first = answers.tableStatements.at("T0");
        // The server keeps T0's statement unanswered until Release.
        server.Hold([&](const std::string& statement) { return statement == first; });
        // With two jobs, one waits on T0 while the other is free to finish T1 to T3.
        Scan scan(server.QueryMaker(), ScanOptions{{"x"}, strategy, 2, true});
        Told told;
        // T0 is released only after it is held and four statements are answered: the listing and
        // T1 to T3. This guarantees that T0 finishes last.
        std::jthread releaser([&] {
            EXPECT_TRUE(server.AwaitHeld(1));
            EXPECT_TRUE(server.AwaitAnswered(1 + 3)) << "the listing and the three other tables";
            server.Release();
        });
        const ScanSummary summary = scan.Run(told);
        releaser.join();
        // T0 finished last, yet its line comes first: outcomes are reported in listing order, not
        // in finishing order.
        EXPECT_EQ(told.lines, ExpectedLines(tables));
        EXPECT_EQ(summary.matches, 2u);
        // The other job may have answered every other table before T0 was sent.
        EXPECT_LE(server.MostStatementsAtOnce(), 2);
    }
}

TEST(ScanInMemory, EachJobIsAConnectionWithAStatementUnderWay)
{
    const auto tables = OneColumnTables(6);
    // Six tables, so even five jobs all find work.
    for (const int jobs : {1, 2, 3, 5}) {
        const Answers answers(tables, Strategy::Table);
        MemoryServer server(answers.Answer());
        const std::string listing = CatalogStatement({});
        // Every probe is held, so the held count reaches the job count only if each job has a
        // statement in flight at the same time.
        server.Hold([&](const std::string& statement) { return statement != listing; });
        Scan scan(server.QueryMaker(), ScanOptions{{"x"}, Strategy::Table, jobs, true});
        Told told;
        std::jthread releaser([&] {
            // Release waits until every job is blocked in a statement; the tables left after that
            // run unheld.
            EXPECT_TRUE(server.AwaitHeld(static_cast<std::size_t>(jobs))) << jobs << " jobs";
            server.Release();
        });
        scan.Run(told);
        releaser.join();
        // The peaks show that no more statements or connections were in use than jobs, and
        // ConnectionsMade shows each job opened exactly one connection.
        EXPECT_EQ(server.MostStatementsAtOnce(), jobs);
        EXPECT_EQ(server.MostConnectionsAtOnce(), jobs);
        EXPECT_EQ(server.ConnectionsMade(), jobs) << "a connection each, kept for the whole scan";
        EXPECT_EQ(told.lines, ExpectedLines(tables));
    }
}

TEST(ScanInMemory, AFailedTableStatementIsProbedColumnByColumnAndATimeoutIsNot)
{
    const std::vector<Table> tables = {{"T", {"a", "b", "c"}, {"a"}}};
    // T has columns a, b and c, and only a matches. When the table statement fails with Error, the
    // scan probes each column: a matches, b's own probe fails, and c is clean. That gives 2 + 3
    // statements and one error. When it fails with Timeout, no column probe follows; all three
    // columns take the timeout message, giving 3 errors.
    for (const bool timeout : {false, true}) {
        Answers answers(tables, Strategy::Table);
        const std::string tableStatement = answers.tableStatements.at("T");
        const std::string probeOfB = ComposeColumnProbeStatement(TextProbe("T.[b]"));
        // This server fails the table statement (with Timeout or Error) and b's column probe, and
        // otherwise defers to the registered answers.
        MemoryServer server([&](const std::string& statement) -> MemoryResult {
            if (statement == tableStatement && timeout)
                throw Timeout("Query timeout expired after 30 s");
            if (statement == tableStatement || statement == probeOfB)
                throw Error("cannot read " + std::string(statement == probeOfB ? "b" : "T"));
            return answers.Answer()(statement);
        });
        // A single job keeps the order and count of statements fixed.
        Scan scan(server.QueryMaker(), ScanOptions{{"x"}, Strategy::Table, 1, true});
        Told told;
        const ScanSummary summary = scan.Run(told);
        if (timeout) {
            EXPECT_EQ(told.lines, (std::vector<std::string>{"T.[a] Query timeout expired after 30 s",
                                                            "T.[b] Query timeout expired after 30 s",
                                                            "T.[c] Query timeout expired after 30 s"}));
            EXPECT_EQ(server.Statements().size(), 2u) << "the listing and the table statement, no probe after it";
        } else {
            EXPECT_EQ(told.lines, (std::vector<std::string>{"T.[a] matched", "T.[b] cannot read b", "T.[c]"}));
            EXPECT_EQ(server.Statements().size(), 2u + 3u) << "each column probed once after the table statement";
        }
        EXPECT_EQ(summary.errors, timeout ? 3u : 1u);
    }
}

TEST(ScanInMemory, AnInterruptEndsTheStatementsUnderWayAndTellsWhatWasFound)
{
    const auto tables = OneColumnTables(6);
    const Answers answers(tables, Strategy::Column);
    MemoryServer server(answers.Answer());
    const std::string listing = CatalogStatement({});
    const std::string first = answers.tableStatements.at("T0");
    // Everything but the listing and T0's probe is held, so T0 is the only table answered before
    // the interrupt.
    server.Hold([&](const std::string& statement) { return statement != listing && statement != first; });
    // Three jobs: once T0 is done, each job takes another table and blocks in it.
    Scan scan(server.QueryMaker(), ScanOptions{{"x"}, Strategy::Column, 3, true});
    Told told;
    std::jthread interrupter([&] {
        EXPECT_TRUE(server.AwaitHeld(3)) << "every job waits in a statement";
        // Interrupt is called from another thread while Run is blocked. Run must then return with
        // interrupted set, end the held statements and send nothing more.
        scan.Interrupt();
    });
    const ScanSummary summary = scan.Run(told);
    interrupter.join();
    EXPECT_TRUE(summary.interrupted);
    // Tables under way at the interrupt get no line at all, not even an unmatched one.
    EXPECT_EQ(told.lines, std::vector<std::string>{"T0.[c] matched"}) << "what was answered before the interrupt";
    EXPECT_EQ(server.Statements().size(), 1u + 1u + 3u) << "the listing, the first table, one waiting per job; none after";
}

TEST(ScanInMemory, AListingThatFailsEndsAScanOfOneDatabaseAndIsToldAmongSeveral)
{
    const auto tables = OneColumnTables(2);
    const Answers answers(tables, Strategy::Column);
    MemoryServer good(answers.Answer());
    // This server fails every statement, the listing included.
    MemoryServer bad([](const std::string&) -> MemoryResult { throw Error("no such database"); });
    Told alone;
    // With a single source, a failing listing escapes Run as Error.
    EXPECT_THROW(Scan(bad.QueryMaker(), ScanOptions{{"x"}}).Run(alone), Error);

    // With several sources, the failure becomes a SourceFailed line labeled with the source name,
    // the scan goes on to the next source, and failedSources counts it.
    Scan scan(std::vector<ScanSource>{{bad.QueryMaker(), "one"}, {good.QueryMaker(), "two"}}, ScanOptions{{"x"}});
    Told told;
    const ScanSummary summary = scan.Run(told);
    EXPECT_EQ(told.lines, (std::vector<std::string>{"one: no such database", "T0.[c] matched", "T1.[c]"}));
    EXPECT_EQ(summary.failedSources, 1u);
}

// The listing of one table T, each column its name, type, collation,
// precision and scale, each reached.
MemoryResult ListingOfT(const std::vector<std::vector<std::string>>& columns)
{
    MemoryResult listing{
        {"schema_name", "table_name", "column_name", "type_name", "collation_name", "numeric_precision", "numeric_scale", "reached"},
        {}};
    for (const auto& column : columns)
        listing.rows.push_back({"dbo", "T", column[0], column[1], column[2], column[3], column[4], "1"});
    return listing;
}

// A database of one table T with columns of the kinds and collations given,
// answering its listing and the statements given, failing any other.
MemoryServer::Answer KindsDatabase(const ListingScope& scope, const std::vector<std::vector<std::string>>& columns,
                                   const std::map<std::string, MemoryResult>& answers)
{
    // The listing is built once and copied into the lambda. The catalog statement is recomputed
    // from the captured scope, so that scope must equal the one given to the scan, or the listing
    // itself fails as unexpected.
    const MemoryResult listing = ListingOfT(columns);
    return [=](const std::string& statement) {
        if (statement == CatalogStatement(scope))
            return listing;
        const auto found = answers.find(statement);
        if (found == answers.end())
            throw Error("unexpected statement: " + statement);
        return found->second;
    };
}

TEST(ScanInMemory, AColumnThatCannotHoldTheNumberIsAskedNothing)
{
    ListingScope scope;
    // Number columns are listed too. The scope changes the catalog statement, so options.scope
    // below must hold the same scope.
    scope.kinds = KindSet::Of({ColumnKind::Text, ColumnKind::Number});
    const std::vector<std::vector<std::string>> columns = {
        {"i", "int", "", "10", "0"}, {"d", "decimal", "", "12", "2"}, {"c", "varchar", "Latin1_General_CI_AS", "0", "0"}};
    const MemoryResult row{{"v"}, {{"1"}}};
    const MemoryResult none{{"v"}, {}};
    const std::map<std::string, MemoryResult> columnAnswers = {
        {"select T.[d] from T where T.[d] = 4711.25", row}, {"select T.[c] from T where T.[c] like '%4711.25%'", none}};
    const std::map<std::string, MemoryResult> tableAnswers = {
        {"select max(case when T.[d] = 4711.25 then 1 else 0 end) as f1, "
         "max(case when T.[c] like '%4711.25%' then 1 else 0 end) as f2 from T",
         {{"f1", "f2"}, {{"1", "0"}}}}};
    for (const Strategy strategy : {Strategy::Column, Strategy::Table}) {
        MemoryServer server(KindsDatabase(scope, columns, strategy == Strategy::Column ? columnAnswers : tableAnswers));
        ScanOptions options{{"4711.25"}, strategy};
        options.scope = scope;
        Scan scan(server.QueryMaker(), options);
        Told told;
        scan.Run(told);
        // T.[i] still gets an unmatched line, although nothing was asked of it.
        EXPECT_EQ(told.lines, (std::vector<std::string>{"T.[i]", "T.[d] matched", "T.[c]"}));
        // Column: the listing, then d's and c's probes, 3 in all. Table: the listing and one
        // statement of two flags.
        EXPECT_EQ(server.Statements().size(), strategy == Strategy::Column ? 3u : 2u) << "nothing asked of T.[i]";
    }
}

// Several texts over columns of several kinds: a number column is asked only
// for the texts that are numbers, in both strategies, and a match's rows and
// its statement show the number's value as its text, by the same predicate.
TEST(ScanInMemory, EachKindIsAskedForTheTextsItCanHoldAndShowsItsRowsByTheSamePredicate)
{
    ListingScope scope;
    scope.kinds = KindSet::Of({ColumnKind::Text, ColumnKind::Number});
    const std::vector<std::vector<std::string>> columns = {{"i", "int", "", "10", "0"},
                                                           {"c", "varchar", "Latin1_General_CI_AS", "0", "0"}};
    const MemoryResult row{{"v"}, {{"1"}}};
    const MemoryResult none{{"v"}, {}};
    // A number match's rows show the value cast to nchar(40) and trimmed, so 4711 reads "4711".
    // The rows are ordered by the key i, with one row and a width of 60, as options.rows = {1, 60}
    // asks.
    const std::string rowsOfI = "select T.[i] as k1, substring(rtrim(cast(T.[i] as nchar(40))), 1, 60) as v from T "
                                "where T.[i] = 4711 order by T.[i] offset 0 rows fetch next 1 rows only";
    const std::string rowsOfC = "select T.[i] as k1, substring(T.[c], 1, 60) as v from T where T.[c] like '%Praha%' "
                                "order by T.[i] offset 0 rows fetch next 1 rows only";
    // The key statement names i as T's only key column, of type int.
    std::map<std::string, MemoryResult> answers = {
        {KeyColumnsStatement("T"), {{"column_name", "whole_column_name", "type_name"}, {{"i", "i", "int"}}}},
        {rowsOfI, {{"k1", "v"}, {{"4711", "4711"}}}},
        {rowsOfC, {{"k1", "v"}, {{"1", "Praha 1"}}}},
    };
    // T.[i] is asked only for 4711: "Praha" is no number, so no statement of i for it exists, and
    // sending one would fail.
    const std::map<std::string, MemoryResult> columnAnswers = {{"select T.[i] from T where T.[i] = 4711", row},
                                                               {"select T.[c] from T where T.[c] like '%4711%'", none},
                                                               {"select T.[c] from T where T.[c] like '%Praha%'", row}};
    const std::map<std::string, MemoryResult> tableAnswers = {
        {"select max(case when T.[i] = 4711 then 1 else 0 end) as f1, "
         "max(case when T.[c] like '%4711%' then 1 else 0 end) as f2, "
         "max(case when T.[c] like '%Praha%' then 1 else 0 end) as f3 from T",
         {{"f1", "f2", "f3"}, {{"1", "0", "1"}}}}};
    for (const Strategy strategy : {Strategy::Column, Strategy::Table}) {
        std::map<std::string, MemoryResult> all = answers;
        all.insert((strategy == Strategy::Column ? columnAnswers : tableAnswers).begin(),
                   (strategy == Strategy::Column ? columnAnswers : tableAnswers).end());
        MemoryServer server(KindsDatabase(scope, columns, all));
        ScanOptions options{{"4711", "Praha"}, strategy};
        options.scope = scope;
        // Up to one row of each match, its value cut to 60 characters.
        options.rows = {1, 60};
        options.showRowsStatement = true;
        Scan scan(server.QueryMaker(), options);
        Told told;
        const ScanSummary summary = scan.Run(told);
        const std::string what = strategy == Strategy::Table ? "table" : "column";
        std::vector<std::string> lines;
        for (const auto& outcome : told.outcomes)
            lines.push_back(outcome.text + " " + outcome.columnRef + (outcome.matched ? " matched" : "")
                            + (outcome.error ? " " + *outcome.error : ""));
        // Outcomes run per column, then per text. T.[i] still reports "Praha" as unmatched,
        // although it was never asked.
        EXPECT_EQ(lines, (std::vector<std::string>{"4711 T.[i] matched", "Praha T.[i]", "4711 T.[c]", "Praha T.[c] matched"}))
            << what;
        EXPECT_EQ(summary.matches, 2u) << what;
        ASSERT_EQ(told.outcomes.size(), 4u) << what;
        const ColumnOutcome& number = told.outcomes[0];
        ASSERT_TRUE(number.rows) << what;
        EXPECT_EQ(number.rows->front().value, "4711") << what;
        EXPECT_EQ(number.showRowsStatement, "select * from T where T.[i] = 4711") << what;
        EXPECT_EQ(told.outcomes[3].showRowsStatement, "select * from T where T.[c] like '%Praha%'") << what;
        // Any other statement fails: the number column is never asked for a text that is no number.
        EXPECT_EQ(server.Statements().size(), strategy == Strategy::Column ? 1u + 3u + 3u : 1u + 1u + 3u)
            << what << ": the listing, the probes, the key and each match's rows";
    }
}

TEST(ScanInMemory, TheServerIsAskedOnceForTheCollationsAndEachColumnTakesItsComparison)
{
    const std::vector<std::vector<std::string>> columns = {{"a", "nvarchar", "SQL_Latin1_General_CP1_CI_AS", "0", "0"},
                                                           {"b", "nvarchar", "Latin1_General_BIN2", "0", "0"},
                                                           {"c", "nvarchar", "French_CI_AI", "0", "0"},
                                                           {"d", "nvarchar", "Odd_Collation", "0", "0"}};
    // Each name once, whichever columns may take it.
    const std::string check = CollationCheckStatement({"SQL_Latin1_General_CP1_CS_AS", "Latin1_General_100_CS_AS",
                                                       "Latin1_General_CS_AS", "French_CS_AI", "Latin1_General_100_CS_AI",
                                                       "Latin1_General_CS_AI"});
    // Only two names come back with a code page; the others are taken as absent. So a keeps its
    // own variant. c skips French_CS_AI and Latin1_General_100_CS_AI and falls back to
    // Latin1_General_CS_AI, cast to nvarchar(max) and compared with an N'' literal. d finds
    // neither of its candidates, so it gets an error and no flag.
    const std::map<std::string, MemoryResult> answers = {
        {check,
         {{"name", "code_page"},
          {{"SQL_Latin1_General_CP1_CS_AS", "1252"}, {"Latin1_General_100_CS_AS", ""}, {"Latin1_General_CS_AS", ""},
           {"French_CS_AI", ""}, {"Latin1_General_100_CS_AI", ""}, {"Latin1_General_CS_AI", "1252"}}}},
        {"select max(case when T.[a] collate SQL_Latin1_General_CP1_CS_AS like '%x%' then 1 else 0 end) as f1, "
         "max(case when T.[b] like '%x%' then 1 else 0 end) as f2, "
         "max(case when convert(nvarchar(max), T.[c]) collate Latin1_General_CS_AI like N'%x%' then 1 else 0 end) as f3 "
         "from T",
         {{"f1", "f2", "f3"}, {{"1", "0", "1"}}}}};
    MemoryServer server(KindsDatabase({}, columns, answers));
    ScanOptions options{{"x"}, Strategy::Table};
    // Case sensitivity is asked for, so each case-insensitive column needs a collation that
    // compares case.
    options.comparison.letterCase = Sensitivity::Sensitive;
    Scan scan(server.QueryMaker(), options);
    Told told;
    scan.Run(told);
    // The fallback notice comes before any column line.
    EXPECT_EQ(told.lines, (std::vector<std::string>{
                              "fallback: T.[c] French_CI_AI -> Latin1_General_CS_AI", "T.[a] matched", "T.[b]", "T.[c] matched",
                              "T.[d] No collation of the server compares as asked; it has none of "
                              "Latin1_General_100_CS_AS, Latin1_General_CS_AS"}))
        << "a binary collation compares case already; one whose name says nothing of case has no variant";
    EXPECT_EQ(server.Statements().size(), 3u) << "the listing, the check, the table";
}

// The same of varchar columns.
MemoryResult ListingOf(const std::vector<std::string>& columns)
{
    std::vector<std::vector<std::string>> typed;
    for (const auto& column : columns)
        typed.push_back({column, "varchar", "Latin1_General_CI_AS", "0", "0"});
    return ListingOfT(typed);
}

// Column-major order: for {a, b} and {x, y} the probes are a/x, a/y, b/x, b/y. Flags f1 to f4 and
// the outcomes follow this order.
std::vector<Probe> ProbesOfT(const std::vector<std::string>& columns, const std::vector<std::string>& texts)
{
    std::vector<Probe> probes;
    for (const auto& column : columns)
        for (const auto& text : texts)
            probes.push_back(TextProbe(ComposeColumnRef("T", column), text));
    return probes;
}

TEST(ScanInMemory, EveryTextIsAskedOfEveryColumnAndOneTableStatementAsksThemAll)
{
    // a holds "x", b holds "y".
    const std::vector<std::string> texts = {"x", "y"};
    const auto probes = ProbesOfT({"a", "b"}, texts);
    const std::map<std::string, MemoryResult> answers = {
        {CatalogStatement({}), ListingOf({"a", "b"})},
        {ComposeTableProbeStatement(probes), {{"f1", "f2", "f3", "f4"}, {{"1", "0", "0", "1"}}}},
        {ComposeColumnProbeStatement(probes[0]), {{"v"}, {{"x"}}}},
        {ComposeColumnProbeStatement(probes[1]), {{"v"}, {}}},
        {ComposeColumnProbeStatement(probes[2]), {{"v"}, {}}},
        {ComposeColumnProbeStatement(probes[3]), {{"v"}, {{"y"}}}},
    };
    for (const Strategy strategy : {Strategy::Column, Strategy::Table}) {
        // Lookups use map::at, so an unexpected statement throws std::out_of_range.
        MemoryServer server([&](const std::string& statement) { return answers.at(statement); });
        Scan scan(server.QueryMaker(), ScanOptions{texts, strategy, 1, true});
        Told told;
        const ScanSummary summary = scan.Run(told);
        std::vector<std::string> lines;
        for (const auto& outcome : told.outcomes)
            lines.push_back(outcome.text + " " + outcome.columnRef + (outcome.matched ? " matched" : ""));
        EXPECT_EQ(lines, (std::vector<std::string>{"x T.[a] matched", "y T.[a]", "x T.[b]", "y T.[b] matched"}));
        // Table sends one statement for all four probes; Column sends one statement per probe.
        EXPECT_EQ(server.Statements().size(), strategy == Strategy::Table ? 1u + 1u : 1u + 4u);
        EXPECT_EQ(summary.columns, 2u) << "columns, not probes";
        EXPECT_EQ(summary.matches, 2u);
    }
}

TEST(ScanInMemory, ATableStatementAsksAtMostAHundredProbes)
{
    // 60 columns and two texts: 120 probes, in two statements.
    std::vector<std::string> columns;
    for (int i = 0; i < 60; ++i)
        columns.push_back("c" + std::to_string(i));
    const std::vector<std::string> texts = {"x", "y"};
    const auto probes = ProbesOfT(columns, texts);
    // The first 100 probes are c0 to c49 with two texts each; the other 20 are c50 to c59.
    const std::vector<Probe> first(probes.begin(), probes.begin() + 100), second(probes.begin() + 100, probes.end());
    MemoryServer server([&](const std::string& statement) -> MemoryResult {
        if (statement == CatalogStatement({}))
            return ListingOf(columns);
        // The first batch is answered with 100 flags and any other statement with 20. Only the
        // last flag of each is set, so outcomes 99 (c49 with "y") and 119 (c59 with "y") match.
        const std::size_t flags = statement == ComposeTableProbeStatement(first) ? 100 : 20;
        MemoryResult result{{}, {{}}};
        for (std::size_t i = 0; i < flags; ++i) {
            result.columns.push_back(TableProbeFlag(i));
            result.rows[0].push_back(i == flags - 1 ? "1" : "0");
        }
        return result;
    });
    Scan scan(server.QueryMaker(), ScanOptions{texts, Strategy::Table, 1, true});
    Told told;
    scan.Run(told);
    // Exactly three statements, in this order. A third batch, or a column probe, would break the
    // equality.
    EXPECT_EQ(server.Statements(),
              (std::vector<std::string>{CatalogStatement({}), ComposeTableProbeStatement(first), ComposeTableProbeStatement(second)}));
    ASSERT_EQ(told.outcomes.size(), 120u);
    for (std::size_t i = 0; i < told.outcomes.size(); ++i)
        EXPECT_EQ(told.outcomes[i].matched, i == 99 || i == 119) << i;
    EXPECT_EQ(told.outcomes[99].columnRef + " " + told.outcomes[99].text, "T.[c49] y");
}

TEST(ScanInMemory, RowsAreAskedOfMatchesAloneAndTheKeyOncePerTable)
{
    // a and c hold "x"; the key is (Id, Code), the first name sent in a code
    // page ("?" for a letter) and again whole, padded, as an nchar cast brings it.
    const auto probes = ProbesOfT({"a", "b", "c"}, {"x"});
    const std::vector<std::string> key = {"Id", "Code"};
    const std::string keyStatement = KeyColumnsStatement("T");
    // The rows statements use the key as "Id" and "Code", so the scan finds them only if it reads
    // the key's whole names with the padding cut, not the sent "?d".
    const std::string rowsOfA = ComposeMatchingRowsStatement(probes[0], key, 2, 60);
    const std::string rowsOfC = ComposeMatchingRowsStatement(probes[2], key, 2, 60);
    for (const bool keyFails : {false, true})
        for (const Strategy strategy : {Strategy::Column, Strategy::Table}) {
            const std::map<std::string, MemoryResult> answers = {
                {CatalogStatement({}), ListingOf({"a", "b", "c"})},
                {ComposeTableProbeStatement(probes), {{"f1", "f2", "f3"}, {{"1", "0", "1"}}}},
                {ComposeColumnProbeStatement(probes[0]), {{"v"}, {{"x"}}}},
                {ComposeColumnProbeStatement(probes[1]), {{"v"}, {}}},
                {ComposeColumnProbeStatement(probes[2]), {{"v"}, {{"x"}}}},
                {keyStatement,
                 {{"column_name", "whole_column_name", "type_name"}, {{"?d", "Id    ", "int"}, {"Code", "Code  ", "nvarchar"}}}},
                {rowsOfA, {{"k1", "k2", "v"}, {{"1", "P-1", "ax"}, {"2", "P-2", "xa"}}}},
                {rowsOfC, {{"k1", "k2", "v"}, {{"7", "Q", "x"}}}},
            };
            // When keyFails is set, the key statement throws. Rows statements can then never be
            // composed, and their answers go unused.
            MemoryServer server([&](const std::string& statement) -> MemoryResult {
                if (statement == keyStatement && keyFails)
                    throw Error("no catalog");
                return answers.at(statement);
            });
            // The positional options end with rows {2, 60}: up to two rows of each match, each
            // value cut to 60 characters.
            Scan scan(server.QueryMaker(), ScanOptions{{"x"}, strategy, 1, true, TextMatch::Pattern, {}, {}, {}, {}, {2, 60}});
            Told told;
            const ScanSummary summary = scan.Run(told);
            const auto statements = server.Statements();
            const std::string what = std::string(keyFails ? "key fails, " : "") + (strategy == Strategy::Table ? "table" : "column");
            EXPECT_EQ(std::count(statements.begin(), statements.end(), keyStatement), 1) << what << ": once for the table";
            EXPECT_EQ(std::count(statements.begin(), statements.end(), rowsOfA), keyFails ? 0 : 1) << what;
            EXPECT_EQ(std::count(statements.begin(), statements.end(), rowsOfC), keyFails ? 0 : 1) << what;
            ASSERT_EQ(told.outcomes.size(), 3u);
            EXPECT_FALSE(told.outcomes[1].rows) << what << ": no rows asked of a column that did not match";
            // Without a key, each match keeps its match but carries the key's error. That gives
            // two errors, one per match, and no rows statement at all.
            if (keyFails) {
                EXPECT_EQ(told.lines, (std::vector<std::string>{"T.[a] matched no catalog", "T.[b]", "T.[c] matched no catalog"}))
                    << what;
                EXPECT_EQ(summary.errors, 2u) << what;
                continue;
            }
            const ColumnOutcome& a = told.outcomes[0];
            ASSERT_EQ(a.key.size(), 2u) << what;
            EXPECT_EQ(a.key[0].name + " " + a.key[1].name, "Id Code") << what << ": the whole name, its padding cut";
            // integer follows the key column's type: true for "int" and false for "nvarchar".
            EXPECT_TRUE(a.key[0].integer && !a.key[1].integer) << what;
            ASSERT_TRUE(a.rows && a.rows->size() == 2u) << what;
            EXPECT_EQ((*a.rows)[1].key, (std::vector<std::string>{"2", "P-2"})) << what;
            EXPECT_EQ((*a.rows)[1].value, "xa") << what;
            ASSERT_TRUE(told.outcomes[2].rows) << what;
            EXPECT_EQ(told.outcomes[2].rows->front().value, "x") << what;
            EXPECT_EQ(summary.matches, 2u) << what;
        }
}

TEST(ScanInMemory, ATableTheCatalogCountsMoreRowsInIsNeverReadAndOneItCannotCountIs)
{
    // Rows as the catalog counts them: over the limit, at it, unknown (-1,
    // the T-SQL engine's before its statistics), and no count at all.
    const std::vector<std::pair<std::string, std::string>> counted = {
        {"Big", "5000"}, {"Exact", "1000"}, {"Unknown", "-1"}, {"Null", ""}};
    ListingScope scope;
    // With objectIds the listing carries each table's object_id, and the scan also sends the row
    // counts statement.
    scope.objectIds = true;
    MemoryResult listing{{"schema_name", "table_name", "column_name", "type_name", "collation_name", "numeric_precision",
                          "numeric_scale", "reached", "object_id"},
                         {}};
    MemoryResult counts{{"object_id", "row_count"}, {}};
    std::map<std::string, MemoryResult> answers;
    // With a limit of 1000: Big (5000) is over the limit and skipped. Exact (1000) is at the limit
    // and read. Unknown (-1) and Null (no count row) are read as well.
    for (const auto& [table, rows] : counted) {
        listing.rows.push_back({"dbo", table, "c", "varchar", "Latin1_General_CI_AS", "0", "0", "1", "id " + table});
        if (table != "Null")
            counts.rows.push_back({"id " + table, rows});
        // Both statements are registered, so one map serves both strategies.
        answers[ComposeColumnProbeStatement(TextProbe(ComposeColumnRef(table, "c")))] = {{"v"}, {{"x"}}};
        answers[ComposeTableProbeStatement({TextProbe(ComposeColumnRef(table, "c"))})] = {{"f1"}, {{"1"}}};
    }
    answers[CatalogStatement(scope)] = listing;
    answers[RowCountsStatement()] = counts;
    for (const Strategy strategy : {Strategy::Column, Strategy::Table}) {
        MemoryServer server([&](const std::string& statement) { return answers.at(statement); });
        ScanOptions options{{"x"}, strategy, 2, true};
        options.maxTableRows = 1000;
        Scan scan(server.QueryMaker(), options);
        Told told;
        const ScanSummary summary = scan.Run(told);
        // The skip notice comes first, before any column is probed.
        EXPECT_EQ(told.lines, (std::vector<std::string>{"skipped Big 5000", "Exact.[c] matched", "Unknown.[c] matched",
                                                        "Null.[c] matched"}));
        ASSERT_EQ(summary.skippedTables.size(), 1u);
        EXPECT_EQ(summary.skippedTables.front().table, "Big");
        EXPECT_EQ(summary.tables, 3u);
        // No statement names Big, so neither a probe nor rows were ever sent for it.
        for (const auto& statement : server.Statements())
            EXPECT_EQ(statement.find("Big"), std::string::npos) << statement;
        EXPECT_EQ(server.Statements().size(), 2u + 3u) << "the counts, the listing, a statement for each other table";
    }
}

} // namespace
} // namespace tabuscan
