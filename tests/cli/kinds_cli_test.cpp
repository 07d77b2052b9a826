// tabuscan-cli's kinds of column (--types) and comparison options
// (--case-sensitive, --ignore-case, --accent-sensitive, --ignore-accents) on
// the table with a column of each kind and each sensitivity: dbo.Kinds on the
// T-SQL test server (tests/db/server.tsql), Kinds on MariaDB (tests/db/kinds.sql).
// Both strategies write the same lines.

#include "child_process.h"
#include "cli_search.h"
#include "connection/odbc_query.h"
#include "output_lines.h"
#include "test_database.h"
#include "tsql_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace tabuscan {
namespace {

using test::Finished;
using test::Lines;
using test::RunToEnd;

// The program each search runs; its path is given when compiling, as TABUSCAN_CLI.
const std::string kCli = TABUSCAN_CLI;

// Every case runs both with the default options and with the table strategy on two connections,
// and both runs must give the same lines.
const std::vector<std::vector<std::string>> kWays = {{}, {"--strategy", "table", "--jobs", "2"}};

// One run of a case: its options, its single text, and the exit status and output lines it must
// give.
struct Case {
    std::vector<std::string> options;
    std::string text;
    // 0 when something is found, 1 when nothing is, and 2 when an error line is written or the
    // options are refused.
    int status;
    // Compared in full and in order, so each case fixes the order in which the program writes.
    std::vector<std::string> lines;
    // When empty, standard error must be empty; otherwise it need only contain this text.
    std::string told = ""; // a part of what standard error says
};

// Runs the case once per way, with the way's options after the case's own, and checks status,
// lines and standard error each time. The search is any callable taking the options and the text.
template <typename Search>
void ExpectEveryWayWrites(const Case& c, Search search)
{
    for (const auto& way : kWays) {
        // A copy, so the shared case stays unchanged between ways.
        std::vector<std::string> options = c.options;
        options.insert(options.end(), way.begin(), way.end());
        const Finished finished = search(options, c.text);
        // Names the options and the text in every failure message.
        const std::string what = testing::PrintToString(options) + " " + c.text;
        EXPECT_EQ(finished.status, c.status) << what << "\n" << finished.err;
        EXPECT_EQ(Lines(finished.out), c.lines) << what;
        if (c.told.empty())
            EXPECT_EQ(finished.err, "") << what;
        else
            EXPECT_NE(finished.err.find(c.told), std::string::npos) << what << "\n" << finished.err;
    }
}

// Searches the tabuscan_kinds database of the T-SQL server for one text.
Finished SearchTsqlKinds(const test::TsqlServer& server, const std::vector<std::string>& options, const std::string& text)
{
    return test::SearchTsql(server, "tabuscan_kinds", options, text);
}

// Searches MariaDB through the data source "tabuscan-kinds".
Finished SearchMariadbKinds(const std::vector<std::string>& options, const std::string& text)
{
    return test::SearchDataSource("tabuscan-kinds", options, text);
}

// The T-SQL engine lists the names it was given unquoted in lower case.
TEST(KindsCli, EachKindIsFoundByItsValuesOnTheTsqlEngine)
{
    REQUIRE_TSQL_SERVER(server);
    // The columns that --types number finds for 4711 on the engine, as it lists them.
    const std::vector<std::string> numbers4711 = {"kinds.[si]", "kinds.[i]",  "kinds.[bi]", "kinds.[de]", "kinds.[nu]",
                                                  "kinds.[mo]", "kinds.[sm]", "kinds.[fl]", "kinds.[re]"};
    std::vector<std::string> all4711 = numbers4711;
    all4711.push_back("kinds.[x]"); // <order id="4711">
    // "4711" and "4711.00" find the same columns, so numbers compare by value. A GUID is found in
    // braces, in upper case and by a piece such as "8b86-d011", and a date column by its date or
    // by its time. "Praha" finds nothing with --types number, so its status is 1.
    const Case cases[] = {
        {{"--types", "number"}, "4711", 0, numbers4711},
        {{"--types", "number"}, "4711.00", 0, numbers4711},
        {{"--types", "number"}, "47110", 0, {"kinds.[i]", "kinds.[bi]"}},
        {{"--types", "number"}, "4711.25", 0,
         {"kinds.[de]", "kinds.[nu]", "kinds.[mo]", "kinds.[sm]", "kinds.[fl]", "kinds.[re]"}},
        {{"--types", "number"}, "99999999999", 0, {"kinds.[bi]"}},
        {{"--types", "number"}, "Praha", 1, {}},
        {{"--types", "guid"}, "6f9619ff-8b86-d011-b42d-00c04fc964ff", 0, {"kinds.[g]"}},
        {{"--types", "guid"}, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", 0, {"kinds.[g]"}},
        {{"--types", "guid"}, "8b86-d011", 0, {"kinds.[g]"}},
        {{"--types", "date"}, "2024-05-17", 0, {"kinds.[d]", "kinds.[dt]", "kinds.[dt2]", "kinds.[sdt]", "kinds.[dto]"}},
        {{"--types", "date"}, "10:20:30", 0, {"kinds.[t]", "kinds.[dt]", "kinds.[dt2]", "kinds.[dto]"}},
        {{"--types", "xml"}, "<city>Praha", 0, {"kinds.[x]"}},
        {{"--types", "all"}, "4711", 0, all4711},
        {{"--types", "number,guid"}, "4711", 0, numbers4711},
        {{"--types", "text,xml"}, "Praha", 0, {"kinds.[x]", "kinds.[ci]", "kinds.[cs]", "kinds.[vc]"}},
        {{}, "Praha", 0, {"kinds.[ci]", "kinds.[cs]", "kinds.[vc]"}},
        {{"--types", "number", "--count", "--show-value"}, "4711.25", 0,
         {"kinds.[de]\t1\t4711.25", "kinds.[nu]\t1\t4711.2500000000", "kinds.[mo]\t1\t4711.2500", "kinds.[sm]\t1\t4711.2500",
          "kinds.[fl]\t1\t4711.25", "kinds.[re]\t1\t4711.25"}},
        {{"--types", "guid,date", "--show-value"}, "0A11", 0, {"kinds.[g]\tA0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11"}},
        {{"--types", "date", "--show-value"}, "2024-05-17 10:20:30", 0,
         {"kinds.[dt2]\t2024-05-17 10:20:30.123457", "kinds.[dto]\t2024-05-17 10:20:30 +02:00"}},
        {{"--types", "all", "--all-schemas", "--column", "G"}, "8B86", 0, {"[dbo].[kinds].[g]"}},
        // a view's columns by kind too (their names keep their case there), over two
        // databases; "2" is a piece of the GUID of row 1
        {{"--types", "number,guid", "--show-value", "--all-schemas", "--views", "--database", "tabuscan_kinds", "--database",
          "tabuscan_sales"},
         "2", 0,
         {"tabuscan_kinds:[dbo].[kinds].[id]\t2", "tabuscan_kinds:[dbo].[kinds].[g]\t6F9619FF-8B86-D011-B42D-00C04FC964FF",
          "tabuscan_kinds:[dbo].[kindids].[Id]\t2",
          "tabuscan_kinds:[dbo].[kindids].[G]\t6F9619FF-8B86-D011-B42D-00C04FC964FF",
          "tabuscan_sales:[Sales].[customer].[id]\t2"}},
    };
    // Every case both ways on the engine; the lambda gives ExpectEveryWayWrites the options and
    // the text.
    for (const auto& c : cases)
        ExpectEveryWayWrites(c, [&](auto options, auto text) { return SearchTsqlKinds(*server, options, text); });
}

TEST(KindsCli, TextIsComparedAsAskedOnTheTsqlEngine)
{
    REQUIRE_TSQL_SERVER(server);
    // ci: bbf_unicode_cp1_ci_as, cs: bbf_unicode_cp1_cs_as, ai: french_ci_ai,
    // bin: bbf_unicode_bin2, vc: a varchar in bbf_unicode_cp1_ci_as; and
    // arabic.[ar] in arabic_ci_as, which no text matches.
    const std::string kArabicRefused =
        "arabic.[ar]********* Chyba:[FreeTDS][SQL Server]LIKE operator is not supported for \"arabic_ci_ai\"";
    // told names the columns whose collation an option replaced, each as "from -> to", after how
    // many there are. --case-sensitive finds three columns for "PRAHA" but none for "praha", with
    // status 1.
    const Case cases[] = {
        {{}, "PRAHA", 0, {"kinds.[ci]", "kinds.[cs]", "kinds.[vc]"}},
        {{"--case-sensitive"}, "PRAHA", 0, {"kinds.[ci]", "kinds.[cs]", "kinds.[vc]"},
         "1 of them: kinds.[ai] (french_ci_ai -> Latin1_General_CS_AI)"},
        {{"--case-sensitive"}, "praha", 1, {}, "kinds.[ai] (french_ci_ai -> Latin1_General_CS_AI)"},
        {{"--ignore-case"}, "praha", 0, {"kinds.[ci]", "kinds.[cs]", "kinds.[vc]"},
         "1 of them: kinds.[bin] (bbf_unicode_bin2 -> Latin1_General_CI_AS)"},
        {{"--ignore-case"}, "kŮň", 0, {"kinds.[ai]", "kinds.[bin]"}, "kinds.[bin] (bbf_unicode_bin2 -> Latin1_General_CI_AS)"},
        {{}, "kun", 0, {"kinds.[ai]"}},
        {{"--accent-sensitive"}, "kůň", 0, {"kinds.[ai]"}},
        {{"--accent-sensitive"}, "Kůň", 0, {"kinds.[ai]", "kinds.[bin]"}},
        // arabic_ci_ai exists there, but refuses LIKE: an error line as any probe's
        {{"--ignore-accents"}, "Kun", 2, {"kinds.[ai]", "kinds.[bin]", kArabicRefused},
         "1 of them: kinds.[bin] (bbf_unicode_bin2 -> Latin1_General_CS_AI)"},
        {{"--case-sensitive", "--ignore-accents"}, "kun", 0, {"kinds.[ai]"},
         "3 of them: kinds.[ai] (french_ci_ai -> Latin1_General_CS_AI), kinds.[bin] (bbf_unicode_bin2 -> Latin1_General_CS_AI), "
         "arabic.[ar] (arabic_ci_as -> Latin1_General_CS_AI)"},
        {{"--ignore-case", "--ignore-accents", "-F"}, "kun", 2, {"kinds.[ai]", "kinds.[bin]", kArabicRefused},
         "kinds.[bin] (bbf_unicode_bin2 -> Latin1_General_CI_AI)"},
        {{"--types", "xml", "--case-sensitive"}, "praha", 1, {}, "kinds.[x] (xml -> Latin1_General_CS_AS)"},
        {{"--types", "xml", "--case-sensitive"}, "Praha", 0, {"kinds.[x]"}, "kinds.[x] (xml -> Latin1_General_CS_AS)"},
    };
    for (const auto& c : cases)
        ExpectEveryWayWrites(c, [&](auto options, auto text) { return SearchTsqlKinds(*server, options, text); });
}

TEST(KindsCli, EachKindAndComparisonMariadbHasIsFoundThere)
{
    // No case here sets told, so each MariaDB run must leave standard error empty. Where no
    // collation compares as asked, the column gets an error line and the status is 2. "C*" picks
    // the columns whose names start with C.
    const Case cases[] = {
        {{"--types", "number"}, "4711", 0,
         {"Kinds.[Si]", "Kinds.[I]", "Kinds.[Bi]", "Kinds.[De]", "Kinds.[Nu]", "Kinds.[Fl]"}},
        {{"--types", "number"}, "47110", 0, {"Kinds.[I]", "Kinds.[Bi]"}},
        {{"--types", "number"}, "4711.25", 0, {"Kinds.[De]", "Kinds.[Nu]", "Kinds.[Fl]"}},
        {{"--types", "guid", "--show-value"}, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", 0,
         {"Kinds.[G]\t6f9619ff-8b86-d011-b42d-00c04fc964ff"}},
        {{"--types", "guid,number"}, "8b86-d011", 0, {"Kinds.[G]"}},
        {{"--types", "number", "--all-schemas", "--column", "Fl"}, "4711.25", 0, {"[kinds].[Kinds].[Fl]"}},
        // ci: utf8mb4_uca1400_as_ci, cs: _as_cs, ai: _ai_ci, bin: utf8mb4_bin,
        // vc: utf8mb4_general_ci, which has no variant, and no fallback runs here.
        {{"--case-sensitive"}, "PRAHA", 2,
         {"Kinds.[Ci]", "Kinds.[Cs]",
          "Kinds.[Vc]********* Chyba:No collation of the server compares as asked; it has none of utf8mb4_general_cs, "
          "Latin1_General_100_CS_AS, Latin1_General_CS_AS"}},
        {{"--ignore-case", "--column", "C*"}, "praha", 0, {"Kinds.[Ci]", "Kinds.[Cs]"}},
        {{"--accent-sensitive", "--column", "Ai"}, "kun", 0, {"Kinds.[Ai]"}},
        {{"--accent-sensitive", "--column", "Ai"}, "kůň", 0, {"Kinds.[Ai]"}},
        // Cs takes utf8mb4_uca1400_ai_cs, whose LIKE here tells accents apart
        {{"--ignore-accents", "--column", "C*"}, "Prahá", 0, {"Kinds.[Ci]"}},
    };
    // SearchMariadbKinds already takes the options and the text, so it is passed as it is.
    for (const auto& c : cases)
        ExpectEveryWayWrites(c, SearchMariadbKinds);
}

TEST(KindsCli, JsonLinesTellTheValueInTheKindsTextForm)
{
    // "0.1" over the number and GUID columns, with each value and count, as JSON lines.
    const Finished finished = SearchMariadbKinds({"--types", "number,guid", "--format", "json", "--show-value", "--count"}, "0.1");
    const auto lines = Lines(finished.out);
    // Three match lines and the summary; the indexing below relies on there being four.
    ASSERT_EQ(lines.size(), 4u) << finished.out << finished.err;
    // De's value keeps its two decimal places, "0.10", rather than echoing the text that was
    // searched for.
    EXPECT_EQ(nlohmann::json::parse(lines[0]), nlohmann::json::parse(R"({"table":"Kinds","column":"De","ref":"Kinds.[De]",
        "match":true,"count":1,"value":"0.10"})"));
    // Each column writes the value in its own text form: ten places on this line, just "0.1" on
    // the next.
    EXPECT_EQ(nlohmann::json::parse(lines[1])["value"], "0.1000000000");
    EXPECT_EQ(nlohmann::json::parse(lines[2])["value"], "0.1");
    // The summary counts the three matches.
    EXPECT_EQ(nlohmann::json::parse(lines[3])["summary"]["matches"], 3);
}

// A server's table of kinds: the options that reach it, and the connection
// string that runs a statement there.
struct KindsServer {
    // Used in messages, and compared to "MariaDB" to choose which kinds are searched.
    std::string name;
    std::vector<std::string> connect;
    // Given only as TABUSCAN_PASSWORD in the child's environment.
    std::string password;
    // Used by RowCountOf to run each match's select.
    std::string connectionString;
    std::vector<std::string> numbers4711; // its number columns that hold 4711, as listed in lower case
};

// MariaDB is always included; the engine only when the environment gives one, otherwise a note
// goes to standard error.
std::vector<KindsServer> KindsServers()
{
    std::vector<KindsServer> servers = {{"MariaDB",
                                         {"-d", "tabuscan-kinds", "-U", test::kLogin},
                                         test::kPassword,
                                         test::ConnectionStringTo("tabuscan-kinds"),
                                         {"si", "i", "bi", "de", "nu", "fl"}}};
    if (const auto engine = test::TsqlServerFromEnvironment())
        servers.push_back({"T-SQL engine",
                           {"-c", engine->OdbcConnectionString("tabuscan_kinds"), "-U", engine->login},
                           engine->password,
                           engine->ConnectionStringTo("tabuscan_kinds"),
                           {"si", "i", "bi", "de", "nu", "mo", "sm", "fl", "re"}});
    else
        std::cerr << "T-SQL engine skipped: no T-SQL test server\n";
    return servers;
}

// Opens the statement with every row and returns RecordCount without reading any value.
long RowCountOf(const std::string& connectionString, const std::string& statement)
{
    OdbcQuery query("ADOQuery1", connectionString);
    query.ClearStatement();
    query.AppendStatementLine(statement);
    query.Open(RowsWanted::All);
    const long rows = query.RecordCount();
    query.Close();
    return rows;
}

// Lowers byte by byte with std::tolower, with the cast keeping bytes above 127 in range, so names
// and values compare alike on both servers.
std::string Lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The hit's options over every kind: several texts (-e) in one run, each
// kind asked for those it can hold; -x takes the whole value as each kind
// compares it (a number's value, a whole GUID and never a piece, a date's
// whole text); each match's rows come first by key in the value's text form,
// and its --select runs and gives its rows alone.
TEST(KindsCli, SeveralTextsWholeValuesRowsAndSelectTakeEveryKind)
{
    // The GUID in lower case; each found value is lowered before it is compared, so the case a
    // server writes it in does not matter.
    const std::string guid = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
    for (const auto& server : KindsServers()) {
        // MariaDB has no convert with a style: its dates are left out (docs/drivers.md).
        const std::string types = server.name == "MariaDB" ? "text,number,guid" : "all";
        // Each text's expected columns in lower case: 4711 in the server's number columns, and the
        // GUID and Praha in the columns listed.
        std::map<std::string, std::set<std::string>> expected = {
            {"4711", {server.numbers4711.begin(), server.numbers4711.end()}},
            {guid, {"g"}},
            {"Praha", {"ci", "cs", "vc"}}};
        if (types == "all")
            expected["2024-05-17"] = {"d"}; // not the datetime, whose text goes on
        for (const auto& way : kWays) {
            std::vector<std::string> arguments = {"-q"};
            arguments.insert(arguments.end(), server.connect.begin(), server.connect.end());
            // -x, --rows 1, --select and --count with four texts in one run, written as JSON
            // lines.
            arguments.insert(arguments.end(), {"--types", types, "-x", "--rows", "1", "--select", "--count", "--format",
                                               "json", "-e", "4711", "-e", guid, "-e", "2024-05-17", "-e", "Praha"});
            arguments.insert(arguments.end(), way.begin(), way.end());
            const Finished finished = RunToEnd(kCli, arguments, {{"TABUSCAN_PASSWORD", server.password}});
            const std::string what = server.name + testing::PrintToString(way);
            EXPECT_EQ(finished.status, 0) << what << "\n" << finished.err;
            // Each text's found columns, compared as a whole with expected after the run, so a
            // missing or an extra column fails.
            std::map<std::string, std::set<std::string>> found;
            for (const auto& line : Lines(finished.out)) {
                const auto match = nlohmann::json::parse(line);
                if (match.contains("summary"))
                    continue;
                // Lowered because MariaDB lists "Si" where the engine lists "si".
                const std::string text = match["text"], column = Lowered(match["column"]);
                found[text].insert(column);
                const std::string at = what + " " + text + " " + column;
                // An ASSERT, so the lines below never read members that are missing.
                ASSERT_TRUE(match.contains("rows") && match.contains("select")) << at << ": " << line;
                // The match's select, run on its own, must give as many rows as the count.
                EXPECT_EQ(RowCountOf(server.connectionString, match["select"]), match["count"].get<long>())
                    << at << ": " << match["select"];
                // --rows 1 leaves exactly one row.
                ASSERT_EQ(match["rows"].size(), 1u) << at;
                const auto& row = match["rows"][0];
                // begin() is the key object's first member, since nlohmann::json keeps members
                // sorted by name; its value must be 1 for the first row.
                EXPECT_EQ(row["key"].begin().value(), 1) << at << ": the first row by key";
                const std::string value = Lowered(row["value"]);
                // For 4711 the value need only start with it, because a decimal column goes on
                // with places, as De's "0.10" shows. Any other text must be the whole value,
                // ignoring case.
                EXPECT_TRUE(text == "4711" ? value.starts_with("4711") : value == Lowered(text)) << at << ": " << value;
            }
            // Every text must have found exactly its expected columns, and no text may be found
            // that was not expected.
            EXPECT_EQ(found, expected) << what;
        }
    }
}

TEST(KindsCli, BadKindsAndComparisonsAreRefusedSayingWhatIsAccepted)
{
    // A refused set of options, and the message that must follow "tabuscan-cli: " on standard
    // error.
    struct Row { std::vector<std::string> options; std::string told; };
    // An empty list and a list with an empty item are refused just as unknown kinds are, each
    // quoted back as given.
    const Row rows[] = {
        {{"--types", "bogus"}, "--types takes a comma-separated list of text, number, guid, date, xml, all, not \"bogus\""},
        {{"--types", ""}, "--types takes a comma-separated list of text, number, guid, date, xml, all, not \"\""},
        {{"--types", "text,,xml"}, "--types takes a comma-separated list of text, number, guid, date, xml, all, not \"text,,xml\""},
        {{"--case-sensitive", "--ignore-case"}, "--case-sensitive and --ignore-case cannot go together: give one of them"},
        {{"--ignore-accents", "--accent-sensitive"},
         "--accent-sensitive and --ignore-accents cannot go together: give one of them"},
    };
    for (const auto& r : rows) {
        std::vector<std::string> arguments = {"-q", "-d", "tabuscan-kinds", "-U", test::kLogin};
        arguments.insert(arguments.end(), r.options.begin(), r.options.end());
        // The text to search for, after the options.
        arguments.push_back("x");
        const Finished finished = RunToEnd(kCli, arguments, {{"TABUSCAN_PASSWORD", test::kPassword}});
        // Refused options end with status 2 and nothing on standard output.
        EXPECT_EQ(finished.status, 2) << r.told;
        EXPECT_EQ(finished.out, "") << r.told;
        EXPECT_NE(finished.err.find("tabuscan-cli: " + r.told), std::string::npos) << finished.err;
    }
}

} // namespace
} // namespace tabuscan
