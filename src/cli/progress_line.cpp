/*
 * Keeps a one-line progress display on a terminal stream. The counters and the table name change
 * only under m_mutex, and each change redraws the line at once, while a ticker thread started in
 * the constructor redraws it once a second. Write erases the line, writes a whole line of text and
 * draws the line again; the destructor stops the ticker and leaves the line erased.
 */
#include "cli/progress_line.h"

#include "cli/console.h"
#include "cli/messages.h"

namespace tabuscan::cli {

ProgressLine::ProgressLine(std::FILE* terminal)
    : m_terminal(terminal), m_ticker([this] {
          std::unique_lock lock(m_mutex);
          // wait_for gives the mutex back while it waits and returns true only once m_stopping is
          // set, so each timeout draws once.
          while (!m_tick.wait_for(lock, std::chrono::seconds(1), [&] { return m_stopping; }))
              DrawLocked();
      })
{
}

ProgressLine::~ProgressLine()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_tick.notify_all();
    }
    // Outside the lock, which the ticker needs in order to wake and stop.
    m_ticker.join();
    const std::lock_guard lock(m_mutex);
    EraseLocked();
}

void ProgressLine::AddToTotal(std::size_t columns)
{
    const std::lock_guard lock(m_mutex);
    m_total += columns;
    DrawLocked();
}

void ProgressLine::SetTable(const std::string& table)
{
    const std::lock_guard lock(m_mutex);
    m_table = table;
    DrawLocked();
}

void ProgressLine::ColumnDone()
{
    const std::lock_guard lock(m_mutex);
    ++m_done;
    DrawLocked();
}

void ProgressLine::Write(std::FILE* stream, const std::string& text)
{
    const std::lock_guard lock(m_mutex);
    EraseLocked();
    WriteLine(stream, text);
    DrawLocked();
}

void ProgressLine::DrawLocked()
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_start).count();
    char figures[96];
    // Zero columns means listing is still under way, and the division by m_total below is never
    // reached.
    if (m_total == 0)
        std::snprintf(figures, sizeof figures, Tr("listing tables and columns %lld:%02lld "),
                      static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(figures, sizeof figures, Tr("%zu/%zu columns %3zu%% %lld:%02lld "), m_done, m_total,
                      m_done * 100 / m_total, static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    // The table name is the server's: written as text, never as a format.
    WriteText(m_terminal, "\r\x1b[K" + std::string(figures) + ForTheTerminal(m_table, 40));
    m_drawn = true;
}

void ProgressLine::EraseLocked()
{
    if (!m_drawn)
        return;
    WriteText(m_terminal, "\r\x1b[K");
    m_drawn = false;
}

} // namespace tabuscan::cli
