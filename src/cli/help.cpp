/*
 * Builds the texts the command line prints about itself: the two usage lines, the whole --help
 * page, the version line and the hint after a usage error. Each sentence goes through Tr when its
 * function runs, so the language chosen by ChooseLanguage applies. HelpText starts from UsageText
 * and appends one translated block per section, with bare blank lines between them. Example
 * commands stay as written and only their descriptions are looked up, so one table serves every
 * catalog.
 */
#include "cli/help.h"

#include "cli/messages.h"

#ifndef TABUSCAN_VERSION
#error "TABUSCAN_VERSION comes from the build"
#endif

namespace tabuscan::cli {
namespace {

// A command shown under Examples and what it does. Tr cannot run in a constant expression, so each
// description is only marked with TrLater in the table and is looked up with Tr in HelpText.
struct Example {
    const char* command;
    const char* what;
};

// Commands are the same in every language; only what they do is translated.
constexpr Example kExamples[] = {
    {"tabuscan-cli -d Sales -U reader Novák", TrLater("search the data source Sales; the password is asked for")},
    {"tabuscan-cli -c \"Driver=FreeTDS;Server=db1;Port=1433;Database=Sales;TDS_Version=7.4\" -U reader Novák",
     TrLater("connect with a connection string instead of a data source")},
    {"tabuscan-cli -d Sales -U reader --password-file ~/.sales --format json Novák > found.jsonl",
     TrLater("JSON lines for a script, the password from a file")},
    {"tabuscan-cli -d Sales -U reader --strategy table --jobs 4 Novák",
     TrLater("faster: one statement per table, four connections at once")},
    {"tabuscan-cli -d Sales -U reader -F 100%", TrLater("the text as typed: %, _ and [ match only themselves")},
    {"tabuscan-cli -d Sales -E Novák", TrLater("Windows authentication: log in as you, as sqlcmd -E does")},
};

} // namespace

std::string UsageText()
{
    // Both lines are one catalog entry, the second line's indentation included. ParseCommandLine
    // also writes them to standard error after a usage error, followed by TryHelpText.
    return Tr("Usage: tabuscan-cli (-d NAME | -c STRING) (-U LOGIN | -E) [OPTION]... TEXT\n"
              "       tabuscan-cli --list-data-sources\n");
}

std::string HelpText()
{
    // Starting from UsageText makes --help begin with the same two lines that a usage error shows.
    std::string help = UsageText();
    help += Tr("Find the columns of a SQL Server database that hold TEXT.\n");
    // Blank lines between sections are added bare, outside Tr, so no catalog entry holds them.
    help += "\n";
    help += Tr("Examples:\n");
    // Each example becomes two lines. For the last one that is "  tabuscan-cli -d Sales -E Novák",
    // then its description in the chosen language, indented by six spaces.
    for (const auto& example : kExamples)
        help += std::string("  ") + example.command + "\n      " + Tr(example.what) + "\n";
    help += "\n";
    // Each Tr block is a whole paragraph, so a translator can reflow it. The English is the
    // catalog key, and gettext returns the English unchanged when a catalog has no entry for it.
    // Editing a word here therefore shows the English in every language until the catalogs are
    // brought up to date.
    help += Tr("Lists the user tables, lists the text columns of each, and asks the server,\n"
               "column by column, whether any row is like '%TEXT%': LIKE's %, _ and [ keep\n"
               "their meaning unless -F is given. Writes each column that holds the text, and\n"
               "each probe that fails, as the lines of the window's result box.\n");
    help += "\n";
    // Option descriptions line up in one column, and continuation lines are indented to it.
    // Because the block is one entry, a translation lines up its own. The only --isolation word
    // named here is the one Word accepts in ParseCommandLine.
    help += Tr("Connection:\n"
               "  -d, --data-source NAME      an ODBC data source (see --list-data-sources);\n"
               "                              the database is the data source's\n"
               "  -c, --connection-string S   a whole ODBC connection string instead\n"
               "  -U, --login NAME            the login\n"
               "  -E, --trusted-connection    Windows authentication: log in as you\n"
               "                              (Trusted_Connection=Yes), no login, no password\n"
               "      --password-file FILE    the password is the first line of FILE\n"
               "                              (- reads it from standard input)\n"
               "      --login-timeout S       seconds connecting may take (default 15)\n"
               "      --statement-timeout S   seconds one statement may take (default 30)\n"
               "      --isolation read-uncommitted\n"
               "                              read rows that writers have not committed yet,\n"
               "                              never waiting on their locks (default: the\n"
               "                              driver's level)\n");
    help += "\n";
    // The range 1 to 16 and the words column and table are the ones ParseCommandLine checks. A
    // change there needs the same change here.
    help += Tr("Search:\n"
               "  -F, --fixed-strings         match TEXT as typed: %, _ and [ are no wildcards\n"
               "      --strategy column|table\n"
               "                              column (default): one probe per column, the\n"
               "                              statements of the window; table: one statement\n"
               "                              per table answers for all its text columns in\n"
               "                              one scan\n"
               "  -j, --jobs N                N connections at once, 1 (default) to 16\n"
               "      --unordered             write each line as soon as it is known, not in\n"
               "                              the order of the tables and columns\n");
    help += "\n";
    // The default of 60 is the same literal that ParseCommandLine passes for --value-width.
    // ParseCommandLine also refuses --views without --all-schemas, as written here.
    help += Tr("Whole servers:\n"
               "  -d and -c may be given again: the data sources are searched at once\n"
               "      --database NAME         search the database NAME of each data source\n"
               "                              instead of its own; may be given again\n"
               "      --all-databases         every user database of each server (a database\n"
               "                              the login cannot open is one error line)\n"
               "      --all-schemas           every table of every schema, probed as\n"
               "                              [SCHEMA].[TABLE] and written [S].[T].[C];\n"
               "                              without it, the tables a bare name reaches (the\n"
               "                              window's), the others named on standard error\n"
               "      --views                 views too (with --all-schemas)\n"
               "      --table GLOB            only the tables GLOB takes (* any characters, ?\n"
               "                              one; with a \".\", against SCHEMA.TABLE); again\n"
               "      --exclude-table GLOB    not the tables GLOB takes; may be given again\n"
               "      --column GLOB           only the columns GLOB takes (with a \".\",\n"
               "                              against TABLE.COLUMN); may be given again\n"
               "      --count                 each matching column's count of matching rows\n"
               "      --show-value            its largest matching value, control characters\n"
               "                              written as \\n, \\xHH\n"
               "      --value-width N         characters of the value (default 60)\n"
               "Over several databases each line starts with the database's name and \":\"\n"
               "(JSON: \"source\"; a connection string's server and database, never its\n"
               "login or password), in the order of the databases; the --jobs connections\n"
               "serve them all at once. The count and the value follow the line after\n"
               "tabs; with --strategy table they come from the one scan of each table,\n"
               "with column a matching column is scanned again.\n");
    help += "\n";
    // Each pair of flags is exclusive: SensitivityAsked refuses both of a pair at once. Giving
    // neither leaves each column's own comparison.
    help += Tr("Kinds of column and comparison:\n"
               "      --types LIST            the kinds of column searched, a comma-separated\n"
               "                              list of text (default: the columns with a\n"
               "                              collation), number (a value equal to TEXT when\n"
               "                              TEXT is a number), guid (equal to a whole GUID,\n"
               "                              or holding a piece of one), date (its ISO 8601\n"
               "                              text: 2024-05-17, 10:20:30), xml (its text), all\n"
               "      --case-sensitive, --ignore-case\n"
               "                              letter case as asked, under the variant of each\n"
               "                              column's collation (default: as it compares)\n"
               "      --accent-sensitive, --ignore-accents\n"
               "                              accents as asked, the same way\n"
               "A column whose collation has no such variant is compared under\n"
               "Latin1_General_100_... (or Latin1_General_...) of that sensitivity over an\n"
               "nvarchar of its value; such columns are named on standard error.\n");
    help += "\n";
    // The range 1 to 1000000 of --rows matches ParseCommandLine's check. That function also
    // refuses -x with an empty text.
    help += Tr("The hit:\n"
               "  -x, --whole-value           the whole value is TEXT, as the server compares\n"
               "                              (= TEXT: an index can serve it; text and ntext\n"
               "                              by LIKE without wildcards)\n"
               "  -e, --text TEXT             a text to search for; again for each text, in\n"
               "                              place of TEXT at the end\n"
               "      --texts-from FILE       the texts, one a line (- reads standard input)\n"
               "      --rows N                up to N of each matching column's rows (1 to\n"
               "                              1000000), first by key, each on a line of its\n"
               "                              own after a tab: the key as [K]=value, a tab,\n"
               "                              the value cut at --value-width\n"
               "      --select                a statement that shows the matching rows, on a\n"
               "                              line after a tab\n"
               "      --max-table-rows N      do not read a table that the catalog counts\n"
               "                              more than N rows in; those left out are named\n"
               "                              on standard error\n"
               "With several texts each line starts with its text and a tab (JSON: \"text\");\n"
               "with --strategy table one scan of each table answers all of them.\n");
    help += "\n";
    // text and json are the words ParseCommandLine's Word accepts for -f, and text is what it
    // picks when -f is absent.
    help += Tr("Output:\n"
               "  -f, --format text|json      text (default): one line per column that holds\n"
               "                              the text, T.[C], and per failed probe,\n"
               "                              T.[C]********* Chyba:MESSAGE; json: one JSON\n"
               "                              object per line, and a summary object last\n"
               "  -q, --quiet                 no progress line on standard error (there is\n"
               "                              one only on a terminal whose TERM is set and\n"
               "                              not dumb)\n"
               "      --list-data-sources     print the names of the ODBC data sources, one\n"
               "                              per line, and exit\n"
               "  -h, --help                  print this help and exit\n"
               "  -V, --version               print the version and exit\n");
    help += "\n";
    // These are fixed words with no logic behind them. They must be edited whenever the way the
    // password is obtained changes.
    help += Tr("The password never goes on the command line: it is the first line of\n"
               "--password-file, else the environment variable TABUSCAN_PASSWORD, else it is\n"
               "asked for, not echoed, when standard input is a terminal, else there is none.\n");
    help += "\n";
    // The statuses are written out literally. 0, 1, 2 and 130 are kFound, kNotFound, kFailed and
    // kInterrupted of exit_status.h, and 143 is the 128 + SIGTERM that InterruptedStatus gives.
    // The text and the constants change together.
    help += Tr("Exit status: 0 if a column holds the text and nothing failed, 1 if none holds\n"
               "it and nothing failed, 2 if anything failed (a connection, a listing, a probe,\n"
               "whose line is written all the same), 130 if interrupted by Ctrl-C (SIGINT),\n"
               "143 by SIGTERM (both cancel the running statements; what was found is\n"
               "written).\n");
    help += "\n";
    // These are the variables that ChooseLanguage and gettext consult.
    help += Tr("Environment: ODBCINI and ODBCSYSINI name unixODBC's data source files;\n"
               "TABUSCAN_PASSWORD holds the password; LANGUAGE, LC_ALL, LC_MESSAGES and LANG\n"
               "choose the language of the messages.\n");
    // The page ends with the environment paragraph's own newline, with no blank line after it.
    return help;
}

// Not translated: the program name and the build's TABUSCAN_VERSION. The #error above stops a
// build that lacks the macro, and the macro must expand to a string literal or char pointer for
// the concatenation.
std::string VersionText()
{
    return std::string("tabuscan-cli ") + TABUSCAN_VERSION + "\n";
}

std::string TryHelpText()
{
    // The last line of a usage error, written after UsageText by ParseCommandLine.
    return Tr("Try 'tabuscan-cli --help' for more information.\n");
}

} // namespace tabuscan::cli
