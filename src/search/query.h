#pragma once

#include <string>

namespace tabuscan {

// How much of a result the caller needs once the statement has run.
enum class RowsWanted {
    All,    // every row, to be walked and read
    AnyRow, // only whether there is a row: the count is then 0 or 1
};

// The one query component through which every statement goes: a statement
// text of lines, opened into a held result that is walked row by row.
class Query {
public:
    virtual ~Query() = default;

    // Both change the statement text, which closes an open query; clearing
    // an already empty text changes nothing.
    virtual void ClearStatement() = 0;
    virtual void AppendStatementLine(const std::string& line) = 0;

    // Connects when no connection is held, runs the statement and holds its
    // result. Opening an open query does nothing. Throws Error on failure,
    // leaving the query closed.
    virtual void Open(RowsWanted rows) = 0;
    virtual void Close() = 0;
    virtual bool Active() const = 0;

    virtual long RecordCount() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    // The text of the named result column in the current row; NULL reads as "".
    virtual std::string FieldText(const std::string& fieldName) const = 0;

    virtual const std::string& ConnectionString() const = 0;
    // An equal text changes nothing; a different one lets go of the held
    // connection, and is refused with DatabaseError while the query is open.
    virtual void SetConnectionString(const std::string& text) = 0;

    // Connects now when no connection is held; throws Error when it cannot.
    virtual void Connect() = 0;
    // A search run starts. Within a run a connect that failed is not tried
    // again: every later statement fails at once with its error, so that an
    // unreachable server costs a run one wait, not one per column. A new run
    // or a different connection string tries again.
    virtual void BeginRun() = 0;
    // Callable from any thread: cancels the statement or the connect under
    // way, and makes this and every later statement throw Interrupted.
    virtual void Interrupt() noexcept = 0;
};

} // namespace tabuscan
