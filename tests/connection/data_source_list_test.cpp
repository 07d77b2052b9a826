/*
 * Tests FillDataSourceList, which lists data sources into a StringList, both against the driver
 * manager's own files and against scripted fetch answers. Each driver-manager case writes
 * odbcinst.ini, odbc.ini and a user file into a fresh temporary folder. It then forks a child that
 * points ODBCSYSINI and ODBCINI at them, runs its fills into a RecordingList, and pipes back the
 * entries or events as lines. RecordingList logs every begin, clear, append and end, and can throw
 * on a chosen append, so the bracket and cleanup order can be checked. The last case skips the
 * files and passes FetchFromScript, which plays back the global script.
 */
#include "connection/data_source_list.h"
#include "connection/string_list.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tabuscan {
namespace {

namespace fs = std::filesystem;

// Records what the fill does to the list; can refuse the n-th append.
class RecordingList : public StringList {
public:
    // failingAppend counts appends from 1; with the default 0 no append ever throws, since the
    // counter is at least 1 when compared. With RecordingList(2) the second Append throws after
    // the first was stored.
    explicit RecordingList(int failingAppend = 0) : m_failingAppend(failingAppend) {}
    void BeginUpdate() override { events.push_back("begin"); }
    void EndUpdate() noexcept override { events.push_back("end"); }
    void Clear() override
    {
        entries.clear();
        events.push_back("clear");
    }
    void Append(const std::string& text) override
    {
        // The counter rises even on the refused call, and the refused text is neither stored nor
        // logged as an event.
        if (++m_appends == m_failingAppend)
            throw std::runtime_error("Unable to insert a line");
        entries.push_back(text);
        events.push_back("append " + text);
    }
    std::vector<std::string> entries;
    std::vector<std::string> events;

private:
    int m_failingAppend;
    int m_appends = 0;
};

// One data source section of an odbc.ini file.
std::string Section(const std::string& name, const std::string& driver = "MariaDB")
{
    // The blank line closes the section; the driver name must match a section of odbcinst.ini, as
    // the default "MariaDB" matches the one SetUp writes.
    return "[" + name + "]\nDriver=" + driver + "\nSERVER=127.0.0.1\n\n";
}

// The driver manager reads its files once per process: every case runs its
// fills in a child of its own, over files in a folder of its own, and gives
// back what the child printed, one line per event.
class DataSourceList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Short: the driver manager ignores a trace file path much longer than this.
        static int number = 0;
        // The process id and a per-process counter keep the folders of parallel runs and of
        // successive cases apart.
        m_folder = fs::temp_directory_path() / ("tabuscan-dsn-" + std::to_string(::getpid()) + "-" + std::to_string(++number));
        fs::create_directories(m_folder / "system");
        // The driver library path does not exist, since these cases only list data sources;
        // Trace=Yes makes the driver manager write trace.log, which Trace() reads back.
        Write("system/odbcinst.ini", "[MariaDB]\nDriver=/nonexistent/libdriver.so\n\n[ODBC]\nTrace=Yes\nTraceFile="
                                         + (m_folder / "trace.log").string() + "\n");
        // Both data source files start empty, so a case lists only the sections it writes itself.
        Write("system/odbc.ini", "");
        Write("user.ini", "");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // The temporary stream is flushed and closed at the end of the statement, before any child
    // reads the file.
    void Write(const std::string& file, const std::string& text) { std::ofstream(m_folder / file) << text; }

    std::string Trace() const
    {
        std::stringstream text;
        text << std::ifstream(m_folder / "trace.log").rdbuf();
        return text.str();
    }

    // The child sets the environment before its first ODBC call, runs fills and writes one line
    // per string into the pipe. The parent reads until end of file and splits what it read at
    // newlines, so a string holding a newline comes back as two lines.
    std::vector<std::string> InChild(const std::function<std::vector<std::string>()>& fills)
    {
        int ends[2];
        if (pipe(ends) != 0)
            throw std::runtime_error("pipe");
        const pid_t child = fork();
        if (child == 0) {
            ::setenv("ODBCSYSINI", (m_folder / "system").c_str(), 1);
            ::setenv("ODBCINI", (m_folder / "user.ini").c_str(), 1);
            std::string out;
            for (const auto& line : fills())
                out += line + "\n";
            const bool written = write(ends[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
            // _exit leaves the copied process without running destructors or the test framework's
            // end of run; a short write makes the exit status 1.
            _exit(written ? 0 : 1);
        }
        // The parent must close its own write end, or read would never see end of file after the
        // child exits.
        close(ends[1]);
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<std::size_t>(n));
        close(ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // A child that crashed or wrote only part of its output fails the case here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::vector<std::string> lines;
        std::istringstream stream(out);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    std::vector<std::string> Fill()
    {
        return InChild([] {
            RecordingList list;
            FillDataSourceList(list);
            return list.entries;
        });
    }

    fs::path m_folder;
};

TEST_F(DataSourceList, NoDataSourceGivesAnEmptyList)
{
    const auto events = InChild([] {
        RecordingList list;
        // The stale entry is never appended, so the events alone show that Clear ran before the
        // empty listing.
        list.entries = {"stale"};
        FillDataSourceList(list);
        return list.events;
    });
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "clear", "end"}));
}

TEST_F(DataSourceList, ListsUserAndSystemDataSourcesInTheDriverManagersOrder)
{
    Write("user.ini", Section("alpha") + Section("Žluťoučký kůň"));
    Write("system/odbc.ini", Section("gamma"));
    // User data sources come before system ones, and a name outside ASCII arrives byte for byte.
    EXPECT_EQ(Fill(), (std::vector<std::string>{"alpha", "Žluťoučký kůň", "gamma"}));
}

TEST_F(DataSourceList, ASecondFillReplacesTheEntries)
{
    Write("user.ini", Section("alpha") + Section("beta"));
    const auto entries = InChild([] {
        RecordingList list;
        FillDataSourceList(list);
        // The second fill clears the first one's entries, so the two names come back once each,
        // not twice.
        FillDataSourceList(list);
        return list.entries;
    });
    EXPECT_EQ(entries, (std::vector<std::string>{"alpha", "beta"}));
}

TEST_F(DataSourceList, NamesComeWholeWhateverTheirLength)
{
    const std::string exactly32(32, 'n');
    const std::string longer = "a-data-source-name-well-beyond-the-odbc-limit-of-32-bytes";
    Write("user.ini", Section(exactly32) + Section(longer) + Section("after"));
    EXPECT_EQ(Fill(), (std::vector<std::string>{exactly32, longer, "after"}));
}

TEST_F(DataSourceList, ALongDescriptionDoesNotEmptyTheList)
{
    // The 300-byte driver name is reported as each section's description and must not cut the
    // listing short.
    const std::string longDriver(300, 'd');
    Write("user.ini", Section("first", longDriver) + Section("second") + Section("third", longDriver));
    EXPECT_EQ(Fill(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(DataSourceList, AListThatRefusesAnEntryGetsItsBracketClosedAndTheEnvironmentFreed)
{
    Write("user.ini", Section("alpha") + Section("beta") + Section("gamma"));
    const auto events = InChild([] {
        // The second append, "beta", is refused: the events must show "end" before the error
        // escapes, and the trace must show the environment handle being freed.
        RecordingList list(2);
        try {
            FillDataSourceList(list);
            list.events.push_back("no error");
        } catch (const std::runtime_error& e) {
            list.events.push_back(std::string("error ") + e.what());
        }
        return list.events;
    });
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "clear", "append alpha", "end", "error Unable to insert a line"}));
    const std::string trace = Trace();
    EXPECT_NE(trace.find("SQLDataSources"), std::string::npos) << "the trace is on";
    // SQL_HANDLE_ENV has the value 1 in the ODBC headers, which is what the trace prints as the
    // handle type.
    EXPECT_NE(trace.find("Handle Type = 1\n"), std::string::npos) << "SQLFreeHandle(SQL_HANDLE_ENV) was called:\n" << trace;
}

// What a driver manager answers, fetch after fetch, in place of its own files.
struct ScriptedFetch {
    // The return code handed back for this fetch.
    SQLRETURN rc;
    std::string name;
    SQLSMALLINT nameLength; // as the driver manager reports it: more than it wrote when it cut the name
};
// The script and the cursor are globals because FetchFromScript is passed as a plain function;
// each case sets script before it fills.
std::vector<ScriptedFetch> script;
std::size_t nextFetch = 0;

SQLRETURN FetchFromScript(SQLHENV, SQLUSMALLINT direction, SQLCHAR* name, SQLSMALLINT nameSize, SQLSMALLINT* nameLength,
                          SQLCHAR*, SQLSMALLINT, SQLSMALLINT* descriptionLength)
{
    // A SQL_FETCH_FIRST restarts the script, so a fill that begins again replays it from its first
    // answer.
    if (direction == SQL_FETCH_FIRST)
        nextFetch = 0;
    if (nextFetch >= script.size())
        return SQL_NO_DATA;
    const ScriptedFetch& fetch = script[nextFetch++];
    // At most nameSize - 1 bytes are copied, so the NUL always fits. A 1500-byte name in a
    // 1024-byte buffer writes 1023 bytes, while nameLength still reports 1500.
    const std::size_t written = std::min(fetch.name.size(), static_cast<std::size_t>(nameSize - 1));
    std::copy_n(fetch.name.data(), written, name);
    name[written] = 0;
    *nameLength = fetch.nameLength;
    *descriptionLength = 0;
    return fetch.rc;
}

TEST(DataSourceListFetch, ASuccessWithInfoListsTheNameAndACutNameIsLeftOut)
{
    // The list's buffer takes 1,023 bytes and the closing NUL.
    const std::string longName(1500, 'n'), asLongAsTheBuffer(1024, 'b'), oneShorter(1023, 's');
    const auto length = [](const std::string& name) { return static_cast<SQLSMALLINT>(name.size()); };
    script = {
        {SQL_SUCCESS_WITH_INFO, "first", 5},                           // e.g. its description was cut
        {SQL_SUCCESS_WITH_INFO, longName, length(longName)},           // the name itself was cut
        {SQL_SUCCESS_WITH_INFO, asLongAsTheBuffer, length(asLongAsTheBuffer)}, // cut by its last byte
        {SQL_SUCCESS, oneShorter, length(oneShorter)},                 // whole, the buffer full
        {SQL_SUCCESS, "last", 4},
    };
    RecordingList list;
    FillDataSourceList(list, FetchFromScript);
    // "first" is kept despite SUCCESS_WITH_INFO because its reported length of 5 fits. The
    // 1500-byte and 1024-byte names report lengths of at least the buffer size and are left out,
    // while the 1023-byte name fits beside its NUL.
    EXPECT_EQ(list.entries, (std::vector<std::string>{"first", oneShorter, "last"}));
}

} // namespace
} // namespace tabuscan
