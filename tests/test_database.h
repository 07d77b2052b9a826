#pragma once

#include "connection/connection_string.h"
#include "search/query.h"

#include <string>

// The data sources and logins that scripts/dbserver sets up for the tests.
namespace tabuscan::test {

inline const std::string kFixtureSource = "tabuscan-test";
inline const std::string kEmptySource = "tabuscan-empty";
inline const std::string kLogin = "tabuscan";
inline const std::string kPassword = "tabuscan-pw";

inline std::string ConnectionStringTo(const std::string& dataSource, const std::string& login = kLogin,
                                      const std::string& password = kPassword)
{
    return ConnectionStringFor(dataSource, login, password);
}

// The fixture database reached without a data source, at a port of the
// caller's choosing on loopback, with the driver options the data sources have.
inline std::string FixtureConnectionStringAtPort(int port)
{
    return DriverConnectionStringFor("Driver=MariaDB;Server=127.0.0.1;Port=" + std::to_string(port)
                                         + ";Database=fixture;CHARSET=utf8mb4;OPTION=2048",
                                     kLogin, kPassword);
}

// Runs one statement and gives the "name" column of its first row.
inline std::string FirstName(Query& query, const std::string& statement)
{
    query.ClearStatement();
    query.AppendStatementLine(statement);
    query.Open(RowsWanted::All);
    query.First();
    std::string value = query.FieldText("name");
    query.Close();
    return value;
}

// The message with which the statement fails; empty when it does not fail.
inline std::string FailureOf(Query& query, const std::string& statement, RowsWanted rows = RowsWanted::AnyRow)
{
    query.ClearStatement();
    query.AppendStatementLine(statement);
    try {
        query.Open(rows);
    } catch (const std::exception& e) {
        return e.what();
    }
    query.Close();
    return {};
}

} // namespace tabuscan::test
