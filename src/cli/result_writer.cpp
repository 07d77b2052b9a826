/*
 * Writes each scan event as it comes. ResultWriter implements ScanListener: it turns a matched or
 * failed column into text lines or a one-line JSON object on standard output, and each list of
 * tables or columns handled apart into one message on standard error. TextLine and LinesAfter
 * build the text lines, and JsonLineOf builds the JSON one, which carries the searched text when
 * several texts are searched. A ProgressLine, when present, is updated by the listing events and
 * carries every write until TellFailure or WriteSummary drops it.
 */
#include "cli/result_writer.h"

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/tell_error.h"
#include "common/quoting.h"
#include "search/statements.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace tabuscan::cli {
namespace {

using Json = nlohmann::ordered_json;

// Names that are not valid UTF-8 get U+FFFD: every line stays valid JSON.
std::string JsonLine(const Json& object)
{
    // An indent of -1 writes no indentation and no newline, and ensure_ascii off leaves non-ASCII
    // characters as UTF-8.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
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
    // For source S, reference R and count 4, the line is S:R, a tab and 4; an error outcome starts
    // from ComposeErrorLine's line instead of R.
    std::string line = outcome.error ? ComposeErrorLine(outcome.columnRef, *outcome.error) : outcome.columnRef;
    if (outcome.count)
        line += "\t" + std::to_string(*outcome.count);
    if (outcome.value)
        line += "\t" + Visible(*outcome.value);
    return outcome.source.empty() ? line : outcome.source + ":" + line;
}

// Every name, for the terminal: what is left out or handled apart is never
// left without a word.
std::string EveryOneNamed(const std::vector<std::string>& names)
{
    std::string named;
    // Names are joined with ", ", each passed through ForTheTerminal with a limit of 200 bytes; no
    // name is dropped, and an empty list gives an empty string.
    for (std::size_t i = 0; i < names.size(); ++i)
        named += (i == 0 ? "" : ", ") + ForTheTerminal(names[i], 200);
    return named;
}

// The lines that follow a match's, each after a tab: its rows, "[K]=key, ...",
// a tab and the value, then the statement that shows them.
std::vector<std::string> LinesAfter(const ColumnOutcome& outcome)
{
    std::vector<std::string> lines;
    // value_or makes an outcome without rows give no row lines. A row's key values are read by the
    // same index as outcome.key, which gives their column names in order. A row with key 7 under a
    // column Id and value x gives a tab, the quoted Id, =7, a tab and x.
    for (const auto& row : outcome.rows.value_or(std::vector<MatchingRow>{})) {
        std::string key;
        for (std::size_t i = 0; i < row.key.size(); ++i)
            key += (i == 0 ? "" : ", ") + QuotedName(outcome.key[i].name) + "=" + Visible(row.key[i]);
        lines.push_back("\t" + key + "\t" + Visible(row.value));
    }
    // As it runs, to be pasted: a text's line break breaks this line too.
    if (outcome.showRowsStatement)
        lines.push_back("\t" + *outcome.showRowsStatement);
    return lines;
}

// A key's value as JSON: a number where the column holds integers (null for
// the NULL a unique index may hold), else a string.
Json KeyValue(const KeyColumn& column, const std::string& value)
{
    // Only integer columns become numbers: "42" gives 42, the empty string gives null, and "12a"
    // fails the end check and stays a string, as does a number too large for long long, which
    // from_chars reports as an error.
    if (!column.integer)
        return value;
    if (value.empty())
        return nullptr;
    long long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size())
        return value; // beyond a signed 64-bit integer: as the server wrote it
    return number;
}

Json RowsOf(const ColumnOutcome& outcome)
{
    // Called only when outcome.rows holds a value. The key is null for an outcome without key
    // columns, otherwise an object from column name to KeyValue; the value stays a plain string,
    // which the JSON dump escapes itself.
    Json rows = Json::array();
    for (const auto& row : *outcome.rows) {
        Json key = outcome.key.empty() ? Json(nullptr) : Json::object();
        for (std::size_t i = 0; i < row.key.size(); ++i)
            key[outcome.key[i].name] = KeyValue(outcome.key[i], row.key[i]);
        rows.push_back({{"key", key}, {"value", row.value}});
    }
    return rows;
}

} // namespace

std::string JsonLineOf(const ColumnOutcome& outcome, bool withText)
{
    Json line;
    // With several texts, "text" comes first, so each line tells which text it is for; rows and
    // select come last.
    if (withText)
        line["text"] = outcome.text;
    if (!outcome.source.empty())
        line["source"] = outcome.source;
    if (!outcome.schema.empty())
        line["schema"] = outcome.schema;
    line.update({{"table", outcome.table}, {"column", outcome.column}, {"ref", outcome.columnRef}});
    if (outcome.error)
        line["error"] = *outcome.error;
    else
        line["match"] = true;
    if (outcome.count)
        line["count"] = *outcome.count;
    if (outcome.value)
        line["value"] = *outcome.value;
    if (outcome.rows)
        line["rows"] = RowsOf(outcome);
    if (outcome.showRowsStatement)
        line["select"] = *outcome.showRowsStatement;
    return JsonLine(line);
}

ResultWriter::ResultWriter(Format format, bool severalTexts, std::unique_ptr<ProgressLine> progress)
    : m_format(format), m_severalTexts(severalTexts), m_progress(std::move(progress))
{
}

void ResultWriter::WriteBesideProgress(std::FILE* stream, const std::string& line)
{
    if (m_progress)
        m_progress->Write(stream, line);
    else
        cli::WriteLine(stream, line);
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
    // Every outcome moves the progress on, before the check that drops those neither matched nor
    // failed.
    if (m_progress)
        m_progress->ColumnDone();
    if (!outcome.matched && !outcome.error)
        return;
    if (m_format == Format::Text) {
        // With several texts each line starts with its text and a tab.
        const std::string label = m_severalTexts ? Visible(outcome.text) + "\t" : "";
        std::string lines = label + TextLine(outcome);
        for (const auto& after : LinesAfter(outcome))
            lines += "\n" + label + after;
        WriteBesideProgress(stdout, lines);
        return;
    }
    WriteBesideProgress(stdout, JsonLineOf(outcome, m_severalTexts));
}

void ResultWriter::TablesNotReached(const std::string& source, const std::vector<std::string>& tables)
{
    const std::string named = EveryOneNamed(tables);
    const std::string message = Fill(Tr("tables not searched, as their bare names do not reach them "
                                        "(--all-schemas searches every schema): %1 of them: %2"),
                                     {std::to_string(tables.size()), named});
    TellError((source.empty() ? "" : source + ": ") + message, m_progress.get());
}

void ResultWriter::ColumnsComparedUnderFallback(const std::vector<FallbackColumn>& columns)
{
    std::vector<std::string> named;
    for (const auto& column : columns)
        named.push_back((column.source.empty() ? "" : column.source + ":") + column.columnRef + " ("
                        + (column.collation.empty() ? "xml" : column.collation) + " -> " + column.fallback + ")");
    TellError(Fill(Tr("compared under a fallback collation over an nvarchar of the value, as their own has no variant "
                      "that compares as asked: %1 of them: %2"),
                   {std::to_string(columns.size()), EveryOneNamed(named)}),
              m_progress.get());
}

void ResultWriter::TablesSkipped(const std::vector<SkippedTable>& tables)
{
    std::vector<std::string> named;
    for (const auto& table : tables)
        named.push_back((table.source.empty() ? "" : table.source + ":")
                        + (table.schema.empty() ? table.table : QuotedName(table.schema) + "." + QuotedName(table.table))
                        + " (" + std::to_string(table.rows) + ")");
    TellError(Fill(Tr("tables not searched, as the catalog counts more rows in them than --max-table-rows "
                      "allows: %1 of them: %2"),
                   {std::to_string(tables.size()), EveryOneNamed(named)}),
              m_progress.get());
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
    // Resetting first ends the ticker and erases the progress line, so the message goes straight
    // to standard error with nothing drawn after it.
    m_progress.reset();
    TellError(message);
}

void ResultWriter::WriteSummary(const ScanSummary& summary, std::size_t failedDatabases,
                                const std::optional<std::string>& failure, double seconds)
{
    // The progress line goes even in text format, where nothing more is written; with m_progress
    // empty, WriteBesideProgress writes straight to standard output.
    m_progress.reset();
    if (m_format != Format::Json)
        return;
    Json figures = {{"tables", summary.tables},
                    {"columns", summary.columns},
                    {"matches", summary.matches},
                    {"errors", summary.errors},
                    {"seconds", seconds}};
    if (summary.failedConnections > 0)
        figures["failedConnections"] = summary.failedConnections;
    if (failedDatabases > 0)
        figures["failedDatabases"] = failedDatabases;
    // Skipped tables are listed only when there are some, each with source and schema when known,
    // then table and rows.
    if (!summary.skippedTables.empty()) {
        Json skipped = Json::array();
        for (const auto& table : summary.skippedTables) {
            Json entry;
            if (!table.source.empty())
                entry["source"] = table.source;
            if (!table.schema.empty())
                entry["schema"] = table.schema;
            entry.update({{"table", table.table}, {"rows", table.rows}});
            skipped.push_back(entry);
        }
        figures["skippedTables"] = skipped;
    }
    if (summary.interrupted)
        figures["interrupted"] = true;
    if (failure)
        figures["error"] = *failure;
    WriteBesideProgress(stdout, JsonLine({{"summary", figures}}));
}

} // namespace tabuscan::cli
