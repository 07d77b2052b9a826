#pragma once

#include "cli/interrupts.h"
#include "cli/options.h"
#include "connection/odbc_query.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tabuscan::cli {

// One database that a run searches, and the name its lines carry when the
// run searches more than one ("" when it searches only this one).
struct SearchTarget {
    std::string connectionString;
    std::string label;
};

// A data source or connection string of the options: the query component's
// connection string for it, and its name in lines and messages, never a
// secret: a data source's name, or a connection string's server (and port)
// and the database it names ("db1/Sales"; "connection string N", the Nth
// -c, when it names neither). A name given twice gets " #N", N the place of
// the source among all.
struct Source {
    std::string connectionString;
    std::string name;
    std::optional<std::string> ownDatabase; // the one a connection string names
};

// The sources of the options, in their order: -d, then -c. With -E each goes
// through SQLDriverConnect with Trusted_Connection=Yes and without a login or
// password.
std::vector<Source> SourcesOf(const Options& options, const std::string& password);

// The data sources and connection strings of the options, each in every
// database asked for: those --database names, or with --all-databases the
// user databases the source's server lists, or else its own. A source whose
// databases cannot be listed is told to `tell` and left out; an interrupt ends
// the listing, which throws Interrupted.
std::vector<SearchTarget> SearchTargets(const Options& options, const std::string& password, const QuerySettings& settings,
                                        WorkUnderWay& underWay, const std::function<void(const std::string&)>& tell);

} // namespace tabuscan::cli
