#include "connection/watchdog.h"

#include <string>

namespace tabuscan {
namespace {

std::string Seconds(Watchdog::Clock::duration limit)
{
    return std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) + " s";
}

} // namespace

Watchdog::Watchdog() : m_thread([this](std::stop_token stop) { Run(stop); }) {}

Watchdog::~Watchdog() = default;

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
        throw OdbcError({{"HYT00", 0, "Query timeout expired after " + Seconds(limit)}}, "");
    throw;
}

void Watchdog::Run(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        if (!m_watched || m_cancelledAtLimit) {
            m_changed.wait(lock, stop, [&] { return m_watched && !m_cancelledAtLimit; });
            continue;
        }
        const unsigned long watchNumber = m_watchNumber;
        if (m_changed.wait_until(lock, stop, m_deadline, [&] { return m_watchNumber != watchNumber; }))
            continue;
        if (stop.stop_requested())
            break;
        SQLCancel(m_watched);
        m_cancelledAtLimit = true;
    }
}

std::optional<std::unique_ptr<Connection>> Watchdog::OnOwnThread(ConnectionWork work, Clock::duration limit)
{
    auto result = work.get_future();
    // The thread owns the work, and with it whatever the work gives back that
    // nobody takes: a connection given up is closed there, once the driver lets go.
    std::thread(std::move(work)).detach();
    // Short waits, so that an interrupt ends the wait at once.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto slice = std::min<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(50));
        if (result.wait_for(slice) == std::future_status::ready)
            return result.get();
        if (Interrupted())
            throw tabuscan::Interrupted();
        if (Clock::now() >= deadline)
            return std::nullopt;
    }
}

std::unique_ptr<Connection> Watchdog::Connect(const ConnectTarget& target, Clock::duration limit)
{
    if (Interrupted())
        throw tabuscan::Interrupted();
    auto connection =
        OnOwnThread(ConnectionWork([target] { return std::make_unique<Connection>(target); }), limit + kGrace);
    if (!connection)
        throw OdbcError({{"HYT00", 0, "Login timeout expired after " + Seconds(limit)}}, "");
    return std::move(*connection);
}

std::unique_ptr<Connection> Watchdog::KeepIfAlive(std::unique_ptr<Connection> connection, Clock::duration limit)
{
    auto kept = OnOwnThread(ConnectionWork([held = std::move(connection)]() mutable {
                                return held->IsDead() ? nullptr : std::move(held);
                            }),
                            limit);
    return kept ? std::move(*kept) : nullptr;
}

void Watchdog::Interrupt() noexcept
{
    const std::lock_guard lock(m_mutex);
    m_interrupted = true;
    if (m_watched)
        SQLCancel(m_watched);
}

bool Watchdog::Interrupted() const noexcept
{
    const std::lock_guard lock(m_mutex);
    return m_interrupted;
}

} // namespace tabuscan
