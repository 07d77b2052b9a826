#pragma once

#include "cli/options.h"
#include "search/scan.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <condition_variable>
#include <memory>
#include <string>
#include <thread>

namespace tabuscan::cli {

// One line on standard error, redrawn in place while a scan runs: columns
// done of all, the share, the time taken, and the table under way. Every
// second on its own, and whenever something changes; gone when the scan ends.
class ProgressLine {
public:
    explicit ProgressLine(std::FILE* terminal);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Columns listed, of one database more.
    void AddToTotal(std::size_t columns);
    void SetTable(const std::string& table);
    void ColumnDone();
    // Writes text on a line of its own: the progress line goes and comes back.
    void Write(std::FILE* stream, const std::string& text);

private:
    void DrawLocked();
    void EraseLocked();

    std::FILE* m_terminal;
    std::mutex m_mutex;
    std::size_t m_total = 0;
    std::size_t m_done = 0;
    std::string m_table;
    bool m_drawn = false;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::condition_variable m_tick;
    bool m_stopping = false;
    std::thread m_ticker; // last: it starts once the members it reads exist
};

// Writes what a scan finds, as it is known: the window's lines or JSON lines
// on standard output, connection failures on standard error. It keeps the
// progress line, if any, until the scan has ended.
class ResultWriter : public ScanListener {
public:
    ResultWriter(Format format, std::unique_ptr<ProgressLine> progress);

    void ColumnsListed(std::size_t tables, std::size_t columns) override;
    void TableStarted(const std::string& table) override;
    void ColumnDone(const ColumnOutcome& outcome) override;
    void ConnectionFailed(const std::string& message) override;
    void TablesNotReached(const std::string& source, const std::vector<std::string>& tables) override;
    void SourceFailed(const std::string& source, const std::string& message) override;

    // The scan has ended: the progress line goes, then the summary is written.
    // failedDatabases: databases or sources that could not be listed or searched.
    void WriteSummary(const ScanSummary& summary, std::size_t failedDatabases, double seconds);
    // The scan has failed: the progress line goes, then the message is told.
    void TellFailure(const std::string& message);
    // A database or source has failed, and the run goes on: the message is told.
    void TellDatabaseFailure(const std::string& message);

private:
    void WriteLine(std::FILE* stream, const std::string& line);

    Format m_format;
    std::unique_ptr<ProgressLine> m_progress;
};

// "tabuscan-cli: " and the message, on standard error.
void TellError(const std::string& message, ProgressLine* progress = nullptr);

} // namespace tabuscan::cli
