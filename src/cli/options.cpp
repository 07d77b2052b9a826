#include "cli/options.h"

#include <CLI/CLI.hpp>

#include <ostream>

#ifndef TABUSCAN_VERSION
#error "TABUSCAN_VERSION comes from the build"
#endif

namespace tabuscan::cli {
namespace {

constexpr const char* kUsage = "Usage: tabuscan-cli (-d NAME | -c STRING)... [-U LOGIN] [OPTION]... TEXT\n"
                               "       tabuscan-cli --list-data-sources";

// Written by hand, like the help of the programs people already use.
constexpr const char* kHelp = R"(Usage: tabuscan-cli (-d NAME | -c STRING)... [-U LOGIN] [OPTION]... TEXT
       tabuscan-cli --list-data-sources
Find the columns of a SQL Server database that hold TEXT.

Lists the user tables, lists the text columns of each, and asks the server,
column by column, whether any row is like '%TEXT%': LIKE's %, _ and [ keep
their meaning. Writes each column that holds the text, and each probe that
fails, as the lines of the window's result box.

Connection:
  -d, --data-source NAME      an ODBC data source (see --list-data-sources)
  -c, --connection-string S   a whole ODBC connection string instead, e.g.
                "Driver=FreeTDS;Server=host;Port=1433;Database=db;TDS_Version=7.4"
                              -d and -c may be given again: each is searched
      --database NAME         search the database NAME of each data source
                              instead of its own; may be given again
      --all-databases         search every user database of each server (a
                              database the login cannot open is an error line)
                              When more than one database or source is
                              searched, each line starts with its name and ":"
                              (JSON: "source"); they are searched one after
                              another, each with --jobs connections.
  -U, --login NAME            the login
      --password-file FILE    the password is the first line of FILE
                              (- reads it from standard input)
      --login-timeout S       seconds connecting may take (default 15)
      --statement-timeout S   seconds one statement may take (default 30)
      --isolation read-uncommitted
                              read rows that writers have not committed yet,
                              never waiting on their locks (default: the
                              driver's level)

Search:
      --strategy column|table
                              column (default): one probe per column, the
                              statements of the window; table: one statement
                              per table answers for all its text columns in
                              one scan
  -j, --jobs N                N connections at once, 1 (default) to 16
      --unordered             write each line as soon as it is known, not in
                              the order of the tables and columns
      --all-schemas           every table of every schema, each probed as
                              [SCHEMA].[TABLE] and written [S].[T].[C];
                              without it the tables that a bare name reaches
                              (the window's), and the others are named on
                              standard error
      --views                 views too (with --all-schemas)
      --table GLOB            only the tables GLOB takes (* any characters,
                              ? one; with a "." it is matched against
                              SCHEMA.TABLE); may be given again
      --exclude-table GLOB    not the tables GLOB takes; may be given again
      --column GLOB           only the columns GLOB takes (with a ".", against
                              TABLE.COLUMN); may be given again
      --count                 each matching column's count of matching rows
      --show-value            one matching value of each matching column (the
                              largest), control characters shown as \n, \xHH
      --value-width N         characters of the value shown (default 60)
                              With --strategy table the count and the value
                              come from the one scan of each table; with
                              column, each matching column is scanned again.

Output:
  -f, --format text|json      text (default): one line per column that holds
                              the text, T.[C], and per failed probe,
                              T.[C]********* Chyba:MESSAGE, then a tab and the
                              count, a tab and the value when asked for; json:
                              one JSON object per line, and a summary object
                              last
  -q, --quiet                 no progress line on standard error
      --list-data-sources     print the names of the ODBC data sources, one
                              per line, and exit
  -h, --help                  print this help and exit
      --version               print the version and exit

The password never goes on the command line: it is the first line of
--password-file, else the environment variable TABUSCAN_PASSWORD, else it is
asked for ("Heslo: ", not echoed) when standard input is a terminal, else
there is none.

Exit status: 0 if a column holds the text and nothing failed, 1 if none holds
it and nothing failed, 2 if anything failed (a connection, a listing, a probe,
whose line is written all the same), 130 if interrupted (Ctrl-C or SIGTERM
cancel the running statements; what was found is written).

Environment: ODBCINI and ODBCSYSINI name unixODBC's data source files;
TABUSCAN_PASSWORD holds the password.
)";

} // namespace

std::variant<Options, int> ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    Options options;
    CLI::App app("", "tabuscan-cli");
    app.set_help_flag();
    bool help = false;
    app.add_flag("-h,--help", help);
    app.set_version_flag("--version", std::string("tabuscan-cli ") + TABUSCAN_VERSION);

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
        if (help) {
            out << kHelp;
            return 0;
        }
        if (!options.listDataSources) {
            if (options.dataSources.empty() && options.connectionStrings.empty())
                throw CLI::ValidationError("one of --data-source and --connection-string is needed");
            if (app.count("TEXT") == 0)
                throw CLI::RequiredError("TEXT");
            if (views->count() > 0 && !options.scope.allSchemas)
                throw CLI::ValidationError("--views needs --all-schemas");
        }
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "tabuscan-cli: " << e.what() << "\n" << kUsage << "\nTry 'tabuscan-cli --help' for more information.\n";
        return 2;
    }
    options.readUncommitted = !isolation.empty();
    options.strategy = strategy == "table" ? Strategy::Table : Strategy::Column;
    options.format = format == "json" ? Format::Json : Format::Text;
    options.figures.valueWidth = showValue ? valueWidth : 0;
    return options;
}

} // namespace tabuscan::cli
