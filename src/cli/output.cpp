/*
 * Turns scan events into output: ResultWriter receives ScanListener calls and writes each matched
 * or failed column to standard output, as a tab-separated text line or as a one-line JSON object,
 * while messages go to standard error through TellError. When a ProgressLine is present, writes
 * pass through it, so the line on the terminal is erased first and drawn again after. Its ticker
 * thread redraws once a second under the same mutex. Resetting the progress pointer, as
 * TellFailure and WriteSummary do, erases the line for good, and later writes go straight to the
 * stream.
 */
#include "cli/output.h"

#include "cli/console.h"
#include "cli/messages.h"
#include "search/statements.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tabuscan::cli {
namespace {

using Json = nlohmann::ordered_json;

// Names that are not valid UTF-8 get U+FFFD: every line stays valid JSON.
std::string JsonLine(const Json& object)
{
    // An indent of -1 keeps the whole object on one line with no newline inside it, and false for
    // ensure_ascii leaves non-ASCII characters as UTF-8 bytes rather than escapes.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Put(std::FILE* stream, const std::string& line)
{
    WriteText(stream, line + "\n");
}

// At most the bytes given, cut where a character begins, with control
// characters shown as "?": a name from the server must not steer the terminal.
std::string ForTheTerminal(const std::string& text, std::size_t bytes)
{
    // Only when cutting: stepping back over UTF-8 continuation bytes (10xxxxxx) ends the cut
    // before a character's first byte. With a limit of 40 and a two-byte character at indexes 39
    // and 40, byte 40 is a continuation byte, so 39 bytes are kept.
    if (text.size() > bytes)
        while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
            --bytes;
    std::string shown = text.substr(0, bytes);
    // Each byte below 0x20, and DEL, becomes one "?"; bytes from 0x80 up are left, so multibyte
    // characters survive.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

// A value on one line, every character still told: control characters and the
// backslash written as C writes them in a literal.
std::string Visible(const std::string& value)
{
    std::string shown;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            shown += "\\\\";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else
            shown += c;
    }
    return shown;
}

// The text line of an outcome: the window's line, then its count and value
// when asked for, after tabs; the source first when one is named.
std::string TextLine(const ColumnOutcome& outcome)
{
    // For source S, reference R, count 4 and a value of a, a line break and b, the line is S:R, a
    // tab, 4, a tab, then a, a backslash, n and b.
    std::string line = outcome.error ? ComposeErrorLine(outcome.columnRef, *outcome.error) : outcome.columnRef;
    if (outcome.count)
        line += "\t" + std::to_string(*outcome.count);
    if (outcome.value)
        line += "\t" + Visible(*outcome.value);
    return outcome.source.empty() ? line : outcome.source + ":" + line;
}

} // namespace

// The ticker holds the mutex except while waiting: wait_for releases it for up to a second,
// returns false on a timeout with m_stopping unset, which draws the line, and true once m_stopping
// is set, which ends the loop.
ProgressLine::ProgressLine(std::FILE* terminal) : m_terminal(terminal), m_ticker([this] {
    std::unique_lock lock(m_mutex);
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
    // Joined outside the lock, as the ticker must take the mutex to see m_stopping; the line is
    // erased only after the ticker has ended, so no tick draws it again.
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
    Put(stream, text);
    DrawLocked();
}

void ProgressLine::DrawLocked()
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_start).count();
    char figures[96];
    // Before any columns are counted, the listing phase is shown, and the division by m_total is
    // never reached at zero. For 3 of 8 columns after 125 seconds, the share is 300 / 8 = 37 by
    // integer division, and the time is 2:05.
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

ResultWriter::ResultWriter(Format format, std::unique_ptr<ProgressLine> progress)
    : m_format(format), m_progress(std::move(progress))
{
}

void ResultWriter::WriteLine(std::FILE* stream, const std::string& line)
{
    if (m_progress)
        m_progress->Write(stream, line);
    else
        Put(stream, line);
}

void ResultWriter::ColumnsListed(std::size_t, std::size_t columns)
{
    if (m_progress)
        m_progress->AddToTotal(columns);
}

void ResultWriter::TableStarted(const std::string& table)
{
    if (m_progress)
        m_progress->SetTable(table);
}

void ResultWriter::ColumnDone(const ColumnOutcome& outcome)
{
    if (m_progress)
        m_progress->ColumnDone();
    // The progress counts every column, matched or not; only matches and errors give a line.
    if (!outcome.matched && !outcome.error)
        return;
    if (m_format == Format::Text) {
        WriteLine(stdout, TextLine(outcome));
        return;
    }
    Json line;
    if (!outcome.source.empty())
        line["source"] = outcome.source;
    if (!outcome.schema.empty())
        line["schema"] = outcome.schema;
    // ordered_json keeps insertion order: source and schema when known, then table, column and
    // ref, then error or match, count and value.
    line.update({{"table", outcome.table}, {"column", outcome.column}, {"ref", outcome.columnRef}});
    if (outcome.error)
        line["error"] = *outcome.error;
    else
        line["match"] = true;
    if (outcome.count)
        line["count"] = *outcome.count;
    if (outcome.value)
        line["value"] = *outcome.value;
    WriteLine(stdout, JsonLine(line));
}

void ResultWriter::TablesNotReached(const std::string& source, const std::vector<std::string>& tables)
{
    constexpr std::size_t kNamed = 10;
    std::string named;
    // At most ten names, each cut to 200 bytes; 13 tables give ten names and " and 3 more".
    for (std::size_t i = 0; i < std::min(tables.size(), kNamed); ++i)
        named += (i == 0 ? "" : ", ") + ForTheTerminal(tables[i], 200);
    if (tables.size() > kNamed)
        named += Fill(Tr(" and %1 more"), {std::to_string(tables.size() - kNamed)});
    const std::string message = Fill(Tr("tables not searched, as their bare names do not reach them "
                                        "(--all-schemas searches every schema): %1 of them: %2"),
                                     {std::to_string(tables.size()), named});
    TellError((source.empty() ? "" : source + ": ") + message, m_progress.get());
}

void ResultWriter::ConnectionFailed(const std::string& message)
{
    TellError(message, m_progress.get());
}

void ResultWriter::SourceFailed(const std::string& source, const std::string& message)
{
    TellDatabaseFailure(source + ": " + message);
}

void ResultWriter::TellDatabaseFailure(const std::string& message)
{
    TellError(message, m_progress.get());
}

void ResultWriter::TellFailure(const std::string& message)
{
    // Destroying the progress line joins its ticker and erases the line before the message is
    // written, so TellError then writes straight to standard error.
    m_progress.reset();
    TellError(message);
}

void ResultWriter::WriteSummary(const ScanSummary& summary, std::size_t failedDatabases, double seconds)
{
    // The progress line goes here too; in text format nothing follows, so the summary appears only
    // as the last JSON line.
    m_progress.reset();
    if (m_format != Format::Json)
        return;
    Json figures = {{"tables", summary.tables},   {"columns", summary.columns}, {"matches", summary.matches},
                    {"errors", summary.errors},   {"seconds", seconds}};
    if (summary.failedConnections > 0)
        figures["failedConnections"] = summary.failedConnections;
    if (failedDatabases > 0)
        figures["failedDatabases"] = failedDatabases;
    if (summary.interrupted)
        figures["interrupted"] = true;
    WriteLine(stdout, JsonLine({{"summary", figures}}));
}

void TellError(const std::string& message, ProgressLine* progress)
{
    // Through the progress line when one is given, so the message gets a line of its own and the
    // progress is drawn again after it.
    const std::string line = "tabuscan-cli: " + message;
    if (progress)
        progress->Write(stderr, line);
    else
        Put(stderr, line);
}

} // namespace tabuscan::cli
