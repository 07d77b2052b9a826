/*
 * Builds and runs tabuscan-cli searches for tests, either by data source name (-d) or by an ODBC
 * connection string from a TsqlServer (-c). Each run is quiet, with the login on the command line
 * and the password in TABUSCAN_PASSWORD. The text goes after "--", so a text starting with '-' is
 * not taken for an option.
 */
#pragma once

#include "child_process.h"
#include "test_database.h"
#include "tsql_server.h"

#include <string>
#include <vector>

#ifndef TABUSCAN_CLI
#error "TABUSCAN_CLI, the path of tabuscan-cli, comes from the build"
#endif

// tabuscan-cli run as a user runs it on a test database: quiet, the password
// in the environment, the options, then TEXT after "--".
namespace tabuscan::test {

inline Finished SearchDataSource(const std::string& dataSource, const std::vector<std::string>& options,
                                 const std::string& text)
{
    std::vector<std::string> arguments = {"-q", "-d", dataSource, "-U", kLogin};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"--", text});
    return RunToEnd(TABUSCAN_CLI, arguments, {{"TABUSCAN_PASSWORD", kPassword}});
}

// The login and password here are the server's own, not kLogin and kPassword.
inline Finished SearchTsql(const TsqlServer& server, const std::string& database, const std::vector<std::string>& options,
                           const std::string& text)
{
    std::vector<std::string> arguments = {"-q", "-c", server.OdbcConnectionString(database), "-U", server.login};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"--", text});
    return RunToEnd(TABUSCAN_CLI, arguments, {{"TABUSCAN_PASSWORD", server.password}});
}

} // namespace tabuscan::test
