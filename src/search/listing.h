#pragma once

#include "search/query.h"

#include <string>

namespace tabuscan {

// Runs the statement and hands the query, at each row of its result in turn,
// to readRow, calling beforeRow ahead of each. The walk runs as many times as
// the count read before it and takes the next row only while the count says
// one remains.
template <typename BeforeRow, typename ReadRow>
void ForEachRow(Query& query, const std::string& statement, BeforeRow beforeRow, ReadRow readRow)
{
    query.ClearStatement();
    query.AppendStatementLine(statement);
    query.Open(RowsWanted::All);
    query.First();
    const long rowCount = query.RecordCount();
    for (long k = 1; k <= rowCount; ++k) {
        beforeRow();
        readRow(query);
        if (k < query.RecordCount())
            query.Next();
    }
}

// The same, handing over the "name" of every row.
template <typename BeforeRow, typename Consume>
void ForEachName(Query& query, const std::string& statement, BeforeRow beforeRow, Consume consume)
{
    ForEachRow(query, statement, beforeRow, [&](Query& atRow) { consume(atRow.FieldText("name")); });
}

} // namespace tabuscan
