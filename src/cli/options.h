#pragma once

#include "cli/format.h"
#include "scan/scan.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tabuscan::cli {

struct Options {
    std::vector<std::string> dataSources;
    std::vector<std::string> connectionStrings;
    std::vector<std::string> databases;
    bool allDatabases = false;
    std::string login;
    // Windows authentication: Trusted_Connection=Yes, no login, no password.
    bool trustedConnection = false;
    std::optional<std::string> passwordFile;
    Format format = Format::Text;
    bool quiet = false;
    int statementTimeoutSeconds = 30;
    int loginTimeoutSeconds = 15;
    bool listDataSources = false;
    Strategy strategy = Strategy::Column;
    int jobs = 1;
    bool unordered = false;
    bool fixedStrings = false;
    bool readUncommitted = false;
    ListingScope scope;
    NameFilter filter;
    TableProbeFigures figures;
    ComparisonAsked comparison;
    bool wholeValue = false;
    MatchingRows rows;
    bool showRowsStatement = false;
    std::optional<long long> maxTableRows;
    std::vector<std::string> texts; // TEXT, or those of -e
    std::optional<std::string> textsFile; // --texts-from: more texts, read when the search starts
};

// The options, or the exit status when there is nothing more to do: after
// --help or --version, written to standard output (0), or after a usage error
// told on standard error (2).
std::variant<Options, int> ParseCommandLine(int argc, const char* const* argv);

} // namespace tabuscan::cli
