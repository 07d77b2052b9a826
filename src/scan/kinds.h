#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kinds of column a search takes (--types): text, and beyond it numbers,
// GUIDs, dates and xml, each compared as its values are.
namespace tabuscan {

enum class ColumnKind { Text, Number, Guid, Date, Xml };

class KindSet {
public:
    static KindSet Of(std::initializer_list<ColumnKind> kinds);
    bool Has(ColumnKind kind) const;
    void Add(ColumnKind kind);
    bool operator==(const KindSet&) const = default;

private:
    unsigned m_bits = 0;
};

// A comma-separated list of "text", "number", "guid", "date", "xml" and
// "all", letter case aside; nullopt when a word is none of them or the list
// or a word of it is empty.
std::optional<KindSet> ParseKinds(std::string_view list);

// The words ParseKinds takes, as its users are told them.
std::string_view KindWords();

// A column's type as the listing gives it.
struct ColumnType {
    std::string name;      // the base type, as SQL Server names it: "int", "nvarchar"
    std::string collation; // empty for a type without one
    int precision = 0;     // of decimal and numeric
    int scale = 0;
};

// Text for a column with a collation, else the kind of its base type;
// nullopt for a type no kind takes (binary, bit, sql_variant, ...).
std::optional<ColumnKind> KindOf(const ColumnType& type);

// The base types of a kind beyond text, as SQL Server names them.
const std::vector<std::string_view>& TypeNamesOf(ColumnKind kind);

// A number as typed, exactly: (negative ? -1 : 1) x digits x 10^exponent,
// the digits without leading or trailing zeros, none for zero.
struct ExactNumber {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
};

// "4711", "-3", "4711.25", ".5", "1e3", "+2E-4"; nullopt for anything else,
// blanks included.
std::optional<ExactNumber> ParseExactNumber(std::string_view text);

// The literal a column of that number type is compared with, nullopt when no
// value of the column can be the number (out of its range, or more fraction
// digits than it keeps): such a column is never asked, so no statement can
// fail on a conversion. Integers and decimals as plain decimals ("4711",
// "-0.25"), so that the server compares numbers and an index can serve them.
std::optional<std::string> NumberLiteral(const ExactNumber& number, const ColumnType& type);

// A whole GUID, 32 hex digits, dashed 8-4-4-4-12 or not, in braces or not, any
// letter case: its canonical form, upper case and dashed; else nullopt.
std::optional<std::string> CanonicalGuid(std::string_view text);

// A piece of a GUID as its text form shows it, hex digits and dashes (at
// least one digit, at most 36 characters): upper-cased; else nullopt.
std::optional<std::string> GuidPiece(std::string_view text);

} // namespace tabuscan
