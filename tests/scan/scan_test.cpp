/*
 * Runs Scan end to end against ODBC test data sources. Each test builds a Scan from one query
 * maker or from a list of ScanSources, runs it into an Outcomes listener, and checks what the
 * listener heard and the returned ScanSummary. RecordingQuery wraps OdbcQuery and logs into one
 * shared Recorded: each opened statement, each query made and each query destroyed. From that log
 * a test can count statements, connections made and connections alive at once. Recorded's
 * beforeOpen hook runs on the scanning threads just before a statement opens, which lets a test
 * hold one probe until another begins.
 */
#include "connection/odbc_query.h"
#include "common/errors.h"
#include "scan/scan.h"
#include "search/statements.h"
#include "test_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tabuscan {
namespace {

// The texts of the statements that a scan's queries opened, from every
// connection; how many queries lived at most at once; a hook before each opens.
struct Recorded {
    std::mutex mutex;
    std::vector<std::string> statements;
    // Counts queries ever constructed. living rises in the constructor and falls in the
    // destructor, and mostLiving keeps its peak, so it bounds how many connections were open
    // together.
    int made = 0;
    int living = 0;
    int mostLiving = 0;
    // Called outside the mutex with the data source and the full statement text; it may lock the
    // mutex itself and block that query's thread.
    std::function<void(const std::string& dataSource, const std::string& statement)> beforeOpen;
};

// A query of the test server that records each statement it opens.
class RecordingQuery final : public Query {
public:
    RecordingQuery(const std::string& dataSource, Recorded& recorded)
        : m_query("ADOQuery1", test::ConnectionStringTo(dataSource)), m_recorded(recorded), m_dataSource(dataSource)
    {
        // Every query of a scan shares one Recorded, possibly from several threads, so the
        // counters change only under its mutex.
        const std::lock_guard lock(m_recorded.mutex);
        ++m_recorded.made;
        m_recorded.mostLiving = std::max(m_recorded.mostLiving, ++m_recorded.living);
    }
    ~RecordingQuery() override
    {
        const std::lock_guard lock(m_recorded.mutex);
        --m_recorded.living;
    }
    RecordingQuery(const RecordingQuery&) = delete;
    RecordingQuery& operator=(const RecordingQuery&) = delete;
    void ClearStatement() override
    {
        m_query.ClearStatement();
        m_text.clear();
    }
    void AppendStatementLine(const std::string& line) override
    {
        m_query.AppendStatementLine(line);
        // Lines are joined with no separator, and tests match on substrings and suffixes of the
        // joined text.
        m_text += line;
    }
    void Open(RowsWanted rows) override
    {
        // The hook runs before the lock is taken, because the connections test's hook locks
        // recorded.mutex and waits on it; with the lock already held, this non-recursive mutex
        // would deadlock.
        if (m_recorded.beforeOpen)
            m_recorded.beforeOpen(m_dataSource, m_text);
        {
            const std::lock_guard lock(m_recorded.mutex);
            m_recorded.statements.push_back(m_text);
        }
        m_query.Open(rows);
    }
    void Close() override { m_query.Close(); }
    bool Active() const override { return m_query.Active(); }
    long RecordCount() const override { return m_query.RecordCount(); }
    void First() override { m_query.First(); }
    void Next() override { m_query.Next(); }
    std::string FieldText(const std::string& fieldName) const override { return m_query.FieldText(fieldName); }
    const std::string& ConnectionString() const override { return m_query.ConnectionString(); }
    void SetConnectionString(const std::string& text) override { m_query.SetConnectionString(text); }
    void Connect() override { m_query.Connect(); }
    void BeginRun() override { m_query.BeginRun(); }
    void Interrupt() noexcept override { m_query.Interrupt(); }

private:
    OdbcQuery m_query;
    Recorded& m_recorded;
    std::string m_dataSource;
    std::string m_text;
};

// What a scan told, and a hook on each column it told.
class Outcomes : public ScanListener {
public:
    void ColumnsListed(std::size_t, std::size_t) override {}
    void TableStarted(const std::string&) override {}
    void ColumnDone(const ColumnOutcome& outcome) override
    {
        told.push_back(outcome);
        if (onColumn)
            onColumn(outcome);
    }
    void ColumnsComparedUnderFallback(const std::vector<FallbackColumn>&) override {}
    void ConnectionFailed(const std::string&) override {}
    void TablesNotReached(const std::string&, const std::vector<std::string>&) override {}
    void SourceFailed(const std::string& source, const std::string& message) override
    {
        failedSources.push_back(source + ": " + message);
    }
    void TablesSkipped(const std::vector<SkippedTable>&) override {}

    // Runs on the reporting thread after the outcome is stored; the interrupt test uses it to
    // interrupt the scan between statements.
    std::function<void(const ColumnOutcome&)> onColumn;
    std::vector<ColumnOutcome> told;
    std::vector<std::string> failedSources;
};

QueryMaker QueriesOf(const std::string& dataSource)
{
    return [dataSource] { return std::make_unique<OdbcQuery>("ADOQuery1", test::ConnectionStringTo(dataSource)); };
}

// Counts non-overlapping occurrences, resuming after each match: "aaaa" with "aa" gives 2, not 3.
std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(Scan, ATableStatementNamesAtMostAHundredColumns)
{
    for (const int jobs : {1, 3}) {
        Recorded recorded;
        Scan scan([&] { return std::make_unique<RecordingQuery>("tabuscan-plain", recorded); },
                  ScanOptions{{"needle"}, Strategy::Table, jobs, true});
        Outcomes outcomes;
        const ScanSummary summary = scan.Run(outcomes);

        // A multiset ignores the order in which jobs opened the statements but still counts equal
        // sizes twice.
        std::multiset<std::size_t> flagsPerStatement;
        for (const auto& statement : recorded.statements)
            if (statement.ends_with(" from Wide"))
                flagsPerStatement.insert(Occurrences(statement, " then 1 else 0 end) as f"));
        // Counts the per-column flag expressions in each statement on Wide: its 250 columns, in
        // chunks of at most 100, give 100, 100 and 50, whatever the number of jobs.
        EXPECT_EQ(flagsPerStatement, (std::multiset<std::size_t>{50, 100, 100})) << jobs << " jobs";
        std::vector<std::string> matched;
        for (const auto& outcome : outcomes.told)
            if (outcome.matched)
                matched.push_back(outcome.columnRef);
        // The matching columns are the first of each chunk and the last column, so every statement
        // holds one, and the vector comparison also demands column order with 3 jobs.
        EXPECT_EQ(matched, (std::vector<std::string>{"Wide.[c001]", "Wide.[c101]", "Wide.[c250]"})) << jobs << " jobs";
        EXPECT_EQ(summary.errors, 0u);
    }
}

// What a scan told of each column, with the database it named.
std::vector<std::string> Told(const Outcomes& outcomes)
{
    std::vector<std::string> told;
    // Error text follows the column directly, so a differing error fails the comparison too.
    for (const auto& outcome : outcomes.told)
        told.push_back(outcome.source + ":" + outcome.columnRef + (outcome.matched ? " matched" : "")
                       + outcome.error.value_or(""));
    return told;
}

TEST(Scan, TheConnectionsServeEveryDatabaseAtOnceHoldingOneConnectionEach)
{
    const std::string first = "tabuscan-plain";
    const std::string second = test::kFixtureSource;
    for (const Strategy strategy : {Strategy::Column, Strategy::Table}) {
        // Searched alone, each database tells these.
        std::vector<std::string> expected;
        for (const auto& dataSource : {first, second}) {
            // Each reference run uses one job, so expected holds the first database's lines, then
            // the second's.
            Scan alone(QueriesOf(dataSource), ScanOptions{{"e"}, strategy, 1, true});
            Outcomes outcomes;
            alone.Run(outcomes);
            for (const auto& line : Told(outcomes))
                expected.push_back(dataSource + line);
        }

        // The first probe of the first database is held until a probe of the
        // second has begun: a database after another, it would wait in vain.
        Recorded recorded;
        std::condition_variable secondBegun;
        bool secondProbed = false;
        bool firstHeld = false;
        bool waitedInVain = false;
        recorded.beforeOpen = [&](const std::string& dataSource, const std::string& statement) {
            // Statements naming "sys." are table listings; only probes take part in the handshake.
            if (statement.find("sys.") != std::string::npos)
                return; // a listing
            std::unique_lock lock(recorded.mutex);
            if (dataSource == second) {
                secondProbed = true;
                secondBegun.notify_all();
            } else if (!firstHeld) {
                firstHeld = true;
                // wait_for releases recorded.mutex while waiting, so the other connection can
                // construct, record and reach its hook. If databases were taken one after another,
                // the second would start only after this probe, and the wait would time out after
                // 10 seconds.
                waitedInVain = !secondBegun.wait_for(lock, std::chrono::seconds(10), [&] { return secondProbed; });
            }
        };
        std::vector<ScanSource> sources;
        // The middle source cannot be reached, so its listing fails and the scan must report it
        // and go on.
        for (const auto& dataSource : {first, std::string("tabuscan-nosuch"), second})
            sources.push_back({[&recorded, dataSource] { return std::make_unique<RecordingQuery>(dataSource, recorded); },
                               dataSource});
        Scan scan(std::move(sources), ScanOptions{{"e"}, strategy, 2, true});
        Outcomes outcomes;
        const ScanSummary summary = scan.Run(outcomes);

        EXPECT_TRUE(firstHeld);
        EXPECT_FALSE(waitedInVain) << "the second database waited for the first";
        // mostLiving counts RecordingQuery objects alive together across all three sources.
        EXPECT_LE(recorded.mostLiving, 2) << "more connections than jobs";
        // Though probed concurrently, the columns are still told grouped by database in source
        // order, matching the lone runs.
        EXPECT_EQ(Told(outcomes), expected) << "in the order of the databases";
        ASSERT_EQ(outcomes.failedSources.size(), 1u);
        EXPECT_TRUE(outcomes.failedSources[0].starts_with("tabuscan-nosuch: ")) << outcomes.failedSources[0];
        EXPECT_EQ(summary.failedSources, 1u);
        EXPECT_EQ(summary.columns, expected.size());
    }
    // A scan of one database fails with its listing.
    Scan alone(QueriesOf("tabuscan-nosuch"), ScanOptions{{"e"}});
    Outcomes outcomes;
    // With a single query maker, a failing listing makes Run throw Error instead of reporting a
    // failed source.
    EXPECT_THROW(alone.Run(outcomes), Error);
}

TEST(Scan, AConnectionStaysWithItsDatabaseWhileThatHasWorkLeft)
{
    // Two connections, four databases of 4 and 10 tables, a probe per column:
    // taken in the order of the databases, every probe of a database would
    // have both connections move there, a dozen connections made; staying,
    // each database is listed on one, probed on the one that listed it or
    // moved to once, and each connection moves once more at most to help the
    // other at the end.
    Recorded recorded;
    std::vector<ScanSource> sources;
    for (const std::string& dataSource :
         {std::string("tabuscan-plain"), test::kFixtureSource, std::string("tabuscan-plain"), test::kFixtureSource})
        sources.push_back({[&recorded, dataSource] { return std::make_unique<RecordingQuery>(dataSource, recorded); },
                           std::to_string(sources.size()) + dataSource});
    const std::size_t databases = sources.size();
    const int jobs = 2;
    Scan scan(std::move(sources), ScanOptions{{"e"}, Strategy::Column, jobs, true});
    Outcomes outcomes;
    const ScanSummary summary = scan.Run(outcomes);
    EXPECT_EQ(outcomes.told.size(), summary.columns);
    EXPECT_EQ(summary.failedSources, 0u);
    EXPECT_TRUE(std::is_sorted(outcomes.told.begin(), outcomes.told.end(),
                               [](const auto& a, const auto& b) { return a.source < b.source; }))
        << "in the order of the databases";
    // At most one connection per database plus two per job: with 4 databases and 2 jobs, 8
    // queries.
    EXPECT_LE(recorded.made, static_cast<int>(databases) + 2 * jobs);
    EXPECT_LE(recorded.mostLiving, jobs);
}

TEST(Scan, AnInterruptBetweenTwoStatementsEndsTheScanAsInterrupted)
{
    struct Way {
        Strategy strategy;
        int jobs;
    };
    // Both strategies with one job, and Column with three, so the interrupt lands between
    // sequential statements and between concurrent ones.
    for (const Way way : {Way{Strategy::Column, 1}, Way{Strategy::Table, 1}, Way{Strategy::Column, 3}}) {
        Scan scan(QueriesOf(test::kFixtureSource), ScanOptions{{"e"}, way.strategy, way.jobs, true});
        Outcomes outcomes;
        // Told between the statement of a column and the next one.
        outcomes.onColumn = [&](const ColumnOutcome&) { scan.Interrupt(); };
        const ScanSummary summary = scan.Run(outcomes);
        EXPECT_TRUE(summary.interrupted) << way.jobs << " jobs";
        // Fewer columns told than counted shows the scan stopped early rather than finishing.
        EXPECT_LT(outcomes.told.size(), summary.columns) << way.jobs << " jobs";
    }
}

// Interrupts at random moments: of a large result's fetch, a listing, a
// probe, a whole scan. Each ends its statement, nothing more runs, and nothing
// breaks (the sanitizers have their say).
TEST(Scan, InterruptsAtRandomMomentsEndTheWorkAndNothingElse)
{
    // A fixed seed makes the delays, and so the moments of interruption, the same on every run.
    std::mt19937 random(20261213);
    const auto randomDelay = [&](int maxMilliseconds) {
        // Uniform in whole microseconds below the limit: a 20 ms limit gives 0 to 19999
        // microseconds.
        return std::chrono::microseconds(random() % (static_cast<unsigned>(maxMilliseconds) * 1000u));
    };
    struct Work {
        std::string statement;
        RowsWanted rows;
    };
    const Work works[] = {
        {"select seq as name from seq_1_to_300000", RowsWanted::All},
        {TableListStatement(), RowsWanted::All},
        {ComposeProbeStatement("Orders.[Note]", "abc"), RowsWanted::AnyRow},
    };
    // The rounds cycle through the three works; odd rounds allow delays up to 300 ms and even ones
    // up to 20 ms, so an interrupt may land during the statement or after it.
    for (int round = 0; round < 24; ++round) {
        const Work& work = works[round % std::size(works)];
        OdbcQuery query("ADOQuery1", test::ConnectionStringTo(test::kFixtureSource));
        query.Connect();
        std::jthread interrupter([&, delay = randomDelay(round % 2 ? 300 : 20)] {
            std::this_thread::sleep_for(delay);
            query.Interrupt();
        });
        query.ClearStatement();
        query.AppendStatementLine(work.statement);
        try {
            // An interrupt during Open throws Interrupted; one after Close throws nothing here, so
            // both are accepted.
            query.Open(work.rows);
            query.Close();
        } catch (const Interrupted&) {
        }
        interrupter.join();
        // After join the interrupt has surely happened, and it persists: a later Open on the same
        // query throws Interrupted whenever the interrupt came.
        EXPECT_THROW(query.Open(work.rows), Interrupted) << work.statement;
    }
    for (int round = 0; round < 12; ++round) {
        const Strategy strategy = round % 2 ? Strategy::Table : Strategy::Column;
        // Strategies alternate, jobs cycle 1, 2, 3, and every fourth round sets the last option
        // false.
        Scan scan(QueriesOf(test::kFixtureSource), ScanOptions{{"e"}, strategy, 1 + round % 3, round % 4 != 3});
        Outcomes outcomes;
        std::jthread interrupter([&, delay = randomDelay(60)] {
            std::this_thread::sleep_for(delay);
            scan.Interrupt();
        });
        const ScanSummary summary = scan.Run(outcomes);
        interrupter.join();
        // An interrupt may arrive only after Run has told every column; otherwise the summary must
        // say interrupted.
        EXPECT_TRUE(summary.interrupted || outcomes.told.size() == summary.columns) << "round " << round;
        EXPECT_LE(outcomes.told.size(), summary.columns);
    }
}

} // namespace
} // namespace tabuscan
