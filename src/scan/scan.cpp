#include "scan/scan.h"

#include "common/errors.h"
#include "common/letter_case.h"
#include "common/quoting.h"
#include "search/listing.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

namespace tabuscan {

struct Scan::Worker {
    // Written under m_queriesMutex: other workers read them to choose their work.
    std::unique_ptr<Query> query; // of the database it last worked in, made when first needed
    std::size_t source = 0;       // that database
    bool retired = false;         // its connection could not connect
};

// What the catalog statement of one database listed.
struct Scan::Listing {
    std::size_t tables = 0;
    std::vector<ColumnOutcome> columns; // as they stand before their probes, numbered from 0
    std::vector<SearchedColumn> searched;
    std::vector<FallbackColumn> fallbacks;
    std::vector<Piece> work;
    std::vector<std::string> notReached; // tables whose bare names do not reach them
    std::vector<SkippedTable> skipped;   // tables of more rows than asked
    std::exception_ptr failure;          // of the listing, when it failed
};

namespace {

// Runs a statement on the query and closes it again, whatever happens.
template <typename Read>
auto WithOpenQuery(Query& query, const std::string& statement, RowsWanted rows, Read read) -> decltype(read())
{
    query.ClearStatement();
    try {
        query.AppendStatementLine(statement);
        query.Open(rows);
        auto result = read();
        query.Close();
        return result;
    } catch (...) {
        query.Close();
        throw;
    }
}

// Runs a statement, hands the query to readRow at each row of its result and
// closes it again, whatever happens.
template <typename ReadRow>
void ForEachRowClosing(Query& query, const std::string& statement, ReadRow readRow)
{
    try {
        ForEachRow(query, statement, [] {}, readRow);
        query.Close();
    } catch (...) {
        query.Close();
        throw;
    }
}

// A count as the server writes it; NULL (no row to count) reads as 0.
long long CountOf(const std::string& text)
{
    return text.empty() ? 0 : std::stoll(text);
}

// A table's row count as the catalog gives it; unknown when it gives NULL or
// a negative number (the T-SQL engine's -1 before its statistics are made).
std::optional<long long> KnownRowCount(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    // A sum of row counts may come as a decimal ("5000.0"): its integer part.
    const long long rows = std::stoll(text);
    return rows < 0 ? std::nullopt : std::optional<long long>(rows);
}

bool IsIntegerType(const std::string& type)
{
    const std::string lowered = AsciiLowered(type);
    return lowered == "tinyint" || lowered == "smallint" || lowered == "int" || lowered == "bigint";
}

std::string MessageOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The kinds worth listing for the texts: no number column where none is a
// number, no GUID column where none is a GUID or a piece of one.
KindSet KindsThatCanMatch(const KindSet& asked, const std::vector<SearchTerm>& terms)
{
    const auto any = [&](auto holds) { return std::any_of(terms.begin(), terms.end(), holds); };
    KindSet kinds;
    for (const ColumnKind kind : {ColumnKind::Text, ColumnKind::Number, ColumnKind::Guid, ColumnKind::Date, ColumnKind::Xml})
        if (asked.Has(kind) && (kind != ColumnKind::Number || any([](const SearchTerm& term) { return term.number.has_value(); }))
            && (kind != ColumnKind::Guid || any([](const SearchTerm& term) { return term.guid || term.guidPiece; })))
            kinds.Add(kind);
    return kinds;
}

std::vector<SearchTerm> TermsOf(const std::vector<std::string>& texts, TextMatch match)
{
    if (texts.empty())
        throw Error("A scan needs a text to search for");
    std::vector<SearchTerm> terms;
    for (const auto& text : texts)
        terms.emplace_back(text, match);
    return terms;
}

int NumberOrZero(const std::string& text)
{
    return text.empty() ? 0 : std::stoi(text);
}

} // namespace

Scan::Scan(std::vector<ScanSource> sources, ScanOptions options)
    : m_sources(std::move(sources)), m_options(std::move(options)), m_terms(TermsOf(m_options.texts, m_options.match))
{
    m_options.scope.kinds = KindsThatCanMatch(m_options.scope.kinds, m_terms);
    for (int i = 0; i < std::max(1, m_options.jobs); ++i)
        m_workers.push_back(std::make_unique<Worker>());
}

Scan::Scan(QueryMaker makeQuery, ScanOptions options)
    : Scan(std::vector<ScanSource>{{std::move(makeQuery), ""}}, std::move(options))
{
}

Scan::~Scan() = default;

Query& Scan::QueryOf(Worker& worker, std::size_t source)
{
    if (worker.query && worker.source == source)
        return *worker.query;
    std::unique_ptr<Query> leaving;
    {
        const std::lock_guard lock(m_queriesMutex);
        leaving = std::move(worker.query);
    }
    // Outside the lock, as letting go of a connection waits for its driver;
    // before the next is made, so that a worker holds one connection at most.
    leaving.reset();
    auto made = m_sources[source].makeQuery();
    const std::lock_guard lock(m_queriesMutex);
    worker.query = std::move(made);
    worker.source = source;
    if (m_interrupted)
        worker.query->Interrupt();
    return *worker.query;
}

void Scan::Interrupt() noexcept
{
    const std::lock_guard lock(m_queriesMutex);
    m_interrupted = true;
    for (const auto& worker : m_workers)
        if (worker->query)
            worker->query->Interrupt();
}

template <typename Ready, typename Work>
void Scan::OnEveryConnection(const std::vector<std::size_t>& sourceStarts, Ready ready, Work work)
{
    // The items of database s are sourceStarts[s] up to sourceStarts[s + 1].
    // A worker stays with the database it is connected to while that has
    // items left, then moves to one that no other worker serves, and only
    // then helps another: a connection is made on a move alone.
    std::vector<std::size_t> nextOf(sourceStarts.begin(), sourceStarts.end() - 1);
    const auto hasItems = [&](std::size_t source) { return nextOf[source] < sourceStarts[source + 1]; };
    const auto sourceFor = [&](const Worker& worker) -> std::optional<std::size_t> { // m_queriesMutex held
        if (worker.query && hasItems(worker.source))
            return worker.source;
        std::optional<std::size_t> served;
        for (std::size_t source = 0; source < nextOf.size(); ++source) {
            if (!hasItems(source))
                continue;
            if (std::none_of(m_workers.begin(), m_workers.end(), [&](const auto& other) {
                    return other.get() != &worker && other->query && !other->retired && other->source == source;
                }))
                return source;
            if (!served)
                served = source;
        }
        return served;
    };
    const auto next = [&](const Worker& worker, bool take) -> std::optional<std::size_t> {
        const std::lock_guard lock(m_queriesMutex);
        const auto source = sourceFor(worker);
        if (!source)
            return std::nullopt;
        return take ? nextOf[*source]++ : nextOf[*source];
    };
    std::atomic<bool> stop{false};
    std::mutex failureMutex;
    std::exception_ptr failure;

    // Each worker readies itself for the item it is about to take (false
    // retires it, leaving the item to the others), then takes the next item.
    const auto serve = [&](Worker& worker) {
        try {
            while (!stop && !m_interrupted) {
                const auto coming = next(worker, false);
                if (!coming || !ready(worker, *coming))
                    return;
                const auto item = next(worker, true);
                if (!item)
                    return;
                work(worker, *item);
            }
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            stop = true;
        }
    };
    {
        std::vector<std::jthread> threads;
        for (const auto& worker : m_workers)
            if (!worker->retired)
                threads.emplace_back([&serve, &worker] { serve(*worker); });
    }
    if (m_interrupted)
        throw Interrupted();
    if (failure)
        std::rethrow_exception(failure);
}

void Scan::ListEveryDatabase()
{
    std::vector<Listing> listings(m_sources.size());
    std::vector<std::size_t> oneEach(m_sources.size() + 1);
    std::iota(oneEach.begin(), oneEach.end(), std::size_t{0});
    OnEveryConnection(
        oneEach, [](Worker&, std::size_t) { return true; },
        [&](Worker& worker, std::size_t source) {
            try {
                listings[source] = ListColumns(QueryOf(worker, source), source);
            } catch (const Interrupted&) {
                throw;
            } catch (const std::exception&) {
                listings[source].failure = std::current_exception();
            }
        });
    // In the order of the databases, whichever connection listed them.
    const std::size_t texts = m_terms.size();
    for (std::size_t source = 0; source < listings.size(); ++source) {
        Listing& listing = listings[source];
        const std::string& label = m_sources[source].label;
        if (listing.failure && m_sources.size() == 1)
            std::rethrow_exception(listing.failure);
        if (listing.failure) {
            ++m_summary.failedSources;
            m_listener->SourceFailed(label, MessageOf(listing.failure));
            continue;
        }
        if (!listing.notReached.empty())
            m_listener->TablesNotReached(label, listing.notReached);
        m_summary.skippedTables.insert(m_summary.skippedTables.end(), listing.skipped.begin(), listing.skipped.end());
        const std::size_t firstOutcome = m_columns.size() * texts;
        m_columns.insert(m_columns.end(), listing.columns.begin(), listing.columns.end());
        m_searched.insert(m_searched.end(), listing.searched.begin(), listing.searched.end());
        m_fallbacks.insert(m_fallbacks.end(), listing.fallbacks.begin(), listing.fallbacks.end());
        for (auto& piece : listing.work) {
            for (auto& outcome : piece.outcomes)
                outcome += firstOutcome;
            m_work.push_back(std::move(piece));
        }
        m_summary.tables += listing.tables;
    }
    m_summary.columns = m_columns.size();
    if (!m_fallbacks.empty())
        m_listener->ColumnsComparedUnderFallback(m_fallbacks);
    if (!m_summary.skippedTables.empty())
        m_listener->TablesSkipped(m_summary.skippedTables);
    m_listener->ColumnsListed(m_summary.tables, m_columns.size() * texts);
}

void Scan::ProbeEverything()
{
    std::atomic<std::size_t> connected{m_workers.size()};
    // A worker whose connection cannot connect leaves its work to the others;
    // the last one goes on, its statements failing as the window's would.
    const auto connects = [&](Worker& worker, std::size_t coming) {
        try {
            QueryOf(worker, m_work[coming].source).Connect();
            return true;
        } catch (const Interrupted&) {
            throw;
        } catch (const Error& e) {
            std::size_t others = connected;
            while (others > 1 && !connected.compare_exchange_weak(others, others - 1)) {
            }
            if (others <= 1)
                return true;
            {
                const std::lock_guard lock(m_queriesMutex);
                worker.retired = true;
            }
            const std::lock_guard lock(m_reportMutex);
            ++m_summary.failedConnections;
            m_listener->ConnectionFailed(e.what());
            return false;
        }
    };
    // The pieces come in the order of the databases.
    std::vector<std::size_t> sourceStarts;
    for (std::size_t source = 0; source <= m_sources.size(); ++source)
        sourceStarts.push_back(
            static_cast<std::size_t>(std::lower_bound(m_work.begin(), m_work.end(), source,
                                                      [](const Piece& piece, std::size_t s) { return piece.source < s; })
                                     - m_work.begin()));
    OnEveryConnection(sourceStarts, connects, [&](Worker& worker, std::size_t piece) {
        ProbePiece(QueryOf(worker, m_work[piece].source), m_work[piece]);
    });
}

void Scan::Report(ColumnOutcome outcome)
{
    const std::lock_guard lock(m_reportMutex);
    if (outcome.error)
        ++m_summary.errors;
    else if (outcome.matched)
        ++m_summary.matches;
    if (!m_options.ordered) {
        m_listener->ColumnDone(outcome);
        return;
    }
    m_heldBack.emplace(outcome.index, std::move(outcome));
    for (auto next = m_heldBack.find(m_nextToReport); next != m_heldBack.end(); next = m_heldBack.find(++m_nextToReport)) {
        m_listener->ColumnDone(next->second);
        m_heldBack.erase(next);
    }
}

ColumnOutcome Scan::OutcomeBeforeProbe(std::size_t index) const
{
    const std::size_t texts = m_terms.size();
    ColumnOutcome outcome = m_columns[index / texts];
    outcome.index = index;
    outcome.text = m_terms[index % texts].text;
    return outcome;
}

std::optional<Probe> Scan::ProbeOfOutcome(ColumnOutcome& outcome) const
{
    if (outcome.error)
        return std::nullopt;
    const std::size_t texts = m_terms.size();
    try {
        return ProbeOf(m_searched[outcome.index / texts], m_terms[outcome.index % texts]);
    } catch (const Error& e) {
        outcome.error = e.what();
        return std::nullopt;
    }
}

void Scan::ProbePiece(Query& query, const Piece& piece)
{
    {
        const std::lock_guard lock(m_reportMutex);
        m_listener->TableStarted(m_columns[piece.outcomes.front() / m_terms.size()].table);
    }
    // Each outcome and its probe, worked out once: none where no value of the
    // column can match the text, or the column failed before.
    std::vector<ColumnOutcome> outcomes;
    std::vector<std::optional<Probe>> probes;
    for (std::size_t index : piece.outcomes) {
        outcomes.push_back(OutcomeBeforeProbe(index));
        probes.push_back(ProbeOfOutcome(outcomes.back()));
    }
    if (m_options.strategy == Strategy::Table)
        ProbeTable(query, outcomes, probes);
    else
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            ProbeColumn(query, outcomes[i], probes[i]);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        AddRowsAndStatement(query, piece.source, outcomes[i], probes[i]);
        Report(std::move(outcomes[i]));
    }
}

void Scan::ProbeTable(Query& query, std::vector<ColumnOutcome>& outcomes, const std::vector<std::optional<Probe>>& probes)
{
    const TableProbeFigures& figures = m_options.figures;
    // The outcomes the statement asks, by their place in it; the others stay
    // as they stand: no value can match, or their column failed before.
    std::vector<Probe> asked;
    std::vector<std::size_t> askedAt;
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        if (probes[i]) {
            asked.push_back(*probes[i]);
            askedAt.push_back(i);
        }
    if (asked.empty())
        return;
    std::optional<std::string> timedOut;
    try {
        auto probed = WithOpenQuery(query, ComposeTableProbeStatement(asked, figures), RowsWanted::All, [&] {
            std::vector<ColumnOutcome> read;
            query.First();
            const bool hasRow = query.RecordCount() > 0;
            for (std::size_t i = 0; i < askedAt.size(); ++i) {
                ColumnOutcome outcome = outcomes[askedAt[i]];
                if (hasRow && figures.count) {
                    outcome.count = CountOf(query.FieldText(TableProbeCount(i)));
                    outcome.matched = *outcome.count > 0;
                } else if (hasRow) {
                    outcome.matched = query.FieldText(TableProbeFlag(i)) == "1";
                }
                if (outcome.matched && figures.valueWidth > 0)
                    outcome.value = query.FieldText(TableProbeValue(i));
                if (!outcome.matched)
                    outcome.count.reset();
                read.push_back(std::move(outcome));
            }
            return read;
        });
        for (std::size_t i = 0; i < askedAt.size(); ++i)
            outcomes[askedAt[i]] = std::move(probed[i]);
        return;
    } catch (const Interrupted&) {
        throw;
    } catch (const Timeout& e) {
        // Probed one by one, each column would scan the table again and
        // likely run out of time too: up to a hundred timeouts for one.
        timedOut = e.what();
    } catch (const std::exception&) {
        // The table's probes are sent one by one below: the column that
        // fails gets its own error line, and every match is found.
    }
    for (std::size_t at : askedAt) {
        if (timedOut)
            outcomes[at].error = timedOut;
        else
            ProbeColumn(query, outcomes[at], probes[at]);
    }
}

void Scan::ProbeColumn(Query& query, ColumnOutcome& outcome, const std::optional<Probe>& probe)
{
    const TableProbeFigures& figures = m_options.figures;
    if (outcome.error || !probe)
        return;
    try {
        outcome.matched = WithOpenQuery(query, ComposeColumnProbeStatement(*probe), RowsWanted::AnyRow,
                                        [&] { return query.RecordCount() > 0; });
        if (!outcome.matched || (!figures.count && figures.valueWidth == 0))
            return;
        // A second scan of the column: the probe stops at the first row that holds the text.
        WithOpenQuery(query, ComposeColumnFiguresStatement(*probe, figures), RowsWanted::All, [&] {
            query.First();
            if (figures.count)
                outcome.count = CountOf(query.FieldText("n"));
            if (figures.valueWidth > 0)
                outcome.value = query.FieldText("v");
            return 0;
        });
    } catch (const Interrupted&) {
        throw;
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
}

const Scan::KnownKey& Scan::KeyOf(Query& query, std::size_t source, const std::string& objectName)
{
    const auto id = std::make_pair(source, objectName);
    {
        const std::lock_guard lock(m_keysMutex);
        if (const auto known = m_keys.find(id); known != m_keys.end())
            return known->second;
    }
    // Outside the lock: two connections may ask for the same table's key at
    // once (the pieces of a wide table), and both get the same answer.
    KnownKey key;
    try {
        ForEachRowClosing(query, KeyColumnsStatement(objectName), [&](Query& row) {
            key.columns.push_back({WholeName(row, "column_name"), IsIntegerType(row.FieldText("type_name"))});
        });
    } catch (const Interrupted&) {
        throw;
    } catch (const std::exception& e) {
        key = {{}, e.what()};
    }
    const std::lock_guard lock(m_keysMutex);
    return m_keys.emplace(id, std::move(key)).first->second;
}

void Scan::AddRowsAndStatement(Query& query, std::size_t source, ColumnOutcome& outcome, const std::optional<Probe>& probe)
{
    if (!outcome.matched || outcome.error || !probe)
        return;
    if (m_options.showRowsStatement)
        outcome.showRowsStatement = ComposeShowRowsStatement(*probe);
    const MatchingRows& asked = m_options.rows;
    if (asked.count == 0)
        return;
    // The table as the listing reached it: by its bare name, as the window
    // does, or by its schema-qualified one.
    const KnownKey& key = KeyOf(query, source, m_options.scope.allSchemas ? probe->target.table : outcome.table);
    if (key.error) {
        outcome.error = key.error;
        return;
    }
    outcome.key = key.columns;
    std::vector<std::string> keyNames;
    for (const auto& column : key.columns)
        keyNames.push_back(column.name);
    try {
        std::vector<MatchingRow> rows;
        ForEachRowClosing(query, ComposeMatchingRowsStatement(*probe, keyNames, asked.count, asked.valueWidth),
                          [&](Query& row) {
                              MatchingRow found{{}, row.FieldText("v")};
                              for (std::size_t i = 0; i < keyNames.size(); ++i)
                                  found.key.push_back(row.FieldText(MatchingRowsKey(i)));
                              rows.push_back(std::move(found));
                          });
        outcome.rows = std::move(rows);
    } catch (const Interrupted&) {
        throw;
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
}

Scan::Listing Scan::ListColumns(Query& query, std::size_t source) const
{
    Listing listing;
    ListingScope scope = m_options.scope;
    scope.objectIds = m_options.maxTableRows.has_value();
    // Read before the listing, so that each table's first row decides it.
    std::map<std::string, std::string> rowCounts; // by object id
    if (scope.objectIds)
        ForEachRowClosing(query, RowCountsStatement(),
                          [&](Query& row) { rowCounts[row.FieldText("object_id")] = row.FieldText("row_count"); });
    const std::size_t texts = m_terms.size();
    std::string lastTable; // a row per column: the table's first row counts it
    bool tableTaken = false;
    // A flag and a count, not an optional count: GCC 12 at -O2 warned that the
    // optional may be read uninitialized (-Wmaybe-uninitialized).
    bool tooManyRows = false;      // the table's count is over the limit
    long long countedRows = 0;     // the table's count, read when tooManyRows
    bool skipTold = false;         // the table is among those skipped
    bool pieceOfThisTable = false; // the last piece of work holds outcomes of the row's table
    ForEachRowClosing(query, CatalogStatement(scope), [&](Query& row) {
        const std::string schema = WholeName(row, "schema_name");
        const std::string column = WholeName(row, "column_name");
        const std::string table = WholeName(row, "table_name");
        const std::string key = schema + '\0' + table;
        if (key != lastTable) {
            lastTable = key;
            pieceOfThisTable = false;
            tableTaken = m_options.filter.TakesTable(schema, table);
            tooManyRows = false;
            skipTold = false;
            if (tableTaken && m_options.maxTableRows) {
                const auto counted = rowCounts.find(row.FieldText("object_id"));
                const auto rows = counted == rowCounts.end() ? std::nullopt : KnownRowCount(counted->second);
                tooManyRows = rows && *rows > *m_options.maxTableRows;
                countedRows = rows.value_or(0);
            }
            if (tableTaken && !tooManyRows)
                ++listing.tables;
            if (tableTaken && !scope.allSchemas && row.FieldText("reached") != "1")
                listing.notReached.push_back(QuotedName(schema) + "." + QuotedName(table));
        }
        // No name is empty: an empty column is the NULL of a table without text columns.
        if (!tableTaken || column.empty() || !m_options.filter.TakesColumn(table, column))
            return;
        SearchedColumn searched;
        searched.type = {row.FieldText("type_name"), row.FieldText("collation_name"),
                         NumberOrZero(row.FieldText("numeric_precision")), NumberOrZero(row.FieldText("numeric_scale"))};
        const auto kind = KindOf(searched.type);
        if (!kind || !scope.kinds.Has(*kind))
            return;
        searched.kind = *kind;
        // A table left out is named once, if it has a column that would have been searched.
        if (tooManyRows) {
            if (!skipTold)
                listing.skipped.push_back({m_sources[source].label, scope.allSchemas ? schema : "", table, countedRows});
            skipTold = true;
            return;
        }
        const std::size_t columnIndex = listing.columns.size();
        ColumnOutcome outcome;
        outcome.table = table;
        outcome.column = column;
        outcome.type = searched.type.name;
        outcome.source = m_sources[source].label;
        if (scope.allSchemas) {
            outcome.schema = schema;
            searched.target = SchemaProbeTarget(schema, table, column);
            outcome.columnRef = searched.target.qualified;
        } else {
            outcome.columnRef = ComposeColumnRef(table, column);
            searched.target = ProbeTargetOf(outcome.columnRef);
        }
        listing.columns.push_back(std::move(outcome));
        listing.searched.push_back(std::move(searched));
        // The outcome of the column and text t is column * texts + t.
        for (std::size_t text = 0; text < texts; ++text) {
            // The column strategy: a piece per column, its texts one by one.
            const bool newPiece = m_options.strategy == Strategy::Column
                ? text == 0
                : !pieceOfThisTable || listing.work.back().outcomes.size() == kMaxProbesPerStatement;
            if (newPiece) {
                listing.work.push_back({source, {}});
                pieceOfThisTable = true;
            }
            listing.work.back().outcomes.push_back(columnIndex * texts + text);
        }
    });
    if (m_options.comparison.Any())
        CompareAsAsked(query, source, listing);
    return listing;
}

void Scan::CompareAsAsked(Query& query, std::size_t source, Listing& listing) const
{
    const ComparisonAsked& asked = m_options.comparison;
    const auto comparable = [](const SearchedColumn& column) {
        return column.kind == ColumnKind::Text || column.kind == ColumnKind::Xml;
    };
    // Every name a column may take, asked of the server at once, letter case aside.
    std::vector<std::string> candidates;
    for (const auto& column : listing.searched)
        if (comparable(column))
            for (auto& name : CandidateCollations(column.type.collation, asked))
                if (std::none_of(candidates.begin(), candidates.end(),
                                 [&](const std::string& known) { return EqualIgnoringAsciiCase(known, name); }))
                    candidates.push_back(std::move(name));
    std::vector<std::string> serverHas;
    if (!candidates.empty())
        ForEachRow(
            query, CollationCheckStatement(candidates), [] {},
            [&](Query& row) {
                if (!row.FieldText("code_page").empty())
                    serverHas.push_back(row.FieldText("name"));
            });
    query.Close();
    const auto has = [&](const std::string& name) {
        return std::any_of(serverHas.begin(), serverHas.end(),
                           [&](const std::string& known) { return EqualIgnoringAsciiCase(known, name); });
    };
    for (std::size_t i = 0; i < listing.searched.size(); ++i) {
        SearchedColumn& column = listing.searched[i];
        if (!comparable(column))
            continue;
        const auto comparison = ChooseComparison(column.type.collation, asked, has);
        if (!comparison) {
            std::string tried;
            for (const auto& name : CandidateCollations(column.type.collation, asked))
                tried += (tried.empty() ? "" : ", ") + name;
            listing.columns[i].error = "No collation of the server compares as asked; it has none of " + tried;
            continue;
        }
        column.comparison = *comparison;
        if (comparison->overNvarchar)
            listing.fallbacks.push_back(
                {m_sources[source].label, listing.columns[i].columnRef, column.type.collation, comparison->collation});
    }
}

ScanSummary Scan::Run(ScanListener& listener)
{
    m_listener = &listener;
    try {
        ListEveryDatabase();
        ProbeEverything();
    } catch (const Interrupted&) {
        // What was found before the interrupt is told, in order, gaps and all.
        const std::lock_guard lock(m_reportMutex);
        for (const auto& [index, outcome] : m_heldBack)
            listener.ColumnDone(outcome);
        m_heldBack.clear();
        m_summary.interrupted = true;
    }
    const std::lock_guard lock(m_reportMutex);
    return m_summary;
}

} // namespace tabuscan
