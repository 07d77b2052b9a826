#pragma once

#include "cli/format.h"
#include "cli/progress_line.h"
#include "scan/scan.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tabuscan::cli {

// The JSON line of a column that matched or failed, without its line end;
// withText: it says which text it is for.
std::string JsonLineOf(const ColumnOutcome& outcome, bool withText = false);

// Writes what a scan finds, as it is known: the window's lines or JSON lines
// on standard output, connection failures on standard error. It keeps the
// progress line, if any, until the scan has ended.
class ResultWriter : public ScanListener {
public:
    // severalTexts: each line says which text it is for.
    ResultWriter(Format format, bool severalTexts, std::unique_ptr<ProgressLine> progress);

    void ColumnsListed(std::size_t tables, std::size_t columns) override;
    void TableStarted(const std::string& table) override;
    void ColumnDone(const ColumnOutcome& outcome) override;
    void ConnectionFailed(const std::string& message) override;
    void TablesNotReached(const std::string& source, const std::vector<std::string>& tables) override;
    void SourceFailed(const std::string& source, const std::string& message) override;
    void ColumnsComparedUnderFallback(const std::vector<FallbackColumn>& columns) override;
    void TablesSkipped(const std::vector<SkippedTable>& tables) override;

    // The scan has ended, or failed as a whole with the failure given: the
    // progress line goes, then the summary is written (JSON: always, last).
    // failedDatabases: databases or sources that could not be listed or searched.
    void WriteSummary(const ScanSummary& summary, std::size_t failedDatabases, const std::optional<std::string>& failure,
                      double seconds);
    // The scan has failed: the progress line goes, then the message is told.
    void TellFailure(const std::string& message);
    // A database or source has failed, and the run goes on: the message is told.
    void TellDatabaseFailure(const std::string& message);

private:
    void WriteBesideProgress(std::FILE* stream, const std::string& line);

    Format m_format;
    bool m_severalTexts;
    std::unique_ptr<ProgressLine> m_progress;
};

} // namespace tabuscan::cli
