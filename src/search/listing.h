#pragma once

#include "search/query.h"

#include <string>

namespace tabuscan {

// Runs the statement and hands over the "name" of every row of its result,
// calling beforeRow ahead of each. The walk runs as many times as the count
// read before it and takes the next row only while the count says one remains.
template <typename BeforeRow, typename Consume>
void ForEachName(Query& query, const std::string& statement, BeforeRow beforeRow, Consume consume)
{
    query.ClearStatement();
    query.AppendStatementLine(statement);
    query.Open(RowsWanted::All);
    query.First();
    const long rowCount = query.RecordCount();
    for (long k = 1; k <= rowCount; ++k) {
        beforeRow();
        consume(query.FieldText("name"));
        if (k < query.RecordCount())
            query.Next();
    }
}

} // namespace tabuscan
