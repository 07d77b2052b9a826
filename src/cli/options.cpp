#include "cli/options.h"

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/help.h"
#include "cli/messages.h"
#include "cli/tell_error.h"

#include <CLI/CLI.hpp>

namespace tabuscan::cli {

std::variant<Options, int> ParseCommandLine(int argc, const char* const* argv)
{
    Options options;
    CLI::App app("", "tabuscan-cli");
    app.set_help_flag();
    bool help = false;
    app.add_flag("-h,--help", help);
    bool version = false;
    app.add_flag("-V,--version", version);

    app.add_option("-d,--data-source", options.dataSources)->allow_extra_args(false);
    app.add_option("-c,--connection-string", options.connectionStrings)->allow_extra_args(false);
    auto* databases = app.add_option("--database", options.databases)->allow_extra_args(false);
    app.add_flag("--all-databases", options.allDatabases)->excludes(databases);
    app.add_option("-U,--login", options.login);
    app.add_option("--password-file", options.passwordFile);
    app.add_option("--login-timeout", options.loginTimeoutSeconds)->check(CLI::Range(1, 2000000));
    app.add_option("--statement-timeout", options.statementTimeoutSeconds)->check(CLI::Range(1, 2000000));
    std::string isolation;
    app.add_option("--isolation", isolation)->check(CLI::IsMember({"read-uncommitted"}));
    std::string strategy = "column";
    app.add_option("--strategy", strategy)->check(CLI::IsMember({"column", "table"}));
    app.add_option("-j,--jobs", options.jobs)->check(CLI::Range(1, 16));
    app.add_flag("--unordered", options.unordered);
    app.add_flag("-F,--fixed-strings", options.fixedStrings);
    app.add_flag("--all-schemas", options.scope.allSchemas);
    auto* views = app.add_flag("--views", options.scope.views);
    app.add_option("--table", options.filter.tables)->allow_extra_args(false);
    app.add_option("--exclude-table", options.filter.excludedTables)->allow_extra_args(false);
    app.add_option("--column", options.filter.columns)->allow_extra_args(false);
    app.add_flag("--count", options.figures.count);
    bool showValue = false;
    app.add_flag("--show-value", showValue);
    std::size_t valueWidth = 60;
    app.add_option("--value-width", valueWidth)->check(CLI::Range(1, 4000));
    std::string format = "text";
    app.add_option("-f,--format", format)->check(CLI::IsMember({"text", "json"}));
    app.add_flag("-q,--quiet", options.quiet);
    app.add_flag("--list-data-sources", options.listDataSources);
    app.add_option("TEXT", options.text);

    try {
        app.parse(argc, argv);
        if (help || version) {
            WriteText(stdout, help ? HelpText() : VersionText());
            return kFound;
        }
        if (!options.listDataSources) {
            if (options.dataSources.empty() && options.connectionStrings.empty())
                throw CLI::ValidationError(Tr("one of --data-source and --connection-string is needed"));
            if (app.count("TEXT") == 0)
                throw CLI::ValidationError(Tr("TEXT is needed: what to search for"));
            if (views->count() > 0 && !options.scope.allSchemas)
                throw CLI::ValidationError(Tr("--views needs --all-schemas"));
        }
    } catch (const CLI::ParseError& e) {
        TellError(e.what());
        WriteText(stderr, UsageText() + TryHelpText());
        return kFailed;
    }
    options.readUncommitted = !isolation.empty();
    options.strategy = strategy == "table" ? Strategy::Table : Strategy::Column;
    options.format = format == "json" ? Format::Json : Format::Text;
    options.figures.valueWidth = showValue ? valueWidth : 0;
    return options;
}

} // namespace tabuscan::cli
