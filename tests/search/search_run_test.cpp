/*
 * Tests RunSearch on an in-memory server and on the fixture database. The tests check the
 * statements it sends and their order, and everything it does to the window: show, one yield per
 * listing row, max, and then position, yield and line for each probe, followed by hide. They also
 * cover error lines, interrupts, connection changes made during yields, lost connections and a
 * search text holding a NUL. RecordingView logs every call, and for each yield and each line it
 * notes whether the query was open at that moment. Its onYield hook lets a test act at a numbered
 * yield, and YieldBeforeProbe works out those numbers from the fixture's listing.
 */
#include "search/search_run.h"

#include "connection/connection_string.h"
#include "connection/odbc.h"
#include "connection/odbc_query.h"
#include "search/search_view.h"
#include "search/statements.h"
#include "loopback_proxy.h"
#include "memory_query.h"
#include "test_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tabuscan {
namespace {

using test::ConnectionStringTo;

// Records what the run does to the window, in order. Each yield records
// whether the query was open at that moment, which tells the yield points apart.
class RecordingView : public SearchView {
public:
    // Holds the query by reference only to ask whether it is open, so the query must outlive the
    // view.
    RecordingView(const Query& query, std::string searchText) : m_query(query), m_searchText(std::move(searchText)) {}

    void SetProgressVisible(bool visible) override { events.push_back(visible ? "show" : "hide"); }
    void SetProgressMax(int max) override { events.push_back("max " + std::to_string(max)); }
    void SetProgressPosition(int position) override { events.push_back("position " + std::to_string(position)); }
    std::string SearchText() const override { return m_searchText; }
    void AppendLine(const std::string& line) override
    {
        lines.push_back(line);
        // openAtLine runs parallel to lines: entry i tells whether the query was open when line i
        // was written.
        openAtLine.push_back(m_query.Active());
        events.push_back("line " + line);
    }
    void ProcessPendingEvents() override
    {
        // The event is recorded before the hook runs, so a hook that throws still leaves its yield
        // in events. Yields are numbered from 1, since the counter is incremented before the call.
        events.push_back(m_query.Active() ? "yield open" : "yield closed");
        if (onYield)
            onYield(++m_yields);
    }

    // Lets a hook change the text in the middle of a run, to show when the run reads it.
    void SetSearchText(std::string text) { m_searchText = std::move(text); }

    std::vector<std::string> events;
    std::vector<std::string> lines;
    std::vector<bool> openAtLine; // whether the query was open as each line came
    std::function<void(int yieldNumber)> onYield;

private:
    const Query& m_query;
    std::string m_searchText;
    int m_yields = 0;
};

// The text columns of the fixture database in the order the server lists them.
const std::vector<std::string> kFixtureColumnRefs = {
    "%n.x.[c]",      "a.b.[c]",      "Customers.[Name]",      "Customers.[City]", "Customers.[Poznámka]",
    "Legacy.[Note]", "Legacy.[Old]", "my table.[first name]", "Order.[Text]",     "Orders.[Note]",
    "we'ird.[br]acket]", "ZeroRows.[Note]", "ZeroRows.[Code]",
};
// This is one more than the nine tables named in kFixtureColumnRefs, so one listed table gives no
// text column but still costs a yield during the table listing.
constexpr int kFixtureTables = 10;
// The two probes that fail: the cut of a table name holding "." names a table
// that does not exist.
const std::vector<std::string> kFailingRefs = {"%n.x.[c]", "a.b.[c]"};

int IndexOf(const std::string& columnRef)
{
    // For a reference that is not in the list, this gives the list's size, 13.
    return static_cast<int>(std::find(kFixtureColumnRefs.begin(), kFixtureColumnRefs.end(), columnRef)
                            - kFixtureColumnRefs.begin());
}

// The number of the yield that comes before the probe of the entry: one per
// listing row, then one before each probe and one before each result line.
int YieldBeforeProbe(const std::string& columnRef, int resultLinesBefore = 0)
{
    // For Orders.[Note], at index 9 with no result line before it, this gives 10 + 13 + 9 + 0 + 1
    // = 33. The in-memory test shows the pattern: three table rows and three column rows make
    // yields 1 to 6, and the probe of t1.[a] follows yield 7.
    return kFixtureTables + static_cast<int>(kFixtureColumnRefs.size()) + IndexOf(columnRef) + resultLinesBefore + 1;
}

// The error line the run must write: the reference, the marker and the
// driver's own message for the probe, nothing more.
std::string ExpectedErrorLine(Query& query, const std::string& columnRef, const std::string& searchText)
{
    // The message is obtained from the same probe statement through test::FailureOf rather than
    // written out, so the test follows whatever the driver says.
    const std::string message = test::FailureOf(query, ComposeProbeStatement(columnRef, searchText));
    EXPECT_FALSE(message.empty()) << columnRef;
    // This is the same format as ComposeErrorLine: reference, marker and message, with no blanks
    // between them.
    return columnRef + "********* Chyba:" + message;
}

// Ends the query's connection from another one, as a server restart or an idle
// timeout would.
class ConnectionKiller {
public:
    // The connection id is read when the killer is constructed, so Kill ends whichever connection
    // the victim was using at that time.
    explicit ConnectionKiller(Query& victim) : m_id(test::FirstName(victim, "select connection_id() as name")) {}
    void Kill()
    {
        m_killer.ClearStatement();
        m_killer.AppendStatementLine("kill connection " + m_id);
        // The kill statement returns no result set, so Open throws DatabaseError; that throw is
        // the normal outcome here.
        EXPECT_THROW(m_killer.Open(RowsWanted::All), DatabaseError) << "kill returns no result set";
    }

private:
    std::string m_id;
    // A separate connection sends the kill, because it is another connection that is being ended.
    OdbcQuery m_killer{"Killer", ConnectionStringTo(test::kFixtureSource)};
};

std::set<std::string> ResultLines(const std::vector<std::string>& lines)
{
    std::set<std::string> results;
    for (const auto& line : lines)
        if (line.find("********* Chyba:") == std::string::npos)
            results.insert(line);
    return results;
}

// A database in memory: tables t1 (columns a, b), t2 (none), t3 (c); a holds
// the text, b's probe fails as the answer given for it says.
test::MemoryServer::Answer ThreeTables(std::function<test::MemoryResult()> probeOfB)
{
    // Answers each statement by its exact text, and throws on any other statement. This makes the
    // run fail if it sends anything unexpected. The probe of t1.[a] returns two rows, yet only one
    // line is expected, because a column gives one line however many rows match.
    return [probeOfB = std::move(probeOfB)](const std::string& statement) -> test::MemoryResult {
        if (statement == TableListStatement())
            return {{"name"}, {{"t1"}, {"t2"}, {"t3"}}};
        if (statement == ComposeColumnListStatement("t1"))
            return {{"name"}, {{"a"}, {"b"}}};
        if (statement == ComposeColumnListStatement("t2"))
            return {{"name"}, {}};
        if (statement == ComposeColumnListStatement("t3"))
            return {{"name"}, {{"c"}}};
        if (statement == ComposeProbeStatement("t1.[a]", "abc"))
            return {{"a"}, {{"abc"}, {"xabc"}}};
        if (statement == ComposeProbeStatement("t1.[b]", "abc"))
            return probeOfB();
        if (statement == ComposeProbeStatement("t3.[c]", "abc"))
            return {{"c"}, {}};
        throw Error("unexpected statement: " + statement);
    };
}

TEST(RunSearch, SendsTheWindowsStatementsInTheirOrderAndWritesALinePerFinding)
{
    test::MemoryServer server(ThreeTables([]() -> test::MemoryResult { throw Error("no such column"); }));
    const auto query = server.MakeQuery();
    RecordingView view(*query, "abc");
    RunSearch(*query, view);
    EXPECT_EQ(server.Statements(),
              (std::vector<std::string>{TableListStatement(), ComposeColumnListStatement("t1"),
                                        ComposeColumnListStatement("t2"), ComposeColumnListStatement("t3"),
                                        ComposeProbeStatement("t1.[a]", "abc"), ComposeProbeStatement("t1.[b]", "abc"),
                                        ComposeProbeStatement("t3.[c]", "abc")}));
    // "max 3" comes after the listings, one count per column. A probe is preceded by "yield
    // closed", a result line by "yield open", and an error line has no yield before it. t3.[c]
    // returns no rows, so it writes no line. No "position 3" is recorded before "hide".
    EXPECT_EQ(view.events, (std::vector<std::string>{"show", "yield open", "yield open", "yield open", // tables
                                                     "yield open", "yield open", "yield open",         // columns
                                                     "max 3", "position 0", "yield closed", "yield open",
                                                     "line t1.[a]", "position 1", "yield closed",
                                                     "line t1.[b]********* Chyba:no such column", "position 2",
                                                     "yield closed", "hide"}));
    // The query is left closed once the run ends.
    EXPECT_FALSE(query->Active());
}

TEST(RunSearch, AnInterruptedProbeEndsTheRunWithoutALineOfItsOwn)
{
    // Interrupted thrown from b's probe leaves RunSearch instead of becoming an error line, unlike
    // the Error thrown in the previous test.
    test::MemoryServer server(ThreeTables([]() -> test::MemoryResult { throw Interrupted(); }));
    const auto query = server.MakeQuery();
    RecordingView view(*query, "abc");
    EXPECT_THROW(RunSearch(*query, view), Interrupted);
    EXPECT_EQ(view.lines, std::vector<std::string>{"t1.[a]"});
    // The probe of t3.[c] is never sent.
    EXPECT_EQ(server.Statements().back(), ComposeProbeStatement("t1.[b]", "abc")) << "nothing after it";
    EXPECT_FALSE(query->Active());
}

TEST(RunSearch, WholeRunOnTheFixtureDatabase)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kFixtureSource));
    std::map<std::string, std::string> errorLines;
    // The expected messages are gathered on the same query before the run starts.
    for (const auto& ref : kFailingRefs)
        errorLines[ref] = ExpectedErrorLine(query, ref, "abc");
    RecordingView view(query, "abc");
    RunSearch(query, view);

    std::vector<std::string> expected = {"show"};
    // Only the table rows and column rows of the listing yield with the query open, one yield per
    // row.
    expected.insert(expected.end(), kFixtureTables, "yield open");                  // one per table row
    expected.insert(expected.end(), kFixtureColumnRefs.size(), "yield open");      // one per column row
    expected.push_back("max " + std::to_string(kFixtureColumnRefs.size()));
    for (std::size_t i = 0; i < kFixtureColumnRefs.size(); ++i) {
        expected.push_back("position " + std::to_string(i));
        expected.push_back("yield closed");                                          // before each probe
        if (errorLines.contains(kFixtureColumnRefs[i]))
            expected.push_back("line " + errorLines[kFixtureColumnRefs[i]]);        // no yield: the probe failed
        // With "abc", only Orders.[Note] gives a finding.
        if (kFixtureColumnRefs[i] == "Orders.[Note]") {
            expected.push_back("yield open");                                        // before its result line
            expected.push_back("line Orders.[Note]");
        }
    }
    expected.push_back("hide");
    EXPECT_EQ(view.events, expected);
    EXPECT_FALSE(query.Active());
}

TEST(RunSearch, FindsExactlyTheColumnsHoldingTheText)
{
    // Legacy.[Old] cannot be compared with a text outside its code page (ů, ť).
    struct Row { const char* text; std::set<std::string> columns; bool oldColumnFails = false; };
    const Row rows[] = {
        {"abc", {"Orders.[Note]"}},
        {"it's", {"my table.[first name]"}},
        {"O'Neil", {"Customers.[Name]"}},
        {":", {"Order.[Text]"}},
        {"kůň", {"Customers.[Name]"}, true},
        {"žluťoučký kůň", {"Customers.[Name]"}, true},
        {"]", {"we'ird.[br]acket]"}},
        {"a_c", {"Orders.[Note]"}},                // "_" is any one character
        {"100%thing", {"Order.[Text]"}},           // "%" is any run of characters
        {" sure", {"Order.[Text]"}},               // blanks belong to the text
        {"  sure", {}},
        {"nowhere at all", {}},
        // every column with a value that is not NULL
        {"", {"Customers.[Name]", "Customers.[City]", "Legacy.[Note]", "Legacy.[Old]", "my table.[first name]",
              "Order.[Text]", "Orders.[Note]", "we'ird.[br]acket]"}},
    };
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kFixtureSource));
    for (const auto& r : rows) {
        RecordingView view(query, r.text);
        RunSearch(query, view);
        EXPECT_EQ(ResultLines(view.lines), r.columns) << "search text: \"" << r.text << "\"";
        // The line count is the findings, plus the two failing references, plus Legacy.[Old]'s
        // error where it fails; for "kůň" that is 1 + 2 + 1 = 4.
        EXPECT_EQ(view.lines.size(), r.columns.size() + kFailingRefs.size() + (r.oldColumnFails ? 1 : 0))
            << "and the error lines";
    }
}

TEST(RunSearch, ReadsTheSearchTextAfreshForEveryProbe)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kFixtureSource));
    RecordingView view(query, "abc");
    // Yield 33, just before Orders.[Note] is probed.
    const int yieldBeforeOrdersNote = YieldBeforeProbe("Orders.[Note]");
    view.onYield = [&](int yieldNumber) {
        if (yieldNumber == yieldBeforeOrdersNote)
            view.SetSearchText("first");
    };
    RunSearch(query, view);
    EXPECT_EQ(ResultLines(view.lines), std::set<std::string>{"Orders.[Note]"}) << "\"first\" is found there too";

    RecordingView changed(query, "abc");
    changed.onYield = [&](int yieldNumber) {
        if (yieldNumber == yieldBeforeOrdersNote)
            changed.SetSearchText("Praha");
    };
    RunSearch(query, changed);
    // Orders.[Note] and the columns after it do not hold "Praha", so setting it at yield 33 finds
    // nothing.
    EXPECT_EQ(ResultLines(changed.lines), std::set<std::string>{}) << "Customers.[City] was probed before the change";
}

TEST(RunSearch, AConnectionChangeWhileTheRunYieldsCountsOnlyWhileTheQueryIsClosed)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kFixtureSource));
    RecordingView view(query, "abc");
    std::vector<std::string> refusals;
    view.onYield = [&](int yieldNumber) {
        // At the first table row the query is open: refused, and the run goes on.
        // At the yield before the second probe it is closed: taken at once.
        const std::string password = yieldNumber == 1 ? "first" : "wrong";
        if (yieldNumber != 1 && yieldNumber != YieldBeforeProbe(kFixtureColumnRefs[1]))
            return;
        try {
            ComposeConnectionString(query, test::kFixtureSource, test::kLogin, password);
        } catch (const DatabaseError& e) {
            refusals.push_back(e.what());
        }
    };
    RunSearch(query, view);
    // A single refusal means the change at yield 25 was accepted.
    EXPECT_EQ(refusals, std::vector<std::string>{"ADOQuery1: Cannot perform this operation on an open dataset"});

    OdbcQuery wrong("Wrong", ConnectionStringTo(test::kFixtureSource, test::kLogin, "wrong"));
    // A query given the wrong password from the start supplies the reference wording for the
    // refused login.
    const std::string refused = test::FailureOf(wrong, "select 1");
    EXPECT_NE(refused.find("Access denied for user 'tabuscan'"), std::string::npos) << refused;
    ASSERT_EQ(view.lines.size(), kFixtureColumnRefs.size()) << "the first probe's error, then one error per probe";
    for (std::size_t i = 1; i < kFixtureColumnRefs.size(); ++i)
        EXPECT_EQ(view.lines[i], kFixtureColumnRefs[i] + "********* Chyba:" + refused);
}

TEST(RunSearch, AnEmptyDatabaseShowsAndHidesTheBarAndWritesNothing)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kEmptySource));
    RecordingView view(query, "abc");
    RunSearch(query, view);
    // An empty database lists no rows, so no yield is recorded between "show" and "max 0".
    EXPECT_EQ(view.events, (std::vector<std::string>{"show", "max 0", "hide"}));
    EXPECT_FALSE(query.Active());
}

TEST(RunSearch, AFailureBeforeTheProbesLeavesTheRunAndWritesNoLine)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kFixtureSource, test::kLogin, "wrong"));
    RecordingView view(query, "abc");
    try {
        RunSearch(query, view);
        FAIL() << "a wrong password must end the run";
    } catch (const OdbcError& e) {
        EXPECT_NE(std::string(e.what()).find("Access denied for user 'tabuscan'"), std::string::npos) << e.what();
    }
    // The failure leaves before "hide" is reached.
    EXPECT_EQ(view.events, std::vector<std::string>{"show"}) << "the bar stays visible, no line is written";
    EXPECT_FALSE(query.Active());

    // After the failure, the same query object with the right connection string serves a normal
    // run.
    query.SetConnectionString(ConnectionStringTo(test::kFixtureSource));
    RecordingView next(query, "abc");
    RunSearch(query, next);
    EXPECT_EQ(next.events.back(), "hide") << "the next run starts normally";
}

TEST(RunSearch, AFailureInTheColumnListsLeavesTheQueryAsItWas)
{
    // The run's connection is killed at the last table row, so the first
    // column-list statement fails.
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kFixtureSource));
    OdbcQuery killer("Killer", ConnectionStringTo(test::kFixtureSource));
    // The id is read on the run's own query before the run begins, so it names the connection the
    // run will use.
    const std::string victim = [&] {
        query.AppendStatementLine("select connection_id() as name");
        query.Open(RowsWanted::All);
        std::string id = query.FieldText("name");
        query.Close();
        return id;
    }();
    RecordingView view(query, "abc");
    view.onYield = [&](int yieldNumber) {
        // Yield 10 is the last table row; the kill comes while that listing is still open.
        if (yieldNumber == kFixtureTables) { // the last table row: the query is open, phase 2 comes next
            killer.ClearStatement();
            killer.AppendStatementLine("kill connection " + victim);
            EXPECT_THROW(killer.Open(RowsWanted::All), DatabaseError) << "kill returns no result set";
        }
    };
    EXPECT_THROW(RunSearch(query, view), OdbcError);
    EXPECT_EQ(view.events.front(), "show");
    // The run's last event is the yield of that table row: the column-list statement failed before
    // any column row yielded.
    EXPECT_EQ(view.events.back(), "yield open");
    EXPECT_TRUE(view.lines.empty());
    EXPECT_FALSE(query.Active()) << "the failing step was an open: the query is closed";
}

TEST(RunSearch, AProbeThatFailsAfterItsOpenClosesTheQueryBeforeItsErrorLine)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kFixtureSource));
    RecordingView view(query, "abc");
    // The yield before the result line of Orders.[Note] fails while its result is open.
    view.onYield = [&](int yieldNumber) {
        // Yield 34 is the one after 33, which comes before the result line of Orders.[Note]; at
        // this point the probe's result is still open.
        if (yieldNumber == YieldBeforeProbe("Orders.[Note]") + 1)
            throw std::runtime_error("the window is gone");
    };
    // The thrown runtime_error does not escape: the run writes it as Orders.[Note]'s error line
    // and goes on.
    RunSearch(query, view);
    const auto line = std::find(view.lines.begin(), view.lines.end(), "Orders.[Note]********* Chyba:the window is gone");
    ASSERT_NE(line, view.lines.end());
    // The query had already been closed when that error line was written.
    EXPECT_FALSE(view.openAtLine[static_cast<std::size_t>(line - view.lines.begin())]);
    EXPECT_EQ(ResultLines(view.lines), std::set<std::string>{});
}

TEST(RunSearch, ALostConnectionCostsItsStatementAndTheNextConnectsAfresh)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kFixtureSource));
    RecordingView first(query, "abc");
    RunSearch(query, first);

    // The connection is killed between runs, and the next run must notice the loss and connect
    // afresh.
    ConnectionKiller(query).Kill();
    RecordingView afterKill(query, "abc");
    RunSearch(query, afterKill);
    EXPECT_EQ(afterKill.lines, first.lines) << "killed between runs: the next run connects afresh";

    // Built after the second run, so it holds the id of the connection that run made.
    ConnectionKiller killer(query);
    RecordingView killedMidRun(query, "abc");
    killedMidRun.onYield = [&](int yieldNumber) {
        if (yieldNumber == YieldBeforeProbe("Customers.[Name]"))
            killer.Kill();
    };
    RunSearch(query, killedMidRun);
    ASSERT_EQ(killedMidRun.lines.size(), first.lines.size() + 1) << "one error line more";
    // The driver's words for the loss depend on when it meets the closed socket.
    EXPECT_TRUE(killedMidRun.lines[2].starts_with("Customers.[Name]********* Chyba:")) << killedMidRun.lines[2];
    std::vector<std::string> rest = killedMidRun.lines;
    rest.erase(rest.begin() + 2);
    EXPECT_EQ(rest, first.lines) << "the probes after the loss ran on a fresh connection";
}

TEST(RunSearch, AConnectThatFailsAfterALossIsNotTriedAgainInTheSameRun)
{
    OdbcQuery direct("Direct", ConnectionStringTo(test::kFixtureSource));
    // The proxy forwards to the server's own port, so the test controls every connection the query
    // makes.
    test::LoopbackProxy proxy(test::LoopbackProxy::Mode::Forward, std::stoi(test::FirstName(direct, "select @@port as name")));
    OdbcQuery query("ADOQuery1", test::FixtureConnectionStringAtPort(proxy.Port()));
    RecordingView view(query, "abc");
    // The server goes away before the probe of Customers.[Name] and takes no connection again.
    view.onYield = [&](int yieldNumber) {
        if (yieldNumber == YieldBeforeProbe("Customers.[Name]")) {
            proxy.SetMode(test::LoopbackProxy::Mode::CloseAtOnce);
            proxy.CutConnections();
        }
    };
    RunSearch(query, view);
    // One connection for the run and one try after the loss. The later probes do not try again.
    EXPECT_EQ(proxy.Accepted(), 2) << "the run's connection, then one try after the loss";
    ASSERT_EQ(view.lines.size(), kFixtureColumnRefs.size());
    EXPECT_TRUE(view.lines[2].starts_with("Customers.[Name]********* Chyba:")) << "the loss";
    // Adding 6 skips "Chyba:" and keeps only the connect error.
    const std::string connectError = view.lines[3].substr(view.lines[3].find("Chyba:") + 6);
    EXPECT_NE(connectError.find("handshake"), std::string::npos) << connectError;
    // Every probe after the failed connect repeats that same connect error.
    for (std::size_t i = 3; i < kFixtureColumnRefs.size(); ++i)
        EXPECT_EQ(view.lines[i], kFixtureColumnRefs[i] + "********* Chyba:" + connectError);

    proxy.SetMode(test::LoopbackProxy::Mode::Forward);
    RecordingView next(query, "abc");
    RunSearch(query, next);
    // A new run tries to connect again and, with forwarding back on, finds Orders.[Note] as usual.
    EXPECT_EQ(proxy.Accepted(), 3) << "the next run tries again";
    EXPECT_EQ(ResultLines(next.lines), std::set<std::string>{"Orders.[Note]"});
}

TEST(RunSearch, ASearchTextHoldingANulIsRefusedByEveryProbe)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kFixtureSource));
    // The length 5 keeps the NUL and the bytes after it in the text.
    RecordingView view(query, std::string("ab\0%n", 5));
    RunSearch(query, view);
    ASSERT_EQ(view.lines.size(), kFixtureColumnRefs.size());
    // Even the two references that would fail on the server get the NUL message, so the text is
    // refused before their statements are sent.
    for (std::size_t i = 0; i < kFixtureColumnRefs.size(); ++i)
        EXPECT_EQ(view.lines[i],
                  kFixtureColumnRefs[i] + "********* Chyba:The search text holds a NUL character, which no statement can carry");
}

} // namespace
} // namespace tabuscan
