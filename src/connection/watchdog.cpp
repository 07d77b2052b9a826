#include "connection/watchdog.h"

#include <optional>
#include <string>

namespace tabuscan {
// What the helper is to do, and what came of it: a connection made for the
// target, or the connection given, kept unless the driver calls it dead.
struct Watchdog::Errand {
    std::optional<ConnectTarget> target;
    std::unique_ptr<Connection> connection;
    std::exception_ptr error;
    bool done = false;
};

// Shared by the watchdog and its helper, so that a helper left to the driver
// can finish after the watchdog has gone: what it finishes is freed with it.
struct Watchdog::Mailbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<Errand> errand;
    bool closed = false;      // no errand comes any more: the helper ends
    bool interrupted = false; // the caller stops waiting
};

namespace {

std::string Seconds(Watchdog::Clock::duration limit)
{
    return std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) + " s";
}

void Perform(Watchdog::Errand& errand)
{
    try {
        if (errand.target)
            errand.connection = std::make_unique<Connection>(*errand.target);
        else if (errand.connection->IsDead())
            errand.connection.reset();
    } catch (...) {
        errand.error = std::current_exception();
    }
}

void Serve(const std::shared_ptr<Watchdog::Mailbox>& mailbox)
{
    std::unique_lock lock(mailbox->mutex);
    for (;;) {
        mailbox->changed.wait(lock, [&] { return mailbox->closed || (mailbox->errand && !mailbox->errand->done); });
        if (mailbox->closed)
            return;
        const std::shared_ptr<Watchdog::Errand> errand = mailbox->errand;
        lock.unlock();
        Perform(*errand);
        lock.lock();
        errand->done = true;
        mailbox->changed.notify_all();
    }
}

} // namespace

Watchdog::Watchdog() : m_thread([this] { WatchStatements(); }) {}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_changed.notify_all();
    }
    m_thread.join();
    if (!m_helper.joinable())
        return;
    {
        const std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->closed = true;
        m_mailbox->changed.notify_all();
    }
    m_helper.join();
}

void Watchdog::Watch(SQLHSTMT statement, Clock::duration wait)
{
    const std::lock_guard lock(m_mutex);
    if (m_interrupted)
        throw tabuscan::Interrupted();
    m_watched = statement;
    ++m_watchNumber;
    m_deadline = Clock::now() + wait;
    m_cancelledAtLimit = false;
    m_changed.notify_all();
}

bool Watchdog::Release() noexcept
{
    // Taking the lock waits out a cancel in progress, so the statement is never
    // cancelled after its handle has gone.
    const std::lock_guard lock(m_mutex);
    m_watched = nullptr;
    ++m_watchNumber;
    m_changed.notify_all();
    return m_cancelledAtLimit;
}

void Watchdog::ThrowAfterFailure(bool cancelledAtLimit, Clock::duration limit) const
{
    if (Interrupted())
        throw tabuscan::Interrupted();
    if (cancelledAtLimit)
        throw Timeout("Query timeout expired after " + Seconds(limit));
    throw;
}

void Watchdog::WatchStatements()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_watched) {
            m_changed.wait(lock);
            continue;
        }
        const unsigned long watchNumber = m_watchNumber;
        const auto released = [&] { return m_stopping || m_watchNumber != watchNumber; };
        if (!m_interrupted && Clock::now() < m_deadline) {
            m_changed.wait_until(lock, m_deadline, [&] { return released() || m_interrupted; });
            continue;
        }
        m_cancelledAtLimit = m_cancelledAtLimit || Clock::now() >= m_deadline;
        SQLCancel(m_watched);
        // Again shortly, until the statement is released: a cancel that comes
        // between two calls into the driver does nothing.
        m_changed.wait_for(lock, kCancelAgainAfter, released);
    }
}

bool Watchdog::RunOnHelper(const std::shared_ptr<Errand>& errand, Clock::duration limit)
{
    std::shared_ptr<Mailbox> mailbox;
    {
        const std::lock_guard lock(m_mutex);
        if (m_interrupted)
            throw tabuscan::Interrupted();
        if (!m_mailbox) {
            m_mailbox = std::make_shared<Mailbox>();
            m_helper = std::thread([mailbox = m_mailbox] { Serve(mailbox); });
        }
        mailbox = m_mailbox;
    }
    std::unique_lock lock(mailbox->mutex);
    mailbox->errand = errand;
    mailbox->changed.notify_all();
    mailbox->changed.wait_for(lock, limit, [&] { return errand->done || mailbox->interrupted; });
    if (errand->done)
        return true;
    // The driver keeps the helper: it finishes alone, and the next errand gets a new one.
    mailbox->closed = true;
    lock.unlock();
    {
        const std::lock_guard ownLock(m_mutex);
        m_helper.detach();
        m_mailbox.reset();
    }
    if (Interrupted())
        throw tabuscan::Interrupted();
    return false;
}

std::unique_ptr<Connection> Watchdog::Connect(const ConnectTarget& target, Clock::duration limit)
{
    const auto errand = std::make_shared<Errand>();
    errand->target = target;
    if (!RunOnHelper(errand, limit + kGrace))
        throw OdbcError({{"HYT00", 0, "Login timeout expired after " + Seconds(limit)}}, "");
    if (errand->error)
        std::rethrow_exception(errand->error);
    return std::move(errand->connection);
}

std::unique_ptr<Connection> Watchdog::KeepIfAlive(std::unique_ptr<Connection> connection, Clock::duration limit)
{
    const auto errand = std::make_shared<Errand>();
    errand->connection = std::move(connection);
    return RunOnHelper(errand, limit) ? std::move(errand->connection) : nullptr;
}

void Watchdog::Interrupt() noexcept
{
    std::shared_ptr<Mailbox> mailbox;
    {
        const std::lock_guard lock(m_mutex);
        m_interrupted = true;
        m_changed.notify_all(); // the watchdog's thread cancels: no caller waits on the driver
        mailbox = m_mailbox;
    }
    if (mailbox) {
        const std::lock_guard lock(mailbox->mutex);
        mailbox->interrupted = true;
        mailbox->changed.notify_all();
    }
}

bool Watchdog::Interrupted() const noexcept
{
    const std::lock_guard lock(m_mutex);
    return m_interrupted;
}

} // namespace tabuscan
