// tabuscan-cli over whole servers: every schema, filters, counts and values,
// on the MariaDB test server and, when scripts/test could start one, on the
// T-SQL test server (tests/db/server.tsql), where schemas and views are real.

#include "child_process.h"
#include "cli_search.h"
#include "connection/odbc_query.h"
#include "line_view.h"
#include "loopback_proxy.h"
#include "output_lines.h"
#include "search/search_run.h"
#include "test_database.h"
#include "tsql_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

namespace tabuscan {
namespace {

using test::Finished;
using test::Lines;
using test::RunToEnd;
using test::SearchTsql;

// Path of the tabuscan-cli binary, from the build; the tests run it as a child process.
const std::string kCli = TABUSCAN_CLI;

// Every strategy and number of connections writes the same lines.
const std::vector<std::vector<std::string>> kWays = {
    {}, {"--strategy", "table"}, {"--jobs", "3"}, {"--strategy", "table", "--jobs", "3"}};

// One expected run: options that come before each way's own, the search text, the exit status and
// the standard-output lines in their order.
struct Case {
    std::vector<std::string> options;
    std::string text;
    // In the cases here, 0 goes with lines found, 1 with no lines at all, and 2 with at least one
    // error line or one database that failed.
    int status;
    std::vector<std::string> lines;
};

// Runs each case once per entry of kWays, with that way's options appended, so every case runs
// four times. The lines must match exactly and in order, so every strategy and job count has to
// write them in the same order. A failure shows the options and the text, and a wrong status also
// shows standard error.
void ExpectEveryWayWrites(const Case& c, const std::function<Finished(std::vector<std::string>)>& search)
{
    for (const auto& way : kWays) {
        std::vector<std::string> options = c.options;
        options.insert(options.end(), way.begin(), way.end());
        const Finished finished = search(options);
        const std::string what = testing::PrintToString(options) + " " + c.text;
        EXPECT_EQ(finished.status, c.status) << what << "\n" << finished.err;
        EXPECT_EQ(Lines(finished.out), c.lines) << what;
    }
}

// With --all-schemas each line is [schema].[table].[column], and a name holding "]" is written in
// double quotes instead of brackets, as "\"br]acket\"" shows. In the last case one column cannot
// be compared with the text: its error follows its ref, the other column is still written, and the
// status is 2.
TEST(WholeServer, EverySchemaIsProbedByItsQuotedSchemaAndTableNames)
{
    // MariaDB's schema is its database. Quoted, the table names that the
    // window's bare names cut at "." are found, not failed.
    const Case cases[] = {
        {{"--all-schemas"}, "abc", 0, {"[fixture].[%n.x].[c]", "[fixture].[a.b].[c]", "[fixture].[Orders].[Note]"}},
        {{"--all-schemas"}, "]", 0, {"[fixture].[we'ird].\"br]acket\""}},
        {{"--all-schemas"}, "it's", 0, {"[fixture].[my table].[first name]"}},
        {{"--all-schemas"}, "řeka", 2,
         {"[fixture].[Legacy].[Note]",
          "[fixture].[Legacy].[Old]********* Chyba:[ma-3.1.15][10.11.19-MariaDB-0+deb12u1]Illegal mix of collations "
          "(latin1_swedish_ci,IMPLICIT) and (utf8mb3_general_ci,COERCIBLE) for operation 'like'"}},
    };
    for (const auto& c : cases)
        ExpectEveryWayWrites(c, [&](auto options) { return test::SearchDataSource(test::kFixtureSource, options, c.text); });
}

TEST(WholeServer, OnATsqlServerEverySchemaViewAndNameIsSearched)
{
    // The test goes on only when a T-SQL test server was started, with server naming it.
    REQUIRE_TSQL_SERVER(server);
    // In the order of their object ids, as created; the engine's catalog
    // gives a name that was not quoted in lower case (SQL Server keeps it as
    // written), as the window has it there too.
    const std::vector<std::string> all = {
        "[Sales].[customer].[name]",    "[Sales].[customer].[notes]",   "[Sales].[customer].[big]",
        "[Sales].[customer].[old]",     "[Účty].[faktura].\"pozn]ámka\"", "[Účty].[faktura].[q\"uote]",
        "[dbo].[Účet].[č]",             "[dbo].[auditlog].[body]",
    };
    // Only --views adds the view's column, after all the table columns.
    std::vector<std::string> withViews = all;
    withViews.push_back("[Sales].[customernames].[Name]");
    const Case cases[] = {
        {{"--all-schemas"}, "needle", 0, all},
        {{"--all-schemas", "--views"}, "needle", 0, withViews},
        {{"--all-schemas"}, "\"", 1, {}},
        {{"--all-schemas"}, "]", 0, {"[Účty].[faktura].\"pozn]ámka\""}},
        {{"--all-schemas"}, "needle č", 0, {"[dbo].[Účet].[č]"}},
    };
    for (const auto& c : cases)
        ExpectEveryWayWrites(c, [&](auto options) { return SearchTsql(*server, "tabuscan_sales", options, c.text); });
}

// The lines of one table, in their order.
std::vector<std::string> LinesOfTable(const std::vector<std::string>& lines, const std::string& table)
{
    // A line belongs to the table when it begins with the bare table name followed by ".[", so
    // "auditlog" does not take the lines of a table such as "auditlogs".
    std::vector<std::string> ofTable;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(ofTable),
                 [&](const std::string& line) { return line.starts_with(table + ".["); });
    return ofTable;
}

// The window's own search, run in this process, is the reference: the CLI must write exactly the
// window's lines plus the ones the window loses.
TEST(WholeServer, WithoutAllSchemasTheWindowsColumnsAreSearchedAndTheTablesLeftOutAreNamed)
{
    REQUIRE_TSQL_SERVER(server);
    // The engine sends the window the name Účet in a code page, as "Ú?et",
    // whose column list is empty: the window loses the table without a word.
    // The listing reads the names whole and searches it.
    const std::string lost = "Účet.[č]";
    const struct {
        std::string database, text;
        std::vector<std::string> lostByTheWindow;
        // A piece of standard error that must appear; an empty one is found in any output.
        std::string told;
        std::string table;                      // whose lines come
        std::vector<std::string> byColumnOrder; // in the order of its columns
    } cases[] = {
        {"tabuscan_sales", "needle", {lost},
         "tabuscan-cli: tables not searched, as their bare names do not reach them "
         "(--all-schemas searches every schema): 2 of them: [Sales].[customer], ",
         "auditlog", {"auditlog.[body]"}},
        {"tabuscan_other", "pin", {}, "", "wide", {"wide.[zeta]", "wide.[alpha]", "wide.[mid]"}},
    };
    for (const auto& c : cases) {
        // Runs the window's search on the same database to get its lines, instead of a fixed list.
        OdbcQuery query("ADOQuery1", server->ConnectionStringTo(c.database));
        test::LineView window(c.text);
        RunSearch(query, window);
        // A multiset, because the window gives no fixed order and one line could appear twice.
        std::multiset<std::string> expected(window.lines.begin(), window.lines.end());
        expected.insert(c.lostByTheWindow.begin(), c.lostByTheWindow.end());
        for (const auto& way : kWays) {
            // Only the way's options, without --all-schemas, so the CLI searches by bare names as
            // the window does.
            const Finished finished = SearchTsql(*server, c.database, way, c.text);
            const auto lines = Lines(finished.out);
            const std::string what = c.database + testing::PrintToString(way);
            // The engine sends the window both lists in no fixed order (its
            // column list of dbo.Wide came zeta, alpha, mid after one load of
            // the same script and mid, zeta, alpha after another); the listing
            // gives the tables by object id and each one's columns by position.
            EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()), expected) << what;
            // The set comparison above ignores order; this pins the order of one table's columns
            // to their positions.
            EXPECT_EQ(LinesOfTable(lines, c.table), c.byColumnOrder) << what;
            // For the first case only the start of the list is fixed: the message goes on after
            // "[Sales].[customer], ".
            EXPECT_NE(finished.err.find(c.told), std::string::npos) << finished.err;
        }
    }
}

// A dotted pattern names schema.table for --table and --exclude-table and table.column for
// --column; "*" is a wildcard and case is ignored, as "order*" reaching Orders shows. The two
// dotted tables that fail in bare mode elsewhere (%n.x and a.b) are excluded in the first case, so
// it ends with status 0.
TEST(WholeServer, FiltersLeaveTablesAndColumnsOutWithoutAStatement)
{
    // A table or column left out fails no probe: it was sent none.
    const Case fixtureCases[] = {
        {{"--exclude-table", "fixture.a.b", "--exclude-table", "fixture.%n.x"}, "abc", 0, {"Orders.[Note]"}},
        {{"--table", "order*"}, "abc", 0, {"Orders.[Note]"}},
        {{"--column", "Name"}, "kůň", 0, {"Customers.[Name]"}},
        {{"--column", "Legacy.N*"}, "ř", 0, {"Legacy.[Note]"}},
        {{"--all-schemas", "--table", "fixture.Leg*", "--column", "Note"}, "ř", 0, {"[fixture].[Legacy].[Note]"}},
        {{"--table", "nothing*"}, "", 1, {}},
    };
    for (const auto& c : fixtureCases)
        ExpectEveryWayWrites(c, [&](auto options) { return test::SearchDataSource(test::kFixtureSource, options, c.text); });

    // The MariaDB cases run before this, so they are checked even when there is no T-SQL server.
    REQUIRE_TSQL_SERVER(server);
    const Case tsqlCases[] = {
        {{"--all-schemas", "--table", "Sales.*"}, "needle", 0,
         {"[Sales].[customer].[name]", "[Sales].[customer].[notes]", "[Sales].[customer].[big]", "[Sales].[customer].[old]"}},
        {{"--all-schemas", "--exclude-table", "*.Customer", "--exclude-table", "Účty.*", "--exclude-table", "*audit*"},
         "needle", 0, {"[dbo].[Účet].[č]"}},
        {{"--all-schemas", "--column", "Customer.N*", "--column", "q*"}, "needle", 0,
         {"[Sales].[customer].[name]", "[Sales].[customer].[notes]", "[Účty].[faktura].[q\"uote]"}},
        // letters beyond ASCII in either case, as the server's case-insensitive collations take names
        {{"--all-schemas", "--table", "*ČET", "--table", "ÚČTY.*"}, "needle", 0,
         {"[Účty].[faktura].\"pozn]ámka\"", "[Účty].[faktura].[q\"uote]", "[dbo].[Účet].[č]"}},
    };
    for (const auto& c : tsqlCases)
        ExpectEveryWayWrites(c, [&](auto options) { return SearchTsql(*server, "tabuscan_sales", options, c.text); });
}

// --count adds a tab and the count, and --show-value adds a tab and the value. --value-width 12
// cuts the value before control characters are escaped: "line\nneedle\t" is 12 characters and is
// written as the 14 characters "line\\nneedle\\t", and "a needle in " keeps its trailing space as
// its 12th character.
TEST(WholeServer, CountsAndValuesOfEveryTextTypeFromEitherStrategy)
{
    const Case fixtureCases[] = {
        {{"--count", "--show-value"}, "o", 2,
         {"%n.x.[c]********* Chyba:[ma-3.1.15][10.11.19-MariaDB-0+deb12u1]Table 'fixture.%n' doesn't exist",
          "a.b.[c]********* Chyba:[ma-3.1.15][10.11.19-MariaDB-0+deb12u1]Table 'fixture.a' doesn't exist",
          "Customers.[Name]\t2\tžluťoučký kůň", "Customers.[City]\t1\tBrno",
          "Orders.[Note]\t1\tfirst abc order", "we'ird.[br]acket]\t1\todd]value"}},
    };
    for (const auto& c : fixtureCases)
        ExpectEveryWayWrites(c, [&](auto options) { return test::SearchDataSource(test::kFixtureSource, options, c.text); });

    REQUIRE_TSQL_SERVER(server);
    const Case cases[] = {
        {{"--all-schemas", "--count", "--show-value", "--value-width", "12"}, "needle", 0,
         {"[Sales].[customer].[name]\t2\tneedle kůň", "[Sales].[customer].[notes]\t1\ta needle in ",
          "[Sales].[customer].[big]\t1\tneedle", "[Sales].[customer].[old]\t1\tneedle",
          "[Účty].[faktura].\"pozn]ámka\"\t1\tneedle]", "[Účty].[faktura].[q\"uote]\t1\tline\\nneedle\\t",
          "[dbo].[Účet].[č]\t1\tneedle č", "[dbo].[auditlog].[body]\t1\tneedle in th"}},
        {{"--all-schemas", "--count", "--table", "Customer"}, "again", 0, {"[Sales].[customer].[name]\t1"}},
        {{"--all-schemas", "--show-value", "--table", "Customer"}, "again", 0, {"[Sales].[customer].[name]\tneedle again"}},
    };
    for (const auto& c : cases)
        ExpectEveryWayWrites(c, [&](auto options) { return SearchTsql(*server, "tabuscan_sales", options, c.text); });
}

TEST(WholeServer, JsonCarriesTheSchemaTheCountAndTheWholeValue)
{
    REQUIRE_TSQL_SERVER(server);
    // No --value-width is given, and the value below comes whole and longer than 12 characters.
    const Finished finished = SearchTsql(*server, "tabuscan_sales",
                                         {"--all-schemas", "--count", "--show-value", "--format", "json",
                                          "--column", "q*"},
                                         "needle");
    const auto lines = Lines(finished.out);
    // The first line is the match; the second is not inspected here.
    ASSERT_EQ(lines.size(), 2u) << finished.out;
    const auto match = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(match["schema"], "Účty");
    EXPECT_EQ(match["table"], "faktura");
    EXPECT_EQ(match["column"], "q\"uote");
    EXPECT_EQ(match["ref"], "[Účty].[faktura].[q\"uote]");
    EXPECT_EQ(match["count"], 1);
    // The tab and newline are real characters in the parsed value: only JSON's own escaping
    // applies, not the text format's.
    EXPECT_EQ(match["value"], "line\nneedle\tend") << "JSON escapes it itself";
}

// A line starts with its source or database and a colon only when more than one of them is
// searched: one -d with one --database gives bare lines, two -d with one --database gives
// "source/database:". A database that cannot be opened is told on standard error and the run goes
// on to end with status 2.
TEST(WholeServer, EveryDatabaseAndSourceIsSearchedAndNamedInItsLines)
{
    const std::string fixtureFailures[] = {
        "%n.x.[c]********* Chyba:[ma-3.1.15][10.11.19-MariaDB-0+deb12u1]Table 'fixture.%n' doesn't exist",
        "a.b.[c]********* Chyba:[ma-3.1.15][10.11.19-MariaDB-0+deb12u1]Table 'fixture.a' doesn't exist"};
    struct Row {
        std::vector<std::string> options;
        int status;
        std::vector<std::string> lines;
        // The whole of standard error is compared, so an empty string means nothing may be written
        // there.
        std::string err; // how standard error starts
    };
    const Row rows[] = {
        {{"-d", "tabuscan-plain", "--all-databases"}, 2,
         {"fixture:" + fixtureFailures[0], "fixture:" + fixtureFailures[1], "plain:Notes.[Body]"}, ""},
        {{"-d", "tabuscan-plain", "--database", "plain", "--database", "nosuch"}, 2, {"plain:Notes.[Body]"},
         "tabuscan-cli: nosuch: [ma-3.1.15]Access denied for user 'tabuscan'@'127.0.0.1' to database 'nosuch'\n"},
        {{"-d", "tabuscan-plain", "-d", "tabuscan-čeština"}, 0,
         {"tabuscan-plain:Notes.[Body]", "tabuscan-čeština:Notes.[Body]"}, ""},
        {{"-d", "tabuscan-plain", "-d", "tabuscan-test", "--database", "plain"}, 0,
         {"tabuscan-plain/plain:Notes.[Body]", "tabuscan-test/plain:Notes.[Body]"}, ""},
        {{"-d", "tabuscan-plain", "--database", "fixture"}, 2, {fixtureFailures[0], fixtureFailures[1]}, ""},
    };
    // The connections serve every database at once; the lines keep the order of the databases.
    for (const auto& r : rows)
        for (const auto& way : kWays) {
            // The password comes through TABUSCAN_PASSWORD, not the command line.
            std::vector<std::string> arguments = {"-q", "-U", test::kLogin};
            arguments.insert(arguments.end(), r.options.begin(), r.options.end());
            arguments.insert(arguments.end(), way.begin(), way.end());
            // The search text comes last, after every option.
            arguments.push_back("hello");
            const Finished finished = RunToEnd(kCli, arguments, {{"TABUSCAN_PASSWORD", test::kPassword}});
            const std::string what = testing::PrintToString(arguments);
            EXPECT_EQ(finished.status, r.status) << what;
            EXPECT_EQ(Lines(finished.out), r.lines) << what;
            EXPECT_EQ(finished.err, r.err) << what;
        }
    // In JSON the source is a field instead of a prefix, and a database that could not be opened
    // is counted in the summary line.
    const Finished json = RunToEnd(kCli, {"-q", "-U", test::kLogin, "-d", "tabuscan-plain", "--database", "plain",
                                          "--database", "nosuch", "--format", "json", "hello"},
                                   {{"TABUSCAN_PASSWORD", test::kPassword}});
    const auto lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.out;
    EXPECT_EQ(nlohmann::json::parse(lines[0])["source"], "plain");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["summary"]["failedDatabases"], 1);
}

// Where the T-SQL engine differs from SQL Server (tests/db/server.tsql,
// database tabuscan_engine), each case pins what the tool writes there.
TEST(WholeServer, OnTheTsqlEngineNamesOutsideItsCodePageComeWholeInEveryListing)
{
    REQUIRE_TSQL_SERVER(server);
    // Names that hold characters outside the engine's code page, matched by --table and --column
    // patterns with and without schemas.
    const Case cases[] = {
        {{"--table", "您您table"}, "ink", 0, {"您您table.[您您]"}},
        {{"--all-schemas", "--table", "您您table"}, "ink", 0, {"[dbo].[您您table].[您您]"}},
        {{"--all-schemas", "--column", "您*"}, "您", 0, {"[dbo].[您您table].[您您]"}},
    };
    for (const auto& c : cases)
        ExpectEveryWayWrites(c, [&](auto options) { return SearchTsql(*server, "tabuscan_engine", options, c.text); });
}

// The twelve Shadow tables cannot be reached by their bare names: every one is named in a single
// message, in order and without a trailing comma, and nothing is searched, so the status is 1.
TEST(WholeServer, EveryTableTheWindowsListingLeavesOutIsNamed)
{
    REQUIRE_TSQL_SERVER(server);
    std::string named;
    // Numbers below 10 get a leading zero, so the names run hidden01 to hidden12.
    for (int i = 1; i <= 12; ++i)
        named += std::string(i == 1 ? "" : ", ") + "[Shadow].[hidden" + (i < 10 ? "0" : "") + std::to_string(i) + "]";
    const Finished finished = SearchTsql(*server, "tabuscan_engine", {"--table", "Shadow.*"}, "ink");
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(finished.err, "tabuscan-cli: tables not searched, as their bare names do not reach them (--all-schemas "
                            "searches every schema): 12 of them: " + named + "\n");
}

TEST(WholeServer, OnTheTsqlEngineAColumnItCannotSendIsAnErrorOnlyWhereItIsSent)
{
    REQUIRE_TSQL_SERVER(server);
    // The engine cannot send a view's max or min over char(n), as the column
    // strategy's probe asks; the table strategy asks only whether a row matches.
    const std::string cannotSend = "********* Chyba:[FreeTDS][SQL Server]The string size for the given CHAR/NCHAR data "
                                   "is not defined. Please use an explicit CAST or CONVERT to CHAR(n)/NCHAR(n)";
    // The views over char(n) are reached only with --views, and the table pattern keeps the run to
    // them and their table.
    const std::vector<std::string> options = {"--all-schemas", "--views", "--table", "*letter*"};
    const struct {
        std::vector<std::string> way;
        int status;
        std::vector<std::string> lines;
    } ways[] = {
        {{"--strategy", "column"}, 2,
         {"[dbo].[letters].[letter]", "[dbo].[highestletter].[Highest]" + cannotSend,
          "[dbo].[lowestletter].[Lowest]" + cannotSend}},
        {{"--strategy", "table"}, 0, {"[dbo].[letters].[letter]", "[dbo].[lowestletter].[Lowest]"}},
    };
    for (const auto& w : ways) {
        auto arguments = options;
        arguments.insert(arguments.end(), w.way.begin(), w.way.end());
        const Finished finished = SearchTsql(*server, "tabuscan_engine", arguments, "ink");
        EXPECT_EQ(finished.status, w.status) << testing::PrintToString(w.way);
        EXPECT_EQ(Lines(finished.out), w.lines) << testing::PrintToString(w.way);
    }
}

TEST(WholeServer, OnTheTsqlEngineARefusedLikeIsAnErrorLineAndSqlVariantsAreSearched)
{
    REQUIRE_TSQL_SERVER(server);
    // A LIKE that the engine refuses ends the run with status 2 and one error line; the
    // sql_variant column is found by a word and by a number alike.
    const Case cases[] = {
        {{"--table", "Arabic"}, "ink", 2,
         {"arabic.[word]********* Chyba:[FreeTDS][SQL Server]LIKE operator is not supported for \"arabic_ci_ai\""}},
        {{"--table", "Variants"}, "ink", 0, {"variants.[value]"}},
        {{"--table", "Variants"}, "42", 0, {"variants.[value]"}},
    };
    for (const auto& c : cases)
        ExpectEveryWayWrites(c, [&](auto options) { return SearchTsql(*server, "tabuscan_engine", options, c.text); });
}

// Sessions of the server other than the caller's whose statement holds the text.
int StatementsRunning(const test::TsqlServer& server, const std::string& part)
{
    // Each call opens its own connection to master. spid <> @@spid keeps this query, whose own
    // text holds the part, out of the count of distinct sessions.
    OdbcQuery query("Activity", server.ConnectionStringTo("master"));
    return std::stoi(test::FirstName(query, "select cast(count(distinct spid) as varchar(10)) as name from sys.sysprocesses "
                                            "where cmd like '%" + part + "%' and spid <> @@spid"));
}

// Whether the condition holds within the limit, asked every 100 ms.
bool Within(std::chrono::seconds limit, const std::function<bool()>& condition)
{
    // The condition is asked first, so one that already holds returns at once; false comes only
    // after a failed check past the deadline.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

TEST(WholeServer, OnTheTsqlEngineAStatementGivenUpOnIsCancelledAndEndsWithItsConnection)
{
    REQUIRE_TSQL_SERVER(server);
    OdbcQuery settings("Settings", server->ConnectionStringTo("master"));
    // Any value other than "0" counts as the engine ending a statement whose client has gone.
    const bool endsWithItsClient =
        test::FirstName(settings, "select current_setting('client_connection_check_interval') as name") != "0";
    // TDSDUMP makes FreeTDS write its protocol trace to this file; finding tds_send_cancel in it
    // shows that a cancel went to the server.
    const std::string dump = testing::TempDir() + "tabuscan-cancel.tdsdump";
    // A probe of a view that takes minutes, given up by its timeout (5 s: the
    // listing before it has the same), then by Ctrl-C.
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "Ctrl-C" : "timeout");
        std::remove(dump.c_str());
        // Earlier probes must be gone first, so that the count of one below is this run's probe.
        ASSERT_TRUE(Within(std::chrono::seconds(30), [&] { return StatementsRunning(*server, "slowview") == 0; }))
            << "an earlier probe of the view still runs";
        test::ChildProcess cli(kCli,
                               {"-q", "-c", server->OdbcConnectionString("tabuscan_engine"), "-U", server->login,
                                "--all-schemas", "--views", "--table", "SlowView", "--statement-timeout",
                                interrupt ? "30" : "5", "zzz"},
                               {{"TABUSCAN_PASSWORD", server->password}, {"TDSDUMP", dump}});
        ASSERT_TRUE(Within(std::chrono::seconds(10), [&] { return StatementsRunning(*server, "slowview") == 1; }));
        // Timing starts once the probe is seen running, so the limits measure how long giving up
        // takes, not the connection and listing before it.
        const auto start = std::chrono::steady_clock::now();
        if (interrupt)
            cli.Signal(SIGINT);
        const Finished finished = cli.Wait(std::chrono::seconds(20));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (interrupt) {
            // 128 plus the signal number is the shell's convention for a process ended by that
            // signal.
            EXPECT_EQ(finished.status, 128 + SIGINT);
            EXPECT_LE(seconds, 2.0);
        } else {
            EXPECT_EQ(finished.status, 2);
            EXPECT_EQ(Lines(finished.out), std::vector<std::string>{"[dbo].[slowview].[Pair]********* Chyba:Query "
                                                                    "timeout expired after 5 s"});
            // The 5 s timeout plus a margin of 2 s.
            EXPECT_LE(seconds, 7.0) << "from when the probe was seen running";
        }
        std::ifstream dumped(dump);
        const std::string trace((std::istreambuf_iterator<char>(dumped)), std::istreambuf_iterator<char>());
        EXPECT_NE(trace.find("tds_send_cancel"), std::string::npos) << "FreeTDS sent the server no cancel";
        // The engine takes the cancel only once the statement has ended; it
        // ends it early when the statement's client has gone, if set to.
        if (endsWithItsClient) {
            EXPECT_TRUE(Within(std::chrono::seconds(10), [&] { return StatementsRunning(*server, "slowview") == 0; }))
                << "the probe still runs on the server after the tool gave it up";
        }
    }
    std::remove(dump.c_str());
    // Skipped only after both runs, so the checks above still count.
    if (!endsWithItsClient)
        GTEST_SKIP() << "not checked that the probe ended: the engine keeps a statement whose client has gone "
                        "(scripts/test sets client_connection_check_interval)";
}

// Over several connection strings each line starts with the string's server
// and database, never with its login or password; so does a message about one.
TEST(WholeServer, AConnectionStringIsNamedByItsServerAndDatabaseNeverByItsSecrets)
{
    OdbcQuery direct("Direct", test::ConnectionStringTo(test::kFixtureSource));
    // The port is asked of the server itself, so the strings below reach the same server over TCP.
    const std::string port = test::FirstName(direct, "select @@port as name");
    // The password is put in braces inside every string, so the checks at the end show whether it
    // ever leaks into output.
    const auto server = [&](const std::string& portNumber, const std::string& database) {
        return "Driver=MariaDB;Server=127.0.0.1;Port=" + portNumber + ";Database=" + database
               + ";OPTION=2048;UID=tabuscan;PWD={" + test::kPassword + "}";
    };
    const Finished text = RunToEnd(kCli, {"-q", "-c", server(port, "plain"), "-c", server(port, "empty"), "hello"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(Lines(text.out), std::vector<std::string>{"127.0.0.1," + port + "/plain:Notes.[Body]"});
    const Finished json = RunToEnd(
        kCli, {"-q", "--format", "json", "-c", server(port, "plain"), "-c", server(port, "empty"), "hello"});
    EXPECT_EQ(nlohmann::json::parse(Lines(json.out).front())["source"], "127.0.0.1," + port + "/plain");

    int closedPort = 0;
    { // a port that was free a moment ago, now closed
        test::LoopbackProxy listener(test::LoopbackProxy::Mode::CloseAtOnce);
        closedPort = listener.Port();
    }
    // --all-databases makes the CLI list each server's databases first; listing on the closed port
    // fails with status 2, while the other string is still searched.
    const Finished listing = RunToEnd(kCli, {"-q", "--all-databases", "--login-timeout", "3", "-c",
                                             server(std::to_string(closedPort), "plain"), "-c", server(port, "plain"), "hello"});
    EXPECT_EQ(listing.status, 2);
    EXPECT_TRUE(listing.err.starts_with("tabuscan-cli: 127.0.0.1," + std::to_string(closedPort) + ": cannot list its databases: "))
        << listing.err;
    EXPECT_NE(listing.out.find("127.0.0.1," + port + "/plain:Notes.[Body]"), std::string::npos) << listing.out;
    // The password must appear nowhere in the output or standard error of any of the three runs.
    for (const Finished& finished : {text, json, listing})
        EXPECT_EQ((finished.out + finished.err).find(test::kPassword), std::string::npos) << finished.out << finished.err;
}

TEST(WholeServer, OnATsqlServerADatabaseTheLoginCannotOpenIsOneErrorLine)
{
    REQUIRE_TSQL_SERVER(server);
    // A copy of the server's details with a login that, as the expected lines show, can open
    // tabuscan_sales but not tabuscan_other.
    test::TsqlServer limited = *server;
    limited.login = "tabuscan_limited";
    limited.password = "Limited-pw-1";
    const Finished named = SearchTsql(limited, "master",
                                      {"--all-schemas", "--database", "tabuscan_sales", "--database", "tabuscan_other"},
                                      "needle");
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(Lines(named.out), std::vector<std::string>{"tabuscan_sales:[dbo].[auditlog].[body]"});
    const auto told = Lines(named.err);
    // The database that cannot be opened is told once, not once for each of its tables.
    ASSERT_EQ(told.size(), 1u) << named.err;
    EXPECT_TRUE(told[0].starts_with("tabuscan-cli: tabuscan_other: ")) << told[0];
    EXPECT_NE(told[0].find("not able to access the database \"tabuscan_other\""), std::string::npos) << told[0];

    // Every database of the server: those it cannot open each told once, the run going on.
    const Finished all = SearchTsql(limited, "master", {"--all-schemas", "--all-databases"}, "needle");
    EXPECT_EQ(all.status, 2);
    EXPECT_EQ(Lines(all.out), std::vector<std::string>{"tabuscan_sales:[dbo].[auditlog].[body]"});
    std::size_t otherTold = 0;
    for (const auto& line : Lines(all.err)) {
        EXPECT_TRUE(line.starts_with("tabuscan-cli: ")) << line;
        // The bool adds 1 for each line about tabuscan_other.
        otherTold += line.starts_with("tabuscan-cli: tabuscan_other: ");
    }
    EXPECT_EQ(otherTold, 1u) << all.err;
}

} // namespace
} // namespace tabuscan
