#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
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

} // namespace tabuscan::cli
