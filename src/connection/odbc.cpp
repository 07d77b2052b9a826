/*
 * Every ODBC return code passes through Check, which on failure reads the handle's diagnostic
 * records and throws an OdbcError whose message joins their distinct texts. Connection owns its
 * own Environment, so each connection has an ODBC 3 environment that is built before it and freed
 * after it. Statement wraps execution, column description, fetching and reading text values in
 * pieces. Connecting picks the wide or the narrow calls per platform, while every other text goes
 * through the wide calls as UTF-16.
 */
#include "connection/odbc.h"

#include "connection/odbc_connection_string.h"
#include "connection/utf16.h"

#include <algorithm>

namespace tabuscan {
namespace {

// FreeTDS repeats records for one failure; ten is more than any driver here gives.
constexpr SQLSMALLINT kMaxDiagnosticRecords = 10;

SQLWCHAR* Wide(std::u16string& text)
{
    return reinterpret_cast<SQLWCHAR*>(text.data());
}

// Keeps the first occurrence of each text, in record order: texts "A", "B", "A" give "A B". With
// no records, for instance when the handle was null, the fallback is the message.
std::string JoinDistinctTexts(const std::vector<DiagnosticRecord>& records, const std::string& fallback)
{
    std::vector<std::string> texts;
    for (const auto& record : records)
        if (std::find(texts.begin(), texts.end(), record.text) == texts.end())
            texts.push_back(record.text);
    if (texts.empty())
        return fallback;
    std::string message = texts.front();
    for (std::size_t i = 1; i < texts.size(); ++i)
        message += " " + texts[i];
    return message;
}

// Connecting gets its texts in the form the driver manager reads its data
// sources in. Windows': the wide calls. unixODBC matches names byte for byte
// in its UTF-8 files and turns wide texts into 8-bit ones in a way that
// garbles whatever is not ASCII (a data source "čeština" is then not found):
// there the narrow calls get UTF-8.
#ifdef _WIN32
SQLRETURN DriverConnect(SQLHDBC connection, const std::string& text)
{
    // The length is given in UTF-16 code units, which is what the wide call counts, not in bytes.
    std::u16string wide = ToUtf16(text);
    return SQLDriverConnectW(connection, nullptr, Wide(wide), static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, nullptr,
                             SQL_DRIVER_NOPROMPT);
}

SQLRETURN ConnectToDataSource(SQLHDBC connection, const std::string& dataSource, const std::string& userId,
                              const std::string& password)
{
    std::u16string wideDataSource = ToUtf16(dataSource), wideUserId = ToUtf16(userId), widePassword = ToUtf16(password);
    return SQLConnectW(connection, Wide(wideDataSource), static_cast<SQLSMALLINT>(wideDataSource.size()), Wide(wideUserId),
                       static_cast<SQLSMALLINT>(wideUserId.size()), Wide(widePassword),
                       static_cast<SQLSMALLINT>(widePassword.size()));
}
#else
SQLCHAR* Narrow(std::string& text)
{
    return reinterpret_cast<SQLCHAR*>(text.data());
}

// The text is taken by value so that Narrow has a mutable buffer for the non-const pointer the
// narrow call wants.
SQLRETURN DriverConnect(SQLHDBC connection, std::string text)
{
    return SQLDriverConnect(connection, nullptr, Narrow(text), static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                            SQL_DRIVER_NOPROMPT);
}

SQLRETURN ConnectToDataSource(SQLHDBC connection, std::string dataSource, std::string userId, std::string password)
{
    return SQLConnect(connection, Narrow(dataSource), static_cast<SQLSMALLINT>(dataSource.size()), Narrow(userId),
                      static_cast<SQLSMALLINT>(userId.size()), Narrow(password), static_cast<SQLSMALLINT>(password.size()));
}
#endif

// On failure the new handle does not exist, so the diagnostics are read from the parent. The
// Handle then holds null and frees nothing.
template <SQLSMALLINT Type>
Handle<Type> Allocate(SQLSMALLINT parentType, SQLHANDLE parent, const char* call)
{
    SQLHANDLE raw = nullptr;
    const SQLRETURN rc = SQLAllocHandle(Type, parent, &raw);
    Handle<Type> handle(Succeeded(rc) ? raw : nullptr);
    Check(rc, parentType, parent, call);
    return handle;
}

} // namespace

// The base Error is initialized before m_records, so the message is built from records before they
// are moved into the member.
OdbcError::OdbcError(std::vector<DiagnosticRecord> records, const std::string& fallback)
    : Error(JoinDistinctTexts(records, fallback)), m_records(std::move(records))
{
}

std::vector<DiagnosticRecord> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::vector<DiagnosticRecord> records;
    if (!handle)
        return records;
    // Diagnostic records are numbered from 1. The loop stops at the first number the driver has no
    // record for, or after kMaxDiagnosticRecords.
    for (SQLSMALLINT number = 1; number <= kMaxDiagnosticRecords; ++number) {
        // Five characters of SQLSTATE plus the terminator the driver writes.
        std::u16string state(6, u'\0');
        SQLINTEGER nativeError = 0;
        SQLSMALLINT textLength = 0;
        std::u16string text(512, u'\0');
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, number, Wide(state), &nativeError, Wide(text),
                                      static_cast<SQLSMALLINT>(text.size()), &textLength);
        // SQL_SUCCESS_WITH_INFO with a length at or above the buffer means the text was cut. For a
        // 700-character text, the first call fills 511 characters and reports 700, and the retry
        // uses a buffer of 701.
        if (rc == SQL_SUCCESS_WITH_INFO && textLength >= static_cast<SQLSMALLINT>(text.size())) {
            text.assign(static_cast<std::size_t>(textLength) + 1, u'\0');
            rc = SQLGetDiagRecW(handleType, handle, number, Wide(state), &nativeError, Wide(text),
                                static_cast<SQLSMALLINT>(text.size()), &textLength);
        }
        if (!Succeeded(rc))
            break;
        // Clamps a negative or oversized reported length, so that only what the buffer really
        // holds is kept.
        text.resize(std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(textLength, 0)), text.size()));
        // Drops the terminator, leaving the five-character SQLSTATE.
        state.resize(5);
        records.push_back({ToUtf8(state), static_cast<long>(nativeError), ToUtf8(text)});
    }
    return records;
}

void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call)
{
    if (Succeeded(rc))
        return;
    throw OdbcError(ReadDiagnostics(handleType, handle),
                    std::string(call) + " failed with ODBC return code " + std::to_string(rc));
}

Environment::Environment()
    : m_handle(Allocate<SQL_HANDLE_ENV>(SQL_HANDLE_ENV, SQL_NULL_HANDLE, "SQLAllocHandle(SQL_HANDLE_ENV)"))
{
    // ODBC 3 requires the version to be set on the environment before a connection handle can be
    // allocated from it.
    Check(SQLSetEnvAttr(get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_HANDLE_ENV, get(),
          "SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION)");
}

// "DSN=x" becomes "DSN=x;" before the login pairs are appended. An empty string stays empty, so no
// leading ";" appears, and an empty user id or password adds no pair.
std::string DriverConnectText(const ConnectTarget& target)
{
    std::string text = target.connectionString.value_or(std::string());
    if (!text.empty() && !text.ends_with(';'))
        text += ';';
    if (!target.userId.empty())
        text += OdbcAttributeText("UID", target.userId);
    if (!target.password.empty())
        text += OdbcAttributeText("PWD", target.password);
    return text;
}

bool ReportsLostConnection(const std::vector<DiagnosticRecord>& records)
{
    return std::any_of(records.begin(), records.end(),
                       [](const DiagnosticRecord& record) { return record.sqlState.starts_with("08"); });
}

bool ReportsTimeout(const std::vector<DiagnosticRecord>& records)
{
    return std::any_of(records.begin(), records.end(),
                       [](const DiagnosticRecord& record) { return record.sqlState == "HYT00"; });
}

// m_environment is declared before m_handle, so it is constructed first, which lets this
// initializer allocate from it, and it is destroyed after the handle.
Connection::Connection(const ConnectTarget& target)
    : m_handle(Allocate<SQL_HANDLE_DBC>(SQL_HANDLE_ENV, m_environment.get(), "SQLAllocHandle(SQL_HANDLE_DBC)"))
{
    // The login timeout must be set before the connect call it governs. Zero leaves the driver's
    // default.
    if (target.loginTimeoutSeconds > 0)
        Check(SQLSetConnectAttrW(get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(target.loginTimeoutSeconds), 0),
              SQL_HANDLE_DBC, get(), "SQLSetConnectAttr(SQL_ATTR_LOGIN_TIMEOUT)");
    // Separate arguments where there is no whole string: no value has to be quoted.
    if (target.connectionString)
        Check(DriverConnect(get(), DriverConnectText(target)), SQL_HANDLE_DBC, get(), "SQLDriverConnect");
    else
        Check(ConnectToDataSource(get(), target.dataSource, target.userId, target.password), SQL_HANDLE_DBC, get(),
              "SQLConnect");
    // When the constructor throws, the destructor does not run, so a connection that succeeded is
    // disconnected here. The member handles are still freed afterwards.
    try {
        if (target.database) {
            // SQL_NTS relies on the terminating null that std::u16string keeps after its data.
            std::u16string database = ToUtf16(*target.database);
            Check(SQLSetConnectAttrW(get(), SQL_ATTR_CURRENT_CATALOG, Wide(database), SQL_NTS), SQL_HANDLE_DBC, get(),
                  "SQLSetConnectAttr(SQL_ATTR_CURRENT_CATALOG)");
        }
        if (target.isolation)
            Check(SQLSetConnectAttrW(get(), SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(*target.isolation), 0),
                  SQL_HANDLE_DBC, get(), "SQLSetConnectAttr(SQL_ATTR_TXN_ISOLATION)");
    } catch (...) {
        SQLDisconnect(get());
        throw;
    }
}

bool Connection::IsDead() const noexcept
{
    SQLUINTEGER dead = SQL_CD_FALSE;
    // A failed query leaves the result false, so a driver that cannot tell counts as alive.
    return Succeeded(SQLGetConnectAttrW(get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE;
}

std::string Connection::Info(SQLUSMALLINT type) const
{
    std::u16string text(256, u'\0');
    SQLSMALLINT bytes = 0;
    // The buffer size is passed and returned in bytes, not characters.
    if (!Succeeded(SQLGetInfoW(get(), type, text.data(), static_cast<SQLSMALLINT>(text.size() * sizeof(char16_t)), &bytes)))
        return {};
    // A 20-character name reports 40 bytes, giving 20 code units. The result is capped at 255
    // units, since the last one holds the terminator.
    text.resize(std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(bytes, 0)) / sizeof(char16_t), text.size() - 1));
    return ToUtf8(text);
}

Connection::~Connection()
{
    // This runs before the members are destroyed, so the connection is disconnected before its
    // handle is freed, and the environment is freed last.
    SQLDisconnect(get());
}

Statement::Statement(const Connection& connection)
    : m_handle(Allocate<SQL_HANDLE_STMT>(SQL_HANDLE_DBC, connection.get(), "SQLAllocHandle(SQL_HANDLE_STMT)"))
{
}

bool Statement::TrySetAttribute(SQLINTEGER attribute, SQLULEN value) noexcept
{
    // Only SQL_SUCCESS counts: SQL_SUCCESS_WITH_INFO, as with a changed value, returns false.
    return SQLSetStmtAttrW(get(), attribute, reinterpret_cast<SQLPOINTER>(value), 0) == SQL_SUCCESS;
}

void Statement::ExecDirect(const std::string& text)
{
    std::u16string wide = ToUtf16(text);
    Check(SQLExecDirectW(get(), Wide(wide), static_cast<SQLINTEGER>(wide.size())), SQL_HANDLE_STMT, get(), "SQLExecDirect");
}

SQLSMALLINT Statement::ColumnCount() const
{
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(get(), &count), SQL_HANDLE_STMT, get(), "SQLNumResultCols");
    return count;
}

std::string Statement::ColumnName(SQLUSMALLINT column) const
{
    std::u16string name(256, u'\0');
    SQLSMALLINT length = 0;
    SQLSMALLINT dataType = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    Check(SQLDescribeColW(get(), column, Wide(name), static_cast<SQLSMALLINT>(name.size()), &length, &dataType, &size,
                          &digits, &nullable),
          SQL_HANDLE_STMT, get(), "SQLDescribeCol");
    // A name longer than 255 code units is cut to what the buffer held.
    name.resize(std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), name.size() - 1));
    return ToUtf8(name);
}

bool Statement::Fetch()
{
    const SQLRETURN rc = SQLFetch(get());
    // SQL_NO_DATA is the normal end of the result set, so it is not passed to Check.
    if (rc == SQL_NO_DATA)
        return false;
    Check(rc, SQL_HANDLE_STMT, get(), "SQLFetch");
    return true;
}

std::optional<std::string> Statement::Text(SQLUSMALLINT column)
{
    // Read in pieces: a value may be longer than any buffer chosen up front.
    std::u16string value;
    std::u16string piece(1024, u'\0');
    // Each SQLGetData call returns the next part of the value, at most 1023 code units, since one
    // unit is kept for the terminator. For a 2500-character value the indicator reads 5000, then
    // 2954, then 908 bytes, and the loop appends 1023, 1023 and 454 units.
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(get(), column, SQL_C_WCHAR, piece.data(),
                                        static_cast<SQLLEN>(piece.size() * sizeof(char16_t)), &indicator);
        // A column whose value was already read whole gives SQL_NO_DATA at once, which yields the
        // empty string.
        if (rc == SQL_NO_DATA)
            break;
        Check(rc, SQL_HANDLE_STMT, get(), "SQLGetData");
        if (indicator == SQL_NULL_DATA)
            return std::nullopt;
        const std::size_t room = piece.size() - 1;
        // SQL_NO_TOTAL means the remaining length is unknown, so the piece is taken as full and
        // another call follows.
        const bool truncated = indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) / sizeof(char16_t) > room;
        const std::size_t got = truncated ? room : static_cast<std::size_t>(indicator) / sizeof(char16_t);
        value.append(piece.data(), got);
        if (!truncated)
            break;
    }
    return ToUtf8(value);
}

void Statement::Abandon() noexcept
{
    // The return codes are not checked. The cancel comes first so that the server's work stops
    // before the cursor is closed.
    SQLCancel(get());
    SQLFreeStmt(get(), SQL_CLOSE);
}

} // namespace tabuscan
