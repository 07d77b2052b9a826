#pragma once

#include <string>
#include <string_view>

// The texts the window's search sends to the server and writes into the result
// box. Values that would leave their place (an apostrophe in a literal, a "]"
// in a bracketed name, a table name a bare name cannot hold) are written so
// that they cannot; values without such characters come out exactly as listed
// here. A value holding a NUL character is refused with Error, never sent cut short.
namespace tabuscan {

// "select name from sys.tables"
std::string TableListStatement();

// "select name from sys.syscolumns where collation is not null and (id = object_id('T'))"
std::string ComposeColumnListStatement(std::string_view table);

// T + ".[" + C + "]", the key of one searched column and its result line.
std::string ComposeColumnRef(std::string_view table, std::string_view column);

// The text before the first "." of the reference; empty when it has none.
std::string TableOfColumnRef(std::string_view columnRef);

// A searched column as a probe names it: table-qualified, and the table it is in.
struct ProbeTarget {
    std::string qualified;
    std::string table;
};

// The window's: the table as TableOfColumnRef cuts it, each part bare where it
// can stand bare. Throws Error when the text is not a column reference.
ProbeTarget ProbeTargetOf(std::string_view columnRef);

// "R like '%S%'": the window's predicate, in which LIKE reads S's %, _ and [
// as its own.
std::string ComposeLikePredicate(std::string_view qualifiedColumn, std::string_view searchText);

// "select R from T where " + predicate: a probe, whatever it asks of the column.
std::string ComposeSelectWhere(const ProbeTarget& target, std::string_view predicate);

// "select R from T where R like '%S%'", with T = TableOfColumnRef(R).
// Throws Error when the text is not a column reference.
std::string ComposeProbeStatement(std::string_view columnRef, std::string_view searchText);

// R + "********* Chyba:" + message
std::string ComposeErrorLine(std::string_view columnRef, std::string_view message);

} // namespace tabuscan
