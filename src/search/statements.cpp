#include "search/statements.h"

#include "search/errors.h"
#include "search/quoting.h"
#include "search/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tabuscan {
namespace {

constexpr std::string_view kColumnRefOpen = ".[";
constexpr std::string_view kColumnRefClose = "]";
constexpr std::string_view kErrorMarker = "********* Chyba:";

// T-SQL reserved keywords, upper case and sorted for binary search: such a
// table name cannot stand bare.
constexpr auto kReservedKeywords = std::to_array<std::string_view>({
    "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTHORIZATION", "BACKUP", "BEGIN",
    "BETWEEN", "BREAK", "BROWSE", "BULK", "BY", "CASCADE", "CASE", "CHECK", "CHECKPOINT",
    "CLOSE", "CLUSTERED", "COALESCE", "COLLATE", "COLUMN", "COMMIT", "COMPUTE", "CONSTRAINT",
    "CONTAINS", "CONTAINSTABLE", "CONTINUE", "CONVERT", "CREATE", "CROSS", "CURRENT",
    "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE",
    "DBCC", "DEALLOCATE", "DECLARE", "DEFAULT", "DELETE", "DENY", "DESC", "DISK", "DISTINCT",
    "DISTRIBUTED", "DOUBLE", "DROP", "DUMP", "ELSE", "END", "ERRLVL", "ESCAPE", "EXCEPT", "EXEC",
    "EXECUTE", "EXISTS", "EXIT", "EXTERNAL", "FETCH", "FILE", "FILLFACTOR", "FOR", "FOREIGN",
    "FREETEXT", "FREETEXTTABLE", "FROM", "FULL", "FUNCTION", "GOTO", "GRANT", "GROUP", "HAVING",
    "HOLDLOCK", "IDENTITY", "IDENTITYCOL", "IDENTITY_INSERT", "IF", "IN", "INDEX", "INNER",
    "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "KEY", "KILL", "LEFT", "LIKE", "LINENO", "LOAD",
    "MERGE", "NATIONAL", "NOCHECK", "NONCLUSTERED", "NOT", "NULL", "NULLIF", "OF", "OFF",
    "OFFSETS", "ON", "OPEN", "OPENDATASOURCE", "OPENQUERY", "OPENROWSET", "OPENXML", "OPTION",
    "OR", "ORDER", "OUTER", "OVER", "PERCENT", "PIVOT", "PLAN", "PRECISION", "PRIMARY", "PRINT",
    "PROC", "PROCEDURE", "PUBLIC", "RAISERROR", "READ", "READTEXT", "RECONFIGURE", "REFERENCES",
    "REPLICATION", "RESTORE", "RESTRICT", "RETURN", "REVERT", "REVOKE", "RIGHT", "ROLLBACK",
    "ROWCOUNT", "ROWGUIDCOL", "RULE", "SAVE", "SCHEMA", "SECURITYAUDIT", "SELECT",
    "SEMANTICKEYPHRASETABLE", "SEMANTICSIMILARITYDETAILSTABLE", "SEMANTICSIMILARITYTABLE",
    "SESSION_USER", "SET", "SETUSER", "SHUTDOWN", "SOME", "STATISTICS", "SYSTEM_USER", "TABLE",
    "TABLESAMPLE", "TEXTSIZE", "THEN", "TO", "TOP", "TRAN", "TRANSACTION", "TRIGGER", "TRUNCATE",
    "TRY_CONVERT", "TSEQUAL", "UNION", "UNIQUE", "UNPIVOT", "UPDATE", "UPDATETEXT", "USE", "USER",
    "VALUES", "VARYING", "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WITH", "WITHIN",
    "WRITETEXT",
});

bool IsReservedKeyword(std::string_view name)
{
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return std::binary_search(kReservedKeywords.begin(), kReservedKeywords.end(), upper);
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Letters a bare name may hold: ASCII, and the Latin, Greek and Cyrillic letter
// blocks. Rarer letters fall to the brackets, which are always correct.
bool IsNameLetter(char32_t c)
{
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))
        return true;
    if (c >= 0xC0 && c <= 0x24F)
        return c != 0xD7 && c != 0xF7;
    return (c >= 0x386 && c <= 0x3FF && c != 0x387) || (c >= 0x400 && c <= 0x481) || (c >= 0x48A && c <= 0x52F);
}

bool CanStandBare(std::string_view name)
{
    if (name.empty() || IsReservedKeyword(name))
        return false;
    std::size_t pos = 0;
    const char32_t first = NextCodePoint(name, pos);
    if (!IsNameLetter(first) && first != U'_')
        return false;
    while (pos < name.size()) {
        const char32_t c = NextCodePoint(name, pos);
        const bool allowed = IsNameLetter(c) || (c >= U'0' && c <= U'9') || c == U'_' || c == U'@' || c == U'#' || c == U'$';
        if (!allowed)
            return false;
    }
    return true;
}

// A NUL ends the text on its way to the server with some drivers (MariaDB's
// cuts the statement there), and no T-SQL literal can hold one in a form every
// server reads alike: a value with a NUL is refused, never sent cut short.
void RequireNoNul(std::string_view value, std::string_view what)
{
    if (value.find('\0') != std::string_view::npos)
        throw Error(std::string(what) + " holds a NUL character, which no statement can carry");
}

// A string literal; non-ASCII text goes as a Unicode literal so that it does
// not pass through the database's code page on its way to a Unicode column.
std::string Literal(std::string_view text)
{
    return (IsAscii(text) ? "" : "N") + Enclosed(text, '\'', '\'');
}

std::string Bracketed(std::string_view name)
{
    return Enclosed(name, '[', ']');
}

// A table name as the probe writes it: each "."-separated part bare where a
// bare name can hold it, else in brackets.
std::string TableName(std::string_view dottedName)
{
    std::string out;
    for (std::size_t start = 0;;) {
        const auto dot = dottedName.find('.', start);
        const auto part = dottedName.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        out += part.empty() || CanStandBare(part) ? std::string(part) : Bracketed(part);
        if (dot == std::string_view::npos)
            return out;
        out += '.';
        start = dot + 1;
    }
}

} // namespace

ProbeTarget ProbeTargetOf(std::string_view columnRef)
{
    RequireNoNul(columnRef, "The column reference");
    // A table name holding "." leaves a part of it between the cut and the
    // column's ".[": it belongs to the name as the reference writes it.
    const std::string table = TableOfColumnRef(columnRef);
    const auto columnOpen = columnRef.find(kColumnRefOpen, table.size());
    if (columnOpen == std::string_view::npos || !columnRef.ends_with(kColumnRefClose)
        || columnRef.size() < columnOpen + kColumnRefOpen.size() + kColumnRefClose.size())
        throw Error("Not a column reference: " + std::string(columnRef));
    const auto columnStart = columnOpen + kColumnRefOpen.size();
    const auto column = columnRef.substr(columnStart, columnRef.size() - columnStart - kColumnRefClose.size());
    return {TableName(columnRef.substr(0, columnOpen)) + "." + Bracketed(column), TableName(table)};
}

namespace {

// An escape clause, not brackets: SQL Server reads "[%]" as a class holding
// "%", other servers as three characters. The clause also ends MariaDB's
// reading of a backslash as LIKE's escape character.
constexpr char kLikeEscape = '!';

// " like '%S%'": as a pattern, the search text keeps the meaning LIKE gives
// its characters; as a literal, each of them is escaped.
std::string LikeSearchText(std::string_view searchText, TextMatch match)
{
    RequireNoNul(searchText, "The search text");
    std::string pattern = "%";
    for (const char c : searchText) {
        if (match == TextMatch::Literal && (c == '%' || c == '_' || c == '[' || c == kLikeEscape))
            pattern += kLikeEscape;
        pattern += c;
    }
    pattern += "%";
    if (match == TextMatch::Pattern)
        return " like " + Literal(pattern);
    return " like " + Literal(pattern) + " escape " + Literal(std::string(1, kLikeEscape));
}

// The first characters of a value, as a string of a type every aggregate takes
// (max refuses text and ntext themselves).
std::string CutValue(const std::string& qualified, std::size_t width)
{
    return "substring(" + qualified + ", 1, " + std::to_string(width) + ")";
}


} // namespace

std::string TableListStatement()
{
    return "select name from sys.tables";
}

std::string ComposeColumnListStatement(std::string_view table)
{
    RequireNoNul(table, "The table name");
    return "select name from sys.syscolumns where collation is not null and (id = object_id(" + Literal(table) + "))";
}

std::string ComposeColumnRef(std::string_view table, std::string_view column)
{
    std::string ref(table);
    ref += kColumnRefOpen;
    ref += column;
    ref += kColumnRefClose;
    return ref;
}

std::string TableOfColumnRef(std::string_view columnRef)
{
    const auto dot = columnRef.find('.');
    return dot == std::string_view::npos ? std::string() : std::string(columnRef.substr(0, dot));
}

std::string ComposeProbeStatement(std::string_view columnRef, std::string_view searchText, TextMatch match)
{
    return ComposeProbeStatement(ProbeTargetOf(columnRef), searchText, match);
}

std::string ComposeProbeStatement(const ProbeTarget& target, std::string_view searchText, TextMatch match)
{
    return "select " + target.qualified + " from " + target.table + " where " + target.qualified
           + LikeSearchText(searchText, match);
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

std::string ComposeTableProbeStatement(const std::vector<ProbeTarget>& targets, std::string_view searchText,
                                       TextMatch match, TableProbeFigures figures)
{
    if (targets.empty())
        throw Error("A table probe needs a column");
    const std::string like = LikeSearchText(searchText, match);
    std::string statement = "select ";
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].table != targets.front().table)
            throw Error("Not of one table: " + targets.front().qualified + ", " + targets[i].qualified);
        const std::string when = "case when " + targets[i].qualified + like;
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
    return "select " + asked + " from " + target.table + " where " + target.qualified
           + LikeSearchText(searchText, match);
}

std::string ComposeErrorLine(std::string_view columnRef, std::string_view message)
{
    std::string line(columnRef);
    line += kErrorMarker;
    line += message;
    return line;
}

} // namespace tabuscan
