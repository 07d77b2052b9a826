#include "connection/odbc_query.h"
#include "test_database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tabuscan {
namespace {

namespace fs = std::filesystem;

// The driver manager's trace shows the attributes every statement was given,
// whatever the driver makes of them. Tracing is read from odbcinst.ini when the
// first environment of the process is made: this test runs in a process of its own.
TEST(StatementTimeout, EveryStatementAsksTheDriverForThirtySeconds)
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
    int timeouts = 0;
    for (auto at = text.find("Attribute = SQL_ATTR_QUERY_TIMEOUT"); at != std::string::npos;
         at = text.find("Attribute = SQL_ATTR_QUERY_TIMEOUT", at + 1)) {
        EXPECT_EQ(text.substr(text.find("Value = ", at), 12), "Value = 0x1e");
        ++timeouts;
    }
    EXPECT_EQ(timeouts, 2);
    fs::remove_all(traced);
}

} // namespace
} // namespace tabuscan
