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

// "select R from T where R like '%S%'", with T = TableOfColumnRef(R).
// Throws Error when the text is not a column reference.
std::string ComposeProbeStatement(std::string_view columnRef, std::string_view searchText,
                                  TextMatch match = TextMatch::Pattern);

// One statement for several columns of one table, one flag column per
// reference, in order, named TableProbeFlag(position): 1 when a row of that
// column is like '%S%' as the probe says it, else 0 (NULL for an empty table):
// "select max(case when R1 like '%S%' then 1 else 0 end) as f1, ... from T".
// One scan of the table answers for all its columns.
std::string ComposeTableProbeStatement(const std::vector<std::string>& columnRefs, std::string_view searchText,
                                       TextMatch match = TextMatch::Pattern);
std::string TableProbeFlag(std::size_t position);

// R + "********* Chyba:" + message
std::string ComposeErrorLine(std::string_view columnRef, std::string_view message);

} // namespace tabuscan
