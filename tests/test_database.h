#pragma once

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
    return "Provider=MSDASQL.1;Persist Security Info=True;User ID=" + login + ";Password=" + password
           + ";Data Source=" + dataSource;
}

} // namespace tabuscan::test
