#pragma once

#include "connection/odbc.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tabuscan {

// Bounds the waits on a driver from outside it, whatever the driver makes of
// its timeout attributes. A statement past its time is cancelled from the
// watchdog's own thread: SQLCancel is the one call ODBC allows on a statement
// that another thread is blocked in, and only that thread calls it, so that an
// interrupt never waits on a driver. Connecting, and asking whether a
// connection is dead, run on a helper thread and are given up at their limit:
// a helper that the driver keeps is left to it, and the next errand gets a new
// one. Interrupt ends any of these waits at once, from any thread.
class Watchdog {
public:
    using Clock = std::chrono::steady_clock;

    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Where a driver keeps a limit itself, the watchdog waits this much longer,
    // so that the driver's own message comes first.
    static constexpr Clock::duration kGrace = std::chrono::seconds(1);

    // Runs the work on the statement, cancelling it once the limit has passed
    // (and the grace, when the driver keeps the limit too). A failure after
    // that cancel throws Timeout "Query timeout expired"; after an
    // interrupt, Interrupted.
    template <typename Work>
    auto Supervise(SQLHSTMT statement, Clock::duration limit, bool driverKeepsLimit, Work work) -> decltype(work());

    // Connects on the helper and waits at most the limit and the grace for it
    // (the driver is given the limit too); then throws OdbcError "Login
    // timeout expired". A connect given up finishes on the helper, which
    // closes what it made.
    std::unique_ptr<Connection> Connect(const ConnectTarget& target, Clock::duration limit);

    // Gives the connection back when the driver, asked on the helper, does not
    // call it dead within the limit; else nothing, the connection being closed
    // there.
    std::unique_ptr<Connection> KeepIfAlive(std::unique_ptr<Connection> connection, Clock::duration limit);

    void Interrupt() noexcept;
    bool Interrupted() const noexcept;

    struct Errand;
    struct Mailbox;

private:
    // Has the helper run the errand: true once it is done, false when the
    // limit passed first (the helper is then left to finish it alone).
    bool RunOnHelper(const std::shared_ptr<Errand>& errand, Clock::duration limit);

    void Watch(SQLHSTMT statement, Clock::duration wait);
    // Ends the watch; true when the limit had cancelled the statement.
    bool Release() noexcept;
    [[noreturn]] void ThrowAfterFailure(bool cancelledAtLimit, Clock::duration limit) const;
    // The watchdog's thread: cancels the watched statement once its time is up
    // or an interrupt asks, and again every kCancelAgainAfter until released.
    void WatchStatements();
    static constexpr Clock::duration kCancelAgainAfter = std::chrono::milliseconds(200);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    SQLHSTMT m_watched = nullptr;
    unsigned long m_watchNumber = 0;
    Clock::time_point m_deadline;
    bool m_cancelledAtLimit = false;
    bool m_interrupted = false;
    std::shared_ptr<Mailbox> m_mailbox; // the helper's, made with it by the first errand
    std::thread m_helper;
    bool m_stopping = false;
    // Set under the mutex that the thread waits with: the stop cannot be missed.
    std::thread m_thread; // last: it starts once the members it reads exist
};

template <typename Work>
auto Watchdog::Supervise(SQLHSTMT statement, Clock::duration limit, bool driverKeepsLimit, Work work)
    -> decltype(work())
{
    Watch(statement, driverKeepsLimit ? limit + kGrace : limit);
    try {
        auto result = work();
        Release();
        return result;
    } catch (...) {
        ThrowAfterFailure(Release(), limit);
    }
}

} // namespace tabuscan
