/*
 * Implements the Query interface over a MemoryServer, together with the server's bookkeeping. Each
 * MemoryQuery connects on its first Open and disconnects in its destructor. Open sends the whole
 * accumulated statement through Execute and keeps the result until Close or a change to the
 * statement. Execute counts the statement, may block it on m_changed while the Hold predicate
 * takes it, and reads the query's interrupt flag under the server mutex before and after that
 * wait. Interrupt sets the flag under the same mutex and wakes every waiter, so a held statement
 * ends with Interrupted.
 */
#include "memory_query.h"

#include "common/errors.h"
#include "common/letter_case.h"

#include <algorithm>
#include <utility>

namespace tabuscan::test {

// The query component over the in-memory server, keeping the rules of the
// real one: an open query holds its result, a change of the statement closes
// it, a different connection string is refused while open.
class MemoryQuery final : public Query {
public:
    explicit MemoryQuery(MemoryServer& server) : m_server(server) {}
    ~MemoryQuery() override
    {
        // Only a query that connected gives its connection back, which keeps m_connections
        // balanced.
        if (m_connected)
            m_server.Disconnect();
    }
    MemoryQuery(const MemoryQuery&) = delete;
    MemoryQuery& operator=(const MemoryQuery&) = delete;

    void ClearStatement() override
    {
        Close();
        m_statement.clear();
    }
    void AppendStatementLine(const std::string& line) override
    {
        // Any change to the statement closes an open result. Lines are joined with nothing added
        // between them.
        Close();
        m_statement += line;
    }
    void Open(RowsWanted rows) override
    {
        // Opening an open query sends nothing and keeps the old result.
        if (m_active)
            return;
        Connect();
        // If Execute throws Interrupted or the Answer's error, m_active stays false.
        m_result = m_server.Execute(m_statement, m_interrupted);
        m_recordCount = static_cast<long>(m_result.rows.size());
        // AnyRow caps the count at 1: with 5 rows RecordCount is 1, and with 0 rows it stays 0.
        if (rows == RowsWanted::AnyRow)
            m_recordCount = std::min(m_recordCount, 1L);
        m_row = 0;
        m_active = true;
    }
    void Close() override
    {
        m_active = false;
        m_result = {};
        m_recordCount = 0;
    }
    bool Active() const override { return m_active; }
    long RecordCount() const override
    {
        RequireActive();
        return m_recordCount;
    }
    void First() override
    {
        RequireActive();
        m_row = 0;
    }
    void Next() override
    {
        RequireActive();
        // Next stops at the last row rather than moving past it: with 3 rows, m_row goes 0, 1, 2,
        // 2.
        if (m_row + 1 < m_recordCount)
            ++m_row;
    }
    std::string FieldText(const std::string& fieldName) const override
    {
        RequireActive();
        const auto& columns = m_result.columns;
        // Column names match ignoring ASCII case, so "name" finds "NAME". A missing column throws
        // even when there are no rows.
        const auto found = std::find_if(columns.begin(), columns.end(),
                                        [&](const std::string& name) { return EqualIgnoringAsciiCase(name, fieldName); });
        if (found == columns.end())
            throw DatabaseError("ADOQuery1: Field '" + fieldName + "' not found");
        // With no rows, a known column reads as empty text.
        if (m_recordCount == 0)
            return {};
        return m_result.rows[static_cast<std::size_t>(m_row)][static_cast<std::size_t>(found - columns.begin())];
    }
    const std::string& ConnectionString() const override { return m_connectionString; }
    void SetConnectionString(const std::string& text) override
    {
        // The same text is accepted even while open; only a different one is refused.
        if (text == m_connectionString)
            return;
        if (m_active)
            throw DatabaseError("ADOQuery1: Cannot perform this operation on an open dataset");
        m_connectionString = text;
    }
    void Connect() override
    {
        if (m_connected)
            return;
        m_server.Connect();
        m_connected = true;
    }
    void BeginRun() override {}
    // May be called from another thread while Open is inside Execute. The flag is written only
    // under the server's mutex, which is where Execute reads it.
    void Interrupt() noexcept override { m_server.Interrupt(m_interrupted); }

private:
    void RequireActive() const
    {
        if (!m_active)
            throw DatabaseError("ADOQuery1: Cannot perform this operation on a closed dataset");
    }

    MemoryServer& m_server;
    std::string m_connectionString;
    std::string m_statement;
    bool m_connected = false;
    bool m_interrupted = false; // guarded by the server's mutex
    bool m_active = false;
    MemoryResult m_result;
    long m_recordCount = 0;
    long m_row = 0;
};

MemoryServer::MemoryServer(Answer answer) : m_answer(std::move(answer)) {}

std::unique_ptr<Query> MemoryServer::MakeQuery()
{
    return std::make_unique<MemoryQuery>(*this);
}

std::function<std::unique_ptr<Query>()> MemoryServer::QueryMaker()
{
    // Captures this, so the maker must not outlive the server.
    return [this] { return MakeQuery(); };
}

void MemoryServer::Hold(std::function<bool(const std::string&)> which)
{
    const std::lock_guard lock(m_mutex);
    m_hold = std::move(which);
}

void MemoryServer::Release()
{
    const std::lock_guard lock(m_mutex);
    m_hold = nullptr;
    // The wakeup lets each held statement test m_hold again and go on.
    m_changed.notify_all();
}

bool MemoryServer::AwaitHeld(std::size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    // wait_for with a predicate returns the predicate's last value, so false means the count was
    // not reached in time.
    return m_changed.wait_for(lock, limit, [&] { return m_held >= count; });
}

bool MemoryServer::AwaitAnswered(std::size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_answered >= count; });
}

void MemoryServer::RefuseConnections(std::string message)
{
    const std::lock_guard lock(m_mutex);
    m_refusal = std::move(message);
}

std::vector<std::string> MemoryServer::Statements() const
{
    const std::lock_guard lock(m_mutex);
    return m_statements;
}

int MemoryServer::ConnectionsMade() const
{
    const std::lock_guard lock(m_mutex);
    return m_connectionsMade;
}

int MemoryServer::MostConnectionsAtOnce() const
{
    const std::lock_guard lock(m_mutex);
    return m_mostConnections;
}

int MemoryServer::MostStatementsAtOnce() const
{
    const std::lock_guard lock(m_mutex);
    return m_mostStatements;
}

void MemoryServer::Connect()
{
    const std::lock_guard lock(m_mutex);
    // An empty refusal means connections are accepted.
    if (!m_refusal.empty())
        throw Error(m_refusal);
    ++m_connectionsMade;
    // The running count goes up first, so the maximum includes this connection.
    m_mostConnections = std::max(m_mostConnections, ++m_connections);
}

void MemoryServer::Disconnect()
{
    const std::lock_guard lock(m_mutex);
    --m_connections;
}

void MemoryServer::Interrupt(bool& interrupted)
{
    const std::lock_guard lock(m_mutex);
    interrupted = true;
    m_changed.notify_all();
}

MemoryResult MemoryServer::Execute(const std::string& statement, const bool& interrupted)
{
    {
        std::unique_lock lock(m_mutex);
        if (interrupted)
            throw tabuscan::Interrupted();
        // The statement is recorded and counted as under way before any hold, so Statements and
        // MostStatementsAtOnce include held ones. An interrupt that comes earlier records nothing.
        m_statements.push_back(statement);
        m_mostStatements = std::max(m_mostStatements, ++m_statementsUnderWay);
        if (m_hold && m_hold(statement)) {
            ++m_held;
            m_changed.notify_all();
            // The predicate is tested again on each wakeup. The statement goes on when its query
            // is interrupted, when Release clears m_hold, or when a newer Hold predicate no longer
            // takes it; Hold itself wakes no one.
            m_changed.wait(lock, [&] { return interrupted || !m_hold || !m_hold(statement); });
            --m_held;
        }
        if (interrupted) {
            // An interrupted statement is not counted as answered.
            --m_statementsUnderWay;
            throw tabuscan::Interrupted();
        }
    }
    // The Answer runs outside the mutex, so several queries can be answered at once. The
    // bookkeeping runs whether the Answer returns or throws.
    const auto answered = [&] {
        const std::lock_guard lock(m_mutex);
        --m_statementsUnderWay;
        ++m_answered;
        m_changed.notify_all();
    };
    try {
        MemoryResult result = m_answer(statement);
        answered();
        return result;
    } catch (...) {
        answered();
        throw;
    }
}

} // namespace tabuscan::test
