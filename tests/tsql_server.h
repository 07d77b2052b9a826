#pragma once

#include "connection/connection_string.h"

#include <cstdlib>
#include <optional>
#include <string>

// The T-SQL test server that scripts/test starts when ../shared/tsql-engine is
// there, with tests/db/server.tsql loaded: its address and login come in the
// environment (TSQL_HOST, TSQL_PORT, TSQL_LOGIN, TSQL_PASSWORD, TSQL_DRIVER).
namespace tabuscan::test {

struct TsqlServer {
    std::string host, port, login, password, driver;

    // A whole ODBC connection string to one of its databases, without the login.
    std::string OdbcConnectionString(const std::string& database) const
    {
        return "Driver=" + driver + ";Server=" + host + ";Port=" + port + ";Database=" + database + ";TDS_Version=7.4;";
    }
    std::string ConnectionStringTo(const std::string& database) const
    {
        return DriverConnectionStringFor(OdbcConnectionString(database), login, password);
    }
};

inline std::optional<TsqlServer> TsqlServerFromEnvironment()
{
    const auto read = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value && *value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto host = read("TSQL_HOST"), port = read("TSQL_PORT"), login = read("TSQL_LOGIN"),
               password = read("TSQL_PASSWORD"), driver = read("TSQL_DRIVER");
    if (!host || !port || !login || !password || !driver)
        return std::nullopt;
    return TsqlServer{*host, *port, *login, *password, *driver};
}

} // namespace tabuscan::test

// Declares `server`, the T-SQL test server, or skips the test saying why.
#define REQUIRE_TSQL_SERVER(server)                                                                            \
    const auto server = tabuscan::test::TsqlServerFromEnvironment();                                            \
    if (!server)                                                                                               \
        GTEST_SKIP() << "skipped: no T-SQL test server (scripts/test starts one when ../shared/tsql-engine is there)"
