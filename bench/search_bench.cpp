// Times whole searches on a database, each in a child process of its own:
// tabuscan-cli with a strategy and a number of connections, RunSearch (the
// window's search over the ODBC query component), and a bare ODBC loop that
// sends the window's statements (the floor), with or without the driver asked
// for one row per probe. Every variant runs once first with its lines kept: all
// variants given the same text must write the same lines. Then they take turns,
// so that all meet the same server state, and the medians are printed with
// their spread, the CPU time of the child, of the server and of the rest of the
// machine, the peak memory, and the ratios to the first variant.
//
//   search_bench --login NAME [--server-pid PID] [--repeats N] [--title TEXT] [--statement-timeout SECONDS]
//                {--data-source DSN | --text TEXT | --texts-from FILE | --types LIST |
//                 --cli-options "ARGUMENTS" | VARIANT}...
//
// A variant searches the data source and the text (or the file of texts)
// last named before it, and tabuscan-cli the kinds of column last named
// (--types; the default before):
//   column/JOBS, table/JOBS   tabuscan-cli --strategy column|table --jobs JOBS, with the
//                             --cli-options last given (blank-separated; "" for none)
//   texts/JOBS                tabuscan-cli --strategy table --jobs JOBS --texts-from FILE: one run
//   each/JOBS                 tabuscan-cli --strategy table --jobs JOBS TEXT, a run for each text
//                             of FILE in turn, its lines labelled with the text as the run above
//                             labels them (the two write the same lines, in another order)
//   runsearch                 RunSearch
//   bare-one-row, bare        the bare loop, with and without the row limit
//   listing                   the bare loop's listings alone, no probe (it writes no lines)
//   catalog                   the command line's one catalog statement alone, in its place
// The password is TABUSCAN_PASSWORD's, as for tabuscan-cli; --statement-timeout
// is tabuscan-cli's (the other variants wait as long as a statement takes).

#include "connection/connection_string.h"
#include "connection/odbc_query.h"
#include "connection/utf16.h"
#include "scan/catalog.h"
#include "search/search_run.h"
#include "search/search_view.h"
#include "search/statements.h"

#include <fcntl.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef TABUSCAN_CLI
#error "TABUSCAN_CLI, the path of tabuscan-cli, comes from the build"
#endif

namespace {

using namespace tabuscan;

enum class Kind { Cli, CliTextsFile, CliEachText, RunSearch, BareLoop, BareLoopOneRow, BareListing, BareCatalog };

struct Variant {
    std::string label;
    Kind kind = Kind::Cli;
    std::string strategy; // for tabuscan-cli
    std::string jobs;     // for tabuscan-cli
    std::string dataSource;
    std::string text;  // or the file of texts
    std::string types; // tabuscan-cli's --types, when given
    std::vector<std::string> cliOptions;
};

struct Plan {
    std::string login;
    pid_t serverPid = 0; // the database server's, when it runs here: its CPU time is shown
    int repeats = 5;
    std::string title;
    std::string statementTimeout = "30"; // tabuscan-cli's default
    std::vector<Variant> variants;
};

std::string Password()
{
    const char* password = std::getenv("TABUSCAN_PASSWORD");
    return password ? password : "";
}

void WriteLine(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

class PrintingView : public SearchView {
public:
    explicit PrintingView(std::string searchText) : m_searchText(std::move(searchText)) {}
    void SetProgressVisible(bool) override {}
    void SetProgressMax(int) override {}
    void SetProgressPosition(int) override {}
    std::string SearchText() const override { return m_searchText; }
    void AppendLine(const std::string& line) override { WriteLine(line); }
    void ProcessPendingEvents() override {}

private:
    std::string m_searchText;
};

void OurRun(const Variant& v, const std::string& login)
{
    OdbcQuery query("ADOQuery1", ConnectionStringFor(v.dataSource, login, Password()));
    PrintingView view(v.text);
    RunSearch(query, view);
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

void BareLoop(const Variant& v, const std::string& login)
{
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT statement = nullptr;
    Must(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), "env");
    Must(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), "version");
    Must(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), "dbc");
    std::u16string dsn = ToUtf16(v.dataSource), uid = ToUtf16(login), pwd = ToUtf16(Password());
    Must(SQLConnectW(dbc, reinterpret_cast<SQLWCHAR*>(dsn.data()), SQL_NTS, reinterpret_cast<SQLWCHAR*>(uid.data()),
                     SQL_NTS, reinterpret_cast<SQLWCHAR*>(pwd.data()), SQL_NTS),
         "connect");
    Must(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement), "stmt");

    std::vector<std::string> columnRefs;
    if (v.kind == Kind::BareCatalog) {
        Names(statement, CatalogStatement({})); // every row fetched, its first column read
    } else {
        for (const auto& table : Names(statement, TableListStatement()))
            for (const auto& column : Names(statement, ComposeColumnListStatement(table)))
                columnRefs.push_back(ComposeColumnRef(table, column));
    }
    if (v.kind == Kind::BareListing || v.kind == Kind::BareCatalog)
        columnRefs.clear();
    for (const auto& ref : columnRefs) {
        const SQLULEN rowLimit = v.kind == Kind::BareLoopOneRow ? 1 : 0;
        SQLSetStmtAttr(statement, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(rowLimit), 0);
        // The benchmark database has no column whose probe fails.
        Must(ExecDirect(statement, ComposeProbeStatement(ref, v.text)), "probe");
        if (SQLFetch(statement) == SQL_SUCCESS)
            WriteLine(ref);
        SQLCloseCursor(statement);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// tabuscan-cli's arguments for the variant, the text or texts last.
std::vector<std::string> CliArguments(const Variant& v, const Plan& plan, const std::string& text)
{
    std::vector<std::string> arguments = {TABUSCAN_CLI, "-q", "-d", v.dataSource, "-U", plan.login,
                                          "--strategy", v.strategy, "--jobs", v.jobs,
                                          "--statement-timeout", plan.statementTimeout};
    if (!v.types.empty())
        arguments.insert(arguments.end(), {"--types", v.types});
    arguments.insert(arguments.end(), v.cliOptions.begin(), v.cliOptions.end());
    if (v.kind == Kind::CliTextsFile)
        arguments.insert(arguments.end(), {"--texts-from", v.text});
    else
        arguments.insert(arguments.end(), {"--", text});
    return arguments;
}

[[noreturn]] void ExecCli(const std::vector<std::string>& arguments)
{
    std::vector<char*> pointers;
    for (const auto& argument : arguments)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    execv(TABUSCAN_CLI, pointers.data());
    std::perror(TABUSCAN_CLI);
    _exit(127);
}

// What a child writes into the pipe until it closes it.
std::string ReadToEndAndClose(int pipeEnd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnd);
    return text;
}

std::vector<std::string> TextsOfFile(const std::string& file)
{
    std::vector<std::string> texts;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        texts.push_back(line);
    if (texts.empty())
        throw std::runtime_error("no texts in " + file);
    return texts;
}

// tabuscan-cli once for each text of the variant's file, one after another,
// each line written after its text and a tab, as one run of them all writes it.
void EachTextInTurn(const Variant& v, const Plan& plan)
{
    for (const auto& text : TextsOfFile(v.text)) {
        int output[2];
        if (pipe(output) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        const pid_t child = fork();
        if (child < 0)
            throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
        if (child == 0) {
            dup2(output[1], STDOUT_FILENO);
            close(output[0]);
            close(output[1]);
            ExecCli(CliArguments(v, plan, text));
        }
        close(output[1]);
        const std::string lines = ReadToEndAndClose(output[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
            throw std::runtime_error("tabuscan-cli failed on " + text);
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);)
            WriteLine(text + "\t" + line);
    }
}

// In the child, its standard output already in place; never returns.
[[noreturn]] void RunInChild(const Variant& v, const Plan& plan)
{
    if (v.kind == Kind::Cli || v.kind == Kind::CliTextsFile)
        ExecCli(CliArguments(v, plan, v.text));
    try {
        if (v.kind == Kind::CliEachText)
            EachTextInTurn(v, plan);
        else if (v.kind == Kind::RunSearch)
            OurRun(v, plan.login);
        else
            BareLoop(v, plan.login);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s failed: %s\n", v.label.c_str(), e.what());
        _exit(2);
    }
    std::fflush(stdout);
    _exit(0);
}

struct Measured {
    double seconds = 0;
    double clientCpuSeconds = 0;
    double serverCpuSeconds = 0;
    double othersCpuSeconds = 0; // the rest of the machine's, during the run
    double peakMiB = 0;
    std::string lines; // standard output, when it was kept
};

// The user and system time the process has used so far.
double CpuSecondsOf(pid_t pid)
{
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file)
        throw std::runtime_error("no process " + std::to_string(pid));
    char stat[1024] = {};
    const std::size_t got = std::fread(stat, 1, sizeof stat - 1, file);
    std::fclose(file);
    // utime and stime are the 14th and 15th fields; the 2nd, the name, may hold blanks.
    const char* afterName = std::strrchr(stat, ')');
    unsigned long user = 0, system = 0;
    if (got == 0 || !afterName
        || std::sscanf(afterName + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        throw std::runtime_error("unreadable /proc/" + std::to_string(pid) + "/stat");
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The CPU time every process and the kernel have used so far, time stolen by
// the host included.
double MachineCpuSeconds()
{
    std::FILE* file = std::fopen("/proc/stat", "r");
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    const int got = file ? std::fscanf(file, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system,
                                       &idle, &iowait, &irq, &softirq, &steal)
                         : 0;
    if (file)
        std::fclose(file);
    if (got != 8)
        throw std::runtime_error("unreadable /proc/stat");
    return static_cast<double>(user + nice + system + irq + softirq + steal) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The whole child, from fork to its end; its standard output kept or discarded.
Measured RunVariant(const Variant& v, const Plan& plan, bool keepLines)
{
    int output[2] = {-1, -1};
    if (keepLines ? pipe(output) != 0 : (output[1] = open("/dev/null", O_WRONLY)) < 0)
        throw std::runtime_error(std::string("no output for the child: ") + std::strerror(errno));
    std::fflush(stdout);
    const double serverCpuAtStart = plan.serverPid ? CpuSecondsOf(plan.serverPid) : 0;
    const double machineCpuAtStart = MachineCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[1]);
        if (output[0] >= 0)
            close(output[0]);
        RunInChild(v, plan);
    }
    close(output[1]);
    Measured measured;
    if (keepLines)
        measured.lines = ReadToEndAndClose(output[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.clientCpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    if (plan.serverPid)
        measured.serverCpuSeconds = CpuSecondsOf(plan.serverPid) - serverCpuAtStart;
    measured.othersCpuSeconds =
        MachineCpuSeconds() - machineCpuAtStart - measured.clientCpuSeconds - measured.serverCpuSeconds;
    measured.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // tabuscan-cli ends with 1 when no column holds the text; anything else is a failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        throw std::runtime_error(v.label + " failed (wait status " + std::to_string(status) + ")");
    return measured;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Throws unless the variant wrote the lines of the first variant given its
// text; in any order where one of them is a run for each text.
void RequireSameLines(const Variant& reference, const std::string& expected, const Variant& v, const std::string& got)
{
    auto want = SplitLines(expected), have = SplitLines(got);
    if (reference.kind == Kind::CliEachText || v.kind == Kind::CliEachText) {
        std::sort(want.begin(), want.end());
        std::sort(have.begin(), have.end());
    }
    if (have == want)
        return;
    std::size_t i = 0;
    while (i < want.size() && i < have.size() && want[i] == have[i])
        ++i;
    const auto lineOf = [i](const std::vector<std::string>& lines) { return i < lines.size() ? lines[i] : "(none)"; };
    throw std::runtime_error("the lines differ: " + v.label + " wrote " + std::to_string(have.size()) + ", "
                             + reference.label + " " + std::to_string(want.size()) + "; line " + std::to_string(i + 1)
                             + " is \"" + lineOf(have) + "\" against \"" + lineOf(want) + "\"");
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs every variant that writes lines once with its lines kept (which also
// brings every table into the server's memory); throws unless the variants
// given one text wrote the same lines.
void RequireSameLinesPerText(const Plan& plan)
{
    const auto& variants = plan.variants;
    const auto writesLines = [](const Variant& v) { return v.kind != Kind::BareListing && v.kind != Kind::BareCatalog; };
    // A listing alone writes nothing to compare, and at thousands of tables one run takes minutes.
    std::vector<std::string> lines;
    for (const auto& v : variants)
        lines.push_back(writesLines(v) ? RunVariant(v, plan, true).lines : std::string());
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (!writesLines(variants[i]))
            continue;
        const auto reference = static_cast<std::size_t>(
            std::find_if(variants.begin(), variants.end(),
                         [&](const Variant& r) {
                             return writesLines(r) && r.text == variants[i].text && r.types == variants[i].types;
                         })
            - variants.begin());
        RequireSameLines(variants[reference], lines[reference], variants[i], lines[i]);
        if (reference == i)
            std::printf("\"%s\"%s%s: every variant writes the same lines (%zu)\n", variants[i].text.c_str(),
                        variants[i].types.empty() ? "" : ", --types ", variants[i].types.c_str(), SplitLines(lines[i]).size());
    }
}

// The runs of each variant, which take turns.
std::vector<std::vector<Measured>> MeasuredRuns(const Plan& plan)
{
    const std::size_t count = plan.variants.size();
    std::vector<std::vector<Measured>> runs(count);
    for (int round = 0; round < plan.repeats; ++round) {
        // Each round starts with another variant, so that none always follows the same one.
        for (std::size_t turn = 0; turn < count; ++turn) {
            const std::size_t i = (turn + static_cast<std::size_t>(round)) % count;
            runs[i].push_back(RunVariant(plan.variants[i], plan, false));
        }
    }
    return runs;
}

double MedianOf(const std::vector<Measured>& runs, double Measured::*figure)
{
    std::vector<double> values;
    for (const auto& m : runs)
        values.push_back(m.*figure);
    return Median(values);
}

double PeakMiBOf(const std::vector<Measured>& runs)
{
    double peak = 0;
    for (const auto& m : runs)
        peak = std::max(peak, m.peakMiB);
    return peak;
}

void PrintFigures(const Plan& plan, const std::vector<std::vector<Measured>>& runs)
{
    const std::string heading = "median of " + std::to_string(plan.repeats) + " runs";
    int width = static_cast<int>(heading.size());
    for (const auto& v : plan.variants)
        width = std::max(width, static_cast<int>(v.label.size()));
    const char* server = plan.serverPid ? "server" : "";
    std::printf("%-*s %7s %13s %7s %7s %7s %8s %10s %9s\n", width, heading.c_str(), "wall s", "min-max s", "client",
                server, "others", "peak MiB", "wall ratio", "RSS ratio");
    std::printf("%-*s %7s %13s %7s %7s %7s\n", width, "", "", "", "CPU s", plan.serverPid ? "CPU s" : "", "CPU s");
    const double referenceSeconds = MedianOf(runs.front(), &Measured::seconds);
    const double referenceMiB = PeakMiBOf(runs.front());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto [least, most] = std::minmax_element(
            runs[i].begin(), runs[i].end(), [](const Measured& a, const Measured& b) { return a.seconds < b.seconds; });
        const double seconds = MedianOf(runs[i], &Measured::seconds);
        std::printf("%-*s %7.3f %6.3f-%-6.3f %7.2f ", width, plan.variants[i].label.c_str(), seconds, least->seconds,
                    most->seconds, MedianOf(runs[i], &Measured::clientCpuSeconds));
        if (plan.serverPid)
            std::printf("%7.2f", MedianOf(runs[i], &Measured::serverCpuSeconds));
        else
            std::printf("%7s", "");
        std::printf(" %7.2f %8.1f %10.3f %9.3f\n", MedianOf(runs[i], &Measured::othersCpuSeconds), PeakMiBOf(runs[i]),
                    seconds / referenceSeconds, PeakMiBOf(runs[i]) / referenceMiB);
    }
    std::printf("(ratios against %s)\n\n", plan.variants.front().label.c_str());
}

// The variant's label names its text and data source where the plan has several.
void LabelVariants(std::vector<Variant>& variants)
{
    std::set<std::string> texts, dataSources, types;
    for (const auto& v : variants) {
        texts.insert(v.text);
        dataSources.insert(v.dataSource);
        types.insert(v.types);
    }
    for (auto& v : variants) {
        if (types.size() > 1)
            v.label += " --types " + (v.types.empty() ? std::string("text") : v.types);
        for (const auto& option : v.cliOptions)
            v.label += " " + option;
        if (texts.size() > 1)
            v.label += " \"" + v.text + "\"";
        if (dataSources.size() > 1)
            v.label += " " + v.dataSource;
    }
}

Variant VariantNamed(const std::string& name, const std::string& dataSource, const std::string& text,
                     const std::string& types, const std::vector<std::string>& cliOptions)
{
    Variant v{name, Kind::Cli, "", "", dataSource, text, types, cliOptions};
    const auto slash = name.find('/');
    if (slash != std::string::npos) {
        v.strategy = name.substr(0, slash);
        v.jobs = name.substr(slash + 1);
        if (v.strategy == "texts" || v.strategy == "each") {
            v.kind = v.strategy == "texts" ? Kind::CliTextsFile : Kind::CliEachText;
            v.strategy = "table";
        }
        if ((v.strategy != "column" && v.strategy != "table") || v.jobs.empty())
            throw std::invalid_argument("not a variant: " + name);
    } else if (name == "runsearch") {
        v.kind = Kind::RunSearch;
    } else if (name == "bare") {
        v.kind = Kind::BareLoop;
    } else if (name == "bare-one-row") {
        v.kind = Kind::BareLoopOneRow;
    } else if (name == "listing") {
        v.kind = Kind::BareListing;
    } else if (name == "catalog") {
        v.kind = Kind::BareCatalog;
    } else {
        throw std::invalid_argument("not a variant: " + name);
    }
    if (dataSource.empty() || text.empty())
        throw std::invalid_argument(name + " comes after --data-source and --text");
    return v;
}

Plan ParsePlan(int argc, char** argv)
{
    Plan plan;
    std::string dataSource, text, types;
    std::vector<std::string> cliOptions;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(argument + " needs a value");
            return argv[++i];
        };
        if (argument == "--login")
            plan.login = value();
        else if (argument == "--server-pid")
            plan.serverPid = static_cast<pid_t>(std::atoi(value().c_str()));
        else if (argument == "--repeats")
            plan.repeats = std::max(1, std::atoi(value().c_str()));
        else if (argument == "--title")
            plan.title = value();
        else if (argument == "--statement-timeout")
            plan.statementTimeout = value();
        else if (argument == "--data-source")
            dataSource = value();
        else if (argument == "--text" || argument == "--texts-from")
            text = value();
        else if (argument == "--types")
            types = value();
        else if (argument == "--cli-options") {
            std::istringstream words(value());
            cliOptions.assign(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
        } else
            plan.variants.push_back(VariantNamed(argument, dataSource, text, types, cliOptions));
    }
    if (plan.login.empty() || plan.variants.empty())
        throw std::invalid_argument("a login and a variant are needed");
    LabelVariants(plan.variants);
    return plan;
}

} // namespace

int main(int argc, char** argv)
{
    Plan plan;
    try {
        plan = ParsePlan(argc, argv);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr,
                     "search_bench: %s\nusage: search_bench --login NAME [--server-pid PID] [--repeats N] [--title TEXT] "
                     "[--statement-timeout SECONDS]\n"
                     "    {--data-source DSN | --text TEXT | --texts-from FILE | --types LIST | --cli-options \"ARGUMENTS\" |\n"
                     "     VARIANT}...\n"
                     "VARIANT: column/JOBS, table/JOBS, texts/JOBS, each/JOBS, runsearch, bare, bare-one-row, listing, "
                     "catalog\n",
                     e.what());
        return 2;
    }
    try {
        std::printf("%s\n", plan.title.c_str());
        RequireSameLinesPerText(plan);
        PrintFigures(plan, MeasuredRuns(plan));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "search_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
