#include "scan/scan_statements.h"

#include "common/errors.h"
#include "common/letter_case.h"
#include "common/quoting.h"

#include <algorithm>
#include <utility>

namespace tabuscan {
namespace {

// An escape clause, not brackets: SQL Server reads "[%]" as a class holding
// "%", other servers as three characters. The clause also ends MariaDB's
// reading of a backslash as LIKE's escape character.
constexpr char kLikeEscape = '!';

// The first characters of a value, as a string of a type every aggregate takes
// (max refuses text and ntext themselves).
std::string CutValue(const std::string& valueText, std::size_t width)
{
    return "substring(" + valueText + ", 1, " + std::to_string(width) + ")";
}

// What follows the column or its value text: "like '%S%'" as the match reads
// S, "= 'S'" for a whole value, the literal as the caller writes it. A whole
// value in text or ntext (longText), which SQL Server compares with LIKE
// alone: "like 'S' escape '!'", S escaped as typed, no wildcard around it.
std::string Comparison(std::string_view searchText, TextMatch match, bool longText,
                       std::string (*literal)(std::string_view))
{
    RequireNoNul(searchText, "The search text");
    if (match == TextMatch::Pattern)
        return "like " + literal("%" + std::string(searchText) + "%");
    if (match == TextMatch::Whole && !longText)
        return "= " + literal(searchText);
    const std::string around = match == TextMatch::Whole ? "" : "%";
    std::string pattern = around;
    for (const char c : searchText) {
        if (c == '%' || c == '_' || c == '[' || c == kLikeEscape)
            pattern += kLikeEscape;
        pattern += c;
    }
    pattern += around;
    return "like " + literal(pattern) + " escape " + StringLiteral(std::string(1, kLikeEscape));
}

// Text and ntext, which SQL Server compares with LIKE alone.
bool IsLongText(const ColumnType& type)
{
    const std::string name = AsciiLowered(type.name);
    return name == "text" || name == "ntext";
}

// A collation's name as COLLATE takes it, bare: letters, digits and "_" only,
// as every collation's name is; anything else is refused, never sent.
const std::string& CollationName(const std::string& name)
{
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain)
        throw Error("Not a collation's name: " + name);
    return name;
}

} // namespace

std::string ComposeMatchPredicate(std::string_view qualifiedColumn, std::string_view searchText, TextMatch match,
                                  bool longText)
{
    if (match == TextMatch::Pattern)
        return ComposeLikePredicate(qualifiedColumn, searchText);
    return std::string(qualifiedColumn) + " " + Comparison(searchText, match, longText, StringLiteral);
}

SearchTerm::SearchTerm(std::string searchText, TextMatch textMatch)
    : text(std::move(searchText)), match(textMatch), number(ParseExactNumber(text)), guid(CanonicalGuid(text)),
      guidPiece(guid || match == TextMatch::Whole ? std::nullopt : GuidPiece(text))
{
    RequireNoNul(text, "The search text");
}

std::string ComposeValueText(std::string_view qualifiedColumn, ColumnKind kind)
{
    const std::string column(qualifiedColumn);
    switch (kind) {
    case ColumnKind::Number:
        // The engine pads a cast to nchar; a number's text never ends in a blank.
        return "rtrim(cast(" + column + " as nchar(40)))";
    case ColumnKind::Guid:
        return "cast(" + column + " as nchar(36))";
    case ColumnKind::Date:
        return "convert(nvarchar(33), " + column + ", 126)";
    case ColumnKind::Xml:
        return "convert(nvarchar(max), " + column + ")";
    case ColumnKind::Text:
        break;
    }
    return column;
}

std::optional<std::string> ComposeKindPredicate(std::string_view qualifiedColumn, ColumnKind kind, const ColumnType& type,
                                                const SearchTerm& term, const TextComparison& comparison)
{
    const std::string column(qualifiedColumn);
    switch (kind) {
    case ColumnKind::Text:
        if (comparison.collation.empty())
            return ComposeMatchPredicate(column, term.text, term.match, IsLongText(type));
        if (!comparison.overNvarchar)
            return column + " collate " + CollationName(comparison.collation) + " "
                + Comparison(term.text, term.match, IsLongText(type), StringLiteral);
        return "convert(nvarchar(max), " + column + ") collate " + CollationName(comparison.collation) + " "
            + Comparison(term.text, term.match, false, UnicodeStringLiteral);
    case ColumnKind::Number: {
        const auto literal = term.number ? NumberLiteral(*term.number, type) : std::nullopt;
        return literal ? std::optional<std::string>(column + " = " + *literal) : std::nullopt;
    }
    case ColumnKind::Guid:
        if (term.guid)
            return column + " = " + StringLiteral(*term.guid);
        if (term.guidPiece)
            return "upper(" + ComposeValueText(column, kind) + ") like " + UnicodeStringLiteral("%" + *term.guidPiece + "%");
        return std::nullopt;
    case ColumnKind::Date:
        return ComposeValueText(column, kind) + " " + Comparison(term.text, term.match, false, UnicodeStringLiteral);
    case ColumnKind::Xml:
        return ComposeValueText(column, kind)
            + (comparison.collation.empty() ? "" : " collate " + CollationName(comparison.collation)) + " "
            + Comparison(term.text, term.match, false, UnicodeStringLiteral);
    }
    return std::nullopt;
}

std::optional<Probe> ProbeOf(const SearchedColumn& column, const SearchTerm& term)
{
    auto predicate = ComposeKindPredicate(column.target.qualified, column.kind, column.type, term, column.comparison);
    if (!predicate)
        return std::nullopt;
    return Probe{column.target, std::move(*predicate), ComposeValueText(column.target.qualified, column.kind)};
}

std::string ComposeColumnProbeStatement(const Probe& probe)
{
    return ComposeSelectWhere(probe.target, probe.predicate);
}

std::string TableProbeFlag(std::size_t position)
{
    return "f" + std::to_string(position + 1);
}

std::string TableProbeCount(std::size_t position)
{
    return "n" + std::to_string(position + 1);
}

std::string TableProbeValue(std::size_t position)
{
    return "v" + std::to_string(position + 1);
}

std::string ComposeTableProbeStatement(const std::vector<Probe>& probes, TableProbeFigures figures)
{
    if (probes.empty())
        throw Error("A table probe needs a column");
    std::string statement = "select ";
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const ProbeTarget& target = probes[i].target;
        if (target.table != probes.front().target.table)
            throw Error("Not of one table: " + probes.front().target.qualified + ", " + target.qualified);
        const std::string when = "case when " + probes[i].predicate;
        statement += i == 0 ? "" : ", ";
        statement += figures.count ? "sum(" + when + " then 1 else 0 end) as " + TableProbeCount(i)
                                   : "max(" + when + " then 1 else 0 end) as " + TableProbeFlag(i);
        if (figures.valueWidth > 0)
            // The ELSE makes the value nvarchar: without it a T-SQL engine gave
            // an nvarchar column's value in a code page, letters outside it lost.
            statement += ", max(" + when + " then " + CutValue(probes[i].valueText, figures.valueWidth)
                + " else N'' end) as " + TableProbeValue(i);
    }
    return statement + " from " + probes.front().target.table;
}

std::string ComposeColumnFiguresStatement(const Probe& probe, TableProbeFigures figures)
{
    std::string asked = figures.count ? "count(*) as n" : "";
    if (figures.valueWidth > 0)
        asked += (asked.empty() ? "max(" : ", max(") + CutValue(probe.valueText, figures.valueWidth) + ") as v";
    if (asked.empty())
        throw Error("The figures of a column need a count or a value");
    return "select " + asked + " from " + probe.target.table + " where " + probe.predicate;
}

std::string MatchingRowsKey(std::size_t position)
{
    return "k" + std::to_string(position + 1);
}

std::string ComposeMatchingRowsStatement(const Probe& probe, const std::vector<std::string>& keyColumns,
                                         std::size_t rows, std::size_t valueWidth)
{
    if (rows == 0 || valueWidth == 0)
        throw Error("Matching rows need a number of rows and a value width");
    std::string keys;
    std::string order;
    for (std::size_t i = 0; i < keyColumns.size(); ++i) {
        const std::string key = probe.target.table + "." + QuotedName(keyColumns[i]);
        keys += key + " as " + MatchingRowsKey(i) + ", ";
        order += (i == 0 ? "" : ", ") + key;
    }
    // ORDER BY is what OFFSET and FETCH need; by the key, the rows come first by key.
    return "select " + keys + CutValue(probe.valueText, valueWidth) + " as v from " + probe.target.table
        + " where " + probe.predicate + " order by " + (order.empty() ? "(select null)" : order)
        + " offset 0 rows fetch next " + std::to_string(rows) + " rows only";
}

std::string ComposeShowRowsStatement(const Probe& probe)
{
    return "select * from " + probe.target.table + " where " + probe.predicate;
}

} // namespace tabuscan
