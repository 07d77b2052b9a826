#include "cli/databases.h"

#include "cli/messages.h"

#include "connection/connection_string.h"
#include "scan/catalog.h"
#include "common/errors.h"
#include "search/listing.h"

#include <exception>

namespace tabuscan::cli {
namespace {

struct Source {
    std::string connectionString;
    std::string name;
};

std::vector<std::string> DatabasesOf(const Source& source, const QuerySettings& settings, WorkUnderWay& underWay)
{
    OdbcQuery query(kQueryComponentName, source.connectionString, settings);
    const auto listing = underWay.Begin([&query] { query.Interrupt(); });
    std::vector<std::string> names;
    ForEachRow(query, DatabaseListStatement(), [] {}, [&](Query& row) { names.push_back(WholeName(row, "name")); });
    query.Close();
    return names;
}

} // namespace

std::vector<SearchTarget> SearchTargets(const Options& options, const std::string& password, const QuerySettings& settings,
                                        WorkUnderWay& underWay, const std::function<void(const std::string&)>& tell)
{
    std::vector<Source> sources;
    for (const auto& dataSource : options.dataSources)
        sources.push_back({ConnectionStringFor(dataSource, options.login, password), dataSource});
    for (const auto& odbcString : options.connectionStrings)
        sources.push_back({DriverConnectionStringFor(odbcString, options.login, password), odbcString});

    std::vector<SearchTarget> targets;
    for (const auto& source : sources) {
        std::vector<std::string> databases = options.databases;
        if (options.allDatabases) {
            try {
                databases = DatabasesOf(source, settings, underWay);
            } catch (const Interrupted&) {
                throw;
            } catch (const std::exception& e) {
                tell(Fill(Tr("%1: cannot list its databases: %2"), {source.name, e.what()}));
                continue;
            }
        }
        if (databases.empty() && !options.allDatabases)
            targets.push_back({source.connectionString, sources.size() > 1 ? source.name : ""});
        for (const auto& database : databases)
            targets.push_back({WithInitialCatalog(source.connectionString, database),
                               sources.size() > 1 ? source.name + "/" + database : database});
    }
    if (targets.size() == 1)
        targets.front().label.clear();
    return targets;
}

} // namespace tabuscan::cli
