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

} // namespace tabuscan::test
