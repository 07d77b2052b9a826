// What each -d and -c of the command line connects with, byte for byte as the
// driver gets it, and the name its lines and messages carry.

#include "cli/databases.h"
#include "connection/odbc.h"
#include "connection/odbc_query.h"

#include <gtest/gtest.h>

namespace tabuscan::cli {
namespace {

struct Connect {
    std::optional<std::string> driverConnectText; // SQLDriverConnect's string; none: SQLConnect
    std::string dataSource, userId, password;      // SQLConnect's arguments (in the string for SQLDriverConnect)
    std::string name;
};

std::vector<Connect> ConnectsOf(const Options& options, const std::string& password)
{
    std::vector<Connect> connects;
    for (const auto& source : SourcesOf(options, password)) {
        const ConnectTarget target = ConnectTargetFor(source.connectionString, {});
        const std::string name = source.name + (source.ownDatabase ? "/" + *source.ownDatabase : "");
        if (target.connectionString)
            connects.push_back({DriverConnectText(target), "", "", "", name});
        else
            connects.push_back({std::nullopt, target.dataSource, target.userId, target.password, name});
    }
    return connects;
}

TEST(Sources, ConnectAsTheOptionsSayAndAreNamedWithoutSecrets)
{
    struct Row {
        std::vector<std::string> dataSources, connectionStrings;
        std::string login;
        bool trusted;
        std::string password;
        std::vector<Connect> want;
    };
    const Row rows[] = {
        {{"Sales"}, {}, "reader", false, "p;w}", {{std::nullopt, "Sales", "reader", "p;w}", "Sales"}}},
        // -E: Windows authentication, through SQLDriverConnect, no login, no password.
        {{"Sales"}, {}, "", true, "", {{"DSN={Sales};Trusted_Connection=Yes;", "", "", "", "Sales"}}},
        {{"a;b}c"}, {}, "", true, "", {{"DSN={a;b}}c};Trusted_Connection=Yes;", "", "", "", "a;b}c"}}},
        {{}, {"Driver=FreeTDS;Server=db1;Port=1433"}, "", true, "",
         {{"Driver=FreeTDS;Server=db1;Port=1433;Trusted_Connection=Yes;", "", "", "", "db1,1433"}}},
        // A connection string is named by its server and database, never by its login or password.
        {{}, {"Driver=FreeTDS;Server=db1;Port=1433;Database=Sales;UID=sa;PWD={s3;cret}"}, "", false, "",
         {{"Driver=FreeTDS;Server=db1;Port=1433;Database=Sales;UID=sa;PWD={s3;cret};", "", "", "", "db1,1433/Sales"}}},
        {{}, {"Driver=x;Server=db1;Database=Sales"}, "reader", false, "p}w",
         {{"Driver=x;Server=db1;Database=Sales;UID={reader};PWD={p}}w};", "", "", "", "db1/Sales"}}},
        {{}, {"DSN=Sales;Database=Old"}, "r", false, "", {{"DSN=Sales;Database=Old;UID={r};", "", "", "", "Sales/Old"}}},
        {{}, {"Driver=x;PWD={p;Server=evil}"}, "u", false, "",
         {{"Driver=x;PWD={p;Server=evil};UID={u};", "", "", "", "connection string 1"}}},
        // The same name twice: the second is told apart by its place.
        {{"db1"}, {"Driver=x;Server=db1;UID=a", "Driver=x;Server=db1;UID=b"}, "u", false, "",
         {{std::nullopt, "db1", "u", "", "db1"},
          {"Driver=x;Server=db1;UID=a;UID={u};", "", "", "", "db1 #2"},
          {"Driver=x;Server=db1;UID=b;UID={u};", "", "", "", "db1 #3"}}},
    };
    for (const auto& r : rows) {
        Options options;
        options.dataSources = r.dataSources;
        options.connectionStrings = r.connectionStrings;
        options.login = r.login;
        options.trustedConnection = r.trusted;
        const auto connects = ConnectsOf(options, r.password);
        const std::string what = testing::PrintToString(r.dataSources) + testing::PrintToString(r.connectionStrings);
        ASSERT_EQ(connects.size(), r.want.size()) << what;
        for (std::size_t i = 0; i < connects.size(); ++i) {
            EXPECT_EQ(connects[i].driverConnectText, r.want[i].driverConnectText) << what;
            EXPECT_EQ(connects[i].dataSource, r.want[i].dataSource) << what;
            EXPECT_EQ(connects[i].userId, r.want[i].userId) << what;
            EXPECT_EQ(connects[i].password, r.want[i].password) << what;
            EXPECT_EQ(connects[i].name, r.want[i].name) << what;
        }
    }
}

} // namespace
} // namespace tabuscan::cli
