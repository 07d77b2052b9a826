#pragma once

#include "cli/interrupts.h"
#include "cli/options.h"
#include "connection/odbc_query.h"

#include <functional>
#include <string>
#include <vector>

namespace tabuscan::cli {

// One database that a run searches, and the name its lines carry when the
// run searches more than one ("" when it searches only this one).
struct SearchTarget {
    std::string connectionString;
    std::string label;
};

// The data sources and connection strings of the options, each in every
// database asked for: those --database names, or with --all-databases the
// user databases the source's server lists, or else its own. A source whose
// databases cannot be listed is told to `tell` and left out; an interrupt ends
// the listing, which throws Interrupted.
std::vector<SearchTarget> SearchTargets(const Options& options, const std::string& password, const QuerySettings& settings,
                                        WorkUnderWay& underWay, const std::function<void(const std::string&)>& tell);

} // namespace tabuscan::cli
