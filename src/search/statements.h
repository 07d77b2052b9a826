#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The texts a search sends to the server and writes into the result box.
// Values that would leave their place (an apostrophe in a literal, a "]" in
// a bracketed name, a table name a bare name cannot hold) are written so that
// they cannot; values without such characters come out exactly as listed here.
// A value holding a NUL character is refused with Error, never sent cut short.
namespace tabuscan {

// "select name from sys.tables"
std::string TableListStatement();

// "select name from sys.syscolumns where collation is not null and (id = object_id('T'))"
std::string ComposeColumnListStatement(std::string_view table);

// T + ".[" + C + "]", the key of one searched column and its result line.
std::string ComposeColumnRef(std::string_view table, std::string_view column);

// The text before the first "." of the reference; empty when it has none.
std::string TableOfColumnRef(std::string_view columnRef);

// How LIKE reads the search text.
enum class TextMatch {
    Pattern, // the window's rule: %, _ and [ keep their meaning
    Literal, // as typed: "like '%S%' escape '!'", with %, _, [ and ! escaped by "!"
};

// A searched column as a probe names it: table-qualified, and the table it is in.
struct ProbeTarget {
    std::string qualified;
    std::string table;
};

// The window's: the table as TableOfColumnRef cuts it, each part bare where it
// can stand bare. Throws Error when the text is not a column reference.
ProbeTarget ProbeTargetOf(std::string_view columnRef);

// "select R from T where R like '%S%'", with T = TableOfColumnRef(R).
// Throws Error when the text is not a column reference.
std::string ComposeProbeStatement(std::string_view columnRef, std::string_view searchText,
                                  TextMatch match = TextMatch::Pattern);
std::string ComposeProbeStatement(const ProbeTarget& target, std::string_view searchText,
                                  TextMatch match = TextMatch::Pattern);

// What a table statement asks beyond whether a column holds the text.
struct TableProbeFigures {
    bool count = false;        // the count of matching rows, as TableProbeCount(i)
    std::size_t valueWidth = 0; // when not 0, the largest matching value cut to this
                                // many characters, as TableProbeValue(i)
};

// One statement for several columns of one table, one flag column per
// target, in order, named TableProbeFlag(position): 1 when a row of that
// column is like '%S%' as the probe says it, else 0 (NULL for an empty table):
// "select max(case when R1 like '%S%' then 1 else 0 end) as f1, ... from T".
// One scan of the table answers for all its columns. With a count the flag is
// "sum(case when R1 like '%S%' then 1 else 0 end) as n1" in its place; a value
// follows its flag or count as
// "max(case when R1 like '%S%' then substring(R1, 1, W) else N'' end) as v1".
std::string ComposeTableProbeStatement(const std::vector<ProbeTarget>& targets, std::string_view searchText,
                                       TextMatch match = TextMatch::Pattern, TableProbeFigures figures = {});
std::string TableProbeFlag(std::size_t position);
std::string TableProbeCount(std::size_t position);
std::string TableProbeValue(std::size_t position);

// For the column strategy, once its probe found the text: a second scan of the
// column for what the figures ask, its count and its largest matching value, in
// columns "n" and "v":
// "select count(*) as n, max(substring(R, 1, W)) as v from T where R like '%S%'".
std::string ComposeColumnFiguresStatement(const ProbeTarget& target, std::string_view searchText, TextMatch match,
                                          TableProbeFigures figures);

// R + "********* Chyba:" + message
std::string ComposeErrorLine(std::string_view columnRef, std::string_view message);

} // namespace tabuscan
