#pragma once

#include "connection/odbc.h"
#include "search/query.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tabuscan {

// A statement's result as read on the connection's thread.
struct StatementResult {
    std::vector<std::string> columnNames;
    std::vector<std::string> values; // row after row, columnNames.size() each
    long recordCount = 0;
};

// What the callers of a query's connection threads wait on: news from the
// threads, and an interrupt. Threads that are walked away from hold it too.
struct Waits {
    std::mutex mutex;
    std::condition_variable changed;
    bool interrupted = false;
};

// One connection, and every driver call made on it, on a thread of its own.
// The caller waits for each errand with a bound and walks away from a driver
// call that does not return: a driver blocked on a server that stopped
// answering keeps that thread, never the caller. Such a thread finishes its
// errand alone, closes what it holds and ends.
//
// A statement is cancelled only while SQLExecDirect runs on it (the call that
// waits for the server's work), from a thread of the cancel's own, since a
// cancel can block as well: MariaDB's driver sends it over a second
// connection. The connection's thread makes no further call on the statement
// until that cancel has returned.
class ConnectionThread {
public:
    using Clock = std::chrono::steady_clock;

    // Where the driver keeps the statement timeout itself, it is given this
    // long to end the statement first, so that its own message comes first.
    static constexpr Clock::duration kGrace = std::chrono::milliseconds(500);
    // A caller walks away from a driver that has not returned this long
    // after the limit: a statement ends within its timeout and this.
    static constexpr Clock::duration kWalkAwayAfter = std::chrono::milliseconds(1500);
    // How long an interrupted statement is given to end under its cancel.
    static constexpr Clock::duration kInterruptWait = std::chrono::seconds(1);

    // Connects on a new thread. At the limit and kWalkAwayAfter (the driver is
    // given the limit too) throws OdbcError "Login timeout expired after N s";
    // Interrupted once interrupted.
    static std::unique_ptr<ConnectionThread> Connect(const ConnectTarget& target, std::chrono::seconds limit,
                                                     std::shared_ptr<Waits> waits);
    // Closes the connection on its thread, waiting for that a moment at most.
    ~ConnectionThread();
    ConnectionThread(const ConnectionThread&) = delete;
    ConnectionThread& operator=(const ConnectionThread&) = delete;

    // Runs the statement and reads its result (or, for AnyRow, whether it
    // has a row); none when the statement gives no result set. Past the
    // timeout the statement is cancelled and fails with Timeout "Query timeout
    // expired after N s"; Interrupted once interrupted. Any other failure is
    // thrown as the driver gave it.
    std::optional<StatementResult> Execute(const std::string& text, RowsWanted rows, std::chrono::seconds timeout);

    // Whether the driver, asked within the limit, does not call the connection dead.
    bool Alive(Clock::duration limit);

    // Whether a caller walked away from the thread: its connection is lost.
    bool Lost() const;

    // Whether a thread of a connection or of a cancel still runs, as one that
    // was walked away from may: a process that ends then must not run the
    // libraries' exit handlers, which free what such a thread may still use.
    static bool ThreadsStillRunning();

    struct State;

private:
    explicit ConnectionThread(std::shared_ptr<Waits> waits);

    bool Interrupted() const;

    enum class Ending { Done, Interrupted, TimedOut };
    // Has the thread do the errand and waits until it is done (interrupted or
    // not), an interrupt it is walked away from, or the time to walk away. A statement errand is cancelled from
    // cancelAt on, or at once when interrupted.
    Ending Run(std::function<void()> errand, Clock::time_point cancelAt, Clock::time_point walkAwayAt, bool cancellable);
    void WalkAway(std::unique_lock<std::mutex>& lock);

    std::shared_ptr<State> m_state;
};

} // namespace tabuscan
