/*
 * Runs a search on one query in the calling thread. It lists the tables and their columns, then
 * probes each column in turn, letting window events run between steps through the view. The search
 * text is read again for each probe, so an edit made during the run applies to the probes that
 * follow.
 */
#include "search/search_run.h"

#include "common/errors.h"
#include "search/listing.h"
#include "search/query.h"
#include "search/search_view.h"
#include "search/statements.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace tabuscan {
namespace {

void Probe(Query& query, SearchView& view, const std::string& columnRef)
{
    try {
        try {
            query.ClearStatement();
            // Events run before the search text is read, so keys taken here already change this
            // probe's text.
            view.ProcessPendingEvents();
            query.AppendStatementLine(ComposeProbeStatement(columnRef, view.SearchText()));
            query.Open(RowsWanted::AnyRow);
            if (query.RecordCount() > 0) {
                view.ProcessPendingEvents();
                view.AppendLine(columnRef);
            }
        } catch (...) {
            // The query is closed on any failure before the error is handled, so the next probe
            // does not start on an open query.
            query.Close();
            throw;
        }
        query.Close();
    } catch (const Interrupted&) {
        throw;
    } catch (const std::exception& e) {
        // A failed probe becomes a line of its own and the run goes on; only Interrupted leaves
        // the run.
        view.AppendLine(ComposeErrorLine(columnRef, e.what()));
    }
}

} // namespace

void RunSearch(Query& query, SearchView& view)
{
    view.SetProgressVisible(true);
    query.BeginRun();
    std::vector<std::string> tableNames;
    std::vector<std::string> columnRefs;

    const auto letTheWindowBreathe = [&] { view.ProcessPendingEvents(); };
    ForEachName(query, TableListStatement(), letTheWindowBreathe,
                [&](std::string name) { tableNames.push_back(std::move(name)); });
    for (const std::string& table : tableNames)
        ForEachName(query, ComposeColumnListStatement(table), letTheWindowBreathe,
                    [&](const std::string& column) { columnRefs.push_back(ComposeColumnRef(table, column)); });

    const int count = static_cast<int>(columnRefs.size());
    view.SetProgressMax(count);
    for (int i = 0; i < count; ++i) {
        // The bar moves to position i before probe i, so with 13 columns it ends at 12, not at its
        // maximum.
        view.SetProgressPosition(i);
        Probe(query, view, columnRefs[static_cast<std::size_t>(i)]);
    }

    // An error while listing leaves the run before this line, so the bar then stays shown.
    view.SetProgressVisible(false);
    query.Close();
}

} // namespace tabuscan
