#pragma once

#include "scan/collations.h"
#include "scan/kinds.h"
#include "search/statements.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line's statements beyond the window's: the probe that takes the
// text as typed or as the whole value, the one statement per table, the
// figures of a column, its matching rows and their keys, and the statement
// that shows them.
namespace tabuscan {

// How a column is asked for the search text.
enum class TextMatch {
    Pattern, // the window's rule: %, _ and [ keep their meaning
    Literal, // as typed: "like '%S%' escape '!'", with %, _, [ and ! escaped by "!"
    Whole,   // the whole value is the text: "= 'S'", as the column's collation compares
};

// The predicate of a probe: the window's for a pattern. A whole value is
// compared with "=", but in text and ntext (longText), which SQL Server
// compares with LIKE alone, by "like 'S' escape '!'" with the text escaped as
// typed and no wildcard around it.
std::string ComposeMatchPredicate(std::string_view qualifiedColumn, std::string_view searchText, TextMatch match,
                                  bool longText = false);

// A search text, worked out once for every kind of column.
struct SearchTerm {
    std::string text;
    TextMatch match = TextMatch::Pattern;
    std::optional<ExactNumber> number;    // when the text is a number
    std::optional<std::string> guid;      // when it is a whole GUID: its canonical form
    std::optional<std::string> guidPiece; // else, when it is a piece of one: upper-cased (never
                                          // for a whole value, which a piece cannot be)

    // Throws Error for a text holding a NUL.
    SearchTerm(std::string text, TextMatch match);
};

// A column's value as text, as it is compared and shown: the column itself,
// "rtrim(cast(R as nchar(40)))" for a number, "cast(R as nchar(36))" for a
// GUID, its ISO 8601 text "convert(nvarchar(33), R, 126)" for a date or time,
// "convert(nvarchar(max), R)" for xml.
std::string ComposeValueText(std::string_view qualifiedColumn, ColumnKind kind);

// The predicate of one column of the kind, or nullopt where none of its values
// can match (a number column for a text that is no number or a number it cannot
// hold, a GUID column for a text that is neither a GUID nor a piece of one):
// - text: ComposeMatchPredicate's, or under the comparison's collation
//   "R collate X like ..." (its fallback "convert(nvarchar(max), R) collate X
//   like N'...'");
// - number: "R = 4711", a number literal (NumberLiteral), whatever the match;
// - GUID: "R = 'CANONICAL'", a piece "upper(cast(R as nchar(36))) like N'%PIECE%'";
// - date, xml: their value text like N'...', xml under the comparison's collation.
// A whole value takes "= 'S'" in place of "like ..." (text and ntext: see
// ComposeMatchPredicate).
// Throws Error for a collation's name that is not one.
std::optional<std::string> ComposeKindPredicate(std::string_view qualifiedColumn, ColumnKind kind, const ColumnType& type,
                                                const SearchTerm& term, const TextComparison& comparison = {});

// A column the scan searches: how its statements name it, its type and kind,
// and how its text is compared.
struct SearchedColumn {
    ProbeTarget target;
    ColumnType type;
    ColumnKind kind = ColumnKind::Text;
    TextComparison comparison; // of a text or xml column
};

// One column asked for one text: the column's names, the predicate, and the
// column's value as text (ComposeValueText).
struct Probe {
    ProbeTarget target;
    std::string predicate;
    std::string valueText;
};

// The column's probe for the text, nullopt where none of its values can match
// (ComposeKindPredicate).
std::optional<Probe> ProbeOf(const SearchedColumn& column, const SearchTerm& term);

// "select R from T where <predicate>": with a pattern, the window's probe.
std::string ComposeColumnProbeStatement(const Probe& probe);

// What a table statement asks beyond whether a column holds the text.
struct TableProbeFigures {
    bool count = false;         // the count of matching rows, as TableProbeCount(i)
    std::size_t valueWidth = 0; // when not 0, the largest matching value cut to this
                                // many characters, as TableProbeValue(i)
};

// One statement for several probes of one table (several columns, several
// texts), one flag column per probe, in order, named TableProbeFlag(position):
// 1 when a row meets that probe's predicate, else 0 (NULL for an empty table):
// "select max(case when R1 like '%S%' then 1 else 0 end) as f1, ... from T".
// One scan of the table answers for all its probes. With a count the flag is
// "sum(case when ... then 1 else 0 end) as n1" in its place; a value follows
// its flag or count as
// "max(case when ... then substring(R1, 1, W) else N'' end) as v1", R1 the
// probe's value text.
std::string ComposeTableProbeStatement(const std::vector<Probe>& probes, TableProbeFigures figures = {});
std::string TableProbeFlag(std::size_t position);
std::string TableProbeCount(std::size_t position);
std::string TableProbeValue(std::size_t position);

// For the column strategy, once its probe found the text: a second scan of the
// column for what the figures ask, its count and its largest matching value, in
// columns "n" and "v":
// "select count(*) as n, max(substring(R, 1, W)) as v from T where R like '%S%'".
std::string ComposeColumnFiguresStatement(const Probe& probe, TableProbeFigures figures);

// Up to `rows` rows that meet the probe's predicate, first by key, each with
// its key columns as "k1", "k2", ... and the probe's value text cut to
// `valueWidth` characters as "v":
// "select T.[K] as k1, substring(R, 1, W) as v from T where <predicate>
//  order by T.[K] offset 0 rows fetch next N rows only"; without a key
// "order by (select null)". (Not TOP, which the MariaDB test server lacks.)
std::string ComposeMatchingRowsStatement(const Probe& probe, const std::vector<std::string>& keyColumns,
                                         std::size_t rows, std::size_t valueWidth);
std::string MatchingRowsKey(std::size_t position);

// "select * from T where <predicate>": the rows that hold the text, the
// probe's predicate as it was sent, for the user to run.
std::string ComposeShowRowsStatement(const Probe& probe);

} // namespace tabuscan
