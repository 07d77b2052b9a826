#include "connection/odbc_query.h"

#include "connection/odbc.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tabuscan {
namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

} // namespace

OdbcQuery::OdbcQuery(std::string name, std::string connectionString)
    : m_name(std::move(name)), m_connectionString(std::move(connectionString))
{
}

OdbcQuery::~OdbcQuery() = default;

void OdbcQuery::ClearStatement()
{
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
    for (const auto& line : m_statementLines)
        text += line + "\r\n";
    return text;
}

void OdbcQuery::Open(RowsWanted rows)
{
    if (m_active)
        return;
    if (!m_connection) {
        const ConnectionSettings settings = ParseConnectionString(m_connectionString);
        m_connection = std::make_unique<Connection>(ConnectTarget{
            settings.dataSource, settings.userId, settings.password, settings.initialCatalog, kLoginTimeoutSeconds});
    }
    Statement statement(*m_connection);
    statement.SetAttribute(SQL_ATTR_QUERY_TIMEOUT, kStatementTimeoutSeconds, "SQLSetStmtAttr(SQL_ATTR_QUERY_TIMEOUT)");
    // Asking the driver for one row spares it the rest of the result: FreeTDS
    // stops the server with SET ROWCOUNT, MariaDB's driver no longer reads every
    // matching row into its memory. A driver without the attribute still gives
    // the right answer, only later.
    if (rows == RowsWanted::AnyRow)
        statement.TrySetAttribute(SQL_ATTR_MAX_ROWS, 1);
    statement.ExecDirect(StatementText());
    const SQLSMALLINT columnCount = statement.ColumnCount();
    if (columnCount == 0)
        throw DatabaseError(m_name + ": CommandText does not return a result set");

    std::vector<std::string> columnNames;
    std::vector<std::string> values;
    long recordCount = 0;
    if (rows == RowsWanted::AnyRow) {
        recordCount = statement.Fetch() ? 1 : 0;
        statement.Abandon();
    } else {
        for (SQLUSMALLINT column = 1; column <= columnCount; ++column)
            columnNames.push_back(statement.ColumnName(column));
        for (; statement.Fetch(); ++recordCount)
            for (SQLUSMALLINT column = 1; column <= columnCount; ++column)
                values.push_back(statement.Text(column).value_or(std::string()));
    }
    m_columnNames = std::move(columnNames);
    m_values = std::move(values);
    m_recordCount = recordCount;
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
    if (m_currentRow + 1 < m_recordCount)
        ++m_currentRow;
}

std::string OdbcQuery::FieldText(const std::string& fieldName) const
{
    RequireActive();
    const auto found = std::find_if(m_columnNames.begin(), m_columnNames.end(),
                                    [&](const std::string& name) { return SameNameIgnoringCase(name, fieldName); });
    if (found == m_columnNames.end())
        throw DatabaseError(m_name + ": Field '" + fieldName + "' not found");
    if (m_recordCount == 0)
        return {};
    const auto index = static_cast<std::size_t>(m_currentRow) * m_columnNames.size()
                       + static_cast<std::size_t>(found - m_columnNames.begin());
    return m_values[index];
}

void OdbcQuery::SetConnectionString(const std::string& text)
{
    if (text == m_connectionString)
        return;
    if (m_active)
        throw DatabaseError(m_name + ": Cannot perform this operation on an open dataset");
    m_connectionString = text;
    m_connection.reset();
}

} // namespace tabuscan
