#include "cli/cli.h"

#include "cli/console.h"
#include "cli/databases.h"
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
#include <mutex>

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

void AddTo(ScanSummary& total, const ScanSummary& part)
{
    total.tables += part.tables;
    total.columns += part.columns;
    total.matches += part.matches;
    total.errors += part.errors;
    total.failedConnections += part.failedConnections;
    total.interrupted = total.interrupted || part.interrupted;
}

int Search(const Options& options, const std::string& password)
{
    QuerySettings settings;
    settings.statementTimeout = std::chrono::seconds(options.statementTimeoutSeconds);
    settings.loginTimeout = std::chrono::seconds(options.loginTimeoutSeconds);
    if (options.readUncommitted)
        settings.isolation = SQL_TXN_READ_UNCOMMITTED;
    // The scan under way, for the interrupt, which also keeps the next one from starting.
    std::mutex scanMutex;
    Scan* running = nullptr;
    bool interrupted = false;
    const InterruptWatch interrupts([&] {
        const std::lock_guard lock(scanMutex);
        interrupted = true;
        if (running)
            running->Interrupt();
    });

    std::unique_ptr<ProgressLine> progress;
    if (!options.quiet && IsInteractiveTerminal(stderr))
        progress = std::make_unique<ProgressLine>(stderr);
    ResultWriter writer(options.format, progress.get());
    const auto start = std::chrono::steady_clock::now();
    std::size_t failedDatabases = 0;
    const auto targets = SearchTargets(options, password, settings, [&](const std::string& message) {
        TellError(message, progress.get());
        ++failedDatabases;
    });
    ScanSummary summary;
    for (const auto& target : targets) {
        // The query's name makes its own messages those the window writes.
        Scan scan([&] { return std::make_unique<OdbcQuery>("ADOQuery1", target.connectionString, settings); },
                  ScanOptions{options.text, options.strategy, options.jobs, !options.unordered, options.scope,
                              options.filter, options.figures, target.label});
        {
            const std::lock_guard lock(scanMutex);
            if (interrupted)
                break;
            running = &scan;
        }
        try {
            AddTo(summary, scan.Run(writer));
        } catch (const std::exception& e) {
            TellError(target.label.empty() ? e.what() : target.label + ": " + e.what(), progress.get());
            if (targets.size() == 1)
                return kFailed;
            ++failedDatabases;
        }
        const std::lock_guard lock(scanMutex);
        running = nullptr;
        if (summary.interrupted)
            break;
    }
    progress.reset();
    writer.WriteSummary(summary, failedDatabases,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (summary.interrupted)
        return kInterrupted;
    if (summary.errors > 0 || summary.failedConnections > 0 || failedDatabases > 0)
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
        return Search(options, password);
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
