#pragma once

#include "connection/connection_string.h"
#include "connection/connection_thread.h"
#include "search/query.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tabuscan {

// The window's query component is named so; the command line's queries take
// its name, so that their own refusals read as the window's.
inline const std::string kQueryComponentName = "ADOQuery1";

// What every statement and connect of a query is given.
struct QuerySettings {
    std::chrono::seconds statementTimeout{30};
    std::chrono::seconds loginTimeout{15};
    // An SQL_TXN_* level set on each connection; the driver's default when empty.
    std::optional<SQLULEN> isolation;
};

// What the query connects to for the connection string: a data source and a
// login for SQLConnect, or a whole ODBC string for SQLDriverConnect.
ConnectTarget ConnectTargetFor(const std::string& connectionString, const QuerySettings& settings);

// The query component over ODBC. It connects on the first open that needs a
// connection and holds it until a different connection string is set or the
// connection is lost: the driver reports it so, or a call into the driver did
// not return in time. A result opened for all rows is read whole and held;
// one opened for any row fetches at most one row and lets go of the statement
// at once, so the matching values are never held. Connecting and every
// statement are bounded by the settings' timeouts, on any driver: the driver
// is called on the connection's own thread, and a call that does not return
// in time is left to it.
class OdbcQuery final : public Query {
public:
    // The name prefixes the component's own refusals, e.g. "ADOQuery1: ...".
    explicit OdbcQuery(std::string name, std::string connectionString = kDesignTimeConnectionString,
                       QuerySettings settings = {});
    ~OdbcQuery() override;
    OdbcQuery(const OdbcQuery&) = delete;
    OdbcQuery& operator=(const OdbcQuery&) = delete;

    void ClearStatement() override;
    void AppendStatementLine(const std::string& line) override;
    void Open(RowsWanted rows) override;
    void Close() override;
    bool Active() const override { return m_active; }
    long RecordCount() const override;
    void First() override;
    void Next() override;
    std::string FieldText(const std::string& fieldName) const override;
    const std::string& ConnectionString() const override { return m_connectionString; }
    void SetConnectionString(const std::string& text) override;
    void Connect() override;
    void BeginRun() override;
    void Interrupt() noexcept override;

private:
    void RequireActive() const;
    std::string StatementText() const;
    void Execute(RowsWanted rows);
    bool Interrupted() const;
    // Lets go of the connection unless it is alive.
    void KeepIfAlive();

    std::string m_name;
    std::string m_connectionString;
    QuerySettings m_settings;
    std::vector<std::string> m_statementLines;
    std::shared_ptr<Waits> m_waits = std::make_shared<Waits>();
    std::unique_ptr<ConnectionThread> m_connection;
    std::exception_ptr m_failedConnect; // kept for the rest of the run

    bool m_active = false;
    long m_recordCount = 0;
    std::vector<std::string> m_columnNames;
    std::vector<std::string> m_values; // row after row, m_columnNames.size() each
    long m_currentRow = 0;
};

} // namespace tabuscan
