#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The statements a test server logs while a test runs: the MariaDB test
// server's general log, or the T-SQL engine's log (its TDS debug level 2).
// POSIX.
namespace tabuscan::test {

class StatementLog {
public:
    // The MariaDB test server of TABUSCAN_TEST_DB_DIR, asked as root over its socket.
    static StatementLog OfTestServer();
    // The T-SQL engine on the port, asked through its script; none without it.
    static std::optional<StatementLog> OfTsqlEngine(const std::string& port);

    ~StatementLog();
    StatementLog(StatementLog&& other) noexcept;
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;
    StatementLog& operator=(StatementLog&&) = delete;

    // Those logged since this log was made, in their order, each whole on one line.
    std::vector<std::string> Statements() const;

private:
    enum class Server { MariaDb, TsqlEngine };
    StatementLog(Server server, std::string file, std::string port);

    Server m_server;
    std::string m_file;
    std::string m_port;         // of the T-SQL engine
    std::uintmax_t m_start = 0; // where this log's part of the file begins
    bool m_on = false;
};

// Runs the T-SQL engine's script (tsql-engine psql PORT) with the statements
// on standard input, on its PostgreSQL side; false without the script.
bool RunOnTsqlEnginesPostgres(const std::string& port, const std::string& statements);

} // namespace tabuscan::test
