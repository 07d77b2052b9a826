// Runs a whole search on a database several ways, each in a child process of its own:
// once with RunSearch over the ODBC query component, once as a bare ODBC loop
// that issues the same statements and reads no more than the design needs (the
// floor), also with the driver asked for one row per probe, as our component
// does. Prints wall time and peak memory side by side.
//
//   search_bench DSN LOGIN PASSWORD SEARCH_TEXT [REPEATS]

#include "connection/connection_string.h"
#include "connection/odbc_query.h"
#include "connection/utf16.h"
#include "search/search_run.h"
#include "search/search_view.h"
#include "search/statements.h"

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tabuscan;

struct Settings {
    std::string dataSource, login, password, searchText;
};

class CountingView : public SearchView {
public:
    explicit CountingView(std::string searchText) : m_searchText(std::move(searchText)) {}
    void SetProgressVisible(bool) override {}
    void SetProgressMax(int) override {}
    void SetProgressPosition(int) override {}
    std::string SearchText() const override { return m_searchText; }
    void AppendLine(const std::string&) override { ++lines; }
    void ProcessPendingEvents() override {}
    long lines = 0;

private:
    std::string m_searchText;
};

long OurRun(const Settings& s)
{
    OdbcQuery query("ADOQuery1", ConnectionStringFor(s.dataSource, s.login, s.password));
    CountingView view(s.searchText);
    RunSearch(query, view);
    return view.lines;
}

// The floor: the raw C API, no checks beyond what keeps the loop going.
void Must(SQLRETURN rc, const char* what)
{
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
        throw std::runtime_error(what);
}

SQLRETURN ExecDirect(SQLHSTMT statement, const std::string& text)
{
    std::u16string wide = ToUtf16(text + "\r\n");
    return SQLExecDirectW(statement, reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLINTEGER>(wide.size()));
}

std::vector<std::string> Names(SQLHSTMT statement, const std::string& text)
{
    std::vector<std::string> names;
    Must(ExecDirect(statement, text), "listing");
    SQLWCHAR buffer[512];
    SQLLEN length = 0;
    while (SQLFetch(statement) == SQL_SUCCESS) {
        Must(SQLGetData(statement, 1, SQL_C_WCHAR, buffer, sizeof buffer, &length), "SQLGetData");
        names.push_back(ToUtf8(std::u16string(reinterpret_cast<char16_t*>(buffer), static_cast<std::size_t>(length) / 2)));
    }
    SQLCloseCursor(statement);
    return names;
}

long BareLoop(const Settings& s, bool oneRowPerProbe)
{
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT statement = nullptr;
    Must(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), "env");
    Must(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), "version");
    Must(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), "dbc");
    std::u16string dsn = ToUtf16(s.dataSource), uid = ToUtf16(s.login), pwd = ToUtf16(s.password);
    Must(SQLConnectW(dbc, reinterpret_cast<SQLWCHAR*>(dsn.data()), SQL_NTS, reinterpret_cast<SQLWCHAR*>(uid.data()),
                     SQL_NTS, reinterpret_cast<SQLWCHAR*>(pwd.data()), SQL_NTS),
         "connect");
    Must(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement), "stmt");

    std::vector<std::string> columnRefs;
    for (const auto& table : Names(statement, TableListStatement()))
        for (const auto& column : Names(statement, ComposeColumnListStatement(table)))
            columnRefs.push_back(ComposeColumnRef(table, column));
    long lines = 0;
    for (const auto& ref : columnRefs) {
        SQLSetStmtAttr(statement, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(oneRowPerProbe ? 1 : 0), 0);
        const SQLRETURN rc = ExecDirect(statement, ComposeProbeStatement(ref, s.searchText));
        if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            if (SQLFetch(statement) == SQL_SUCCESS)
                ++lines;
            SQLCloseCursor(statement);
        } else {
            ++lines; // an error line
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return lines;
}

struct Figures {
    double seconds = 0;
    double peakMiB = 0;
    long lines = 0;
};

// Runs the work in a child so that its peak memory is its own.
Figures InChild(const std::function<long()>& work)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        Figures figures;
        const auto start = std::chrono::steady_clock::now();
        try {
            figures.lines = work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
            _exit(1);
        }
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (write(pipeEnds[1], &figures, sizeof figures) != sizeof figures)
            _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    Figures figures;
    const bool got = read(pipeEnds[0], &figures, sizeof figures) == sizeof figures;
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the measured run failed");
    figures.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return figures;
}

Figures Median(std::vector<Figures> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s DSN LOGIN PASSWORD SEARCH_TEXT [REPEATS]\n", argv[0]);
        return 2;
    }
    const Settings settings{argv[1], argv[2], argv[3], argv[4]};
    const int repeats = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;
    try {
        std::vector<Figures> floor, floorOneRow, ours;
        for (int i = 0; i < repeats; ++i) { // alternate, so that all meet the same server state
            floor.push_back(InChild([&] { return BareLoop(settings, false); }));
            floorOneRow.push_back(InChild([&] { return BareLoop(settings, true); }));
            ours.push_back(InChild([&] { return OurRun(settings); }));
        }
        const Figures f = Median(floor), f1 = Median(floorOneRow), o = Median(ours);
        std::printf("median of %d runs               wall s   peak RSS MiB   lines\n", repeats);
        std::printf("bare ODBC loop                %8.3f   %12.1f   %5ld\n", f.seconds, f.peakMiB, f.lines);
        std::printf("bare loop, one row per probe  %8.3f   %12.1f   %5ld\n", f1.seconds, f1.peakMiB, f1.lines);
        std::printf("RunSearch                     %8.3f   %12.1f   %5ld\n", o.seconds, o.peakMiB, o.lines);
        std::printf("RunSearch / bare loop         %8.3f   %12.3f\n", o.seconds / f.seconds, o.peakMiB / f.peakMiB);
        std::printf("RunSearch / one-row loop      %8.3f   %12.3f\n", o.seconds / f1.seconds, o.peakMiB / f1.peakMiB);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "search_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
