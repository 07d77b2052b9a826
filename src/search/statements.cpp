/*
 * Composes the statements the search sends and the lines it writes, and takes column references
 * apart again. A column reference is the table, ".[", the column and "]". ProbeTargetOf splits
 * such a reference back. It writes each table part bare when T-SQL allows that part as a bare
 * name, and in brackets otherwise. The probe then selects the bracketed column from that table
 * with a LIKE on the search text. The table name, the search text and the column reference are
 * checked for NUL characters before they go into a statement.
 */
#include "search/statements.h"

#include "common/errors.h"
#include "common/letter_case.h"
#include "common/quoting.h"
#include "common/utf8.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace tabuscan {
namespace {

// ComposeColumnRef and ProbeTargetOf share these marks, so a reference composed here is split back
// at the same places.
constexpr std::string_view kColumnRefOpen = ".[";
constexpr std::string_view kColumnRefClose = "]";
// Placed between a column reference and the driver's message in a failed probe's line.
constexpr std::string_view kErrorMarker = "********* Chyba:";

// T-SQL reserved keywords, lower case and sorted for binary search: such a
// table name cannot stand bare.
// clang-format off
constexpr auto kReservedKeywords = std::to_array<std::string_view>({
    "add", "all", "alter", "and", "any", "as", "asc", "authorization", "backup", "begin", "between", "break",
    "browse", "bulk", "by", "cascade", "case", "check", "checkpoint", "close", "clustered", "coalesce", "collate",
    "column", "commit", "compute", "constraint", "contains", "containstable", "continue", "convert", "create",
    "cross", "current", "current_date", "current_time", "current_timestamp", "current_user", "cursor", "database",
    "dbcc", "deallocate", "declare", "default", "delete", "deny", "desc", "disk", "distinct", "distributed",
    "double", "drop", "dump", "else", "end", "errlvl", "escape", "except", "exec", "execute", "exists", "exit",
    "external", "fetch", "file", "fillfactor", "for", "foreign", "freetext", "freetexttable", "from", "full",
    "function", "goto", "grant", "group", "having", "holdlock", "identity", "identity_insert", "identitycol",
    "if", "in", "index", "inner", "insert", "intersect", "into", "is", "join", "key", "kill", "left", "like",
    "lineno", "load", "merge", "national", "nocheck", "nonclustered", "not", "null", "nullif", "of", "off",
    "offsets", "on", "open", "opendatasource", "openquery", "openrowset", "openxml", "option", "or", "order",
    "outer", "over", "percent", "pivot", "plan", "precision", "primary", "print", "proc", "procedure", "public",
    "raiserror", "read", "readtext", "reconfigure", "references", "replication", "restore", "restrict", "return",
    "revert", "revoke", "right", "rollback", "rowcount", "rowguidcol", "rule", "save", "schema", "securityaudit",
    "select", "semantickeyphrasetable", "semanticsimilaritydetailstable", "semanticsimilaritytable",
    "session_user", "set", "setuser", "shutdown", "some", "statistics", "system_user", "table", "tablesample",
    "textsize", "then", "to", "top", "tran", "transaction", "trigger", "truncate", "try_convert", "tsequal",
    "union", "unique", "unpivot", "update", "updatetext", "use", "user", "values", "varying", "view", "waitfor",
    "when", "where", "while", "with", "within", "writetext"
});
// clang-format on
static_assert(std::is_sorted(kReservedKeywords.begin(), kReservedKeywords.end()));

bool IsReservedKeyword(std::string_view name)
{
    // The name is compared after AsciiLowered, to match the list's lower case.
    return std::binary_search(kReservedKeywords.begin(), kReservedKeywords.end(), AsciiLowered(name));
}

// Letters a bare name may hold: ASCII, and the letters of the Latin, Greek and
// Cyrillic blocks as Unicode 3.2 has them, the letters T-SQL's rules for a bare
// name take. Symbols among them (U+03F6), code points 3.2 left unassigned and
// rarer letters fall to the brackets, which are always correct.
bool IsNameLetter(char32_t c)
{
    // ASCII letters are checked first; each pair in the table below is an inclusive range of code
    // points.
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))
        return true;
    // clang-format off
    constexpr std::pair<char32_t, char32_t> kLetters[] = {
        {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0x220}, {0x222, 0x233},                              // Latin
        {0x386, 0x386}, {0x388, 0x38A}, {0x38C, 0x38C}, {0x38E, 0x3A1}, {0x3A3, 0x3CE}, {0x3D0, 0x3F5}, // Greek
        {0x400, 0x481}, {0x48A, 0x4CE}, {0x4D0, 0x4F5}, {0x4F8, 0x4F9}, {0x500, 0x50F},          // Cyrillic
    };
    // clang-format on
    return std::any_of(std::begin(kLetters), std::end(kLetters),
                       [c](const auto& letters) { return c >= letters.first && c <= letters.second; });
}

bool CanStandBare(std::string_view name)
{
    // An empty part or a reserved word always goes in brackets.
    if (name.empty() || IsReservedKeyword(name))
        return false;
    std::size_t pos = 0;
    // NextCodePoint moves pos past each code point, so a multi-byte letter is judged whole. An
    // invalid sequence gives U+FFFD, which is not a name letter, so such a part is bracketed.
    const char32_t first = NextCodePoint(name, pos);
    // The first character must be a letter or "_": "2x" and "@x" are bracketed, while "x2" and
    // "x@" stand bare.
    if (!IsNameLetter(first) && first != U'_')
        return false;
    while (pos < name.size()) {
        const char32_t c = NextCodePoint(name, pos);
        // Later characters may also be digits, "@", "#" or "$". A space or "-" anywhere sends the
        // whole part to brackets.
        const bool allowed = IsNameLetter(c) || (c >= U'0' && c <= U'9') || c == U'_' || c == U'@' || c == U'#' || c == U'$';
        if (!allowed)
            return false;
    }
    return true;
}

// A table name as the probe writes it: each "."-separated part bare where a
// bare name can hold it, else in brackets.
std::string TableName(std::string_view dottedName)
{
    std::string out;
    for (std::size_t start = 0;;) {
        const auto dot = dottedName.find('.', start);
        // substr with npos takes the rest of the text for the last part.
        const auto part = dottedName.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // An empty part, as in "a..b", stays empty. Every other part is judged alone, so in "%n.x"
        // the part x stays bare and "%n" is bracketed.
        out += part.empty() || CanStandBare(part) ? std::string(part) : BracketedName(part);
        if (dot == std::string_view::npos)
            return out;
        out += '.';
        start = dot + 1;
    }
}

} // namespace

ProbeTarget ProbeTargetOf(std::string_view columnRef)
{
    // This check comes first, so no statement is composed from text that holds a NUL.
    RequireNoNul(columnRef, "The column reference");
    // A table name holding "." leaves a part of it between the cut and the
    // column's ".[": it belongs to the name as the reference writes it.
    const std::string table = TableOfColumnRef(columnRef);
    // The search starts at the first dot itself; with no dot, the table is empty and the search
    // starts at 0.
    const auto columnOpen = columnRef.find(kColumnRefOpen, table.size());
    // Without a ".[" or a final "]", the text is not a column reference, and the Error names it.
    if (columnOpen == std::string_view::npos || !columnRef.ends_with(kColumnRefClose)
        || columnRef.size() < columnOpen + kColumnRefOpen.size() + kColumnRefClose.size())
        throw Error("Not a column reference: " + std::string(columnRef));
    const auto columnStart = columnOpen + kColumnRefOpen.size();
    // The column is everything between the ".[" found and the final "]", so a "]" inside it is
    // kept: "t.[a]b]" gives the column "a]b".
    const auto column = columnRef.substr(columnStart, columnRef.size() - columnStart - kColumnRefClose.size());
    // The qualified name keeps every table part up to the column, while the table keeps only the
    // part before the first dot. For "a.b.[c]", the table is "a" and the qualified name is built
    // from "a.b" and "c".
    return {TableName(columnRef.substr(0, columnOpen)) + "." + BracketedName(column), TableName(table)};
}

std::string TableListStatement()
{
    return "select name from sys.tables";
}

std::string ComposeColumnListStatement(std::string_view table)
{
    RequireNoNul(table, "The table name");
    // StringLiteral writes the table as one literal for object_id. The collation test keeps only
    // columns that have a collation, which in SQL Server are the character columns.
    return "select name from sys.syscolumns where collation is not null and (id = object_id(" + StringLiteral(table) + "))";
}

std::string ComposeColumnRef(std::string_view table, std::string_view column)
{
    // This is plain concatenation: neither part is quoted or checked, so a "." in the table or a
    // "]" in the column stays as given.
    std::string ref(table);
    ref += kColumnRefOpen;
    ref += column;
    ref += kColumnRefClose;
    return ref;
}

std::string TableOfColumnRef(std::string_view columnRef)
{
    const auto dot = columnRef.find('.');
    // Without a dot the table is empty, and ProbeTargetOf then looks for ".[" from the start.
    return dot == std::string_view::npos ? std::string() : std::string(columnRef.substr(0, dot));
}

std::string ComposeLikePredicate(std::string_view qualifiedColumn, std::string_view searchText)
{
    RequireNoNul(searchText, "The search text");
    // The text goes between two "%" inside one literal, so it matches anywhere in the column.
    return std::string(qualifiedColumn) + " like " + StringLiteral("%" + std::string(searchText) + "%");
}

std::string ComposeSelectWhere(const ProbeTarget& target, std::string_view predicate)
{
    // Neither part is quoted here; the target arrives already written by ProbeTargetOf.
    return "select " + target.qualified + " from " + target.table + " where " + std::string(predicate);
}

std::string ComposeProbeStatement(std::string_view columnRef, std::string_view searchText)
{
    const ProbeTarget target = ProbeTargetOf(columnRef);
    // The predicate tests the same qualified name that the select returns.
    return ComposeSelectWhere(target, ComposeLikePredicate(target.qualified, searchText));
}

std::string ComposeErrorLine(std::string_view columnRef, std::string_view message)
{
    std::string line(columnRef);
    // No separator is added: the marker follows the reference directly, and the message follows
    // the marker.
    line += kErrorMarker;
    line += message;
    return line;
}

} // namespace tabuscan
