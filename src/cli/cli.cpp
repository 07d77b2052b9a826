#include "cli/cli.h"

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/interrupts.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/password.h"
#include "connection/connection_string.h"
#include "connection/data_source_list.h"
#include "connection/odbc_query.h"
#include "connection/string_list.h"
#include "search/errors.h"
#include "search/scan.h"

#include <chrono>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <memory>

namespace tabuscan::cli {
namespace {

class NameList : public StringList {
public:
    void BeginUpdate() override {}
    void EndUpdate() noexcept override {}
    void Clear() override { names.clear(); }
    void Append(const std::string& text) override { names.push_back(text); }
    std::vector<std::string> names;
};

int ListDataSources()
{
    NameList list;
    FillDataSourceList(list);
    for (const auto& name : list.names)
        WriteText(stdout, name + "\n");
    return kFound;
}

std::string ConnectionStringOf(const Options& options, const std::string& password)
{
    if (options.connectionString)
        return DriverConnectionStringFor(*options.connectionString, options.login, password);
    return ConnectionStringFor(*options.dataSource, options.login, password);
}

int Search(const Options& options, const std::string& connectionString)
{
    QuerySettings settings;
    settings.statementTimeout = std::chrono::seconds(options.statementTimeoutSeconds);
    settings.loginTimeout = std::chrono::seconds(options.loginTimeoutSeconds);
    if (options.readUncommitted)
        settings.isolation = SQL_TXN_READ_UNCOMMITTED;
    // The query's name makes its own messages those the window writes.
    Scan scan([&] { return std::make_unique<OdbcQuery>("ADOQuery1", connectionString, settings); },
              ScanOptions{options.text, options.strategy, options.jobs, !options.unordered});
    const InterruptWatch interrupts([&] { scan.Interrupt(); });

    ResultWriter writer(options.format, !options.quiet && IsInteractiveTerminal(stderr)
                                            ? std::make_unique<ProgressLine>(stderr)
                                            : nullptr);
    const auto start = std::chrono::steady_clock::now();
    ScanSummary summary;
    try {
        summary = scan.Run(writer);
    } catch (const std::exception& e) {
        writer.TellFailure(e.what());
        return kFailed;
    }
    writer.WriteSummary(summary, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (summary.interrupted)
        return kInterrupted;
    if (summary.errors > 0 || summary.failedConnections > 0)
        return kFailed;
    return summary.matches > 0 ? kFound : kNotFound;
}

int Run(const Options& options)
{
    try {
        if (options.listDataSources)
            return ListDataSources();
        std::string password;
        try {
            password = ReadPassword(options.passwordFile);
        } catch (const Error& e) {
            TellError(e.what());
            std::cerr << "Try 'tabuscan-cli --help' for more information.\n";
            return kFailed;
        }
        return Search(options, ConnectionStringOf(options, password));
    } catch (const std::exception& e) {
        TellError(e.what());
        return kFailed;
    }
}

} // namespace

int RunCommandLine(int argc, const char* const* argv)
{
    const auto parsed = ParseCommandLine(argc, argv, std::cout, std::cerr);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const int status = Run(std::get<Options>(parsed));
    // What was found and could not be written is a failure, whatever was found.
    if (const int error = StandardOutputError()) {
        TellError(std::string("cannot write standard output: ") + std::strerror(error));
        return kFailed;
    }
    return status;
}

} // namespace tabuscan::cli
