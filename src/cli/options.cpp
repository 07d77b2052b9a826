/*
 * Turns the command line into Options, or into an exit status when the run ends here. Printing
 * help or the version gives 0; a usage error, told on standard error with the usage lines and
 * hint, gives 2. CLI11 only splits the arguments: numeric and word options are bound as strings
 * and checked afterwards by Parser, so each complaint is in the user's language and names the
 * option as typed. Parser keeps each value option beside what its value needs, from kValueOptions.
 * UsageError is the only exception turned into that exit; any other passes to the caller.
 */
#include "cli/options.h"

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/help.h"
#include "cli/messages.h"
#include "cli/tell_error.h"
#include "common/errors.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace tabuscan::cli {
namespace {

// What an option's value must be, told when it is missing or wrong.
struct ValueOption {
    // Must equal, character for character, the string given to AddValue or AddValues, since
    // ValueOptionNamed finds the entry by that text.
    const char* names; // as CLI11 takes them
    const char* needs;
};

constexpr ValueOption kValueOptions[] = {
    {"-d,--data-source", TrLater("the name of an ODBC data source (--list-data-sources lists them)")},
    {"-c,--connection-string", TrLater("an ODBC connection string (Driver=...;Server=...)")},
    {"--database", TrLater("the name of a database")},
    {"-U,--login", TrLater("a login")},
    {"--password-file", TrLater("a file whose first line is the password (- for standard input)")},
    {"--login-timeout", TrLater("a number of seconds from 1 to 2000000")},
    {"--statement-timeout", TrLater("a number of seconds from 1 to 2000000")},
    {"--isolation", TrLater("read-uncommitted")},
    {"--strategy", TrLater("column or table")},
    {"-j,--jobs", TrLater("a number of connections from 1 to 16")},
    {"--table", TrLater("a pattern of table names (* any characters, ? one)")},
    {"--exclude-table", TrLater("a pattern of table names (* any characters, ? one)")},
    {"--column", TrLater("a pattern of column names (* any characters, ? one)")},
    {"--types", TrLater("a comma-separated list of text, number, guid, date, xml or all")},
    {"-e,--text", TrLater("a text to search for")},
    {"--texts-from", TrLater("a file of texts to search for, one a line (- for standard input)")},
    {"--rows", TrLater("a number of rows from 1 to 1000000")},
    {"--max-table-rows", TrLater("a number of rows from 0 up")},
    {"--value-width", TrLater("a number of characters from 1 to 4000")},
    {"-f,--format", TrLater("text or json")},
};

const ValueOption& ValueOptionNamed(std::string_view names)
{
    // The comparison is by content: names is a string_view, so == compares characters rather than
    // addresses.
    return *std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                         [&](const ValueOption& option) { return option.names == names; });
}

// The option's name as the user typed it (the last time), "-j" or "--jobs";
// its long name when no argument shows it.
std::string NameAsTyped(const CLI::Option& option, int argc, const char* const* argv)
{
    // Later arguments overwrite earlier matches, so "-j 2 --jobs=5" gives "--jobs". A short name
    // also matches with its value attached, as in "-j4", but not inside bundled flags such as
    // "-qj".
    std::string typed;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        for (const auto& name : option.get_snames())
            if (argument.starts_with("-" + name) && !argument.starts_with("--"))
                typed = "-" + name;
        for (const auto& name : option.get_lnames())
            if (argument == "--" + name || argument.starts_with("--" + name + "="))
                typed = "--" + name;
    }
    return typed.empty() ? option.get_name() : typed;
}

// A usage error in the user's words, with what a missing or wrong value must be.
class UsageError : public Error {
public:
    using Error::Error;
};

// What a pair of exclusive flags asks: one of them, or neither.
Sensitivity SensitivityAsked(const CLI::Option& sensitive, const CLI::Option& insensitive, const char* sensitiveName,
                             const char* insensitiveName)
{
    // --case-sensitive with --ignore-case is a usage error. --ignore-case alone yields
    // Insensitive, and neither flag yields AsColumn.
    if (sensitive.count() > 0 && insensitive.count() > 0)
        throw UsageError(Fill(Tr("%1 and %2 cannot go together: give one of them"), {sensitiveName, insensitiveName}));
    if (sensitive.count() > 0)
        return Sensitivity::Sensitive;
    return insensitive.count() > 0 ? Sensitivity::Insensitive : Sensitivity::AsColumn;
}

// The option pointers it records belong to the CLI::App they were added to and are read only while
// that app is in use.
class Parser {
public:
    Parser(int argc, const char* const* argv) : m_argc(argc), m_argv(argv) {}

    // An option with a value; a repeated one keeps its last value, as most programs do.
    template <typename T>
    CLI::Option* AddValue(CLI::App& app, const char* names, T& value)
    {
        // TakeLast makes "-j 2 -j 8" give "8" instead of an error.
        auto* option = app.add_option(names, value)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        m_needs.emplace_back(option, ValueOptionNamed(names).needs);
        return option;
    }
    // One that may be given again, each value kept.
    CLI::Option* AddValues(CLI::App& app, const char* names, std::vector<std::string>& values)
    {
        // allow_extra_args(false) gives each -e one value, so "-e a b" leaves b over, which Told
        // reports as one text too many.
        auto* option = app.add_option(names, values)->allow_extra_args(false);
        m_needs.emplace_back(option, ValueOptionNamed(names).needs);
        return option;
    }

    // The value of a numeric option from low to high, or the default when not given.
    template <typename Integer>
    Integer Number(const CLI::Option& option, const std::string& text, Integer low, Integer high, Integer otherwise) const
    {
        // Checked only when the option is given, so a default never has to fit the range.
        if (option.count() == 0)
            return otherwise;
        Integer number = 0;
        // from_chars must consume the whole text. "4x" stops early, " 4" and "+4" fail outright,
        // and "17" for -j parses but lies above 16; each gives WrongValue.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size() || number < low || number > high)
            throw WrongValue(option, text);
        return number;
    }
    // The value of an option that takes one of a few words; "" when not given.
    std::string Word(const CLI::Option& option, const std::string& text, std::initializer_list<std::string_view> words) const
    {
        // The match is exact and case-sensitive, so "Table" for --strategy is refused. When the
        // option is not given, the bound string is still empty and is returned as "".
        if (option.count() > 0 && std::find(words.begin(), words.end(), text) == words.end())
            throw WrongValue(option, text);
        return text;
    }

    // Returned, not thrown; Number and Word throw it. For -j 20 the English reads: -j needs a
    // number of connections from 1 to 16, not "20".
    UsageError WrongValue(const CLI::Option& option, const std::string& value) const
    {
        return UsageError(
            Fill(Tr("%1 needs %2, not \"%3\""), {NameAsTyped(option, m_argc, m_argv), NeedsOf(option), value}));
    }

    // CLI11's own errors, told in the user's language: the option that lacks
    // its value and what that value is, an option that does not exist, a
    // second TEXT.
    std::string Told(const CLI::ParseError& error, const CLI::App& app) const
    {
        // CLI11 names the option that lacks its value only in its message:
        // the message it gives for each option is compared.
        if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
            // Rebuilds the message CLI11 gives for each recorded value option that lacks its
            // value, and compares the whole text. An option not recorded falls through to the
            // general message below.
            for (const auto& [option, needs] : m_needs)
                if (std::string_view(error.what())
                    == CLI::ArgumentMismatch::TypedAtLeast(option->get_name(), 1, option->get_type_name()).what())
                    return Fill(Tr("%1 needs %2"), {NameAsTyped(*option, m_argc, m_argv), Tr(needs)});
        }
        // Only a flag converts its value here ("--count=maybe"): the values are all taken as text.
        if (dynamic_cast<const CLI::ConversionError*>(&error)) {
            // Every option of the app is tried, by rebuilding CLI11's conversion message from its
            // name and results.
            for (const auto* option : app.get_options())
                if (std::string_view(error.what()) == CLI::ConversionError(option->get_name(), option->results()).what())
                    return Fill(Tr("%1 takes no value"), {NameAsTyped(*option, m_argc, m_argv)});
        }
        if (dynamic_cast<const CLI::ExtrasError*>(&error) && !app.remaining().empty()) {
            const std::string extra = app.remaining().front();
            // A lone "-" has one character, so it is reported as a stray text, not as an unknown
            // option.
            if (extra.size() > 1 && extra.front() == '-')
                return Fill(Tr("there is no option %1"), {extra});
            return Fill(Tr("TEXT is one argument: put a text with blanks in quotes (\"%1\" is one too many)"), {extra});
        }
        // Anything else keeps CLI11's own English wording inside the translated frame.
        return Fill(Tr("cannot read the command line: %1"), {error.what()});
    }

private:
    // Returns "" for an option added without AddValue or AddValues, such as TEXT.
    std::string NeedsOf(const CLI::Option& option) const
    {
        for (const auto& [known, needs] : m_needs)
            if (known == &option)
                return Tr(needs);
        return {};
    }

    int m_argc;
    const char* const* m_argv;
    std::vector<std::pair<const CLI::Option*, const char*>> m_needs;
};

} // namespace

std::variant<Options, int> ParseCommandLine(int argc, const char* const* argv)
{
    Options options;
    Parser parser(argc, argv);
    CLI::App app("", "tabuscan-cli");
    // Called with no arguments, set_help_flag removes CLI11's own help flag. -h and --help are
    // then plain flags and print HelpText instead of CLI11's generated page.
    app.set_help_flag();
    bool help = false;
    app.add_flag("-h,--help", help);
    bool version = false;
    app.add_flag("-V,--version", version);

    parser.AddValues(app, "-d,--data-source", options.dataSources);
    parser.AddValues(app, "-c,--connection-string", options.connectionStrings);
    auto* databases = parser.AddValues(app, "--database", options.databases);
    auto* allDatabases = app.add_flag("--all-databases", options.allDatabases);
    auto* login = parser.AddValue(app, "-U,--login", options.login);
    auto* trustedConnection = app.add_flag("-E,--trusted-connection", options.trustedConnection);
    auto* passwordFile = parser.AddValue(app, "--password-file", options.passwordFile);
    // Parsed as text and converted after app.parse, so a bad value is reported by Parser in the
    // user's language rather than by CLI11.
    std::string loginTimeout, statementTimeout, isolation, strategy, jobs, valueWidth, format;
    auto* loginTimeoutOption = parser.AddValue(app, "--login-timeout", loginTimeout);
    auto* statementTimeoutOption = parser.AddValue(app, "--statement-timeout", statementTimeout);
    auto* isolationOption = parser.AddValue(app, "--isolation", isolation);
    auto* strategyOption = parser.AddValue(app, "--strategy", strategy);
    auto* jobsOption = parser.AddValue(app, "-j,--jobs", jobs);
    app.add_flag("--unordered", options.unordered);
    app.add_flag("-F,--fixed-strings", options.fixedStrings);
    app.add_flag("--all-schemas", options.scope.allSchemas);
    auto* views = app.add_flag("--views", options.scope.views);
    parser.AddValues(app, "--table", options.filter.tables);
    parser.AddValues(app, "--exclude-table", options.filter.excludedTables);
    parser.AddValues(app, "--column", options.filter.columns);
    std::string types;
    auto* typesOption = parser.AddValue(app, "--types", types);
    // These flags have no bound variable: only their counts are read, in SensitivityAsked.
    auto* caseSensitive = app.add_flag("--case-sensitive");
    auto* ignoreCase = app.add_flag("--ignore-case");
    auto* accentSensitive = app.add_flag("--accent-sensitive");
    auto* ignoreAccents = app.add_flag("--ignore-accents");
    app.add_flag("-x,--whole-value", options.wholeValue);
    std::string rows, maxTableRows;
    auto* rowsOption = parser.AddValue(app, "--rows", rows);
    app.add_flag("--select", options.showRowsStatement);
    auto* maxTableRowsOption = parser.AddValue(app, "--max-table-rows", maxTableRows);
    std::vector<std::string> texts;
    auto* textOptions = parser.AddValues(app, "-e,--text", texts);
    auto* textsFileOption = parser.AddValue(app, "--texts-from", options.textsFile);
    app.add_flag("--count", options.figures.count);
    bool showValue = false;
    app.add_flag("--show-value", showValue);
    auto* valueWidthOption = parser.AddValue(app, "--value-width", valueWidth);
    auto* formatOption = parser.AddValue(app, "-f,--format", format);
    app.add_flag("-q,--quiet", options.quiet);
    app.add_flag("--list-data-sources", options.listDataSources);
    std::string text;
    // A second positional argument is left over as an ExtrasError, which Told turns into the
    // one-too-many message.
    app.add_option("TEXT", text);

    try {
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& e) {
            // Only parse errors are translated here. The UsageError thrown goes to the outer
            // catch, together with those thrown below.
            throw UsageError(parser.Told(e, app));
        }
        // Answered before any other check, so --help needs no data source or TEXT. When both are
        // given, help wins. kFound is 0.
        if (help || version) {
            WriteText(stdout, help ? HelpText() : VersionText());
            return kFound;
        }
        options.loginTimeoutSeconds =
            parser.Number(*loginTimeoutOption, loginTimeout, 1, 2000000, options.loginTimeoutSeconds);
        options.statementTimeoutSeconds =
            parser.Number(*statementTimeoutOption, statementTimeout, 1, 2000000, options.statementTimeoutSeconds);
        options.jobs = parser.Number(*jobsOption, jobs, 1, 16, options.jobs);
        // The width is read even without --show-value: rows.valueWidth takes it below, while
        // figures.valueWidth stays 0.
        const int width = parser.Number(*valueWidthOption, valueWidth, 1, 4000, 60);
        options.figures.valueWidth = showValue ? static_cast<std::size_t>(width) : 0;
        // Only one word is accepted, so a given option means true, and an absent one gives "" and
        // false.
        options.readUncommitted = !parser.Word(*isolationOption, isolation, {"read-uncommitted"}).empty();
        // When the option is absent, Word returns "", which is not "table", so column is the
        // default.
        options.strategy =
            parser.Word(*strategyOption, strategy, {"column", "table"}) == "table" ? Strategy::Table : Strategy::Column;
        options.format = parser.Word(*formatOption, format, {"text", "json"}) == "json" ? Format::Json : Format::Text;
        // Checks on combinations run after every value is known, in this order; the first failure
        // is the one reported.
        if (databases->count() > 0 && allDatabases->count() > 0)
            throw UsageError(Tr("--database and --all-databases cannot go together"));
        // Windows authentication logs in as the user: no login, no password.
        if (trustedConnection->count() > 0 && login->count() > 0)
            throw UsageError(Tr("-E logs in as you, with no login: leave out -U"));
        if (trustedConnection->count() > 0 && passwordFile->count() > 0)
            throw UsageError(Tr("-E logs in as you, with no password: leave out --password-file"));
        // --list-data-sources needs neither a source nor a text.
        if (!options.listDataSources) {
            if (options.dataSources.empty() && options.connectionStrings.empty())
                throw UsageError(Tr("one of --data-source and --connection-string is needed"));
            if (app.count("TEXT") > 0 && (textOptions->count() > 0 || textsFileOption->count() > 0))
                throw UsageError(Tr("TEXT goes alone or with -e before it, never both: give each text as -e TEXT"));
            if (app.count("TEXT") == 0 && textOptions->count() == 0 && textsFileOption->count() == 0)
                throw UsageError(Tr("TEXT is needed: what to search for (or -e TEXT, --texts-from FILE)"));
            if (views->count() > 0 && !options.scope.allSchemas)
                throw UsageError(Tr("--views needs --all-schemas"));
        }
        // ParseKinds returns no value for a bad list, and the message then lists the words
        // KindWords gives.
        if (typesOption->count() > 0) {
            const auto kinds = ParseKinds(types);
            if (!kinds)
                throw UsageError(
                    Fill(Tr("--types takes a comma-separated list of %1, not \"%2\""), {std::string(KindWords()), types}));
            options.scope.kinds = *kinds;
        }
        options.comparison.letterCase = SensitivityAsked(*caseSensitive, *ignoreCase, "--case-sensitive", "--ignore-case");
        options.comparison.accents =
            SensitivityAsked(*accentSensitive, *ignoreAccents, "--accent-sensitive", "--ignore-accents");
        // Without --rows the count is 0, below the range the option itself allows.
        options.rows.count = static_cast<std::size_t>(parser.Number(*rowsOption, rows, 1, 1000000, 0));
        options.rows.valueWidth = static_cast<std::size_t>(width);
        // Left at the value Options already holds unless given; 0 is accepted.
        if (maxTableRowsOption->count() > 0)
            options.maxTableRows =
                parser.Number(*maxTableRowsOption, maxTableRows, 0LL, std::numeric_limits<long long>::max(), 0LL);
        // Standard input can serve only one of the two.
        if (options.textsFile == "-" && options.passwordFile == "-")
            throw UsageError(Tr("--texts-from - and --password-file - cannot both read standard input: put one in a file"));
        // TEXT alone gives a one-element list. Otherwise the list holds the -e values in order,
        // none when only --texts-from is given.
        options.texts = app.count("TEXT") > 0 ? std::vector<std::string>{text} : texts;
        // A file's texts hold no empty one: ReadTextsFile refuses it.
        if (options.wholeValue && std::find(options.texts.begin(), options.texts.end(), "") != options.texts.end())
            throw UsageError(Tr("-x compares whole values and needs a text that is not empty"));
    } catch (const UsageError& e) {
        // TellError comes first, then the usage lines and the hint; kFailed is 2.
        TellError(e.what());
        WriteText(stderr, UsageText() + TryHelpText());
        return kFailed;
    }
    return options;
}

} // namespace tabuscan::cli
