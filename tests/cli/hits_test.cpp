// tabuscan-cli and the hit itself: each match's rows with their keys, the
// statement that shows them, whole values, several texts in one scan and big
// tables left out, on the MariaDB test server (database rows,
// tests/db/rows.sql) and, when scripts/test could start one, on the T-SQL
// engine (tabuscan_rows, tests/db/server.tsql). The statements the servers
// log show what was sent.

#include "child_process.h"
#include "connection/connection_string.h"
#include "connection/odbc_query.h"
#include "output_lines.h"
#include "statement_log.h"
#include "test_database.h"
#include "tsql_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

namespace tabuscan {
namespace {

using test::Finished;
using test::Lines;
using test::RunToEnd;

// The program each Search runs; its path is given when compiling, as TABUSCAN_CLI.
const std::string kCli = TABUSCAN_CLI;

// One of the test servers with the database of these tests.
struct Server {
    // Put before every failure message so that a failing check says which server it ran on.
    std::string name;
    std::vector<std::string> connect; // the options that reach the database
    // Handed to the program only through the TABUSCAN_PASSWORD environment variable, never among
    // its arguments.
    std::string password;
    std::string connectionString; // the query component's, to run a statement
    // Set only for the T-SQL engine. LogOf reads that server's statement log through it, and the
    // big-table test uses its presence to tell the engine from MariaDB.
    std::optional<std::string> enginePort;
    // Names as the server lists them: the T-SQL engine gives sys.tables' and
    // sys.columns' names of unquoted identifiers in lower case.
    std::function<std::string(std::string)> listed = [](std::string as) { return as; };

    // Runs the program to its end with -q, the connect options, the test's options and then the
    // texts. A single text goes after "--", the mark that ends the options. Several texts each go
    // after -e, so {"Praha", "Brno"} adds "-e Praha -e Brno". When no texts are given, it searches
    // for "Praha".
    Finished Search(const std::vector<std::string>& options, const std::vector<std::string>& texts = {"Praha"}) const
    {
        std::vector<std::string> arguments = {"-q"};
        arguments.insert(arguments.end(), connect.begin(), connect.end());
        arguments.insert(arguments.end(), options.begin(), options.end());
        if (texts.size() == 1)
            arguments.insert(arguments.end(), {"--", texts.front()});
        else
            for (const auto& text : texts)
                arguments.insert(arguments.end(), {"-e", text});
        return RunToEnd(kCli, arguments, {{"TABUSCAN_PASSWORD", password}});
    }
};

// Every test loops over this list. With no T-SQL engine in the environment, each test runs on
// MariaDB alone and can still pass.
std::vector<Server> Servers()
{
    std::vector<Server> servers;
    // MariaDB is reached through the data source "tabuscan-plain" with --database rows. Its
    // connection string also names rows as the initial catalog, so ValuesOf runs a match's select
    // in the database that was searched. With no engine port, LogOf falls back to the test
    // server's log.
    servers.push_back({"MariaDB",
                       {"-d", "tabuscan-plain", "-U", test::kLogin, "--database", "rows"},
                       test::kPassword,
                       WithInitialCatalog(test::ConnectionStringTo("tabuscan-plain"), "rows"),
                       std::nullopt});
    if (const auto engine = test::TsqlServerFromEnvironment()) {
        // The engine is reached through a whole ODBC connection string to tabuscan_rows and its
        // own login; the port is kept for its statement log.
        Server tsql{"T-SQL engine",
                    {"-c", engine->OdbcConnectionString("tabuscan_rows"), "-U", engine->login},
                    engine->password,
                    engine->ConnectionStringTo("tabuscan_rows"),
                    engine->port};
        // Lowers each name, so AsListed turns "{Towns}.[{Name}]" into "towns.[name]" here, while
        // MariaDB's default lambda keeps "Towns.[Name]".
        tsql.listed = [](std::string name) {
            // The cast to unsigned char keeps bytes above 127 within the range std::tolower
            // accepts.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            return name;
        };
        servers.push_back(tsql);
    } else {
        // Only a note on standard error; the tests go on with MariaDB.
        std::cerr << "T-SQL engine skipped: no T-SQL test server (scripts/test starts one when ../shared/tsql-engine is "
                     "there)\n";
    }
    return servers;
}

// Every strategy and number of connections writes the same lines.
const std::vector<std::vector<std::string>> kWays = {
    {}, {"--strategy", "table"}, {"--jobs", "3"}, {"--strategy", "table", "--jobs", "3"}};

// Takes the options by value and appends to them, so each way's options come after the test's own
// without changing the test's list.
std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more)
{
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// Lines with the names of tables and columns as the server lists them: each
// "{Name}" replaced.
std::vector<std::string> AsListed(const Server& server, std::vector<std::string> lines)
{
    // Each pass finds the first '{' still in the line and the next '}' after it, so a line may
    // hold several names. A replaced name has no braces left, so searching from the start ends
    // once all are done. Each '{' needs a '}' after it. Text outside braces, such as "[čís]", is
    // kept as written on both servers.
    for (auto& line : lines)
        for (std::size_t open; (open = line.find('{')) != std::string::npos;) {
            const std::size_t close = line.find('}', open);
            // The length close - open + 1 covers both braces, and the name between them is close -
            // open - 1 long. For "\t[{Id}]=1", open is 2 and close is 5, so the four characters
            // "{Id}" become listed("Id").
            line.replace(open, close - open + 1, server.listed(line.substr(open + 1, close - open - 1)));
        }
    return lines;
}

TEST(Hits, EachMatchsRowsComeWithTheKeyOfOneColumnOfTwoOfAUniqueIndexOrNone)
{
    for (const auto& server : Servers()) {
        // Each matching column gives a line table.[column], then one tab-led line per row: the
        // row's key as [name]=value pairs, a tab and the value. Visits is keyed by two columns.
        // Loose has no key, so its rows have an empty key field.
        const auto rows = AsListed(server, {
                                               "{Towns}.[{Name}]",
                                               "\t[{Id}]=1\tPraha",
                                               "\t[{Id}]=2\tPrahanova",
                                               "{Visits}.[{City}]",
                                               "\t[{Day}]=1, [{City}]=Praha\tPraha",
                                               "\t[{Day}]=2, [{City}]=Praha\tPraha",
                                               "{Visits}.[{Note}]",
                                               "\t[{Day}]=1, [{City}]=Brno\tvia Praha",
                                               "\t[{Day}]=1, [{City}]=Praha\tPraha first",
                                               "{Codes}.[{Label}]",
                                               "\t[{Code}]=P-1\tPraha",
                                               "{Loose}.[{Label}]",
                                               "\t\tPraha",
                                               "\t\tPraha",
                                               "{Faktury}.[{Poznámka}]",
                                               "\t[čís]=7\tPraha",
                                           });
        for (const auto& way : kWays) {
            const std::string what = server.name + testing::PrintToString(way);
            // --rows 2 caps the rows shown for each match, so Towns, with more values holding
            // Praha, shows only Ids 1 and 2.
            const Finished two = server.Search(With({"--rows", "2", "--table", "Towns", "--table", "Visits", "--table",
                                                     "Codes", "--table", "Loose", "--table", "Faktury"},
                                                    way));
            EXPECT_EQ(two.status, 0) << what << two.err;
            // The listing's order of tables: by object id on the engine, by name on MariaDB.
            std::vector<std::string> lines = Lines(two.out);
            // Compared as multisets, so this check covers neither the tables' order nor the rows'
            // order; the --rows 1 run below is compared in order.
            EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()),
                      std::multiset<std::string>(rows.begin(), rows.end()))
                << what;
            // With --rows 1 only the first row by key is shown: Day 1 before Day 2 for City, and
            // for Note the key (1, Brno) before (1, Praha).
            const Finished one = server.Search(With({"--rows", "1", "--table", "Visits"}, way));
            EXPECT_EQ(Lines(one.out), AsListed(server, {"{Visits}.[{City}]", "\t[{Day}]=1, [{City}]=Praha\tPraha",
                                                        "{Visits}.[{Note}]", "\t[{Day}]=1, [{City}]=Brno\tvia Praha"}))
                << what;
        }
        // JSON: integer keys as numbers, others as strings, no key as null;
        // the value cut at --value-width as in the text lines.
        const Finished json = server.Search({"--rows", "2", "--value-width", "4", "--format", "json", "--table", "Codes",
                                             "--table", "Loose", "--table", "Visits", "--column", "Label", "--column",
                                             "Note"});
        // Maps each match line's table to its rows array and leaves out the summary line. A table
        // with two matching columns would keep only the later line's rows, so --column keeps this
        // to Label and Note.
        std::map<std::string, nlohmann::json> rowsOf;
        for (const auto& line : Lines(json.out)) {
            const auto object = nlohmann::json::parse(line);
            if (!object.contains("summary"))
                rowsOf[object["table"].get<std::string>()] = object["rows"];
        }
        // Key names as the server lists them, so the expected JSON fits both servers.
        const auto key = [&](const char* name) { return server.listed(name); };
        // Code is not an integer, so its key value "P-1" is a string; --value-width 4 cuts "Praha"
        // to "Prah".
        EXPECT_EQ(rowsOf[server.listed("Codes")], nlohmann::json::parse(R"([{"key":{")" + key("Code")
                                                                          + R"(":"P-1"},"value":"Prah"}])"))
            << server.name;
        // Loose has no key, so each row's key is null.
        EXPECT_EQ(rowsOf[server.listed("Loose")], nlohmann::json::parse(R"([{"key":null,"value":"Prah"},{"key":null,"value":"Prah"}])"))
            << server.name;
        // Day is written as the number 1 and City as a string; "via Praha" cut at four characters
        // keeps "via ".
        EXPECT_EQ(rowsOf[server.listed("Visits")],
                  nlohmann::json::parse(R"([{"key":{")" + key("Day") + R"(":1,")" + key("City")
                                        + R"(":"Brno"},"value":"via "},{"key":{")" + key("Day") + R"(":1,")" + key("City")
                                        + R"(":"Praha"},"value":"Prah"}])"))
            << server.name;
    }
}

TEST(Hits, ARowsKeyAndValueShowControlCharactersAsTheValueDoesCutAtTheValueWidth)
{
    // Notes holds the key "a<TAB>b" and the value "Praha<CR><LF>line two".
    for (const auto& server : Servers()) {
        // Width 11 counts the stored characters: "Praha", CR, LF and "line" make eleven. The
        // escapes then show them as "Praha\r\nline", thirteen characters long.
        const Finished finished =
            server.Search({"--rows", "1", "--show-value", "--value-width", "11", "--table", "Notes"});
        EXPECT_EQ(finished.status, 0) << server.name << finished.err;
        // With --show-value the column line carries the shown value after a tab. The key "a<TAB>b"
        // is escaped to "a\tb" just as the value is.
        EXPECT_EQ(Lines(finished.out),
                  AsListed(server, {"{Notes}.[{Note}]\tPraha\\r\\nline", "\t[{Code}]=a\\tb\tPraha\\r\\nline"}))
            << server.name;
    }
}

// Runs the statement and gives each row's values of the column, and the rows' count.
std::vector<std::string> ValuesOf(const Server& server, const std::string& statement, const std::string& column)
{
    // A query on the server's connection string, so the statement runs in the database that was
    // searched.
    OdbcQuery query("ADOQuery1", server.connectionString);
    query.ClearStatement();
    query.AppendStatementLine(statement);
    // RowsWanted::All asks for every row; the loop below is bounded by RecordCount.
    query.Open(RowsWanted::All);
    query.First();
    std::vector<std::string> values;
    // Reads the current row, then moves on only while rows remain, so Next is never called on the
    // last row. With no rows the loop does not run and the list is empty.
    for (long k = 1; k <= query.RecordCount(); ++k) {
        values.push_back(query.FieldText(column));
        if (k < query.RecordCount())
            query.Next();
    }
    query.Close();
    return values;
}

// Both strings are copies, lowered byte by byte with std::tolower, so "PRAHA" holds "praha";
// multi-byte characters are compared as their bytes.
bool HoldsIgnoringCase(std::string value, std::string text)
{
    for (auto* s : {&value, &text})
        std::transform(s->begin(), s->end(), s->begin(), [](unsigned char c) { return std::tolower(c); });
    return value.find(text) != std::string::npos;
}

TEST(Hits, EachSelectRunsAndGivesTheMatchingRowsAlone)
{
    // One run's options, its single text, and a check that each value of a found column must pass.
    struct Case {
        std::vector<std::string> options;
        std::string text;
        std::function<bool(const std::string& value)> matches;
    };
    // -F takes "Pra_a" as plain text, so "_" matches only itself and no value holds it. -x needs
    // the whole value, so only "Praha" in any case, five bytes long, passes.
    const Case cases[] = {
        {{}, "praha", [](const std::string& value) { return HoldsIgnoringCase(value, "praha"); }},
        {{"-F"}, "Pra_a", [](const std::string&) { return false; }}, // no value holds "_"
        {{"-x"}, "Praha", [](const std::string& value) { return HoldsIgnoringCase(value, "praha") && value.size() == 5; }},
    };
    for (const auto& server : Servers())
        for (const auto& c : cases) {
            // --select adds each match's statement and --count its count to each JSON line.
            const Finished finished = server.Search(With({"--select", "--count", "--format", "json"}, c.options), {c.text});
            std::size_t matches = 0;
            for (const auto& line : Lines(finished.out)) {
                const auto object = nlohmann::json::parse(line);
                if (object.contains("summary"))
                    continue;
                ++matches;
                // The statement is run as it stands through a new query, so it has to be complete
                // on its own.
                const std::string statement = object["select"];
                const std::string what = server.name + ": " + statement;
                EXPECT_TRUE(statement.starts_with("select * from ")) << what;
                const auto values = ValuesOf(server, statement, object["column"]);
                // The statement's rows must equal the reported count, and each row must pass the
                // case's check, so a select giving extra rows would fail here.
                EXPECT_EQ(values.size(), object["count"].get<std::size_t>()) << what;
                for (const auto& value : values)
                    EXPECT_TRUE(c.matches(value)) << what << ": " << value;
            }
            // Every case but -F must find something and -F must find nothing, so a run that found
            // nothing cannot pass the checks above without testing anything.
            EXPECT_EQ(matches > 0, c.options != std::vector<std::string>{"-F"}) << server.name << " " << c.text;
        }
}

TEST(Hits, AWholeValueIsFoundWhereTheValueEqualsTheTextNotInALongerOrAShorterOne)
{
    for (const auto& server : Servers())
        for (const auto& way : kWays) {
            const std::string what = server.name + testing::PrintToString(way);
            // Towns holds Praha, Prahanova, Prah, Stará Praha and PRAHA (the
            // collation ignores case); Documents.Body is text (and ntext).
            const Finished finished =
                server.Search(With({"-x", "--rows", "9", "--table", "Towns", "--table", "Documents", "--column", "Name",
                                    "--column", "Body"},
                                   way));
            EXPECT_EQ(finished.status, 0) << what << finished.err;
            std::vector<std::string> lines = Lines(finished.out);
            // Only Ids 1 and 6 equal the text: Prahanova and Stará Praha are longer, and Prah is
            // shorter.
            const auto expected = AsListed(server, {"{Towns}.[{Name}]", "\t[{Id}]=1\tPraha", "\t[{Id}]=6\tPRAHA",
                                                    "{Documents}.[{Body}]", "\t[{Id}]=1\tPraha"});
            EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()),
                      std::multiset<std::string>(expected.begin(), expected.end()))
                << what;
            // Exit status 0 means a match was found: with a trailing blank the text still equals
            // "Praha".
            EXPECT_EQ(server.Search(With({"-x", "--table", "Towns"}, way), {"Praha "}).status, 0)
                << what << ": the server compares without trailing blanks";
            // Status 1 means no match: "Stará" is only the start of "Stará Praha".
            EXPECT_EQ(server.Search(With({"-x", "--table", "Towns"}, way), {"Stará"}).status, 1) << what;
        }
}

// The statements of the log that name the table (as "from T", or "from [S].[T]").
std::vector<std::string> NamingTable(const std::vector<std::string>& statements, const std::string& table)
{
    std::vector<std::string> naming;
    // A statement names the table when it holds " from " followed by the name, or "].[" name "]",
    // ignoring case; the name is the one the server lists.
    std::copy_if(statements.begin(), statements.end(), std::back_inserter(naming), [&](const std::string& statement) {
        return HoldsIgnoringCase(statement, " from " + table) || HoldsIgnoringCase(statement, "].[" + table + "]");
    });
    return naming;
}

std::optional<test::StatementLog> LogOf(const Server& server)
{
    // The engine's log is read through its port, and MariaDB's from the test server. An empty
    // result means there is no log, and callers skip its checks.
    if (server.enginePort)
        return test::StatementLog::OfTsqlEngine(*server.enginePort);
    return test::StatementLog::OfTestServer();
}

TEST(Hits, SeveralTextsAreAnsweredByOneScanOfEachTableAndEachLineSaysItsText)
{
    for (const auto& server : Servers()) {
        const auto log = LogOf(server);
        const Finished finished =
            server.Search({"--strategy", "table", "--table", "Towns", "--table", "Visits"}, {"Praha", "Brno", "Ostrava"});
        EXPECT_EQ(finished.status, 0) << server.name << finished.err;
        std::vector<std::string> lines = Lines(finished.out);
        // Each line starts with its text and a tab. Ostrava is in no column, so it has no line.
        const auto expected = AsListed(server, {"Praha\t{Towns}.[{Name}]", "Brno\t{Towns}.[{Name}]",
                                                "Praha\t{Visits}.[{City}]", "Brno\t{Visits}.[{City}]",
                                                "Praha\t{Visits}.[{Note}]"});
        EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()),
                  std::multiset<std::string>(expected.begin(), expected.end()))
            << server.name;
        if (!log) {
            std::cerr << server.name << ": its log skipped: no tsql-engine script\n";
            continue;
        }
        const auto statements = log->Statements();
        const auto ofTowns = NamingTable(statements, server.listed("Towns"));
        // An ASSERT, so front() below is read only when exactly one statement was found; on
        // failure every logged statement is printed.
        ASSERT_EQ(ofTowns.size(), 1u) << server.name << ": one statement, one scan:\n" << testing::PrintToString(statements);
        // The single statement for Towns holds each text as a '%text%' LIKE pattern.
        for (const char* text : {"'%Praha%'", "'%Brno%'", "'%Ostrava%'"})
            EXPECT_NE(ofTowns.front().find(text), std::string::npos) << ofTowns.front();
        EXPECT_EQ(NamingTable(statements, server.listed("Visits")).size(), 1u) << server.name;
    }
}

TEST(Hits, ATableTheCatalogCountsOverTheLimitIsNeverReadAndOneItCannotCountIs)
{
    for (const auto& server : Servers()) {
        // The engine counts a table's rows once its statistics are made; of
        // the small tables, under its threshold of changes, it knows none.
        if (server.enginePort && !test::RunOnTsqlEnginesPostgres(*server.enginePort, "analyze tabuscan_rows_dbo.big;")) {
            std::cerr << server.name << ": skipped: no tsql-engine script to count the rows with\n";
            continue;
        }
        const auto log = LogOf(server);
        for (const auto& way : kWays) {
            const std::string what = server.name + testing::PrintToString(way);
            // With no --table, every table is searched for "Praha", with a limit of 1000 rows.
            const Finished finished = server.Search(With({"--max-table-rows", "1000", "--format", "json"}, way));
            EXPECT_EQ(finished.status, 0) << what << finished.err;
            // The skipped table is named on standard error with its catalog count, while the exit
            // status stays 0.
            EXPECT_EQ(finished.err, "tabuscan-cli: tables not searched, as the catalog counts more rows in them than "
                                    "--max-table-rows allows: 1 of them: "
                                        + server.listed("Big") + " (5000)\n")
                << what;
            const auto lines = Lines(finished.out);
            ASSERT_FALSE(lines.empty()) << what;
            std::set<std::string> tables;
            // i + 1 < size leaves out the last line, the summary; every other line is a match in
            // one table.
            for (std::size_t i = 0; i + 1 < lines.size(); ++i)
                tables.insert(nlohmann::json::parse(lines[i])["table"].get<std::string>());
            EXPECT_EQ(tables.count(server.listed("Big")), 0u) << what;
            EXPECT_EQ(tables.count(server.listed("Towns")), 1u) << what;
            // The summary lists the skipped table with the same count.
            EXPECT_EQ(nlohmann::json::parse(lines.back())["summary"]["skippedTables"],
                      nlohmann::json::parse(R"([{"table":")" + server.listed("Big") + R"(","rows":5000}])"))
                << what;
        }
        if (log) {
            // Checked once after all four ways: no run sent a statement naming Big.
            EXPECT_EQ(NamingTable(log->Statements(), server.listed("Big")), std::vector<std::string>{})
                << server.name << ": no statement read it";
        }
        // Towns has 6 rows: MariaDB counts them, the engine does not.
        const Finished small = server.Search({"--max-table-rows", "2", "--table", "Towns"});
        // A limit of 2 against 6 rows. MariaDB's catalog counts Towns and leaves it out, so there
        // is no line. The engine has no count for it, searches it and writes its column line.
        EXPECT_EQ(Lines(small.out), server.enginePort ? AsListed(server, {"{Towns}.[{Name}]"}) : std::vector<std::string>{})
            << server.name << small.err;
    }
}

} // namespace
} // namespace tabuscan
