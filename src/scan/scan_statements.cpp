#include "scan/scan_statements.h"

#include "common/errors.h"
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
std::string CutValue(const std::string& qualified, std::size_t width)
{
    return "substring(" + qualified + ", 1, " + std::to_string(width) + ")";
}

// "like '%S%'" as the match reads S, the literal as the caller writes it.
std::string LikeClause(std::string_view searchText, TextMatch match, std::string (*literal)(std::string_view))
{
    RequireNoNul(searchText, "The search text");
    if (match == TextMatch::Pattern)
        return "like " + literal("%" + std::string(searchText) + "%");
    std::string pattern = "%";
    for (const char c : searchText) {
        if (c == '%' || c == '_' || c == '[' || c == kLikeEscape)
            pattern += kLikeEscape;
        pattern += c;
    }
    pattern += "%";
    return "like " + literal(pattern) + " escape " + StringLiteral(std::string(1, kLikeEscape));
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

std::string ComposeMatchPredicate(std::string_view qualifiedColumn, std::string_view searchText, TextMatch match)
{
    if (match == TextMatch::Pattern)
        return ComposeLikePredicate(qualifiedColumn, searchText);
    return std::string(qualifiedColumn) + " " + LikeClause(searchText, match, StringLiteral);
}

SearchTerm::SearchTerm(std::string searchText, TextMatch textMatch)
    : text(std::move(searchText)), match(textMatch), number(ParseExactNumber(text)), guid(CanonicalGuid(text)),
      guidPiece(guid ? std::nullopt : GuidPiece(text))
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
            return ComposeMatchPredicate(column, term.text, term.match);
        if (!comparison.overNvarchar)
            return column + " collate " + CollationName(comparison.collation) + " "
                + LikeClause(term.text, term.match, StringLiteral);
        return "convert(nvarchar(max), " + column + ") collate " + CollationName(comparison.collation) + " "
            + LikeClause(term.text, term.match, UnicodeStringLiteral);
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
        return ComposeValueText(column, kind) + " " + LikeClause(term.text, term.match, UnicodeStringLiteral);
    case ColumnKind::Xml:
        return ComposeValueText(column, kind)
            + (comparison.collation.empty() ? "" : " collate " + CollationName(comparison.collation)) + " "
            + LikeClause(term.text, term.match, UnicodeStringLiteral);
    }
    return std::nullopt;
}

std::string ComposeColumnProbeStatement(const ProbeTarget& target, std::string_view searchText, TextMatch match)
{
    return ComposeSelectWhere(target, ComposeMatchPredicate(target.qualified, searchText, match));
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

std::string ComposeTableProbeStatement(const std::vector<ProbeTarget>& targets, std::string_view searchText, TextMatch match,
                                       TableProbeFigures figures)
{
    if (targets.empty())
        throw Error("A table probe needs a column");
    std::string statement = "select ";
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].table != targets.front().table)
            throw Error("Not of one table: " + targets.front().qualified + ", " + targets[i].qualified);
        const std::string when = "case when " + ComposeMatchPredicate(targets[i].qualified, searchText, match);
        statement += i == 0 ? "" : ", ";
        statement += figures.count ? "sum(" + when + " then 1 else 0 end) as " + TableProbeCount(i)
                                   : "max(" + when + " then 1 else 0 end) as " + TableProbeFlag(i);
        if (figures.valueWidth > 0)
            // The ELSE makes the value nvarchar: without it a T-SQL engine gave
            // an nvarchar column's value in a code page, letters outside it lost.
            statement += ", max(" + when + " then " + CutValue(targets[i].qualified, figures.valueWidth)
                + " else N'' end) as " + TableProbeValue(i);
    }
    return statement + " from " + targets.front().table;
}

std::string ComposeColumnFiguresStatement(const ProbeTarget& target, std::string_view searchText, TextMatch match,
                                          TableProbeFigures figures)
{
    std::string asked = figures.count ? "count(*) as n" : "";
    if (figures.valueWidth > 0)
        asked += (asked.empty() ? "max(" : ", max(") + CutValue(target.qualified, figures.valueWidth) + ") as v";
    if (asked.empty())
        throw Error("The figures of a column need a count or a value");
    return "select " + asked + " from " + target.table + " where "
        + ComposeMatchPredicate(target.qualified, searchText, match);
}

} // namespace tabuscan
