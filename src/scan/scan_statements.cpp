#include "scan/scan_statements.h"

#include "common/errors.h"
#include "common/quoting.h"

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

} // namespace

std::string ComposeMatchPredicate(std::string_view qualifiedColumn, std::string_view searchText, TextMatch match)
{
    if (match == TextMatch::Pattern)
        return ComposeLikePredicate(qualifiedColumn, searchText);
    RequireNoNul(searchText, "The search text");
    std::string pattern = "%";
    for (const char c : searchText) {
        if (c == '%' || c == '_' || c == '[' || c == kLikeEscape)
            pattern += kLikeEscape;
        pattern += c;
    }
    pattern += "%";
    return std::string(qualifiedColumn) + " like " + StringLiteral(pattern) + " escape "
        + StringLiteral(std::string(1, kLikeEscape));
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
