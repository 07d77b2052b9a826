#include "connection/connection_thread.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

namespace tabuscan {

// Shared by the caller and the thread, which may outlive the caller. The
// mutex of `waits` guards every member but those the thread keeps to itself.
struct ConnectionThread::State {
    explicit State(std::shared_ptr<Waits> waitsOfCaller) : waits(std::move(waitsOfCaller)) {}

    std::shared_ptr<Waits> waits;
    std::function<void()> errand; // the one to do; empty when none waits
    unsigned long errandNumber = 0;
    bool errandDone = true;
    bool closing = false; // no errand comes any more
    bool ended = false;   // the thread has closed its connection
    bool lost = false;    // a caller walked away from the thread

    // The statement while SQLExecDirect runs on it, for the cancel.
    bool cancelSafe = true; // set once connected
    SQLHSTMT executing = nullptr;
    Clock::time_point executeStarted;
    bool cancelling = false; // a cancel is in the driver now
    // Read without the mutex between rows; written with it.
    std::atomic<bool> cancelRequested{false};

    // The thread's own.
    std::unique_ptr<Connection> connection;
    std::thread thread;
};

namespace {

using Clock = ConnectionThread::Clock;
using State = ConnectionThread::State;

// MariaDB's driver takes its connection lock a moment into a call, and takes
// a cancel that finds the lock free for a close of the cursor, which races the
// call: only a call under way this long is cancelled.
constexpr Clock::duration kExecutingFor = std::chrono::milliseconds(100);
// A cancel can come before the driver has sent the statement; it is sent again.
constexpr Clock::duration kCancelAgainAfter = std::chrono::milliseconds(200);
// How long the destructor waits for the thread to close its connection.
constexpr Clock::duration kCloseWait = std::chrono::seconds(1);

// The threads of connections and cancels that run now, those walked away from included.
std::atomic<int> g_threadsRunning{0};

// A thread that is counted while it runs.
std::thread CountedThread(std::function<void()> run)
{
    ++g_threadsRunning;
    return std::thread([run = std::move(run)] {
        run();
        --g_threadsRunning;
    });
}

std::string Seconds(std::chrono::seconds limit)
{
    return std::to_string(limit.count()) + " s";
}

void Serve(const std::shared_ptr<State>& state)
{
    std::unique_lock lock(state->waits->mutex);
    for (;;) {
        state->waits->changed.wait(lock, [&] { return state->closing || state->errand; });
        if (!state->errand)
            break;
        const std::function<void()> errand = std::exchange(state->errand, nullptr);
        lock.unlock();
        errand();
        lock.lock();
        state->errandDone = true;
        state->waits->changed.notify_all();
    }
    lock.unlock();
    state->connection.reset();
    lock.lock();
    state->ended = true;
    state->waits->changed.notify_all();
}

// Cancels the errand's SQLExecDirect while it runs, until the errand is done.
void CancelWhileExecuting(const std::shared_ptr<State>& state, unsigned long errandNumber)
{
    std::unique_lock lock(state->waits->mutex);
    const auto over = [&] { return state->errandNumber != errandNumber || state->errandDone || state->ended; };
    while (!over()) {
        if (!state->executing || Clock::now() - state->executeStarted < kExecutingFor) {
            state->waits->changed.wait_for(lock, kExecutingFor / 2, over);
            continue;
        }
        const SQLHSTMT statement = state->executing;
        state->cancelling = true;
        lock.unlock();
        SQLCancel(statement);
        lock.lock();
        state->cancelling = false;
        state->waits->changed.notify_all();
        state->waits->changed.wait_for(lock, kCancelAgainAfter, over);
    }
}

// MariaDB's driver 3.1 cancels unsafely either way: a call under way gets its
// KILL QUERY over a second connection, after which SQLCancel unlocks the
// connection mutex that the call holds (ThreadSanitizer: unlock by a wrong
// thread); a statement between calls has its cursor closed from the cancelling
// thread. It is never cancelled: a statement past its time is walked away from.
bool CancelsSafely(const Connection& connection)
{
    const std::string driver = connection.Info(SQL_DRIVER_NAME);
    const bool mariaDb = driver.starts_with("libmaodbc") || driver.starts_with("maodbc");
    return !(mariaDb && connection.Info(SQL_DRIVER_VER).starts_with("03.01"));
}

// SQLExecDirect where a cancel can reach it; none is started once one was asked for.
void ExecuteWhereCancelsReach(State& state, Statement& statement, const std::string& text)
{
    {
        const std::lock_guard lock(state.waits->mutex);
        if (state.cancelRequested)
            throw Error("The statement was cancelled before it ran");
        state.executing = statement.get();
        state.executeStarted = Clock::now();
    }
    const auto endCall = [&] {
        std::unique_lock lock(state.waits->mutex);
        state.waits->changed.wait(lock, [&] { return !state.cancelling; });
        state.executing = nullptr;
    };
    try {
        statement.ExecDirect(text);
    } catch (...) {
        endCall();
        throw;
    }
    endCall();
}

struct StatementOutcome {
    std::optional<StatementResult> result; // none when the statement gave no result set
    std::exception_ptr failure;
};

void ExecuteAndRead(State& state, const std::string& text, RowsWanted rows, std::chrono::seconds timeout,
                    StatementOutcome& outcome)
{
    Statement statement(*state.connection);
    statement.TrySetAttribute(SQL_ATTR_QUERY_TIMEOUT, static_cast<SQLULEN>(timeout.count()));
    // Asking the driver for one row spares it the rest of the result where it
    // takes the limit: MariaDB's driver then no longer reads every matching row
    // into its memory. FreeTDS 1.3 refuses it (01S02, the limit stays 0): there
    // the fetch of one row and the cancel below bound the probe.
    if (rows == RowsWanted::AnyRow)
        statement.TrySetAttribute(SQL_ATTR_MAX_ROWS, 1);
    ExecuteWhereCancelsReach(state, statement, text);
    const SQLSMALLINT columnCount = statement.ColumnCount();
    if (columnCount == 0)
        return;
    StatementResult result;
    if (rows == RowsWanted::AnyRow) {
        result.recordCount = statement.Fetch() ? 1 : 0;
        statement.Abandon();
    } else {
        for (SQLUSMALLINT column = 1; column <= columnCount; ++column)
            result.columnNames.push_back(statement.ColumnName(column));
        for (; statement.Fetch(); ++result.recordCount) {
            if (state.cancelRequested)
                throw Error("The statement was cancelled while its rows were read");
            for (SQLUSMALLINT column = 1; column <= columnCount; ++column)
                result.values.push_back(statement.Text(column).value_or(std::string()));
        }
    }
    outcome.result = std::move(result);
}

} // namespace

ConnectionThread::ConnectionThread(std::shared_ptr<Waits> waits) : m_state(std::make_shared<State>(std::move(waits)))
{
    m_state->thread = CountedThread([state = m_state] { Serve(state); });
}

ConnectionThread::~ConnectionThread()
{
    std::unique_lock lock(m_state->waits->mutex);
    m_state->closing = true;
    m_state->waits->changed.notify_all();
    if (m_state->lost)
        return;
    // A disconnect from a server that stopped answering can block too.
    const bool ended = m_state->waits->changed.wait_for(lock, kCloseWait, [&] { return m_state->ended; });
    lock.unlock();
    if (ended)
        m_state->thread.join();
    else
        m_state->thread.detach();
}

void ConnectionThread::WalkAway(std::unique_lock<std::mutex>& lock)
{
    m_state->lost = true;
    m_state->closing = true;
    m_state->cancelRequested = true;
    m_state->waits->changed.notify_all();
    lock.unlock();
    m_state->thread.detach();
}

bool ConnectionThread::Interrupted() const
{
    const std::lock_guard lock(m_state->waits->mutex);
    return m_state->waits->interrupted;
}

bool ConnectionThread::ThreadsStillRunning()
{
    return g_threadsRunning > 0;
}

bool ConnectionThread::Lost() const
{
    const std::lock_guard lock(m_state->waits->mutex);
    return m_state->lost;
}

ConnectionThread::Ending ConnectionThread::Run(std::function<void()> errand, Clock::time_point cancelAt,
                                               Clock::time_point walkAwayAt, bool cancellable)
{
    Waits& waits = *m_state->waits;
    std::unique_lock lock(waits.mutex);
    if (waits.interrupted)
        return Ending::Interrupted;
    m_state->errand = std::move(errand);
    ++m_state->errandNumber;
    m_state->errandDone = false;
    m_state->cancelRequested = false;
    waits.changed.notify_all();
    bool interrupted = false;
    bool cancelling = false;
    for (;;) {
        if (m_state->errandDone)
            return Ending::Done;
        const auto now = Clock::now();
        if (waits.interrupted && !interrupted) {
            interrupted = true;
            walkAwayAt = cancellable ? std::min(walkAwayAt, now + kInterruptWait) : now;
        }
        if (now >= walkAwayAt) {
            WalkAway(lock);
            return interrupted ? Ending::Interrupted : Ending::TimedOut;
        }
        if (cancellable && !cancelling && (interrupted || now >= cancelAt)) {
            cancelling = true;
            m_state->cancelRequested = true;
            if (m_state->cancelSafe)
                CountedThread([state = m_state, errand = m_state->errandNumber] {
                    CancelWhileExecuting(state, errand);
                }).detach();
        }
        waits.changed.wait_until(lock, cancellable && !cancelling ? std::min(cancelAt, walkAwayAt) : walkAwayAt);
    }
}

std::unique_ptr<ConnectionThread> ConnectionThread::Connect(const ConnectTarget& target, std::chrono::seconds limit,
                                                            std::shared_ptr<Waits> waits)
{
    std::unique_ptr<ConnectionThread> made(new ConnectionThread(std::move(waits)));
    const auto failure = std::make_shared<std::exception_ptr>();
    const auto start = Clock::now();
    const Ending ending = made->Run(
        [state = made->m_state.get(), target, failure] {
            try {
                auto connection = std::make_unique<Connection>(target);
                const bool cancelSafe = CancelsSafely(*connection);
                const std::lock_guard lock(state->waits->mutex);
                state->cancelSafe = cancelSafe;
                state->connection = std::move(connection);
            } catch (...) {
                *failure = std::current_exception();
            }
        },
        Clock::time_point::max(), start + limit + kWalkAwayAfter, false);
    if (ending == Ending::Interrupted || made->Interrupted())
        throw tabuscan::Interrupted();
    if (ending == Ending::TimedOut)
        throw OdbcError({{"HYT00", 0, "Login timeout expired after " + Seconds(limit)}}, "");
    if (*failure)
        std::rethrow_exception(*failure);
    return made;
}

std::optional<StatementResult> ConnectionThread::Execute(const std::string& text, RowsWanted rows,
                                                         std::chrono::seconds timeout)
{
    const auto outcome = std::make_shared<StatementOutcome>();
    const auto start = Clock::now();
    const Ending ending = Run(
        [state = m_state.get(), text, rows, timeout, outcome] {
            try {
                ExecuteAndRead(*state, text, rows, timeout, *outcome);
            } catch (...) {
                outcome->failure = std::current_exception();
            }
        },
        start + timeout + kGrace, start + timeout + kWalkAwayAfter, true);
    const std::string timedOut = "Query timeout expired after " + Seconds(timeout);
    // The outcome is read only once the errand is done: a thread walked away
    // from may still write it.
    if (ending == Ending::Interrupted || (Interrupted() && (!outcome->result || outcome->failure)))
        throw tabuscan::Interrupted();
    if (ending == Ending::TimedOut)
        throw Timeout(timedOut);
    if (outcome->failure) {
        if (m_state->cancelRequested)
            throw Timeout(timedOut);
        std::rethrow_exception(outcome->failure);
    }
    return std::move(outcome->result);
}

bool ConnectionThread::Alive(Clock::duration limit)
{
    if (Lost())
        return false;
    const auto dead = std::make_shared<bool>(false);
    const Ending ending = Run([state = m_state.get(), dead] { *dead = state->connection->IsDead(); },
                              Clock::time_point::max(), Clock::now() + limit, false);
    if (ending == Ending::Interrupted || Interrupted())
        throw tabuscan::Interrupted();
    return ending == Ending::Done && !*dead;
}

} // namespace tabuscan
