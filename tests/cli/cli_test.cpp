/*
 * Runs tabuscan-cli as a child process against the test databases and checks its standard output,
 * standard error and exit status. The status is 0 when something is found, 1 when nothing is, 2 on
 * a failure or usage error, and 128 + N when signal N ended it. The window's own search, run here
 * through RunSearch into a LineView, gives the lines that every strategy, job count and format
 * must give too. Table locks held on a second connection make probes wait, and a LoopbackProxy
 * between program and server drops connections or falls silent. TerminalProcess runs the program
 * as a user at a terminal would. The T-SQL tests skip where their environment is not set.
 */
#include "child_process.h"
#include "connection/odbc.h"
#include "connection/odbc_query.h"
#include "loopback_proxy.h"
#include "search/search_run.h"
#include "line_view.h"
#include "output_lines.h"
#include "test_database.h"
#include "tsql_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

namespace tabuscan {
namespace {

using test::Finished;
using test::Lines;
using test::RunToEnd;

// The program's path, given by the build as TABUSCAN_CLI.
const std::string kCli = TABUSCAN_CLI;
// The password goes through the environment, since no option takes it on the command line:
// --password is refused as unknown.
const std::map<std::string, std::string> kPasswordInEnvironment = {{"TABUSCAN_PASSWORD", test::kPassword}};

// What the window writes into its result box for the text.
std::vector<std::string> WindowLines(const std::string& text)
{
    // The search the window runs, done in this process, with LineView collecting the lines of its
    // result box: what the program must write for the same text on the fixture.
    OdbcQuery query("ADOQuery1", test::ConnectionStringTo(test::kFixtureSource));
    test::LineView view(text);
    RunSearch(query, view);
    return view.lines;
}

Finished Search(const std::vector<std::string>& options, const std::string& text)
{
    // The text goes last with no "--", which is enough here because none of kTexts starts with
    // '-'.
    std::vector<std::string> arguments = {"-d", test::kFixtureSource, "-U", test::kLogin};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(text);
    return RunToEnd(kCli, arguments, kPasswordInEnvironment);
}

// The window's lines back from JSON lines, and the summary object.
std::pair<std::vector<std::string>, nlohmann::json> ReadJsonLines(const std::string& out)
{
    // A line with a "summary" key is kept aside (a later one would replace it) and adds no line.
    // Every other line is rebuilt in the window's form: its ref alone for a match, or ref, the
    // window's error marker and the error. E.g. table Customers and column City must give the ref
    // "Customers.[City]".
    std::vector<std::string> lines;
    nlohmann::json summary;
    for (const auto& line : Lines(out)) {
        const auto object = nlohmann::json::parse(line);
        if (object.contains("summary")) {
            summary = object["summary"];
            continue;
        }
        EXPECT_EQ(object["ref"], object["table"].get<std::string>() + ".[" + object["column"].get<std::string>() + "]");
        lines.push_back(object.contains("error") ? object["ref"].get<std::string>() + "********* Chyba:"
                                                       + object["error"].get<std::string>()
                                                 : object["ref"].get<std::string>());
        EXPECT_TRUE(object.contains("error") || object["match"] == true) << line;
    }
    return {lines, summary};
}

// Texts: plain, an apostrophe, LIKE's own %, non-ASCII (outside the code page
// of Legacy.[Old], whose probe fails), ř (found beside that failure), and
// none at all (every non-NULL column). The fixture's failing probes are in every run.
const std::vector<std::string> kTexts = {"abc", "'", "%", "kůň", "ř", ""};

TEST(Cli, EveryStrategyAndNumberOfJobsWritesTheWindowsLines)
{
    // ordered: the lines must come in the window's order. The --unordered runs are compared as
    // multisets, where a line found twice must still be there twice.
    struct Way { std::vector<std::string> options; bool ordered; };
    const Way ways[] = {
        {{}, true},
        {{"--strategy", "table"}, true},
        {{"--strategy", "table", "--jobs", "3"}, true},
        {{"--jobs", "3"}, true},
        {{"--jobs", "3", "--unordered"}, false},
        {{"--strategy", "table", "--jobs", "3", "--unordered"}, false},
    };
    // The window's lines are worked out once per text and used for all six ways.
    for (const auto& text : kTexts) {
        const auto expected = WindowLines(text);
        for (const auto& way : ways) {
            const Finished finished = Search(way.options, text);
            const std::string what = "text \"" + text + "\", options " + testing::PrintToString(way.options);
            // Failed probes are result lines, not standard error: the status is 2 while standard
            // error stays empty.
            EXPECT_EQ(finished.status, 2) << what << ": the fixture's failing probes";
            EXPECT_EQ(finished.err, "") << what;
            auto lines = Lines(finished.out);
            if (way.ordered)
                EXPECT_EQ(lines, expected) << what;
            else
                EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()),
                          std::multiset<std::string>(expected.begin(), expected.end()))
                    << what;
        }
    }
}

TEST(Cli, JsonLinesCarryTheSameAnswersAndASummary)
{
    for (const auto& text : kTexts) {
        const auto expected = WindowLines(text);
        // JSON with either strategy must give, line for line, what the window gives, once
        // ReadJsonLines has rebuilt the error lines.
        for (const auto& strategy : {"column", "table"}) {
            const Finished finished = Search({"--format", "json", "--strategy", strategy}, text);
            const auto [lines, summary] = ReadJsonLines(finished.out);
            EXPECT_EQ(lines, expected) << text;
            // rfind from position 0 can find the text only at the start, so the last line must
            // begin the summary object.
            EXPECT_EQ(Lines(finished.out).back().rfind("{\"summary\":", 0), 0u) << "the summary comes last";
            EXPECT_EQ(summary["tables"], 10);
            EXPECT_EQ(summary["columns"], 13);
            std::size_t errors = 0;
            // Errors are counted from the window's lines that carry its error marker, and the rest
            // are matches: with 5 lines of which 2 carry it, errors is 2 and matches is 3.
            for (const auto& line : expected)
                errors += line.find("********* Chyba:") != std::string::npos;
            EXPECT_EQ(summary["errors"], errors) << text;
            EXPECT_EQ(summary["matches"], expected.size() - errors) << text;
            EXPECT_GE(summary["seconds"].get<double>(), 0.0);
        }
    }
}

TEST(Cli, EveryJsonRunEndsWithItsSummaryWhateverFailed)
{
    // Both runs fail before any probe, yet each must still write one JSON line, the summary, and
    // tell the same message on standard error.
    struct Case { std::vector<std::string> arguments; const char* what; };
    const Case cases[] = {
        {{"-d", "tabuscan-plain", "-U", "nobody"}, "a login the server refuses"},
        {{"-d", "tabuscan-plain", "-U", test::kLogin, "--database", "nosuch"}, "a database that does not exist"},
    };
    for (const auto& c : cases) {
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"--format", "json", "hello"});
        const Finished finished = RunToEnd(kCli, arguments, kPasswordInEnvironment);
        EXPECT_EQ(finished.status, 2) << c.what;
        const auto lines = Lines(finished.out);
        ASSERT_EQ(lines.size(), 1u) << c.what << ": " << finished.out;
        const auto summary = nlohmann::json::parse(lines[0])["summary"];
        EXPECT_EQ(summary["matches"], 0) << c.what;
        // Standard error without the program's prefix; the summary's error has no line end, hence
        // the "\n" added to it.
        const std::string told = finished.err.substr(std::string("tabuscan-cli: ").size());
        EXPECT_EQ(summary["error"].get<std::string>() + "\n", told) << c.what << ": the message told on standard error";
    }
}

TEST(Cli, JsonCarriesNamesThatItMustEscape)
{
    const Finished finished =
        RunToEnd(kCli, {"-d", "tabuscan-plain", "-U", test::kLogin, "--format", "json", "xyz"}, kPasswordInEnvironment);
    EXPECT_EQ(finished.status, 0);
    const auto lines = Lines(finished.out);
    // Two lines (the match and the summary) only if the newline in the column's name is escaped in
    // JSON, since a raw one would split the object over two lines. The parse must then give back
    // the quote, backslash, tab and newline as they stand in the names.
    ASSERT_EQ(lines.size(), 2u) << finished.out;
    const auto match = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(match["table"], "Odd \"name\"\\with\ttab");
    EXPECT_EQ(match["column"], "line\nbreak");
    EXPECT_EQ(match["match"], true);
}

TEST(Cli, ExitStatusSaysFoundNotFoundOrFailed)
{
    struct Case { std::vector<std::string> arguments; int status; std::string err; };
    // Found gives 0, nothing found gives 1, and a failed probe or a refused login gives 2. Only
    // the refused login writes to standard error, checked by its start because the driver's
    // message goes on.
    const Case cases[] = {
        {{"-d", "tabuscan-plain", "-U", test::kLogin, "hello"}, 0, ""},
        {{"-d", "tabuscan-čeština", "-U", test::kLogin, "hello"}, 0, ""}, // a data source name that is not ASCII
        {{"-d", "tabuscan-plain", "-U", test::kLogin, "absent"}, 1, ""},
        {{"-d", "tabuscan-empty", "-U", test::kLogin, "anything"}, 1, ""},
        {{"-d", test::kFixtureSource, "-U", test::kLogin, "abc"}, 2, ""}, // a probe failed
        {{"-d", "tabuscan-plain", "-U", "nobody", "hello"}, 2, "tabuscan-cli: [unixODBC][ma-3.1.15]Access denied for user 'nobody'"},
    };
    for (const auto& c : cases) {
        const Finished finished = RunToEnd(kCli, c.arguments, kPasswordInEnvironment);
        EXPECT_EQ(finished.status, c.status) << testing::PrintToString(c.arguments);
        if (c.err.empty())
            EXPECT_EQ(finished.err, "") << testing::PrintToString(c.arguments);
        else
            EXPECT_TRUE(finished.err.starts_with(c.err)) << finished.err;
    }
    // /dev/full as standard output makes every write fail with ENOSPC: though the search found
    // something, the status is 2 and the write error is told.
    const Finished full = RunToEnd(kCli, {"-q", "-d", "tabuscan-plain", "-U", test::kLogin, "hello"},
                                   kPasswordInEnvironment, {}, "/dev/full");
    EXPECT_EQ(full.status, 2) << "what was found could not be written";
    EXPECT_EQ(full.err, "tabuscan-cli: cannot write standard output: No space left on device\n");
}

TEST(Cli, AConnectionThatCannotConnectIsToldOnceAndTheOthersDoTheWork)
{
    OdbcQuery direct("Direct", test::ConnectionStringTo(test::kFixtureSource));
    // The proxy forwards to the server's real port, read through a direct connection with @@port.
    // With forwarding limited to two, two of the four connections that --jobs 4 opens fail at the
    // handshake. Each failure is told once on standard error, and the two that connected still
    // write every line the window does.
    test::LoopbackProxy proxy(test::LoopbackProxy::Mode::Forward, std::stoi(test::FirstName(direct, "select @@port as name")));
    proxy.LimitForwardedConnections(2);
    const std::string fixture = "Driver=MariaDB;Server=127.0.0.1;Port=" + std::to_string(proxy.Port())
                                + ";Database=fixture;OPTION=2048";
    const Finished finished =
        RunToEnd(kCli, {"-c", fixture, "-U", test::kLogin, "--jobs", "4", "abc"}, kPasswordInEnvironment);
    EXPECT_EQ(finished.status, 2);
    EXPECT_EQ(Lines(finished.out), WindowLines("abc"));
    const auto told = Lines(finished.err);
    ASSERT_EQ(told.size(), 2u) << finished.err;
    for (const auto& line : told)
        EXPECT_TRUE(line.starts_with("tabuscan-cli: [ma-3.1.15]Lost connection to server at 'handshake")) << line;
    EXPECT_EQ(proxy.Accepted(), 4);
}

TEST(Cli, AClosedPortFailsWithTheDriversMessageWithinTheLoginTimeout)
{
    // A port a listener held and gave up at the end of this block, so a connect to it is refused.
    int port = 0;
    { // a port that was free a moment ago, now closed
        test::LoopbackProxy listener(test::LoopbackProxy::Mode::CloseAtOnce);
        port = listener.Port();
    }
    const auto start = std::chrono::steady_clock::now();
    const Finished finished =
        RunToEnd(kCli, {"-c", "Driver=MariaDB;Server=127.0.0.1;Port=" + std::to_string(port), "-U", "x", "--login-timeout", "3", "t"});
    EXPECT_EQ(finished.status, 2);
    EXPECT_NE(finished.err.find("Can't connect to server on '127.0.0.1'"), std::string::npos) << finished.err;
    // The bound of 4 s allows for the --login-timeout of 3 s and the program's own start.
    EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// Each mistake a newcomer makes is told with what to do, never by prompting
// or with a driver's message alone.
TEST(Cli, ErrorsSayWhatToDo)
{
    namespace fs = std::filesystem;
    // A folder per process id, so that runs side by side share no files; it is removed at the end.
    const fs::path folder = fs::temp_directory_path() / ("tabuscan-errors-" + std::to_string(::getpid()));
    fs::create_directories(folder / "a folder");
    std::ofstream(folder / "empty");
    std::ofstream(folder / "unreadable") << test::kPassword << "\n";
    // No permissions at all, so reading fails with EACCES, except as root, whom permission bits do
    // not stop.
    fs::permissions(folder / "unreadable", fs::perms::none);
    const bool root = ::geteuid() == 0;

    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> told; // each somewhere in standard error
    };
    const std::string listHint = "'tabuscan-cli --list-data-sources' lists them all";
    // Letters swapped in a name give the one closest data source, while "TABUSCAN" gives several.
    // RunToEnd gives these runs no input, so "--password-file -" meets an empty standard input at
    // once.
    const Case cases[] = {
        {{"-d", "tabuscan-tset", "-U", "x", "hello"},
         {"no ODBC data source is named \"tabuscan-tset\"\nThe closest: tabuscan-test", "not a database", listHint}},
        {{"-d", "TABUSCAN", "-U", "x", "hello"},
         {"The closest: tabuscan-test, tabuscan-empty, tabuscan-plain\n", listHint}},
        {{"-d", "Sales", "-U", "x", "hello"}, {"no ODBC data source is named \"Sales\"\n-d names", listHint}},
        {{"-d", "tabuscan-plain", "hello"}, {"no login: give it with -U LOGIN"}},
        {{"-c", "Driver=MariaDB;Server=127.0.0.1", "hello"}, {"no login: give it with -U LOGIN"}},
        {{"-d", "tabuscan-plain", "-U", "x", "--password-file", (folder / "a folder").string(), "hello"},
         {"the password file " + (folder / "a folder").string() + " is a folder, not a file"}},
        {{"-d", "tabuscan-plain", "-U", "x", "--password-file", (folder / "empty").string(), "hello"},
         {"the password file " + (folder / "empty").string() + " is empty"}},
        {{"-d", "tabuscan-plain", "-U", "x", "--password-file", (folder / "missing").string(), "hello"},
         {"cannot read the password file " + (folder / "missing").string() + ": No such file or directory"}},
        {{"-d", "tabuscan-plain", "-U", "x", "--password-file", "-", "hello"},
         {"the password file (standard input) is empty"}},
    };
    for (const auto& c : cases) {
        const Finished finished = RunToEnd(kCli, c.arguments);
        EXPECT_EQ(finished.status, 2) << testing::PrintToString(c.arguments);
        EXPECT_EQ(finished.out, "");
        EXPECT_TRUE(finished.err.starts_with("tabuscan-cli: ")) << finished.err;
        for (const auto& told : c.told)
            EXPECT_NE(finished.err.find(told), std::string::npos) << told << " in:\n" << finished.err;
    }
    const auto unreadable = (folder / "unreadable").string();
    const Finished denied =
        RunToEnd(kCli, {"-d", "tabuscan-plain", "-U", test::kLogin, "--password-file", unreadable, "hello"});
    if (root) {
        EXPECT_EQ(denied.status, 0) << "root reads any file, and the password is right";
    } else {
        EXPECT_EQ(denied.status, 2);
        EXPECT_NE(denied.err.find("cannot read the password file " + unreadable + ": Permission denied"),
                  std::string::npos) << denied.err;
    }
    fs::remove_all(folder);
}

// The options of rows, whole values, several texts and big tables refuse
// what cannot be meant, before any connection, saying what would do.
TEST(Cli, BadInputToTheOptionsOfTheHitIsToldWithWhatToDo)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("tabuscan-texts-" + std::to_string(::getpid()));
    fs::create_directories(folder / "a folder");
    std::ofstream(folder / "gap") << "Praha\n\nBrno\n";
    std::ofstream(folder / "empty");
    std::ofstream(folder / "windows") << "Praha\r\nBrno\r\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string told;
    };
    const std::string gap = (folder / "gap").string(), empty = (folder / "empty").string();
    // Ranges as the messages give them: --rows from 1 to 1000000 and --max-table-rows from 0 up.
    // -x needs every text non-empty, each -e included, and --texts-from - cannot share standard
    // input with --password-file -.
    const Case cases[] = {
        {{"--rows", "0", "x"}, "--rows needs a number of rows from 1 to 1000000, not \"0\""},
        {{"--rows", "abc", "x"}, "--rows needs a number of rows from 1 to 1000000, not \"abc\""},
        {{"--rows", "1000001", "x"}, "not \"1000001\""},
        {{"--max-table-rows", "-5", "x"}, "--max-table-rows needs a number of rows from 0 up, not \"-5\""},
        {{"--texts-from", (folder / "missing").string()},
         "cannot read the texts file " + (folder / "missing").string() + ": No such file or directory"},
        {{"--texts-from", (folder / "a folder").string()}, "is a folder, not a file"},
        {{"--texts-from", gap}, "line 2 of the texts file " + gap + " is empty: each line is one text"},
        {{"--texts-from", empty}, "the texts file " + empty + " is empty: give one text to search for on each line"},
        {{"-x", ""}, "-x compares whole values and needs a text that is not empty"},
        {{"-x", "-e", "a", "-e", ""}, "-x compares whole values and needs a text that is not empty"},
        {{"-x"}, "TEXT is needed: what to search for (or -e TEXT, --texts-from FILE)"},
        {{"-e", "a", "b"}, "TEXT goes alone or with -e before it, never both: give each text as -e TEXT"},
        {{"--texts-from", "-", "--password-file", "-"}, "cannot both read standard input"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"-d", "tabuscan-plain", "-U", "x"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Finished finished = RunToEnd(kCli, arguments, kPasswordInEnvironment);
        const std::string what = testing::PrintToString(c.arguments);
        EXPECT_EQ(finished.status, 2) << what;
        EXPECT_EQ(finished.out, "") << what;
        EXPECT_TRUE(finished.err.starts_with("tabuscan-cli: ")) << what << finished.err;
        EXPECT_NE(finished.err.find(c.told), std::string::npos) << what << ": " << c.told << " in:\n" << finished.err;
    }
    // LOCPATH points the C library at the Czech locale compiled for the tests.
    const Finished czech = RunToEnd(kCli, {"-d", "tabuscan-plain", "-U", "x", "--rows", "0", "x"},
                                    {{"LANG", "cs_CZ.UTF-8"}, {"LOCPATH", TABUSCAN_TEST_LOCALES}});
    EXPECT_TRUE(czech.err.starts_with("tabuscan-cli: --rows vyžaduje počet řádků od 1 do 1000000, ne \"0\"\n")) << czech.err;

    // A CR before a line's end is no part of the text (a file written on
    // Windows); "-" reads standard input, whose last line needs no end.
    const std::pair<std::string, std::string> sources[] = {{(folder / "windows").string(), ""}, {"-", "Praha\nBrno"}};
    // Both sources must give Praha and Brno: the file's CRs are dropped, and the last line of
    // standard input counts without its line end. With several texts, each line starts with the
    // text found and a tab.
    for (const auto& [from, input] : sources) {
        const Finished found = RunToEnd(kCli, {"-q", "-d", "tabuscan-test", "-U", test::kLogin, "--texts-from", from,
                                               "--column", "City"},
                                        kPasswordInEnvironment, input);
        EXPECT_EQ(Lines(found.out), (std::vector<std::string>{"Praha\tCustomers.[City]", "Brno\tCustomers.[City]"}))
            << from << found.err;
    }
    fs::remove_all(folder);
}

TEST(Cli, ListingNoDataSourceSaysWhereTheyComeFrom)
{
    namespace fs = std::filesystem;
    // ODBCSYSINI, ODBCINI and HOME all point at an empty folder, so unixODBC finds neither a
    // system nor a user data source.
    const fs::path folder = fs::temp_directory_path() / ("tabuscan-no-sources-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const Finished finished = RunToEnd(
        kCli, {"--list-data-sources"},
        {{"ODBCSYSINI", folder.string()}, {"ODBCINI", (folder / "odbc.ini").string()}, {"HOME", folder.string()}});
    EXPECT_EQ(finished.status, 2);
    EXPECT_EQ(finished.out, "");
    // The message must say where data sources are read from, and how to do without one by giving
    // -c with a driver.
    for (const char* told : {"No ODBC data source is defined", "~/.odbc.ini", "ODBCINI", "/etc/odbc.ini", "-c \"Driver="})
        EXPECT_NE(finished.err.find(told), std::string::npos) << told << " in:\n" << finished.err;
    fs::remove_all(folder);
}

TEST(Cli, HelpAndVersionAreWrittenOrTheirWriteErrorIsTold)
{
    const Finished help = RunToEnd(kCli, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tabuscan-cli")) << help.out;
    // The examples run from "Examples:" to the first blank line, and each command among them
    // starts with two blanks and the program's name.
    const auto examples = help.out.substr(help.out.find("Examples:\n"));
    std::size_t commands = 0;
    for (const auto& line : Lines(examples.substr(0, examples.find("\n\n"))))
        commands += line.starts_with("  tabuscan-cli ");
    EXPECT_GE(commands, 4u) << help.out;
    EXPECT_LE(commands, 6u) << help.out;
    for (const char* option : {"-F, --fixed-strings", "-V, --version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    for (const char* version : {"-V", "--version"}) {
        const Finished finished = RunToEnd(kCli, {version});
        EXPECT_EQ(finished.status, 0);
        EXPECT_TRUE(finished.out.starts_with("tabuscan-cli ")) << finished.out;
        EXPECT_EQ(Lines(finished.out).size(), 1u) << finished.out;
    }
    // Help and version written to /dev/full must also tell their write error and end with status
    // 2, as a search does.
    for (const char* option : {"--help", "--version", "-V"}) {
        const Finished full = RunToEnd(kCli, {option}, {}, {}, "/dev/full");
        EXPECT_EQ(full.status, 2) << option;
        EXPECT_EQ(full.err, "tabuscan-cli: cannot write standard output: No space left on device\n") << option;
    }
}

// The program's words follow the locale; the result lines are data and never change.
TEST(Cli, WordsFollowTheLocaleAndResultLinesDoNot)
{
    const std::map<std::string, std::string> czech = {{"LANG", "cs_CZ.UTF-8"}, {"LOCPATH", TABUSCAN_TEST_LOCALES}};
    struct Case {
        std::map<std::string, std::string> environment;
        std::string helpStart;
    };
    // Setting LC_ALL or LC_MESSAGES to C wins over a Czech LANG, while LANGUAGE=cs picks Czech
    // under LANG=C.UTF-8.
    const Case cases[] = {
        {{}, "Usage: tabuscan-cli"},
        {czech, "Použití: tabuscan-cli"},
        {{{"LANG", "cs_CZ.UTF-8"}, {"LC_MESSAGES", "C"}, {"LOCPATH", TABUSCAN_TEST_LOCALES}}, "Usage: tabuscan-cli"},
        {{{"LANG", "cs_CZ.UTF-8"}, {"LC_ALL", "C"}, {"LOCPATH", TABUSCAN_TEST_LOCALES}}, "Usage: tabuscan-cli"},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "cs"}}, "Použití: tabuscan-cli"},
    };
    for (const auto& c : cases) {
        const Finished help = RunToEnd(kCli, {"--help"}, c.environment);
        EXPECT_TRUE(help.out.starts_with(c.helpStart)) << testing::PrintToString(c.environment) << "\n" << help.out;
    }
    // A usage error in Czech: the prefix stays as it is, while the words and the help hint are
    // translated.
    const Finished noLogin = RunToEnd(kCli, {"-d", "tabuscan-plain", "hello"}, czech);
    EXPECT_EQ(noLogin.status, 2);
    EXPECT_EQ(noLogin.err, "tabuscan-cli: chybí přihlašovací jméno: zadejte ho volbou -U JMÉNO, nebo -E pro ověřování "
                           "Windows\nVíce řekne 'tabuscan-cli --help'.\n");

    // The Czech search needs the password too. Its status and output must equal the English run's
    // byte for byte, and its lines the window's.
    auto czechSearch = czech;
    czechSearch.insert(kPasswordInEnvironment.begin(), kPasswordInEnvironment.end());
    const std::vector<std::string> search = {"-d", test::kFixtureSource, "-U", test::kLogin, "kůň"};
    const Finished english = RunToEnd(kCli, search, kPasswordInEnvironment);
    const Finished inCzech = RunToEnd(kCli, search, czechSearch);
    EXPECT_EQ(inCzech.status, english.status);
    EXPECT_EQ(inCzech.out, english.out);
    EXPECT_EQ(Lines(inCzech.out), WindowLines("kůň"));
}

// -F: the text as typed. One value a column of plain's Wildcards.
struct LiteralCase {
    std::string text;
    std::set<std::string> asTyped;   // the columns -F finds
    std::set<std::string> asPattern; // the columns LIKE's rule finds on the test server
};
// Without -F the text is a LIKE pattern, where % stands for any run of characters and _ for any
// one. So "100%" and "a_c" find more columns than they say, and "%" alone finds every column.
const std::vector<LiteralCase> kLiteralCases = {
    {"100%", {"Percentage"}, {"Percentage", "Number"}},
    {"a_c", {"Underscore"}, {"Underscore", "Letters"}},
    {"[x]", {"Bracket"}, {"Bracket"}},
    {"a[x]", {"Bracket"}, {"Bracket"}},
    {"wow!", {"Bang"}, {"Bang"}},
    {"C:\\temp", {"Backslash"}, {}}, // MariaDB's LIKE takes the backslash for its escape
    {"%", {"Percentage"}, {"Percentage", "Number", "Underscore", "Letters", "Bracket", "Bang", "Backslash"}},
};

// The Wildcards columns among the lines, the table's name as the server lists it.
std::set<std::string> WildcardColumns(const std::string& out, const std::string& table)
{
    // Keeps lines of the form table.[column] and takes the column out. "Wildcards.[Bang]" (16
    // characters, table name 9) gives substr(11, 4), which is "Bang". Lines of other tables are
    // left out.
    std::set<std::string> columns;
    for (const auto& line : Lines(out))
        if (line.starts_with(table + ".[") && line.ends_with("]"))
            columns.insert(line.substr(table.size() + 2, line.size() - table.size() - 3));
    return columns;
}

TEST(Cli, FixedStringsMatchTheTextAsTyped)
{
    for (const auto& c : kLiteralCases) {
        // Each text is searched as typed (-F) and as a pattern, with both strategies, and must
        // find exactly the columns its case lists.
        for (const bool asTyped : {true, false}) {
            std::vector<std::string> arguments = {"-d", "tabuscan-plain", "-U", test::kLogin, c.text};
            if (asTyped)
                arguments.insert(arguments.begin(), "-F");
            for (const char* strategy : {"column", "table"}) {
                auto withStrategy = arguments;
                withStrategy.insert(withStrategy.begin(), {"--strategy", strategy});
                const Finished finished = RunToEnd(kCli, withStrategy, kPasswordInEnvironment);
                EXPECT_EQ(finished.err, "") << testing::PrintToString(withStrategy);
                EXPECT_EQ(WildcardColumns(finished.out, "Wildcards"), asTyped ? c.asTyped : c.asPattern)
                    << testing::PrintToString(withStrategy);
            }
        }
    }
}

// A statement that returns no rows: FreeTDS ends DDL with SQL_NO_DATA, which
// Statement::ExecDirect takes for a failure.
void Execute(const Connection& connection, const std::string& text)
{
    // The text is copied because SQLExecDirect takes a writable SQLCHAR pointer.
    const Statement step(connection);
    std::string statement = text;
    const SQLRETURN rc = SQLExecDirect(step.get(), reinterpret_cast<SQLCHAR*>(statement.data()), SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << text;
}

// The same on the T-SQL engine, where "[x]" is a class of characters.
TEST(Cli, FixedStringsMatchTheTextAsTypedOnTheTsqlEngine)
{
    const char* port = std::getenv("TSQL_PORT");
    if (!port)
        GTEST_SKIP() << "no T-SQL engine: scripts/test starts one where ../shared/tsql-engine is";
    const std::string server = std::string("Driver=") + std::getenv("TSQL_DRIVER") + ";Server=" + std::getenv("TSQL_HOST")
                               + ";Port=" + port + ";TDS_Version=7.4;ClientCharset=UTF-8;";
    ConnectTarget admin;
    admin.connectionString = server;
    admin.userId = std::getenv("TSQL_LOGIN");
    admin.password = std::getenv("TSQL_PASSWORD");
    {
        Connection master(admin);
        // The database is dropped and made again, so each run starts from the one row inserted
        // below.
        Execute(master, "drop database if exists tabuscan_literal");
        Execute(master, "create database tabuscan_literal");
    }
    // The same server, now in the new database, for making the table and for the program's -c.
    admin.connectionString = server + "Database=tabuscan_literal;";
    {
        Connection database(admin);
        for (const char* statement :
             {"create table Wildcards (Percentage varchar(20), Number varchar(20), Underscore varchar(20), "
              "Letters varchar(20), Bracket varchar(20), Bang varchar(20), Backslash varchar(20))",
              "insert into Wildcards values ('100%', 'SCF-100', 'a_c', 'xabc', 'a[x]', 'wow!', 'C:\\temp')"})
            Execute(database, statement);
    }
    const std::map<std::string, std::string> password = {{"TABUSCAN_PASSWORD", admin.password}};
    const auto lowered = [](std::set<std::string> names) {
        std::set<std::string> out;
        for (auto name : names) {
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
            out.insert(name);
        }
        return out;
    };
    // Only texts whose first character is one of those are skipped, here "%" and "[x]"; "100%" and
    // "wow!" still run.
    for (const auto& c : kLiteralCases) {
        // Measured: the engine, unlike SQL Server, misses an escaped character
        // that follows a wildcard ("%!%%" escape '!' does not match "100%").
        if (c.text.find_first_of("%_[!") == 0) {
            std::cout << "skipped on the T-SQL engine, its defect: -F " << c.text << "\n";
            continue;
        }
        for (const char* strategy : {"column", "table"}) {
            // -F comes first, so each text is searched as typed on this engine.
            const std::vector<std::string> arguments = {"-F", "--strategy", strategy, "-c", *admin.connectionString,
                                                        "-U", admin.userId, c.text};
            const Finished finished = RunToEnd(kCli, arguments, password);
            EXPECT_EQ(finished.err, "") << c.text;
            // The engine lists unquoted names in lower case.
            EXPECT_EQ(lowered(WildcardColumns(finished.out, "wildcards")), lowered(c.asTyped)) << c.text << " " << strategy;
        }
    }
    // Without -F, "[x]" is a class holding one character, x. It finds 'a[x]' in Bracket and 'xabc'
    // in Letters, the only values with an x.
    const Finished pattern = RunToEnd(kCli, {"-c", *admin.connectionString, "-U", admin.userId, "[x]"}, password);
    EXPECT_EQ(lowered(WildcardColumns(pattern.out, "wildcards")), (std::set<std::string>{"bracket", "letters"}))
        << "without -F the engine reads [x] as a class";
}

// FreeTDS on Linux takes Trusted_Connection=Yes for Kerberos (GSSAPI), which
// the T-SQL engine does not offer: the connect fails, and FreeTDS's own trace
// shows that the key reached it. Windows authentication itself needs Windows.
TEST(Cli, TrustedConnectionReachesFreeTdsOnTheTsqlEngine)
{
    const auto server = test::TsqlServerFromEnvironment();
    if (!server)
        GTEST_SKIP() << "no T-SQL engine: scripts/test starts one where ../shared/tsql-engine is";
    // FreeTDS writes its trace to the file TDSDUMP names: one name per process id, removed at the
    // end.
    const std::string trace =
        (std::filesystem::temp_directory_path() / ("tabuscan-tdsdump-" + std::to_string(::getpid()))).string();
    // -E with no login and no password, on a connection string for master.
    const Finished finished =
        RunToEnd(kCli, {"-E", "-c", server->OdbcConnectionString("master"), "hello"}, {{"TDSDUMP", trace}});
    EXPECT_EQ(finished.status, 2);
    EXPECT_NE(finished.err.find("Adaptive Server connection failed"), std::string::npos) << finished.err;
    std::ifstream dump(trace);
    const std::string traced((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    EXPECT_NE(traced.find("using GSS authentication"), std::string::npos) << "FreeTDS's trace: " << traced.size() << " bytes";
    std::filesystem::remove(trace);
}

TEST(Cli, UsageErrorsExitWithTwoAndAUsageLine)
{
    // Each must end with status 2, the prefix, a pointer to --help and nothing on standard output.
    // --password is refused as an option that does not exist, so a password never stands on a
    // command line.
    const std::vector<std::vector<std::string>> usages = {
        {},                                              // nothing
        {"-d", "x"},                                     // no TEXT
        {"text"},                                        // neither -d nor -c
        {"-d", "x", "--views", "text"},                  // views of every schema only
        {"-d", "x", "--database", "a", "--all-databases", "text"},
        {"--password", "secret", "-d", "x", "text"},     // no such option: never on the command line
        {"-d", "x", "--jobs", "17", "text"},
        {"-d", "x", "--format", "xml", "text"},
        {"-d", "x", "--strategy", "row", "text"},
        {"-d", "x", "--password-file", "/nonexistent/password", "text"},
    };
    for (const auto& arguments : usages) {
        const Finished finished = RunToEnd(kCli, arguments);
        EXPECT_EQ(finished.status, 2) << testing::PrintToString(arguments);
        EXPECT_TRUE(finished.err.starts_with("tabuscan-cli: ")) << finished.err;
        EXPECT_NE(finished.err.find("tabuscan-cli --help"), std::string::npos) << finished.err;
        EXPECT_EQ(finished.out, "");
    }
    const Finished help = RunToEnd(kCli, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tabuscan-cli")) << help.out;
}

// A usage error names the option as it was typed and what its value must be,
// in the user's language, CLI11's own errors as much as the program's.
TEST(Cli, UsageErrorsSayWhatAValueMustBeInTheUsersLanguage)
{
    // Each row runs both in English (no locale set) and in Czech. Only the first line of standard
    // error is compared, so any hint after it may differ.
    const std::map<std::string, std::string> czech = {{"LANG", "cs_CZ.UTF-8"}, {"LOCPATH", TABUSCAN_TEST_LOCALES}};
    struct Row {
        std::vector<std::string> arguments;
        std::string english, czech;
    };
    // The messages name the option as typed: -d and --data-source, --jobs and -j each give their
    // own spelling.
    const Row rows[] = {
        {{"-d"}, "-d needs the name of an ODBC data source (--list-data-sources lists them)",
         "-d vyžaduje jméno zdroje dat ODBC (vypíše je --list-data-sources)"},
        {{"-U", "x", "--data-source"}, "--data-source needs the name of an ODBC data source (--list-data-sources lists them)",
         "--data-source vyžaduje jméno zdroje dat ODBC (vypíše je --list-data-sources)"},
        {{"-d", "x", "-U"}, "-U needs a login", "-U vyžaduje přihlašovací jméno"},
        {{"-d", "x", "t", "--password-file"}, "--password-file needs a file whose first line is the password (- for standard input)",
         "--password-file vyžaduje soubor, jehož první řádek je heslo (- pro standardní vstup)"},
        {{"-d", "x", "--jobs", "17", "t"}, "--jobs needs a number of connections from 1 to 16, not \"17\"",
         "--jobs vyžaduje počet spojení od 1 do 16, ne \"17\""},
        {{"-d", "x", "-j", "many", "t"}, "-j needs a number of connections from 1 to 16, not \"many\"",
         "-j vyžaduje počet spojení od 1 do 16, ne \"many\""},
        {{"-d", "x", "--login-timeout=0", "t"}, "--login-timeout needs a number of seconds from 1 to 2000000, not \"0\"",
         "--login-timeout vyžaduje počet sekund od 1 do 2000000, ne \"0\""},
        {{"-d", "x", "--format", "xml", "t"}, "--format needs text or json, not \"xml\"",
         "--format vyžaduje text nebo json, ne \"xml\""},
        {{"-d", "x", "--password", "secret", "t"}, "there is no option --password", "volba --password neexistuje"},
        {{"-d", "x", "-U", "u", "two", "words"},
         "TEXT is one argument: put a text with blanks in quotes (\"words\" is one too many)",
         "TEXT je jeden argument: text s mezerami dejte do uvozovek (\"words\" je navíc)"},
        {{"-d", "x", "--count=maybe", "t"}, "--count takes no value", "--count nebere žádnou hodnotu"},
        {{"-E", "-U", "u", "-d", "x", "t"}, "-E logs in as you, with no login: leave out -U",
         "-E přihlásí vás, bez přihlašovacího jména: vynechte -U"},
        {{"-E", "--password-file", "f", "-d", "x", "t"}, "-E logs in as you, with no password: leave out --password-file",
         "-E přihlásí vás, bez hesla: vynechte --password-file"},
        {{"-d", "x", "--database", "a", "--all-databases", "t"}, "--database and --all-databases cannot go together",
         "--database a --all-databases nelze zadat zároveň"},
    };
    for (const auto& r : rows)
        for (const auto& [environment, message] :
             {std::pair{std::map<std::string, std::string>{}, r.english}, std::pair{czech, r.czech}}) {
            const Finished finished = RunToEnd(kCli, r.arguments, environment);
            EXPECT_EQ(finished.status, 2) << testing::PrintToString(r.arguments);
            EXPECT_EQ(finished.out, "");
            const auto told = Lines(finished.err);
            ASSERT_FALSE(told.empty()) << testing::PrintToString(r.arguments);
            EXPECT_EQ(told.front(), "tabuscan-cli: " + message) << testing::PrintToString(r.arguments);
        }
}

TEST(Cli, ThePasswordComesFromAFileStandardInputOrTheEnvironmentAndIsNeverShown)
{
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / ("tabuscan-password-" + std::to_string(::getpid()));
    // Only the first line is the password: status 0 shows the second was not taken with it.
    std::ofstream(file) << test::kPassword << "\nnot the password\n";
    const std::vector<std::string> search = {"-d", "tabuscan-plain", "-U", test::kLogin};
    const auto with = [&](std::vector<std::string> options) {
        options.insert(options.begin(), search.begin(), search.end());
        options.push_back("hello");
        return options;
    };
    EXPECT_EQ(RunToEnd(kCli, with({"--password-file", file.string()})).status, 0) << "its first line";
    // From standard input with a CR LF end: the CR is no part of the password.
    EXPECT_EQ(RunToEnd(kCli, with({"--password-file", "-"}), {}, test::kPassword + "\r\n").status, 0) << "standard input";
    EXPECT_EQ(RunToEnd(kCli, with({}), kPasswordInEnvironment).status, 0) << "the environment";
    // The file wins over a wrong password in the environment.
    EXPECT_EQ(RunToEnd(kCli, with({"--password-file", file.string()}), {{"TABUSCAN_PASSWORD", "wrong"}}).status, 0)
        << "the file comes first";
    fs::remove(file);

    const std::string secret = "s3cret-that-fails";
    const Finished refused = RunToEnd(kCli, with({}), {{"TABUSCAN_PASSWORD", secret}});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("Access denied"), std::string::npos) << refused.err;
    // The refused password appears neither in the driver's message nor anywhere else the program
    // writes.
    EXPECT_EQ((refused.out + refused.err).find(secret), std::string::npos);
}

TEST(Cli, ListsTheDataSourcesInTheWindowsOrder)
{
    const Finished finished = RunToEnd(kCli, {"--list-data-sources"});
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(Lines(finished.out), (std::vector<std::string>{test::kFixtureSource, test::kEmptySource, "tabuscan-plain",
                                                             "tabuscan-čeština"}));
}

// The lock makes the probe of a table wait; `holder` keeps it while it lives.
void LockTable(OdbcQuery& holder, const std::string& table)
{
    // A write lock held on holder's connection: other connections' reads of the table wait until
    // holder closes or a statement limit ends them.
    holder.AppendStatementLine("lock tables " + table + " write");
    EXPECT_THROW(holder.Open(RowsWanted::All), DatabaseError) << "the lock returns no result set and stays held";
}

TEST(Cli, ATableStatementThatRunsOutOfTimeIsNotProbedAgainColumnByColumn)
{
    // Customers has three text columns: probed again one by one, each would wait out the limit too.
    OdbcQuery holder("Holder", test::ConnectionStringTo(test::kFixtureSource));
    // Customers is locked, so the one statement for the whole table waits out --statement-timeout
    // 2.
    LockTable(holder, "Customers");
    const auto start = std::chrono::steady_clock::now();
    const Finished finished = Search({"--strategy", "table", "--statement-timeout", "2"}, "abc");
    const auto took = std::chrono::steady_clock::now() - start;
    // Each of the three columns carries the timeout as its error line: the table statement's one
    // failure is told for each column.
    for (const std::string column : {"Name", "City", "Poznámka"}) {
        const std::string line = "Customers.[" + column + "]********* Chyba:Query timeout expired after 2 s";
        EXPECT_NE(finished.out.find(line + "\n"), std::string::npos) << finished.out;
    }
    // One 2 s wait fits under 6 s with the rest of the run; three waits, one per column, would
    // take 6 s or more.
    EXPECT_LT(took, std::chrono::seconds(6)) << "one wait of 2 s, not one per column";
}

TEST(Cli, ReadUncommittedFindsARowThatAWriterHasNotCommitted)
{
    // The test server's readers never wait on writers: a dirty read is what shows the level.
    ConnectTarget plain;
    plain.dataSource = "tabuscan-plain";
    plain.userId = test::kLogin;
    plain.password = test::kPassword;
    Connection writer(plain);
    // An open transaction on writer's connection, so its row can be seen only by a reader at read
    // uncommitted until it is committed.
    for (const char* statement : {"start transaction", "insert into Notes values (2, 'not committed yet')"}) {
        Statement step(writer);
        step.ExecDirect(statement);
    }
    const std::vector<std::string> search = {"-d", "tabuscan-plain", "-U", test::kLogin, "not committed"};
    std::vector<std::string> dirty = search;
    dirty.insert(dirty.begin(), {"--isolation", "read-uncommitted"});
    const Finished withIt = RunToEnd(kCli, dirty, kPasswordInEnvironment);
    EXPECT_EQ(withIt.status, 0);
    EXPECT_EQ(withIt.out, "Notes.[Body]\n");
    // Without --isolation nothing is found (status 1): the default level does not read the
    // uncommitted row.
    const Finished without = RunToEnd(kCli, search, kPasswordInEnvironment);
    EXPECT_EQ(without.status, 1);
    EXPECT_EQ(without.out, "");
}

TEST(Cli, AnInterruptCancelsTheStatementAndKeepsWhatWasFound)
{
    // Worked out before Orders is locked, since the window's own run would wait on the lock too.
    const auto expected = WindowLines("e");
    // Orders.[Note] waits on a lock; the columns before it are done by then.
    OdbcQuery holder("Holder", test::ConnectionStringTo(test::kFixtureSource));
    LockTable(holder, "Orders");

    for (const int signal : {SIGINT, SIGTERM}) {
        test::ChildProcess cli(kCli, {"-d", test::kFixtureSource, "-U", test::kLogin, "e"}, kPasswordInEnvironment);
        // Order.[Text] is written before the probe of Orders.[Note], which waits on the lock.
        cli.ReadOutputUntil("Order.[Text]\n", std::chrono::seconds(20));
        // The probe of Orders.[Note] is sent right after; give it time to reach the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto interrupted = std::chrono::steady_clock::now();
        cli.Signal(signal);
        const Finished finished = cli.Wait();
        // The interrupt cancels the waiting statement, so the program ends within 2 s while the
        // lock is still held.
        EXPECT_LE(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(2));
        EXPECT_EQ(finished.status, 128 + signal) << "130 for SIGINT, 143 for SIGTERM, as shells expect";
        // The window's lines before Orders.[Note]: everything found before the interrupt, and not
        // one line after it.
        const auto before = std::find(expected.begin(), expected.end(), "Orders.[Note]");
        EXPECT_EQ(Lines(finished.out), std::vector<std::string>(expected.begin(), before));
    }
}

// The cancel cannot reach the server once the network is silent (MariaDB's
// driver sends it on a connection of its own): the statement is walked away
// from a moment after the interrupt, and a second interrupt ends it at once.
TEST(Cli, AnInterruptEndsTheProgramWithinAMomentWhenTheNetworkHasGoneSilent)
{
    // direct only reads the server's port, while holder keeps Orders locked through all three
    // ways.
    OdbcQuery direct("Direct", test::ConnectionStringTo(test::kFixtureSource));
    OdbcQuery holder("Holder", test::ConnectionStringTo(test::kFixtureSource));
    LockTable(holder, "Orders");
    struct Way {
        int interrupts;
        int signal;
        std::chrono::milliseconds within;
    };
    // One SIGINT waits a moment for the cancel before the program walks away; two signals of
    // either kind end it at once.
    for (const Way way : {Way{1, SIGINT, std::chrono::milliseconds(2500)}, Way{2, SIGINT, std::chrono::milliseconds(600)},
                          Way{2, SIGTERM, std::chrono::milliseconds(600)}}) {
        // A new proxy for each way, since the last one was frozen.
        test::LoopbackProxy network(test::LoopbackProxy::Mode::Forward,
                                    std::stoi(test::FirstName(direct, "select @@port as name")));
        const std::string fixture = "Driver=MariaDB;Server=127.0.0.1;Port=" + std::to_string(network.Port())
                                    + ";Database=fixture;OPTION=2048";
        test::ChildProcess cli(kCli, {"-c", fixture, "-U", test::kLogin, "e"}, kPasswordInEnvironment);
        cli.ReadOutputUntil("Order.[Text]\n", std::chrono::seconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // From here the proxy passes nothing either way, so the cancel never reaches the server.
        network.Freeze();
        const auto interrupted = std::chrono::steady_clock::now();
        for (int i = 0; i < way.interrupts; ++i) {
            if (i > 0) // a second signal sent at once would merge with the first
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            cli.Signal(way.signal);
        }
        const Finished finished = cli.Wait(std::chrono::seconds(20));
        // One interrupt must end the run within 2.5 s, and two within 0.6 s.
        EXPECT_LE(std::chrono::steady_clock::now() - interrupted, way.within) << way.interrupts << " interrupts";
        EXPECT_EQ(finished.status, 128 + way.signal) << way.interrupts << " interrupts";
    }
}

// A server that accepts and never answers, while --all-databases lists its
// databases: the interrupt ends the listing, and the run, within a moment.
TEST(Cli, AnInterruptEndsTheListingOfAServersDatabasesWithinAMoment)
{
    // Silent accepts connections and answers nothing, so the listing's login waits.
    test::LoopbackProxy network(test::LoopbackProxy::Mode::Silent);
    const std::string server = "Driver=MariaDB;Server=127.0.0.1;Port=" + std::to_string(network.Port()) + ";OPTION=2048";
    test::ChildProcess cli(kCli, {"-c", server, "-U", test::kLogin, "--all-databases", "--format", "json", "e"},
                           kPasswordInEnvironment);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits up to 10 s for the program to connect; only then is the interrupt sure to hit the
    // listing.
    while (network.Accepted() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(network.Accepted(), 1) << "the listing's connection";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto interrupted = std::chrono::steady_clock::now();
    cli.Signal(SIGINT);
    const Finished finished = cli.Wait(std::chrono::seconds(30));
    EXPECT_LE(std::chrono::steady_clock::now() - interrupted, std::chrono::milliseconds(2500));
    // The JSON summary must record the interrupt, and an interrupt writes nothing to standard
    // error.
    EXPECT_EQ(finished.status, 130);
    EXPECT_NE(finished.out.find("\"interrupted\":true"), std::string::npos) << finished.out;
    EXPECT_EQ(finished.err, "") << "an interrupt is no failure of the listing";
}

// On a terminal, with the progress line and without it, text and JSON end.
TEST(Cli, OnATerminalEveryFormatEnds)
{
    // Each run has a terminal as its standard output, so the progress line is drawn wherever no -q
    // is given.
    for (const auto& options : std::vector<std::vector<std::string>>{{}, {"-q"}, {"--format", "json"}, {"--format", "json", "-q"}}) {
        std::vector<std::string> arguments = {"-d", test::kFixtureSource, "-U", test::kLogin};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("abc");
        // TerminalProcess passes the test's own environment, TERM included, with the password set
        // over it.
        test::TerminalProcess cli(kCli, arguments, kPasswordInEnvironment);
        const Finished finished = cli.Wait(std::chrono::seconds(30));
        const std::string what = testing::PrintToString(options);
        EXPECT_EQ(finished.status, 2) << what << ": the fixture's failing probes";
        EXPECT_NE(finished.out.find("Orders"), std::string::npos) << what << finished.out;
        // "json" among the options marks the two JSON runs, whose summary must come through the
        // terminal too.
        const bool json = std::find(options.begin(), options.end(), "json") != options.end();
        if (json) {
            EXPECT_NE(finished.out.find("{\"summary\":"), std::string::npos) << what;
        }
    }
}

// The progress line is redrawn with a carriage return and the erase of the
// line, which a terminal whose TERM is unset or "dumb" may not know: there it
// is left out.
TEST(Cli, TheProgressLineIsDrawnOnlyWhereTERMNamesATerminalThatRedraws)
{
    struct Row {
        const char* term; // nullptr: unset
        bool drawn;
    };
    const std::vector<std::string> search = {kCli, "-d", test::kFixtureSource, "-U", test::kLogin, "abc"};
    // A TERM that redraws, then "dumb", empty and unset: only xterm draws the line.
    for (const Row row : {Row{"xterm", true}, Row{"dumb", false}, Row{"", false}, Row{nullptr, false}}) {
        const std::string what = row.term ? "TERM=" + std::string(row.term) : "TERM unset";
        auto environment = kPasswordInEnvironment;
        std::vector<std::string> arguments = search;
        // The environment map can only set names, so unset takes env -u TERM, which drops the
        // inherited one.
        if (row.term)
            environment["TERM"] = row.term;
        else
            arguments.insert(arguments.begin(), {"-u", "TERM"});
        // Through env, which takes TERM out where it is to be unset.
        test::TerminalProcess cli("/usr/bin/env", arguments, environment);
        const Finished finished = cli.Wait(std::chrono::seconds(30));
        EXPECT_EQ(finished.status, 2) << what << ": the fixture's failing probes";
        EXPECT_NE(finished.out.find("Orders"), std::string::npos) << what;
        // The carriage return followed by the erase of the line is how the progress line is
        // redrawn; it must be there exactly when row.drawn says.
        EXPECT_EQ(finished.out.find("\r\x1b[K") != std::string::npos, row.drawn) << what;
        if (!row.drawn) {
            EXPECT_EQ(finished.out.find('\x1b'), std::string::npos) << what;
            // The terminal ends each line with CR LF; no other carriage return is written.
            for (std::size_t at = finished.out.find('\r'); at != std::string::npos; at = finished.out.find('\r', at + 1))
                EXPECT_EQ(finished.out.substr(at, 2), "\r\n") << what;
        }
    }
}

// -E, Windows authentication: no login and no password go to the driver.
// MariaDB's driver, given none, logs in the user of the operating system,
// whom the test server knows without a password: the search runs as that user.
TEST(Cli, TrustedConnectionLogsInWithoutALoginOrAPassword)
{
    OdbcQuery direct("Direct", test::ConnectionStringTo(test::kFixtureSource));
    // The plain database by connection string, on the port read from the server.
    const std::string plain = "Driver=MariaDB;Server=127.0.0.1;Port=" + test::FirstName(direct, "select @@port as name")
                              + ";Database=plain;OPTION=2048";
    // A password in the environment would be refused, were it sent.
    const std::map<std::string, std::string> wrongPassword = {{"TABUSCAN_PASSWORD", "not-sent"}};
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"-E", "-d", "tabuscan-plain", "hello"},
                                                                       {"--trusted-connection", "-c", plain, "hello"}}) {
        // Either spelling, -E or --trusted-connection, by data source or by connection string,
        // must give the one line found and nothing on standard error.
        const Finished finished = RunToEnd(kCli, arguments, wrongPassword);
        EXPECT_EQ(finished.status, 0) << testing::PrintToString(arguments);
        EXPECT_EQ(finished.out, "Notes.[Body]\n") << testing::PrintToString(arguments);
        EXPECT_EQ(finished.err, "") << testing::PrintToString(arguments);
    }
    // On a terminal no password is asked for: the run ends by itself.
    test::TerminalProcess cli(kCli, {"-E", "-d", "tabuscan-plain", "hello"}, {{"TERM", "dumb"}});
    // TERM=dumb keeps the progress line out, so the output is exactly the one line with the
    // terminal's CR LF; a password prompt would instead wait until the 30 s limit.
    const Finished onTerminal = cli.Wait(std::chrono::seconds(30));
    EXPECT_EQ(onTerminal.status, 0) << onTerminal.out;
    EXPECT_EQ(onTerminal.out, "Notes.[Body]\r\n");
}

// grep's way: the program ends at once and says nothing, killed by SIGPIPE.
TEST(Cli, AReaderThatStopsReadingEndsTheProgramQuietlyAndAtOnce)
{
    // Held in a unique_ptr so that the lock can be let go in the middle of the test.
    auto holder = std::make_unique<OdbcQuery>("Holder", test::ConnectionStringTo(test::kFixtureSource));
    LockTable(*holder, "Orders");
    test::ChildProcess cli(kCli, {"-d", test::kFixtureSource, "-U", test::kLogin, "e"}, kPasswordInEnvironment);
    // One whole line is read, then our end is closed while the rest of the run is held at the
    // lock.
    ASSERT_NE(cli.ReadOutputUntil("\n", std::chrono::seconds(20)).find('\n'), std::string::npos);
    cli.CloseOutput();
    holder.reset(); // the lines after Orders come now, to a pipe without a reader
    const auto closed = std::chrono::steady_clock::now();
    const Finished finished = cli.Wait(std::chrono::seconds(20));
    EXPECT_LE(std::chrono::steady_clock::now() - closed, std::chrono::seconds(2));
    // SIGPIPE's default action ends the program at its first write after the lock goes, with
    // nothing on standard error.
    EXPECT_EQ(finished.status, 128 + SIGPIPE);
    EXPECT_EQ(finished.err, "");
}

// Echo is off while the password is typed, and the terminal is given back as
// it was on every way out of the prompt.
TEST(Cli, ThePromptGivesTheTerminalBackOnEveryWayOut)
{
    using Terminal = test::TerminalProcess;
    // Each way out: its action at the prompt and the status it must end with.
    struct Way {
        const char* what;
        std::function<void(Terminal&)> end;
        int status;
    };
    const Way ways[] = {
        {"Ctrl-C", [](Terminal& t) { t.Type("\x03"); }, 128 + SIGINT},
        {"Ctrl-\\", [](Terminal& t) { t.Type("\x1c"); }, 128 + SIGQUIT},
        {"SIGTERM", [](Terminal& t) { t.Signal(SIGTERM); }, 128 + SIGTERM},
        {"SIGHUP", [](Terminal& t) { t.Signal(SIGHUP); }, 128 + SIGHUP},
        {"the end of input", [](Terminal& t) { t.Type("\x04"); }, 2},
    };
    const std::vector<std::string> search = {"-d", "tabuscan-plain", "-U", test::kLogin, "hello"};
    for (const auto& way : ways) {
        // Run with no variables of its own on a terminal, the program prompts and turns echo off.
        Terminal cli(kCli, search);
        ASSERT_TRUE(cli.WaitForEcho(false, std::chrono::seconds(10))) << way.what << ": the prompt turns echo off";
        way.end(cli);
        EXPECT_EQ(cli.Wait(std::chrono::seconds(30)).status, way.status) << way.what;
        // Read after the program ended, through our slave descriptor: the settings must be back
        // with echo on.
        EXPECT_TRUE(cli.Echoes()) << way.what;
    }

    // Ctrl-Z: the shell gets the terminal as it was; after fg the prompt goes on without echo.
    Terminal cli(kCli, search);
    ASSERT_TRUE(cli.WaitForEcho(false, std::chrono::seconds(10)));
    // Ctrl-Z stops the program's group, and while it is stopped echo must be on as it was.
    cli.Type("\x1a");
    ASSERT_TRUE(cli.WaitForStop(std::chrono::seconds(10)));
    EXPECT_TRUE(cli.Echoes()) << "while stopped";
    // SIGCONT to the group, as fg sends it: the prompt turns echo off again and still takes the
    // password.
    cli.Signal(SIGCONT);
    ASSERT_TRUE(cli.WaitForEcho(false, std::chrono::seconds(10))) << "after fg";
    cli.Type(test::kPassword + "\n");
    const Finished finished = cli.Wait(std::chrono::seconds(30));
    EXPECT_EQ(finished.status, 0) << finished.out;
    EXPECT_NE(finished.out.find("Notes.[Body]"), std::string::npos) << finished.out;
    // Echo is off while typing, so the typed password never reaches what the terminal shows.
    EXPECT_EQ(finished.out.find(test::kPassword), std::string::npos) << "the password is never shown";
    EXPECT_TRUE(cli.Echoes());
}

} // namespace
} // namespace tabuscan
