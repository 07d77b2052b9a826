#pragma once

#include "scan/catalog.h"
#include "scan/filters.h"
#include "scan/scan_statements.h"
#include "search/query.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tabuscan {

enum class Strategy {
    Column, // one probe per text column, the statements of the window's search
    Table,  // one statement per table that answers for all its text columns
};

// A matching column's rows, each with its table's key and the column's value.
struct MatchingRows {
    std::size_t count = 0;       // up to this many rows of each match (0: none asked)
    std::size_t valueWidth = 60; // characters of each value
};

struct ScanOptions {
    // Each searched in every column: one outcome per column and text, a
    // column's outcomes next to each other in the order of the texts.
    std::vector<std::string> texts;
    Strategy strategy = Strategy::Column;
    // Connections, each taking the next table or column from a shared queue.
    int jobs = 1;
    // Outcomes in the order of the listing; else each as it is known.
    bool ordered = true;
    TextMatch match = TextMatch::Pattern;
    ListingScope scope{};
    NameFilter filter{};
    // Each matching column's count of matching rows and its largest matching
    // value: from the one scan per table with the table strategy, from a second
    // scan of each matching column with the column strategy.
    TableProbeFigures figures{};
    // Case and accents as asked, each text column under the variant of its
    // collation, else under a fallback (told with ColumnsComparedUnderFallback).
    ComparisonAsked comparison{};
    MatchingRows rows{};
    // Each match's statement that shows its rows, for the user to run.
    bool showRowsStatement = false;
    // Tables whose row count the catalog gives as larger are not read; those
    // whose count it does not know are.
    std::optional<long long> maxTableRows{};
};

// A column whose collation has no variant that compares as asked: it is
// compared under this fallback, over an nvarchar of its value.
struct FallbackColumn {
    std::string source; // ScanSource::label
    std::string columnRef;
    std::string collation; // its own
    std::string fallback;
};

// A column of a table's key, and whether its values are integers.
struct KeyColumn {
    std::string name;
    bool integer = false;
};

// One of a match's rows: its key's values in the key's order, and the column's value.
struct MatchingRow {
    std::vector<std::string> key;
    std::string value;
};

// What became of one searched column and one text.
struct ColumnOutcome {
    std::size_t index = 0; // its place in the order of the listing and the texts
    std::string table;
    std::string column;
    std::string columnRef; // the window's T.[C], or with every schema [S].[T].[C]
    std::string type;      // the column's base type, as the server names it
    bool matched = false;
    std::optional<std::string> error; // the message of its failed probe
    std::string schema;               // with every schema
    std::string source;               // ScanSource::label
    std::optional<long long> count;   // when asked for and matched
    std::optional<std::string> value; // when asked for and matched
    std::string text;                 // the text it was searched for
    std::vector<KeyColumn> key;       // of its table, with its rows; none when it has no key
    std::optional<std::vector<MatchingRow>> rows;  // when asked for and matched
    std::optional<std::string> showRowsStatement; // when asked for and matched
};

// A table not read as the catalog counts more rows in it than asked.
struct SkippedTable {
    std::string source;
    std::string schema; // with every schema
    std::string table;
    long long rows = 0;
};

struct ScanSummary {
    std::size_t tables = 0;
    std::size_t columns = 0;
    std::size_t matches = 0;
    std::size_t errors = 0;
    std::size_t failedConnections = 0;
    std::size_t failedSources = 0; // databases that could not be listed
    std::vector<SkippedTable> skippedTables;
    bool interrupted = false;
};

// What a scan tells as it goes: one call at a time, from whichever thread has news.
class ScanListener {
public:
    virtual ~ScanListener() = default;
    // outcomes: those to come, a column's for each text.
    virtual void ColumnsListed(std::size_t tables, std::size_t outcomes) = 0;
    virtual void TableStarted(const std::string& table) = 0;
    virtual void ColumnDone(const ColumnOutcome& outcome) = 0;
    // A connection beyond the first could not connect; the others carry on.
    virtual void ConnectionFailed(const std::string& message) = 0;
    // Listed tables that the search leaves out, not by the user's filters:
    // their bare names do not reach them (without --all-schemas).
    virtual void TablesNotReached(const std::string& source, const std::vector<std::string>& tables) = 0;
    // One of several databases could not be listed; the others are searched.
    virtual void SourceFailed(const std::string& source, const std::string& message) = 0;
    // Once, after the listings, when any column takes a fallback collation.
    virtual void ColumnsComparedUnderFallback(const std::vector<FallbackColumn>& columns) = 0;
    // Listed tables left out as they hold more rows than asked.
    virtual void TablesSkipped(const std::vector<SkippedTable>& tables) = 0;
};

// Makes the query of one more connection.
using QueryMaker = std::function<std::unique_ptr<Query>()>;

// A database that a scan searches.
struct ScanSource {
    QueryMaker makeQuery;
    // Told with every outcome: the database's name when a scan searches several.
    std::string label;
};

// The window's search for the command line, over one connection or several,
// column by column or a table at a time, in one database or several. One
// catalog statement per database lists what the window's listing lists (or,
// asked to, every schema); with one database, one connection and the column
// strategy the probes are exactly the window's, in its order. The connections
// serve every database: each takes the next listing or piece of work, whichever
// database it is of, and holds one connection at a time.
class Scan {
public:
    // A table statement asks at most this many probes (a column and a text
    // each); wider tables take several. Servers accept far more (MariaDB over
    // 30,000); SQL Server's limit on a select list is 4,096.
    static constexpr std::size_t kMaxProbesPerStatement = 100;

    Scan(std::vector<ScanSource> sources, ScanOptions options);
    // One database, its outcomes told without a label.
    Scan(QueryMaker makeQuery, ScanOptions options);
    ~Scan();
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    // Lists the tables and their text columns and probes those the filter
    // takes for every text, telling the listener. A failed probe is an
    // outcome. A failed listing throws Error when the scan has one database;
    // of several, it is told and the others are searched. An interrupted scan
    // returns once its work has stopped, having told the outcomes it had.
    ScanSummary Run(ScanListener& listener);

    // From any thread: cancels the statements under way and ends the scan.
    void Interrupt() noexcept;

private:
    struct Worker;
    struct Listing;
    // Outcomes of one table of one database, probed together (or one by one).
    struct Piece {
        std::size_t source = 0;
        std::vector<std::size_t> outcomes;
    };
    // A table's key as the catalog told it, or the message of its failed statement.
    struct KnownKey {
        std::vector<KeyColumn> columns;
        std::optional<std::string> error;
    };

    Query& QueryOf(Worker& worker, std::size_t source);
    template <typename Ready, typename Work>
    void OnEveryConnection(const std::vector<std::size_t>& sourceStarts, Ready ready, Work work);
    void ListEveryDatabase();
    Listing ListColumns(Query& query, std::size_t source) const;
    void CompareAsAsked(Query& query, std::size_t source, Listing& listing) const;
    void ProbeEverything();
    void ProbePiece(Query& query, const Piece& piece);
    void ProbeTable(Query& query, std::vector<ColumnOutcome>& outcomes, const std::vector<std::optional<Probe>>& probes);
    void ProbeColumn(Query& query, ColumnOutcome& outcome, const std::optional<Probe>& probe);
    ColumnOutcome OutcomeBeforeProbe(std::size_t index) const;
    std::optional<Probe> ProbeOfOutcome(ColumnOutcome& outcome) const;
    void AddRowsAndStatement(Query& query, std::size_t source, ColumnOutcome& outcome, const std::optional<Probe>& probe);
    const KnownKey& KeyOf(Query& query, std::size_t source, const std::string& objectName);
    void Report(ColumnOutcome outcome);

    std::vector<ScanSource> m_sources;
    ScanOptions m_options;
    ScanListener* m_listener = nullptr;
    std::vector<std::unique_ptr<Worker>> m_workers;
    // Of each text, worked out once.
    std::vector<SearchTerm> m_terms;
    // Of every database, each as it stands before its probes; the outcome of
    // column c and text t is numbered c * texts + t.
    std::vector<ColumnOutcome> m_columns;
    std::vector<SearchedColumn> m_searched; // of each column
    std::vector<FallbackColumn> m_fallbacks;
    std::vector<Piece> m_work; // the texts of a column each, or probes of one table

    std::mutex m_queriesMutex; // the queries, against Interrupt
    std::atomic<bool> m_interrupted{false};

    std::mutex m_keysMutex; // the keys, by database and table
    std::map<std::pair<std::size_t, std::string>, KnownKey> m_keys;

    std::mutex m_reportMutex; // the listener, the summary and the outcomes held back
    ScanSummary m_summary;
    std::map<std::size_t, ColumnOutcome> m_heldBack;
    std::size_t m_nextToReport = 0;
};

} // namespace tabuscan
