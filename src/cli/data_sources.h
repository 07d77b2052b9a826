#pragma once

#include <string>
#include <vector>

namespace tabuscan::cli {

// The names of the ODBC data sources, in the driver manager's order.
std::vector<std::string> DataSourceNames();

// The names nearest to the one given, letter case aside: those a few typing
// slips away, or holding it, or held in it; nearest first, at most three.
std::vector<std::string> ClosestNames(const std::string& name, const std::vector<std::string>& names);

// Throws Error when no data source has the name, letter case aside (the
// driver managers find a data source so): the message names the closest ones
// and where the list comes from.
void RequireDataSource(const std::string& name, const std::vector<std::string>& names);

// Where data sources come from, for a machine that has none.
std::string WhereDataSourcesComeFrom();

} // namespace tabuscan::cli
