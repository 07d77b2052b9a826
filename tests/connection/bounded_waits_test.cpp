#include "connection/odbc_query.h"
#ifndef _WIN32
#include "frozen_server.h"
#endif
#include "loopback_proxy.h"
#include "search/search_run.h"
#include "line_view.h"
#include "test_database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace tabuscan {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the work on a thread of its own. A wait the tool fails to bound fails
// the test here, with a message, once the bound has passed: unblock then ends
// what the work waits on, so that it returns and the test goes on.
void EndsWithin(std::chrono::seconds bound, const std::string& what, const std::function<void()>& work,
                const std::function<void()>& unblock)
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(bound) == std::future_status::timeout) {
        ADD_FAILURE() << what << " still waited after " << bound.count() << " s: the tool did not bound it";
        unblock();
    }
    done.get();
}

// The bounds hold whatever the driver does with its timeout attributes:
// MariaDB's driver 3.1 honours neither against a peer that stays silent.
TEST(BoundedWaits, ConnectingToAPeerThatNeverAnswersEndsWithinTheLoginTimeout)
{
    test::LoopbackProxy silent(test::LoopbackProxy::Mode::Silent);
    OdbcQuery query("ADOQuery1", test::FixtureConnectionStringAtPort(silent.Port()));
    const auto start = Clock::now();
    const std::string message = test::FailureOf(query, "select 1 as name");
    const double seconds = SecondsSince(start);
    EXPECT_EQ(message, "Login timeout expired after 15 s");
    EXPECT_LE(seconds, 17.0);
    EXPECT_EQ(silent.Accepted(), 1);
}

TEST(BoundedWaits, AStatementBlockedOnALockEndsWithinTheStatementTimeoutAndTheRunGoesOn)
{
    OdbcQuery holder("Holder", test::ConnectionStringTo(test::kFixtureSource));
    holder.AppendStatementLine("lock tables Orders write");
    EXPECT_THROW(holder.Open(RowsWanted::All), DatabaseError) << "the lock returns no result set and stays held";

    OdbcQuery query("ADOQuery1", test::ConnectionStringTo(test::kFixtureSource));
    test::LineView view("]");
    EndsWithin(
        std::chrono::seconds(40), "a search with a probe blocked on a lock",
        [&] {
            const auto start = Clock::now();
            RunSearch(query, view);
            const double seconds = SecondsSince(start);
            EXPECT_LE(seconds, 32.0);
            EXPECT_GE(seconds, 30.0);
        },
        [&] {
            holder.ClearStatement();
            holder.AppendStatementLine("unlock tables");
            EXPECT_THROW(holder.Open(RowsWanted::All), DatabaseError) << "no result set";
        });
    // Orders.[Note] waits on the lock; we'ird.[br]acket], probed after it, holds the text.
    ASSERT_GE(view.lines.size(), 2u);
    const std::vector<std::string> tail(view.lines.end() - 2, view.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Orders.[Note]********* Chyba:Query timeout expired after 30 s",
                                              "we'ird.[br]acket]"}));
}

#ifndef _WIN32
// Neither driver's cancel ends a wait on a server that froze (MariaDB's waits
// on a second connection to the same server): the statement is walked away
// from soon after its limit, its connection is let go, and the rest of the
// run fails fast, one connect bounded by the login timeout, then at once.
TEST(BoundedWaits, AServerThatFreezesCostsAStatementItsTimeoutAndTheRunOneConnect)
{
    struct Case {
        const char* what;
        const char* statement;
        RowsWanted rows;
    };
    const Case cases[] = {
        {"a probe", "select [Name] from Customers where [Name] like '%e%'", RowsWanted::AnyRow},
        {"a listing", "select name from sys.tables", RowsWanted::All},
    };
    const QuerySettings settings{std::chrono::seconds(2), std::chrono::seconds(2), std::nullopt};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OdbcQuery query("ADOQuery1", test::ConnectionStringTo(test::kFixtureSource), settings);
        query.Connect();
        {
            const test::FrozenServer frozen;
            EndsWithin(
                std::chrono::seconds(15), "statements on a frozen server",
                [&] {
                    auto start = Clock::now();
                    EXPECT_EQ(test::FailureOf(query, c.statement, c.rows), "Query timeout expired after 2 s");
                    EXPECT_LE(SecondsSince(start), 4.0);
                    start = Clock::now();
                    EXPECT_EQ(test::FailureOf(query, c.statement, c.rows), "Login timeout expired after 2 s");
                    EXPECT_LE(SecondsSince(start), 4.0);
                    start = Clock::now();
                    EXPECT_EQ(test::FailureOf(query, c.statement, c.rows), "Login timeout expired after 2 s");
                    EXPECT_LE(SecondsSince(start), 0.5);
                },
                [&] { frozen.Thaw(); });
        }
        query.BeginRun();
        EXPECT_EQ(test::FailureOf(query, c.statement, c.rows), "") << "a new run connects afresh to the server come back";
    }
}
#endif

} // namespace
} // namespace tabuscan
