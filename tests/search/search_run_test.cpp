#include "search/search_run.h"

#include "connection/connection_string.h"
#include "connection/odbc.h"
#include "connection/odbc_query.h"
#include "search/search_view.h"
#include "test_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
    RecordingView(const Query& query, std::string searchText) : m_query(query), m_searchText(std::move(searchText)) {}

    void SetProgressVisible(bool visible) override { events.push_back(visible ? "show" : "hide"); }
    void SetProgressMax(int max) override { events.push_back("max " + std::to_string(max)); }
    void SetProgressPosition(int position) override { events.push_back("position " + std::to_string(position)); }
    std::string SearchText() const override { return m_searchText; }
    void AppendLine(const std::string& line) override
    {
        lines.push_back(line);
        events.push_back("line " + line);
    }
    void ProcessPendingEvents() override
    {
        events.push_back(m_query.Active() ? "yield open" : "yield closed");
        if (onYield)
            onYield(++m_yields);
    }

    void SetSearchText(std::string text) { m_searchText = std::move(text); }

    std::vector<std::string> events;
    std::vector<std::string> lines;
    std::function<void(int yieldNumber)> onYield;

private:
    const Query& m_query;
    std::string m_searchText;
    int m_yields = 0;
};

// The text columns of the fixture database in the order the server lists them.
const std::vector<std::string> kFixtureColumnRefs = {
    "a.b.[c]",         "Customers.[Name]", "Customers.[City]", "Customers.[Poznámka]", "my table.[first name]",
    "Order.[Text]",    "Orders.[Note]",    "we'ird.[br]acket]",
};
constexpr int kFixtureTables = 7;
const std::string kMissingTableError = "Table 'fixture.a' doesn't exist";

bool IsErrorLineFor(const std::string& line, const std::string& columnRef, const std::string& messageEnd)
{
    return line.starts_with(columnRef + "********* Chyba:") && line.ends_with(messageEnd);
}

std::set<std::string> ResultLines(const std::vector<std::string>& lines)
{
    std::set<std::string> results;
    for (const auto& line : lines)
        if (line.find("********* Chyba:") == std::string::npos)
            results.insert(line);
    return results;
}

TEST(RunSearch, WholeRunOnTheFixtureDatabase)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kFixtureSource));
    RecordingView view(query, "abc");
    RunSearch(query, view);

    // The error line carries the driver's text, which names the driver's version:
    // check it, then compare the rest of the run event by event.
    const auto errorEvent = std::find_if(view.events.begin(), view.events.end(),
                                         [](const std::string& e) { return e.starts_with("line a.b.[c]"); });
    ASSERT_NE(errorEvent, view.events.end());
    EXPECT_TRUE(IsErrorLineFor(errorEvent->substr(5), "a.b.[c]", kMissingTableError)) << *errorEvent;
    *errorEvent = "line error a.b.[c]";

    std::vector<std::string> expected = {"show"};
    expected.insert(expected.end(), kFixtureTables, "yield open");                  // one per table row
    expected.insert(expected.end(), kFixtureColumnRefs.size(), "yield open");      // one per column row
    expected.push_back("max " + std::to_string(kFixtureColumnRefs.size()));
    for (std::size_t i = 0; i < kFixtureColumnRefs.size(); ++i) {
        expected.push_back("position " + std::to_string(i));
        expected.push_back("yield closed");                                          // before each probe
        if (kFixtureColumnRefs[i] == "a.b.[c]")
            expected.push_back("line error a.b.[c]");                                // no yield: the probe failed
        if (kFixtureColumnRefs[i] == "Orders.[Note]") {
            expected.push_back("yield open");                                        // before its result line
            expected.push_back("line Orders.[Note]");
        }
    }
    expected.push_back("hide");
    EXPECT_EQ(view.events, expected);
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(view.lines.size(), 2u);
}

TEST(RunSearch, FindsExactlyTheColumnsHoldingTheText)
{
    struct Row { const char* text; std::set<std::string> columns; };
    const Row rows[] = {
        {"abc", {"Orders.[Note]"}},
        {"it's", {"my table.[first name]"}},
        {"O'Neil", {"Customers.[Name]"}},
        {":", {"Order.[Text]"}},
        {"kůň", {"Customers.[Name]"}},
        {"žluťoučký kůň", {"Customers.[Name]"}},
        {"]", {"we'ird.[br]acket]"}},
        {"a_c", {"Orders.[Note]"}},                // "_" is any one character
        {"100%thing", {"Order.[Text]"}},           // "%" is any run of characters
        {" sure", {"Order.[Text]"}},               // blanks belong to the text
        {"  sure", {}},
        {"nowhere at all", {}},
        // every column with a value that is not NULL
        {"", {"Customers.[Name]", "Customers.[City]", "my table.[first name]", "Order.[Text]", "Orders.[Note]",
              "we'ird.[br]acket]"}},
    };
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kFixtureSource));
    for (const auto& r : rows) {
        RecordingView view(query, r.text);
        RunSearch(query, view);
        EXPECT_EQ(ResultLines(view.lines), r.columns) << "search text: \"" << r.text << "\"";
        EXPECT_EQ(view.lines.size(), r.columns.size() + 1) << "and one error line, for a.b.[c]";
    }
}

TEST(RunSearch, ReadsTheSearchTextAfreshForEveryProbe)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kFixtureSource));
    RecordingView view(query, "abc");
    // The yield before the probe of Orders.[Note] comes after every listing row
    // and after the closed yields of the six probes before it.
    const int yieldBeforeOrdersNote = kFixtureTables + static_cast<int>(kFixtureColumnRefs.size()) + 7;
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
        if (yieldNumber != 1 && yieldNumber != kFixtureTables + static_cast<int>(kFixtureColumnRefs.size()) + 2)
            return;
        try {
            ComposeConnectionString(query, test::kFixtureSource, test::kLogin, password);
        } catch (const DatabaseError& e) {
            refusals.push_back(e.what());
        }
    };
    RunSearch(query, view);
    EXPECT_EQ(refusals, std::vector<std::string>{"ADOQuery1: Cannot perform this operation on an open dataset"});
    ASSERT_EQ(view.lines.size(), kFixtureColumnRefs.size()) << "the first probe's error, then one error per probe";
    for (std::size_t i = 1; i < kFixtureColumnRefs.size(); ++i)
        EXPECT_TRUE(IsErrorLineFor(view.lines[i], kFixtureColumnRefs[i], "(using password: YES)")) << view.lines[i];
}

TEST(RunSearch, AnEmptyDatabaseShowsAndHidesTheBarAndWritesNothing)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(test::kEmptySource));
    RecordingView view(query, "abc");
    RunSearch(query, view);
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
    EXPECT_EQ(view.events, std::vector<std::string>{"show"}) << "the bar stays visible, no line is written";
    EXPECT_FALSE(query.Active());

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
    const std::string victim = [&] {
        query.AppendStatementLine("select connection_id() as name");
        query.Open(RowsWanted::All);
        std::string id = query.FieldText("name");
        query.Close();
        return id;
    }();
    RecordingView view(query, "abc");
    view.onYield = [&](int yieldNumber) {
        if (yieldNumber == kFixtureTables) { // the last table row: the query is open, phase 2 comes next
            killer.ClearStatement();
            killer.AppendStatementLine("kill connection " + victim);
            EXPECT_THROW(killer.Open(RowsWanted::All), DatabaseError) << "kill returns no result set";
        }
    };
    EXPECT_THROW(RunSearch(query, view), OdbcError);
    EXPECT_EQ(view.events.front(), "show");
    EXPECT_EQ(view.events.back(), "yield open");
    EXPECT_TRUE(view.lines.empty());
    EXPECT_FALSE(query.Active()) << "the failing step was an open: the query is closed";
}

} // namespace
} // namespace tabuscan
