/*
 * Records the statements a test database server runs while a test runs, by switching on a
 * server-side log and reading it back. OfTestServer points the MariaDB test server's general log
 * at a per-process temporary file that it first deletes. OfTsqlEngine asks the engine's script for
 * its log file, raises the TDS debug level and notes the file's current size as this log's start.
 * Statements reads from that offset and keeps only the lines that carry a statement marker. The
 * destructor undoes the setting only while m_on is set, and the move constructor clears m_on in
 * the source, so a moved-from object leaves the server alone.
 */
#include "statement_log.h"

#include "child_process.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <unistd.h>

#ifndef TABUSCAN_TEST_DB_DIR
#error "TABUSCAN_TEST_DB_DIR and TABUSCAN_TSQL_ENGINE come from the build"
#endif

namespace tabuscan::test {
namespace {

// Path of the engine's script, set by the build; HaveTsqlEngine checks that it is executable
// before anything runs it.
const std::string kTsqlEngine = TABUSCAN_TSQL_ENGINE;

// A nonzero exit status becomes an exception that carries the tool's standard error, so a setup
// that failed stops its caller instead of leaving a test to read an empty log.
void RequireRan(const Finished& finished, const std::string& what)
{
    if (finished.status != 0)
        throw std::runtime_error(what + " failed: " + finished.err);
}

// Uses the mariadb client as root over the test server's socket; --no-defaults keeps option files
// from changing how it connects. It throws through RequireRan when the client fails.
void AsRootOfTheTestServer(const std::string& statements)
{
    RequireRan(RunToEnd("/usr/bin/env",
                        {"mariadb", "--no-defaults", "--socket=" + std::string(TABUSCAN_TEST_DB_DIR) + "/sock", "-uroot",
                         "-e", statements}),
               "mariadb");
}

bool HaveTsqlEngine()
{
    return access(kTsqlEngine.c_str(), X_OK) == 0;
}

// Returns 0 when the size cannot be read, for instance because the file does not exist yet; the
// log then starts reading from the file's beginning.
std::uintmax_t SizeOf(const std::string& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

// The statement a log line shows run, or nothing when it shows none: MariaDB's
// driver prepares each statement, then executes it (the line that counts); the
// engine logs a batch.
std::optional<std::string> StatementOf(const std::string& line)
{
    // The first marker found wins, and the statement is the rest of the line with any trailing CR
    // and LF removed: "... Execute\tselect 1\r" gives "select 1". A line carrying none of the
    // markers, such as a prepare line, gives nothing, so a prepared statement is counted once.
    for (const std::string marker : {" Query\t", " Execute\t", " sql_batch statement: "}) {
        const auto at = line.find(marker);
        if (at == std::string::npos)
            continue;
        std::string statement = line.substr(at + marker.size());
        while (!statement.empty() && (statement.back() == '\r' || statement.back() == '\n'))
            statement.pop_back();
        return statement;
    }
    return std::nullopt;
}

} // namespace

bool RunOnTsqlEnginesPostgres(const std::string& port, const std::string& statements)
{
    // Without the script nothing runs and false is returned; with it, a failing psql throws.
    if (!HaveTsqlEngine())
        return false;
    RequireRan(RunToEnd(kTsqlEngine, {"psql", port}, {}, statements), "tsql-engine psql");
    return true;
}

StatementLog::StatementLog(Server server, std::string file, std::string port)
    : m_server(server), m_file(std::move(file)), m_port(std::move(port))
{
}

StatementLog::StatementLog(StatementLog&& other) noexcept
    : m_server(other.m_server), m_file(std::move(other.m_file)), m_port(std::move(other.m_port)),
      m_start(other.m_start), m_on(std::exchange(other.m_on, false))
{
}

StatementLog StatementLog::OfTestServer()
{
    // The process id in the file name keeps test processes that run at the same time apart.
    // m_start stays 0 because the file is deleted first, so the whole file belongs to this log.
    StatementLog log(Server::MariaDb,
                     (std::filesystem::temp_directory_path() / ("tabuscan-general-" + std::to_string(getpid()) + ".log"))
                         .string(),
                     "");
    std::filesystem::remove(log.m_file);
    AsRootOfTheTestServer("set global log_output = 'FILE'; set global general_log_file = '" + log.m_file
                          + "'; set global general_log = on;");
    // This is set only after the server has taken the settings; if the call above throws, the
    // local object's destructor does not try to switch the log off.
    log.m_on = true;
    return log;
}

std::optional<StatementLog> StatementLog::OfTsqlEngine(const std::string& port)
{
    if (!HaveTsqlEngine())
        return std::nullopt;
    const Finished where = RunToEnd(kTsqlEngine, {"log", port});
    RequireRan(where, "tsql-engine log");
    // The path of the log file is the first line the script prints.
    StatementLog log(Server::TsqlEngine, where.out.substr(0, where.out.find('\n')), port);
    RunOnTsqlEnginesPostgres(port, "alter system set babelfishpg_tds.tds_debug_log_level = 2; select pg_reload_conf();");
    // The server's processes read the setting again when they get to it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Whatever the engine wrote before this point belongs to earlier tests, so reading starts at
    // the file's present size.
    log.m_start = SizeOf(log.m_file);
    log.m_on = true;
    return log;
}

StatementLog::~StatementLog()
{
    // Objects that were moved from have m_on false and send the server nothing.
    if (!m_on)
        return;
    // Every std::exception is caught here, so none leaves the destructor.
    try {
        if (m_server == Server::MariaDb) {
            AsRootOfTheTestServer("set global general_log = off;");
            // The MariaDB log file is deleted; for the engine only the debug level is reset and
            // its log file stays.
            std::filesystem::remove(m_file);
        } else {
            RunOnTsqlEnginesPostgres(m_port, "alter system reset babelfishpg_tds.tds_debug_log_level; select pg_reload_conf();");
        }
    } catch (const std::exception&) {
        // A log left on costs a test server some disk, nothing else.
    }
}

std::vector<std::string> StatementLog::Statements() const
{
    std::ifstream in(m_file);
    // Skips the part of the file that was written before this log was made (nothing for MariaDB,
    // whose start is 0).
    in.seekg(static_cast<std::streamoff>(m_start));
    std::vector<std::string> statements;
    for (std::string line; std::getline(in, line);)
        if (auto statement = StatementOf(line))
            statements.push_back(std::move(*statement));
    return statements;
}

} // namespace tabuscan::test
