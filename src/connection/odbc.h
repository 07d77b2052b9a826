#pragma once

// A thin RAII layer over the ODBC C API: one owner per handle, every call
// checked in one place, failures thrown as OdbcError with the driver's records.

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include "common/errors.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tabuscan {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide characters must be UTF-16 code units");

struct DiagnosticRecord {
    std::string sqlState;
    long nativeError = 0;
    std::string text;
};

// A failed ODBC call. The message is the driver's text: the distinct texts of
// its diagnostic records in order, joined by a blank.
class OdbcError : public Error {
public:
    OdbcError(std::vector<DiagnosticRecord> records, const std::string& fallback);
    const std::vector<DiagnosticRecord>& Records() const noexcept { return m_records; }

private:
    std::vector<DiagnosticRecord> m_records;
};

std::vector<DiagnosticRecord> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

inline bool Succeeded(SQLRETURN rc) noexcept
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Throws OdbcError with the handle's diagnostics unless rc is a success.
void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call);

template <SQLSMALLINT Type>
class Handle {
public:
    explicit Handle(SQLHANDLE raw = nullptr) noexcept : m_raw(raw) {}
    ~Handle()
    {
        if (m_raw)
            SQLFreeHandle(Type, m_raw);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : m_raw(std::exchange(other.m_raw, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        Handle(std::move(other)).Swap(*this);
        return *this;
    }
    SQLHANDLE get() const noexcept { return m_raw; }
    void Swap(Handle& other) noexcept { std::swap(m_raw, other.m_raw); }

private:
    SQLHANDLE m_raw;
};

// An ODBC 3 environment.
class Environment {
public:
    Environment();
    SQLHENV get() const noexcept { return m_handle.get(); }

private:
    Handle<SQL_HANDLE_ENV> m_handle;
};

struct ConnectTarget {
    std::string dataSource;
    // A whole ODBC connection string, for SQLDriverConnect, in place of the data source.
    std::optional<std::string> connectionString;
    std::string userId;
    std::string password;
    std::optional<std::string> database;
    SQLULEN loginTimeoutSeconds = 0;
    // An SQL_TXN_* level; the driver's default when empty.
    std::optional<SQLULEN> isolation;
};

// The string SQLDriverConnect gets: the target's own string, then the login and
// the password in braces (a "}" doubled), each pair closed by ";" since FreeTDS
// misreads a braced value that ends the string.
std::string DriverConnectText(const ConnectTarget& target);

// Whether the failure says the connection is gone (SQLSTATE class 08), so
// that no later statement can use it.
bool ReportsLostConnection(const std::vector<DiagnosticRecord>& records);

// Whether the failure is the driver's statement timeout (SQLSTATE HYT00).
bool ReportsTimeout(const std::vector<DiagnosticRecord>& records);

// A connection to one data source; it keeps its environment alive and
// disconnects before it is freed.
class Connection {
public:
    explicit Connection(const ConnectTarget& target);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    SQLHDBC get() const noexcept { return m_handle.get(); }
    // What the driver says of SQL_ATTR_CONNECTION_DEAD; alive when it cannot tell.
    bool IsDead() const noexcept;
    // A text SQLGetInfo gives (SQL_DRIVER_NAME, SQL_DRIVER_VER); empty when it gives none.
    std::string Info(SQLUSMALLINT type) const;

private:
    Environment m_environment;
    Handle<SQL_HANDLE_DBC> m_handle;
};

// One statement on a connection; freeing it closes any open cursor.
class Statement {
public:
    explicit Statement(const Connection& connection);
    SQLHSTMT get() const noexcept { return m_handle.get(); }

    // True when the driver took the value as given: neither refused nor
    // changed to another (01S02). Failures are the caller's to weigh.
    bool TrySetAttribute(SQLINTEGER attribute, SQLULEN value) noexcept;
    void ExecDirect(const std::string& text);
    SQLSMALLINT ColumnCount() const;
    std::string ColumnName(SQLUSMALLINT column) const;
    // False once no row remains.
    bool Fetch();
    // The column's value of the current row as UTF-8; nullopt for NULL.
    std::optional<std::string> Text(SQLUSMALLINT column);
    // Stops the server's work on the statement where the driver can, then
    // closes the cursor. Failures are ignored: the handle is freed next anyway.
    void Abandon() noexcept;

private:
    Handle<SQL_HANDLE_STMT> m_handle;
};

} // namespace tabuscan
