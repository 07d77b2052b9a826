/*
 * Searches every text column of a database over several connections at once and reports each
 * column's outcome to a listener. Run lists the tables on the first worker's query. It then has
 * OnEveryConnection hand out table indexes, to list their columns, and afterwards pieces of work
 * to probe; each worker thread takes the next index from a shared atomic counter. A piece is one
 * column or a run of columns of one table. ProbeColumns probes the piece and passes each outcome
 * to Report, which counts it and, when ordered output is asked for, holds it back until all lower
 * indexes have been told. Interrupt reaches every query made so far, and reaches queries made
 * later through the flag that QueryOf checks.
 */
#include "search/scan.h"

#include "search/errors.h"
#include "search/listing.h"
#include "search/statements.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

namespace tabuscan {

// One connection's slot. OnEveryConnection runs one thread for each worker that is not retired, so
// a worker retired while columns were listed takes no part in the probing.
struct Scan::Worker {
    std::unique_ptr<Query> query; // made when the worker first needs it
    bool retired = false;         // its connection could not connect
};

namespace {

// Runs a statement on the query and closes it again, whatever happens.
template <typename Read>
auto WithOpenQuery(Query& query, const std::string& statement, RowsWanted rows, Read read) -> decltype(read())
{
    // Each statement starts from a cleared query, so text left on this query by an earlier item
    // does not join it.
    query.ClearStatement();
    try {
        query.AppendStatementLine(statement);
        query.Open(rows);
        // The result is read while the query is open and returned only after Close, so callers
        // never get an open query back.
        auto result = read();
        query.Close();
        return result;
    } catch (...) {
        // The query is closed on failure too, so the worker's next item starts from a closed
        // query; the exception then goes on unchanged.
        query.Close();
        throw;
    }
}

// The window's probe of one column: whether any row holds the text.
bool ProbeColumn(Query& query, const std::string& columnRef, const std::string& searchText, TextMatch match)
{
    // AnyRow is enough here, since the only question asked is whether RecordCount() is above 0.
    return WithOpenQuery(query, ComposeProbeStatement(columnRef, searchText, match), RowsWanted::AnyRow,
                         [&] { return query.RecordCount() > 0; });
}

// One statement for several columns of a table: whether each holds the text.
std::vector<bool> ProbeTable(Query& query, const std::vector<std::string>& columnRefs, const std::string& searchText,
                             TextMatch match)
{
    // All rows are asked for, but only the first is read: it holds one flag field for each column.
    // An empty result leaves every column unmatched.
    return WithOpenQuery(query, ComposeTableProbeStatement(columnRefs, searchText, match), RowsWanted::All, [&] {
        std::vector<bool> matched(columnRefs.size(), false);
        query.First();
        if (query.RecordCount() > 0)
            for (std::size_t i = 0; i < columnRefs.size(); ++i)
                matched[i] = query.FieldText(TableProbeFlag(i)) == "1";
        return matched;
    });
}

} // namespace

Scan::Scan(QueryMaker makeQuery, ScanOptions options) : m_makeQuery(std::move(makeQuery)), m_options(std::move(options))
{
    // A jobs value of zero or less still gives one worker, so front() in Run always has a worker
    // to use.
    for (int i = 0; i < std::max(1, m_options.jobs); ++i)
        m_workers.push_back(std::make_unique<Worker>());
}

Scan::~Scan() = default;

Query& Scan::QueryOf(Worker& worker)
{
    // The worker's own thread makes the query on first use. It is made outside the lock, so a slow
    // QueryMaker does not hold up Interrupt.
    if (!worker.query) {
        auto made = m_makeQuery();
        // The query is stored under the lock Interrupt takes. Either Interrupt sees the new query,
        // or it has already set m_interrupted, which is checked next; a query made after the
        // interrupt is therefore interrupted at once.
        const std::lock_guard lock(m_queriesMutex);
        worker.query = std::move(made);
        if (m_interrupted)
            worker.query->Interrupt();
    }
    return *worker.query;
}

void Scan::Interrupt() noexcept
{
    const std::lock_guard lock(m_queriesMutex);
    // Queries not yet made are reached later, through this flag in QueryOf.
    m_interrupted = true;
    for (const auto& worker : m_workers)
        if (worker->query)
            worker->query->Interrupt();
}

template <typename Work>
void Scan::OnEveryConnection(std::size_t itemCount, Work work)
{
    // nextItem gives each index to at most one worker; connected counts the workers still able to
    // retire; stop and failure carry the first error to all threads.
    std::atomic<std::size_t> nextItem{0};
    std::atomic<std::size_t> connected{static_cast<std::size_t>(
        std::count_if(m_workers.begin(), m_workers.end(), [](const auto& worker) { return !worker->retired; }))};
    std::atomic<bool> stop{false};
    std::mutex failureMutex;
    std::exception_ptr failure;

    // A worker whose connection cannot connect leaves its work to the others;
    // the last one goes on, its statements failing as the window's would.
    const auto retireUnlessLast = [&] {
        // This lowers connected only while more than one worker remains. compare_exchange_weak
        // reloads others when it fails, so a lost race retries with the fresh count. With 3
        // connected, the first worker that fails leaves 2 and retires. With 1 connected, it
        // returns false and that worker goes on.
        std::size_t others = connected;
        while (others > 1 && !connected.compare_exchange_weak(others, others - 1)) {
        }
        return others > 1;
    };
    const auto serve = [&](Worker& worker) {
        try {
            // QueryOf sits inside the try, so a failure to make the query also stops the other
            // workers.
            Query& query = QueryOf(worker);
            while (!stop && !m_interrupted && nextItem < itemCount) {
                try {
                    // Connect is called before every item. Interrupted passes to the outer
                    // handler, which stops all workers instead of retiring this one.
                    query.Connect();
                } catch (const Interrupted&) {
                    throw;
                } catch (const Error& e) {
                    // Only a retiring worker is counted and told to the listener. For the last
                    // connected worker the Connect error is dropped here.
                    if (retireUnlessLast()) {
                        // retired stays set on the worker, so a later OnEveryConnection call
                        // starts no thread for it.
                        worker.retired = true;
                        const std::lock_guard lock(m_reportMutex);
                        ++m_summary.failedConnections;
                        m_listener->ConnectionFailed(e.what());
                        return;
                    }
                }
                // Racing workers can push the counter past itemCount; an index at or past it is
                // not worked.
                const std::size_t item = nextItem++;
                if (item >= itemCount)
                    return;
                work(query, item);
            }
        } catch (...) {
            // Only the first failure is kept. stop makes the other workers leave once their
            // current item is done.
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            stop = true;
        }
    };
    {
        // The jthreads join when this block ends, so every worker has finished before the flags
        // and the failure are read.
        std::vector<std::jthread> threads;
        for (const auto& worker : m_workers)
            if (!worker->retired)
                threads.emplace_back([&serve, &worker] { serve(*worker); });
    }
    // An interrupt takes precedence over any stored failure, including an Interrupted that a
    // worker caught.
    if (m_interrupted)
        throw Interrupted();
    if (failure)
        std::rethrow_exception(failure);
}

void Scan::Report(ColumnOutcome outcome)
{
    const std::lock_guard lock(m_reportMutex);
    // An outcome with an error is counted only as an error, even when matched is set.
    if (outcome.error)
        ++m_summary.errors;
    else if (outcome.matched)
        ++m_summary.matches;
    // Unordered output tells each outcome at once, in whatever order the workers finish.
    if (!m_options.ordered) {
        m_listener->ColumnDone(outcome);
        return;
    }
    // The outcome is held back by its index, and then every consecutive outcome from
    // m_nextToReport on is released. Suppose outcomes 2, 0 and 1 arrive in that order: 2 waits, 0
    // is told, and 1, when it comes, is told and then releases 2.
    m_heldBack.emplace(outcome.index, std::move(outcome));
    for (auto next = m_heldBack.find(m_nextToReport); next != m_heldBack.end(); next = m_heldBack.find(++m_nextToReport)) {
        m_listener->ColumnDone(next->second);
        m_heldBack.erase(next);
    }
}

void Scan::ProbeColumns(Query& query, const std::vector<std::size_t>& columns)
{
    {
        const std::lock_guard lock(m_reportMutex);
        // Run starts a new piece at each table, so every piece holds columns of one table and is
        // never empty; its first column therefore names the table.
        m_listener->TableStarted(m_columns[columns.front()].table);
    }
    if (m_options.strategy == Strategy::Table) {
        std::vector<std::string> columnRefs;
        for (std::size_t index : columns)
            columnRefs.push_back(m_columns[index].columnRef);
        // If neither is set, the table statement failed in some other way, and the
        // column-by-column loop below takes over.
        std::optional<std::vector<bool>> matched;
        std::optional<std::string> timedOut;
        try {
            matched = ProbeTable(query, columnRefs, m_options.searchText, m_options.match);
        } catch (const Interrupted&) {
            throw;
        } catch (const Timeout& e) {
            // Probed one by one, each column would scan the table again and
            // likely run out of time too: up to a hundred timeouts for one.
            timedOut = e.what();
        } catch (const std::exception&) {
            // The table's columns are probed one by one below: the column
            // that fails gets its own error line, and every match is found.
        }
        if (matched || timedOut) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                ColumnOutcome outcome = m_columns[columns[i]];
                // After a timeout, matched stays empty, so each column is reported unmatched, with
                // the timeout message as its error.
                outcome.matched = matched && (*matched)[i];
                outcome.error = timedOut;
                Report(std::move(outcome));
            }
            return;
        }
    }
    // This loop runs for Strategy::Column, or when a table statement failed with neither a result
    // nor a timeout.
    for (std::size_t index : columns) {
        ColumnOutcome outcome = m_columns[index];
        try {
            // Interrupted is rethrown below so that the run stops, instead of this column being
            // marked as failed.
            outcome.matched = ProbeColumn(query, outcome.columnRef, m_options.searchText, m_options.match);
        } catch (const Interrupted&) {
            throw;
        } catch (const std::exception& e) {
            outcome.error = e.what();
        }
        Report(std::move(outcome));
    }
}

ScanSummary Scan::Run(ScanListener& listener)
{
    // The listener is kept for the calls that Report and the workers make during this run.
    m_listener = &listener;
    try {
        // Tables are listed on the first worker's query alone, before any thread starts.
        Query& first = QueryOf(*m_workers.front());
        first.BeginRun();
        std::vector<std::string> tables;
        // The empty callback means there are no window events to let run between rows.
        ForEachName(first, TableListStatement(), [] {}, [&](std::string name) { tables.push_back(std::move(name)); });

        std::vector<std::vector<std::string>> columnsOf(tables.size());
        // Each table index goes to one worker only, and that worker alone fills columnsOf[t], so
        // the vectors need no lock.
        OnEveryConnection(tables.size(), [&](Query& query, std::size_t t) {
            ForEachName(query, ComposeColumnListStatement(tables[t]), [] {},
                        [&](std::string column) { columnsOf[t].push_back(std::move(column)); });
        });

        // The work: a column each, or up to kMaxColumnsPerStatement of one table each.
        std::vector<std::vector<std::size_t>> work;
        for (std::size_t t = 0; t < tables.size(); ++t) {
            for (std::size_t c = 0; c < columnsOf[t].size(); ++c) {
                // c counts from 0 within each table, so a piece never spans two tables. With a
                // limit of k, a table of k+1 columns gives two pieces, one of k columns and one of
                // 1.
                const bool startsPiece = m_options.strategy == Strategy::Column || c % kMaxColumnsPerStatement == 0;
                if (startsPiece)
                    work.emplace_back();
                // An outcome's index is its position in m_columns, which is the order ordered
                // reporting follows.
                work.back().push_back(m_columns.size());
                m_columns.push_back({m_columns.size(), tables[t], columnsOf[t][c],
                                     ComposeColumnRef(tables[t], columnsOf[t][c]), false, std::nullopt});
            }
        }
        {
            const std::lock_guard lock(m_reportMutex);
            m_summary.tables = tables.size();
            m_summary.columns = m_columns.size();
            listener.ColumnsListed(tables.size(), m_columns.size());
        }
        // A failure other than Interrupted leaves Run through this call.
        OnEveryConnection(work.size(), [&](Query& query, std::size_t piece) { ProbeColumns(query, work[piece]); });
    } catch (const Interrupted&) {
        // What was found before the interrupt is told, in order, gaps and all.
        const std::lock_guard lock(m_reportMutex);
        // m_heldBack is walked in key order, so the outcomes come out by index, with the
        // unfinished ones missing.
        for (const auto& [index, outcome] : m_heldBack)
            listener.ColumnDone(outcome);
        m_heldBack.clear();
        m_summary.interrupted = true;
    }
    // The summary is read under the same lock the workers' reports take.
    const std::lock_guard lock(m_reportMutex);
    return m_summary;
}

} // namespace tabuscan
