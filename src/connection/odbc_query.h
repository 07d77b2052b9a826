#pragma once

#include "connection/connection_string.h"
#include "search/query.h"

#include <memory>
#include <string>
#include <vector>

namespace tabuscan {

class Connection;

// The query component over ODBC. It connects on the first open that needs a
// connection and holds it until a different connection string is set. A
// result opened for all rows is read whole and held; one opened for any row
// fetches at most one row and lets go of the statement at once, so the
// matching values are never held.
class OdbcQuery final : public Query {
public:
    static constexpr unsigned kStatementTimeoutSeconds = 30;
    static constexpr unsigned kLoginTimeoutSeconds = 15;

    // The name prefixes the component's own refusals, e.g. "ADOQuery1: ...".
    explicit OdbcQuery(std::string name, std::string connectionString = kDesignTimeConnectionString);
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

private:
    void RequireActive() const;
    std::string StatementText() const;

    std::string m_name;
    std::string m_connectionString;
    std::vector<std::string> m_statementLines;
    std::unique_ptr<Connection> m_connection;

    bool m_active = false;
    long m_recordCount = 0;
    std::vector<std::string> m_columnNames;
    std::vector<std::string> m_values; // row after row, m_columnNames.size() each
    long m_currentRow = 0;
};

} // namespace tabuscan
