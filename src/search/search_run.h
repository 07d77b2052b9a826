#pragma once

namespace tabuscan {

class Query;
class SearchView;

// Lists the tables, lists the text columns of each, and probes every column
// for the view's search text, appending a line for each column that holds it
// and for each probe that fails. Errors outside the probes leave the run.
void RunSearch(Query& query, SearchView& view);

} // namespace tabuscan
