/*
 * Tests Scan against the test server in three ways. The first checks that a table-strategy scan
 * splits a wide table's column checks over several statements. The second checks that an interrupt
 * sent from the listener ends the scan as interrupted. The third checks that interrupts from
 * another thread at random moments end a query or a scan without breaking anything. RecordingQuery
 * forwards every call to a real OdbcQuery and adds each statement's text to a shared Recorded just
 * before it opens. Outcomes keeps each ColumnOutcome in order and passes it to an optional hook,
 * which lets a test act from inside a running scan.
 */
#include "connection/odbc_query.h"
#include "search/scan.h"
#include "search/statements.h"
#include "test_database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tabuscan {
namespace {

// The texts of the statements that a scan's queries opened, from every connection.
struct Recorded {
    // Guards statements, because with several jobs more than one query may record at the same
    // moment.
    std::mutex mutex;
    std::vector<std::string> statements;
};

// A query of the test server that records each statement it opens.
class RecordingQuery final : public Query {
public:
    RecordingQuery(const std::string& dataSource, Recorded& recorded)
        : m_query("ADOQuery1", test::ConnectionStringTo(dataSource)), m_recorded(recorded)
    {
    }
    void ClearStatement() override
    {
        m_query.ClearStatement();
        // Keeps the recorded text in step with the wrapped query, so a reused query starts its
        // next statement from nothing.
        m_text.clear();
    }
    void AppendStatementLine(const std::string& line) override
    {
        m_query.AppendStatementLine(line);
        // Lines are joined with no separator, so the recorded text is their plain concatenation;
        // the ends_with check in the first test relies on this.
        m_text += line;
    }
    void Open(RowsWanted rows) override
    {
        {
            // The lock covers only the push and is released before Open, so a slow statement never
            // holds up another job's recording. Because recording comes first, a statement that
            // then fails or is interrupted is still listed.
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
    std::string m_text;
};

// What a scan told, and a hook on each column it told.
class Outcomes : public ScanListener {
public:
    void ColumnsListed(std::size_t, std::size_t) override {}
    void TableStarted(const std::string&) override {}
    // The outcome is stored before the hook runs, so a hook that interrupts still leaves this
    // column counted in told.
    void ColumnDone(const ColumnOutcome& outcome) override
    {
        told.push_back(outcome);
        if (onColumn)
            onColumn(outcome);
    }
    void ConnectionFailed(const std::string&) override {}
    void TablesNotReached(const std::string&, const std::vector<std::string>&) override {}

    std::function<void(const ColumnOutcome&)> onColumn;
    std::vector<ColumnOutcome> told;
};

QueryMaker QueriesOf(const std::string& dataSource)
{
    // Each call builds a fresh OdbcQuery. dataSource is captured by value, so the maker stays
    // usable after its argument is gone.
    return [dataSource] { return std::make_unique<OdbcQuery>("ADOQuery1", test::ConnectionStringTo(dataSource)); };
}

// Counts non-overlapping occurrences, because each search resumes after the end of the previous
// match; "aaaa" holds "aa" twice, not three times.
std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The expected flag counts 50, 100 and 100 add up to 250, so Wide's columns reach the server as
// two full statements of 100 and one of 50. A multiset is used because with three jobs the order
// of the statements is not fixed. The matched references are compared as a vector, so both job
// counts must report them in column order.
TEST(Scan, ATableStatementNamesAtMostAHundredColumns)
{
    for (const int jobs : {1, 3}) {
        // Each round gets its own Recorded, so the second round's counts do not include the first
        // round's statements.
        Recorded recorded;
        Scan scan([&] { return std::make_unique<RecordingQuery>("tabuscan-plain", recorded); },
                  ScanOptions{"needle", Strategy::Table, jobs, true});
        Outcomes outcomes;
        const ScanSummary summary = scan.Run(outcomes);

        std::multiset<std::size_t> flagsPerStatement;
        for (const auto& statement : recorded.statements)
            if (statement.ends_with(" from Wide"))
                flagsPerStatement.insert(Occurrences(statement, " then 1 else 0 end) as f"));
        EXPECT_EQ(flagsPerStatement, (std::multiset<std::size_t>{50, 100, 100})) << jobs << " jobs";
        std::vector<std::string> matched;
        for (const auto& outcome : outcomes.told)
            if (outcome.matched)
                matched.push_back(outcome.columnRef);
        EXPECT_EQ(matched, (std::vector<std::string>{"Wide.[c001]", "Wide.[c101]", "Wide.[c250]"})) << jobs << " jobs";
        EXPECT_EQ(summary.errors, 0u);
    }
}

TEST(Scan, AnInterruptBetweenTwoStatementsEndsTheScanAsInterrupted)
{
    struct Way {
        Strategy strategy;
        int jobs;
    };
    for (const Way way : {Way{Strategy::Column, 1}, Way{Strategy::Table, 1}, Way{Strategy::Column, 3}}) {
        Scan scan(QueriesOf(test::kFixtureSource), ScanOptions{"e", way.strategy, way.jobs, true});
        Outcomes outcomes;
        // Told between the statement of a column and the next one.
        outcomes.onColumn = [&](const ColumnOutcome&) { scan.Interrupt(); };
        const ScanSummary summary = scan.Run(outcomes);
        EXPECT_TRUE(summary.interrupted) << way.jobs << " jobs";
        // Fewer outcomes than columns shows that the work really stopped, rather than the flag
        // merely being set once the scan was already done.
        EXPECT_LT(outcomes.told.size(), summary.columns) << way.jobs << " jobs";
    }
}

// Interrupts at random moments: of a large result's fetch, a listing, a
// probe, a whole scan. Each ends its statement, nothing more runs, and nothing
// breaks (the sanitizers have their say).
TEST(Scan, InterruptsAtRandomMomentsEndTheWorkAndNothingElse)
{
    // A fixed seed makes the delays, and so any failure, repeat from run to run.
    std::mt19937 random(20261213);
    const auto randomDelay = [&](int maxMilliseconds) {
        // Gives a delay in microseconds from zero up to, but not including, maxMilliseconds times
        // 1000; for 20 that is 0 to 19999 µs.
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
    // The 24 rounds cycle through the three works, eight rounds each. Odd rounds wait up to 300 ms
    // and even rounds up to 20 ms, so the interrupt lands before, during or after the fetch.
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
        // The interrupt may come after Close, in which case nothing is thrown; only Interrupted is
        // expected here, and any other exception fails the test.
        try {
            query.Open(work.rows);
            query.Close();
        } catch (const Interrupted&) {
        }
        // Joining first makes sure the interrupt has been delivered before the next check.
        interrupter.join();
        // An interrupt stays in force on the query: a further Open throws even when the interrupt
        // arrived after the statement had ended.
        EXPECT_THROW(query.Open(work.rows), Interrupted) << work.statement;
    }
    for (int round = 0; round < 12; ++round) {
        const Strategy strategy = round % 2 ? Strategy::Table : Strategy::Column;
        // Jobs run from 1 to 3, and the last option is false only when round % 4 == 3, so the
        // strategies, job counts and that option are mixed across the twelve rounds.
        Scan scan(QueriesOf(test::kFixtureSource), ScanOptions{"e", strategy, 1 + round % 3, round % 4 != 3});
        Outcomes outcomes;
        std::jthread interrupter([&, delay = randomDelay(60)] {
            std::this_thread::sleep_for(delay);
            scan.Interrupt();
        });
        const ScanSummary summary = scan.Run(outcomes);
        interrupter.join();
        // Either the scan reports the interrupt, or it told every column, in which case the
        // interrupt came too late to matter.
        EXPECT_TRUE(summary.interrupted || outcomes.told.size() == summary.columns) << "round " << round;
        EXPECT_LE(outcomes.told.size(), summary.columns);
    }
}

} // namespace
} // namespace tabuscan
