#include "connection/odbc_query.h"
#include "test_database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace tabuscan {
namespace {

namespace fs = std::filesystem;

// The driver manager's trace shows the attributes the connection and every
// statement were given, whatever the driver makes of them. Tracing is read from
// odbcinst.ini when the first environment of the process is made: this test
// runs in a process of its own.
TEST(Timeouts, ConnectingAsksForFifteenSecondsEveryStatementForThirtyAndAProbeForOneRow)
{
    const char* system = std::getenv("ODBCSYSINI");
    ASSERT_NE(system, nullptr);
    const fs::path traced = fs::temp_directory_path() / ("tabuscan-trace-" + std::to_string(::getpid()));
    fs::create_directories(traced);
    const fs::path traceFile = traced / "trace.log";
    {
        std::ifstream drivers(fs::path(system) / "odbcinst.ini");
        std::ofstream out(traced / "odbcinst.ini");
        out << drivers.rdbuf() << "\n[ODBC]\nTrace=Yes\nTraceFile=" << traceFile.string() << "\n";
    }
    ::setenv("ODBCSYSINI", traced.c_str(), 1);

    OdbcQuery query("ADOQuery1", test::ConnectionStringTo(test::kFixtureSource));
    query.AppendStatementLine("select name from sys.tables");
    query.Open(RowsWanted::All);
    query.ClearStatement();
    query.AppendStatementLine("select Name from Customers where Name like '%a%'");
    query.Open(RowsWanted::AnyRow);
    query.Close();

    std::stringstream trace;
    trace << std::ifstream(traceFile).rdbuf();
    const std::string text = trace.str();
    // The values each setting of the attribute passed, in order.
    const auto valuesOf = [&](const std::string& attribute) {
        std::vector<std::string> values;
        for (auto at = text.find("Attribute = " + attribute); at != std::string::npos;
             at = text.find("Attribute = " + attribute, at + 1)) {
            const auto value = text.find("Value = ", at) + 8;
            values.push_back(text.substr(value, text.find('\n', value) - value));
        }
        return values;
    };
    EXPECT_EQ(valuesOf("SQL_ATTR_LOGIN_TIMEOUT"), std::vector<std::string>{"0xf"});
    EXPECT_EQ(valuesOf("SQL_ATTR_QUERY_TIMEOUT"), (std::vector<std::string>{"0x1e", "0x1e"}));
    // One row spares the driver the rest of a probe's result (MariaDB's would
    // read it all into memory); a listing is read whole.
    EXPECT_EQ(valuesOf("SQL_ATTR_MAX_ROWS"), std::vector<std::string>{"0x1"});
    fs::remove_all(traced);
}

} // namespace
} // namespace tabuscan
