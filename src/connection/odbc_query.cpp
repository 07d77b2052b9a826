/*
 * Runs SQL statements over ODBC and holds each result for reading row by row. Statement lines
 * gather until Open, which connects on demand through ConnectionThread, executes the joined text
 * and keeps column names and values for First, Next and FieldText while the result is active. A
 * failed connect is kept and rethrown until BeginRun or a new connection string clears it. A
 * connection reported lost is dropped so that the next Open connects again.
 */
#include "connection/odbc_query.h"

#include "common/letter_case.h"
#include "connection/odbc.h"

#include <algorithm>
#include <utility>

namespace tabuscan {

ConnectTarget ConnectTargetFor(const std::string& connectionString, const QuerySettings& settings)
{
    const ConnectionSettings parsed = ParseConnectionString(connectionString);
    return ConnectTarget{parsed.dataSource, parsed.extendedProperties, parsed.userId,
                         parsed.password,   parsed.initialCatalog,     static_cast<SQLULEN>(settings.loginTimeout.count()),
                         settings.isolation};
}

OdbcQuery::OdbcQuery(std::string name, std::string connectionString, QuerySettings settings)
    : m_name(std::move(name)), m_connectionString(std::move(connectionString)), m_settings(settings)
{
}

OdbcQuery::~OdbcQuery() = default;

void OdbcQuery::ClearStatement()
{
    // An empty statement leaves an open result open; otherwise the result is closed, since it no
    // longer matches the text.
    if (m_statementLines.empty())
        return;
    Close();
    m_statementLines.clear();
}

void OdbcQuery::AppendStatementLine(const std::string& line)
{
    Close();
    m_statementLines.push_back(line);
}

std::string OdbcQuery::StatementText() const
{
    std::string text;
    // Each line ends with CRLF, the last too: {"select 1", "from t"} gives "select 1\r\nfrom
    // t\r\n".
    for (const auto& line : m_statementLines)
        text += line + "\r\n";
    return text;
}

void OdbcQuery::Connect()
{
    if (m_connection)
        return;
    // A connect that failed earlier in the run is rethrown without another try, so each statement
    // does not wait out the login timeout anew; an interrupt is not kept, so the next call tries
    // again.
    if (m_failedConnect)
        std::rethrow_exception(m_failedConnect);
    try {
        m_connection =
            ConnectionThread::Connect(ConnectTargetFor(m_connectionString, m_settings), m_settings.loginTimeout, m_waits);
    } catch (const tabuscan::Interrupted&) {
        throw;
    } catch (...) {
        m_failedConnect = std::current_exception();
        throw;
    }
}

void OdbcQuery::KeepIfAlive()
{
    if (m_connection && !m_connection->Alive(m_settings.loginTimeout))
        m_connection.reset();
}

void OdbcQuery::BeginRun()
{
    // Clearing the kept failure lets each run try to connect once more.
    m_failedConnect = nullptr;
    // A connection that the server ended while the query stood idle (a restart,
    // an idle timeout) is let go before the run's first statement would fail on it.
    KeepIfAlive();
}

void OdbcQuery::Interrupt() noexcept
{
    const std::lock_guard lock(m_waits->mutex);
    m_waits->interrupted = true;
    m_waits->changed.notify_all();
}

bool OdbcQuery::Interrupted() const
{
    const std::lock_guard lock(m_waits->mutex);
    return m_waits->interrupted;
}

void OdbcQuery::Open(RowsWanted rows)
{
    // An open result is kept as it is, whatever rows are now wanted; it must be closed before the
    // statement runs again.
    if (m_active)
        return;
    if (Interrupted())
        throw tabuscan::Interrupted();
    Connect();
    try {
        // A Timeout made from a driver error in the OdbcError handler is not caught by the Timeout
        // handler below, since handlers of one try do not cover each other, so the connection is
        // checked once.
        Execute(rows);
    } catch (const OdbcError& error) {
        // A lost connection is let go, so that the next statement connects
        // afresh. Drivers do not all say so by SQLSTATE: MariaDB's reports a
        // connection reset as HY000, so the driver is asked as well.
        if (ReportsLostConnection(error.Records()))
            m_connection.reset();
        else
            KeepIfAlive();
        // The driver's own timeout is a timeout like the query's.
        if (ReportsTimeout(error.Records()))
            throw Timeout(error.what());
        throw;
    } catch (const Timeout&) {
        KeepIfAlive();
        throw;
    } catch (const tabuscan::Interrupted&) {
        // m_connection is set here, because Connect above either set it or threw outside this try.
        if (m_connection->Lost())
            m_connection.reset();
        throw;
    }
}

void OdbcQuery::Execute(RowsWanted rows)
{
    std::optional<StatementResult> result = m_connection->Execute(StatementText(), rows, m_settings.statementTimeout);
    if (!result)
        throw DatabaseError(m_name + ": CommandText does not return a result set");
    m_columnNames = std::move(result->columnNames);
    m_values = std::move(result->values);
    m_recordCount = result->recordCount;
    m_currentRow = 0;
    m_active = true;
}

void OdbcQuery::Close()
{
    m_active = false;
    m_recordCount = 0;
    m_currentRow = 0;
    m_columnNames.clear();
    m_values.clear();
}

void OdbcQuery::RequireActive() const
{
    if (!m_active)
        throw DatabaseError(m_name + ": Cannot perform this operation on a closed dataset");
}

long OdbcQuery::RecordCount() const
{
    RequireActive();
    return m_recordCount;
}

void OdbcQuery::First()
{
    RequireActive();
    m_currentRow = 0;
}

void OdbcQuery::Next()
{
    RequireActive();
    // Next stays on the last row: with 3 records it moves 0 to 1 to 2 and then stays at 2, and
    // with none it stays at 0.
    if (m_currentRow + 1 < m_recordCount)
        ++m_currentRow;
}

std::string OdbcQuery::FieldText(const std::string& fieldName) const
{
    RequireActive();
    const auto found = std::find_if(m_columnNames.begin(), m_columnNames.end(),
                                    [&](const std::string& name) { return EqualIgnoringAsciiCase(name, fieldName); });
    if (found == m_columnNames.end())
        throw DatabaseError(m_name + ": Field '" + fieldName + "' not found");
    // An unknown field throws even on an empty result, while a known one reads as empty text
    // there.
    if (m_recordCount == 0)
        return {};
    // Values are row after row: with 3 columns, row 2, column 1 is m_values[7].
    const auto index = static_cast<std::size_t>(m_currentRow) * m_columnNames.size()
        + static_cast<std::size_t>(found - m_columnNames.begin());
    return m_values[index];
}

void OdbcQuery::SetConnectionString(const std::string& text)
{
    // The same text is a no-op even on an open dataset; any other text drops the connection and
    // the kept failure, so the next Open connects to it.
    if (text == m_connectionString)
        return;
    if (m_active)
        throw DatabaseError(m_name + ": Cannot perform this operation on an open dataset");
    m_connectionString = text;
    m_connection.reset();
    m_failedConnect = nullptr;
}

} // namespace tabuscan
