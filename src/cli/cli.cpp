/*
 * Runs the command line program from its arguments to an exit status. RunCommandLine parses the
 * arguments, and Run either lists the data sources or checks the login, the data source names, the
 * texts file and the password before it calls Search. Search makes one ScanSource per target,
 * whose query is opened only when the scan calls its factory. It runs the scan while an interrupt
 * watch forwards interrupts first to the database listing and then to the scan. Every outcome ends
 * in the writer's summary and one status: interrupted, failed, found or not found.
 */
#include "cli/cli.h"

#include "cli/console.h"
#include "cli/databases.h"
#include "cli/data_sources.h"
#include "cli/exit_status.h"
#include "cli/help.h"
#include "cli/interrupts.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/password.h"
#include "cli/result_writer.h"
#include "cli/tell_error.h"
#include "cli/texts_file.h"
#include "common/errors.h"
#include "connection/connection_string.h"
#include "connection/connection_thread.h"
#include "connection/odbc_connection_string.h"
#include "connection/odbc_query.h"
#include "scan/scan.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>

namespace tabuscan::cli {
namespace {

// An empty list is thrown as an error that says where data sources are defined, so it ends as a
// failure and not as an empty success.
int ListDataSources()
{
    const auto names = DataSourceNames();
    if (names.empty())
        throw Error(WhereDataSourcesComeFrom());
    for (const auto& name : names)
        WriteText(stdout, name + "\n");
    return kFound;
}

// Without a login the driver would log in as the user of the operating
// system, after asking for a password that cannot help.
void RequireLogin(const Options& options)
{
    const auto& strings = options.connectionStrings;
    // A login is needed unless -E is given, or unless only connection strings are given (no -d)
    // and NamesALogin holds for each of them; an empty list of strings does not count as naming
    // one.
    const bool everyStringNamesOne = !strings.empty() && options.dataSources.empty()
        && std::all_of(strings.begin(), strings.end(), [](const std::string& odbc) { return NamesALogin(odbc); });
    if (options.login.empty() && !options.trustedConnection && !everyStringNamesOne)
        throw Error(Tr("no login: give it with -U LOGIN, or -E for Windows authentication"));
}

int Search(const Options& options, const std::vector<std::string>& texts, const std::string& password)
{
    QuerySettings settings;
    settings.statementTimeout = std::chrono::seconds(options.statementTimeoutSeconds);
    settings.loginTimeout = std::chrono::seconds(options.loginTimeoutSeconds);
    if (options.readUncommitted)
        settings.isolation = SQL_TXN_READ_UNCOMMITTED;
    // The interrupt watch passes an interrupt to underWay, which hands it to whatever work was
    // last begun through it: a database listing inside SearchTargets, then the scan.
    WorkUnderWay underWay;
    const InterruptWatch interrupts([&underWay] { underWay.Interrupt(); });

    // The writer is told whether more than one text is sought; a progress line is drawn only when
    // standard error is an interactive terminal and quiet is not set.
    ResultWriter writer(options.format, texts.size() > 1,
                        !options.quiet && IsInteractiveTerminal(stderr) ? std::make_unique<ProgressLine>(stderr) : nullptr);
    const auto start = std::chrono::steady_clock::now();
    std::size_t failedDatabases = 0;
    ScanSummary summary;
    std::optional<std::string> failure; // that ended the search before its end
    try {
        // A database that cannot be listed is told at once and counted, and the search goes on
        // with the rest.
        const auto targets = SearchTargets(options, password, settings, underWay, [&](const std::string& message) {
            writer.TellDatabaseFailure(message);
            ++failedDatabases;
        });
        std::vector<ScanSource> sources;
        // Each factory copies its own connection string but takes settings by reference, which
        // holds because settings outlives the scan made within this block.
        for (const auto& target : targets)
            sources.push_back({[&settings, connectionString = target.connectionString] {
                                   return std::make_unique<OdbcQuery>(kQueryComponentName, connectionString, settings);
                               },
                               target.label});
        // Whole value wins over fixed strings, and fixed strings win over the default pattern
        // match.
        const TextMatch match = options.wholeValue     ? TextMatch::Whole
                              : options.fixedStrings ? TextMatch::Literal
                                                     : TextMatch::Pattern;
        Scan scan(std::move(sources),
                  ScanOptions{texts, options.strategy, options.jobs, !options.unordered, match, options.scope,
                              options.filter, options.figures, options.comparison, options.rows,
                              options.showRowsStatement, options.maxTableRows});
        // From here an interrupt stops the scan instead of a listing; scanning is held for the
        // whole run.
        const auto scanning = underWay.Begin([&scan] { scan.Interrupt(); });
        summary = scan.Run(writer);
    } catch (const Interrupted&) {
        summary.interrupted = true; // while a server's databases were listed
    } catch (const std::exception& e) {
        // Any other failure is told at once and kept, so the summary can show it and the status
        // becomes failed.
        writer.TellFailure(e.what());
        failure = e.what();
    }
    // Databases that failed in the scan join those whose listing failed, so both the summary and
    // the status count all of them.
    failedDatabases += summary.failedSources;
    writer.WriteSummary(summary, failedDatabases, failure,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // An interruption outranks failures, and any failure outranks matches: 3 matches with 1 failed
    // database still end as failed.
    if (summary.interrupted)
        return InterruptedStatus();
    if (failure || summary.errors > 0 || summary.failedConnections > 0 || failedDatabases > 0)
        return kFailed;
    return summary.matches > 0 ? kFound : kNotFound;
}

int Run(const Options& options)
{
    try {
        if (options.listDataSources)
            return ListDataSources();
        std::string password;
        std::vector<std::string> texts = options.texts;
        // Errors from these checks are the user's own, so each is told together with the hint to
        // try the help.
        try {
            RequireLogin(options);
            for (const auto& dataSource : options.dataSources)
                RequireDataSource(dataSource, DataSourceNames());
            // Before the password, which may be asked for.
            if (options.textsFile)
                for (auto& text : ReadTextsFile(*options.textsFile))
                    texts.push_back(std::move(text));
            // A trusted connection needs no password, so none is read or asked for.
            if (!options.trustedConnection)
                password = ReadPassword(options.passwordFile);
        } catch (const Error& e) {
            TellError(e.what());
            WriteText(stderr, TryHelpText());
            return kFailed;
        }
        return Search(options, texts, password);
    } catch (const std::exception& e) {
        // Any other error, from listing data sources or from the search, is told without the help
        // hint.
        TellError(e.what());
        return kFailed;
    }
}

} // namespace

int RunCommandLine(int argc, const char* const* argv)
{
    ChooseLanguage();
    const auto parsed = ParseCommandLine(argc, argv);
    // The parser gives either an exit status, which ends the program without running anything, or
    // the options to run.
    const int* parseStatus = std::get_if<int>(&parsed);
    const int status = parseStatus ? *parseStatus : Run(std::get<Options>(parsed));
    // What was found (or the help) and could not be written is a failure.
    int ending = status;
    // A found or not-found status becomes failed when standard output could not be written, so a
    // full disk does not pass for success.
    if (const int error = StandardOutputError()) {
        TellError(Fill(Tr("cannot write standard output: %1"), {std::strerror(error)}));
        ending = kFailed;
    }
    // A driver call walked away from may still run on its thread: the process
    // ends without the exit handlers that would free what that call uses.
    if (ConnectionThread::ThreadsStillRunning()) {
        // _Exit runs no exit handlers and need not flush the streams, so every output stream is
        // flushed first.
        std::fflush(nullptr);
        std::_Exit(ending);
    }
    return ending;
}

} // namespace tabuscan::cli
