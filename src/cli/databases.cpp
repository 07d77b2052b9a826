/*
 * Turns the command line options into the connection strings to search, each with a label.
 * SourcesOf makes one source per -d data source and per -c connection string, with the login and
 * password or a trusted connection worked in, and numbers the sources that would show alike.
 * SearchTargets then expands each source into one target per named database, or per database the
 * server lists when all databases are asked for. With neither, the source itself becomes the
 * target. Labels carry the source name only when there are several sources, and a lone target has
 * no label.
 */
#include "cli/databases.h"

#include "cli/messages.h"

#include "connection/connection_string.h"
#include "connection/odbc_connection_string.h"
#include "scan/catalog.h"
#include "common/errors.h"
#include "search/listing.h"

#include <algorithm>
#include <exception>

namespace tabuscan::cli {
namespace {

// Opens its own query on the source, lets an interrupt stop it while the list is read, and closes
// it before returning; errors go up to SearchTargets.
std::vector<std::string> DatabasesOf(const Source& source, const QuerySettings& settings, WorkUnderWay& underWay)
{
    OdbcQuery query(kQueryComponentName, source.connectionString, settings);
    const auto listing = underWay.Begin([&query] { query.Interrupt(); });
    std::vector<std::string> names;
    // Names are kept in the order the listing statement returns them, each read whole from the
    // "name" column.
    ForEachRow(query, DatabaseListStatement(), [] {}, [&](Query& row) { names.push_back(WholeName(row, "name")); });
    query.Close();
    return names;
}

// A connection string's server and port, or its data source.
std::optional<std::string> ServerOf(const std::vector<OdbcAttribute>& attributes)
{
    // Keys are tried in this order and the first nonempty one wins; a port follows a comma, so
    // Server=db1;Port=1433 shows as "db1,1433".
    for (const char* key : {"Server", "Address", "Addr", "DSN"})
        if (auto server = OdbcAttributeValue(attributes, key); server && !server->empty()) {
            const auto port = OdbcAttributeValue(attributes, "Port");
            return port && !port->empty() ? *server + "," + *port : *server;
        }
    return std::nullopt;
}

// The source's name and the database it names itself, if any.
std::string Shown(const Source& source)
{
    return source.name + (source.ownDatabase ? "/" + *source.ownDatabase : "");
}

} // namespace

std::vector<Source> SourcesOf(const Options& options, const std::string& password)
{
    std::vector<Source> sources;
    // Data sources come first, then connection strings, each in the order given.
    for (const auto& dataSource : options.dataSources)
        sources.push_back({options.trustedConnection ? DriverConnectionStringFor(TrustedConnectionTo(dataSource), "", "")
                                                     : ConnectionStringFor(dataSource, options.login, password),
                           dataSource, std::nullopt});
    for (std::size_t i = 0; i < options.connectionStrings.size(); ++i) {
        const auto& odbcString = options.connectionStrings[i];
        const auto attributes = ParseOdbcConnectionString(odbcString);
        const auto database = OdbcAttributeValue(attributes, "Database");
        // A string with no server or data source is labelled by its place among the strings,
        // "connection string 2" for the second; a nonempty Database is kept for the label.
        sources.push_back({options.trustedConnection ? DriverConnectionStringFor(WithTrustedConnection(odbcString), "", "")
                                                     : DriverConnectionStringFor(odbcString, options.login, password),
                           ServerOf(attributes).value_or("connection string " + std::to_string(i + 1)),
                           database && !database->empty() ? database : std::nullopt});
    }
    // Sources that would show alike, name and own database together, get their place among all
    // sources appended: the same -d given twice becomes "X" and "X #2".
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const bool repeated = std::any_of(sources.begin(), sources.begin() + static_cast<std::ptrdiff_t>(i),
                                          [&](const Source& earlier) { return Shown(earlier) == Shown(sources[i]); });
        if (repeated)
            sources[i].name += " #" + std::to_string(i + 1);
    }
    return sources;
}

std::vector<SearchTarget> SearchTargets(const Options& options, const std::string& password, const QuerySettings& settings,
                                        WorkUnderWay& underWay, const std::function<void(const std::string&)>& tell)
{
    const std::vector<Source> sources = SourcesOf(options, password);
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
        // With no databases named or asked for, the source is searched as it connects; with all
        // databases asked for and none listed, this source gives no target.
        if (databases.empty() && !options.allDatabases)
            targets.push_back({source.connectionString, sources.size() > 1 ? Shown(source) : ""});
        for (const auto& database : databases)
            targets.push_back({WithInitialCatalog(source.connectionString, database),
                               sources.size() > 1 ? source.name + "/" + database : database});
    }
    // A single target needs no label, whatever was built for it.
    if (targets.size() == 1)
        targets.front().label.clear();
    return targets;
}

} // namespace tabuscan::cli
