/*
 * Sorts listed columns into search kinds and turns typed search values into forms that can be
 * compared with them. ParseKinds reads the --types list into a KindSet bitmask, and KindOf maps a
 * column's collation or base type to a kind through TypeNamesOf. ParseExactNumber normalizes a
 * typed number. NumberLiteral checks it against the type's range from RangeOf, then writes it as a
 * plain decimal or a scientific literal. CanonicalGuid and GuidPiece bring whole and partial GUID
 * text to upper case.
 */
#include "scan/kinds.h"

#include "common/letter_case.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tabuscan {
namespace {

// The words ParseKinds takes, each with its kind; "all" adds every one of them.
constexpr std::array<std::pair<std::string_view, ColumnKind>, 5> kKindWords{{
    {"text", ColumnKind::Text},
    {"number", ColumnKind::Number},
    {"guid", ColumnKind::Guid},
    {"date", ColumnKind::Date},
    {"xml", ColumnKind::Xml},
}};
constexpr std::string_view kAllKinds = "all";

// Only spaces are trimmed; a tab stays and makes the word unknown.
std::string_view TrimmedBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f');
}

// Where the number's first digit stands: its value lies in [10^(at-1), 10^at).
long long LeadingPosition(const ExactNumber& number)
{
    // Example: 4711.25 is "471125" x 10^-2, so 6 - 2 = 4, and 1000 <= 4711.25 < 10000.
    return static_cast<long long>(number.digits.size()) + number.exponent;
}

long long FractionDigits(const ExactNumber& number)
{
    // Without trailing zeros, a negative exponent counts exactly the digits after the point:
    // 0.0025 is "25" x 10^-4, so four.
    return std::max(0LL, -number.exponent);
}

// Compares |a| with |b|: below 0, 0 or above 0.
int CompareMagnitude(const ExactNumber& a, const ExactNumber& b)
{
    // Zero has no digits and lies below every other magnitude.
    if (a.digits.empty() || b.digits.empty())
        return a.digits.empty() ? (b.digits.empty() ? 0 : -1) : 1;
    // Example: 12 and 12.5 both lead at position 2; "12" is then a prefix of "125", so 12 is
    // smaller.
    if (LeadingPosition(a) != LeadingPosition(b))
        return LeadingPosition(a) < LeadingPosition(b) ? -1 : 1;
    // Aligned at the first digit, without trailing zeros: a prefix is the smaller.
    return a.digits.compare(b.digits);
}

ExactNumber Limit(std::string_view text)
{
    // Only called on RangeOf's constant limits, each of which parses, so the optional is read
    // directly.
    return *ParseExactNumber(text);
}

// The values a column type holds exactly: magnitudes up to a largest (the
// negative side one further where the type is two's complement), no more
// fraction digits than it keeps; for floating point, no magnitude below its
// smallest but zero, and any fraction.
struct NumberRange {
    ExactNumber largest;
    ExactNumber largestNegative;
    // Money's and a decimal's scale; integers keep no fraction digits, and floating ranges never
    // check this field.
    long long fractionDigits = 0;
    ExactNumber smallest{}; // a magnitude, zero where any is held
    bool floating = false;
};

std::optional<NumberRange> RangeOf(const ColumnType& type)
{
    const std::string name = AsciiLowered(type.name);
    const auto integer = [](std::string_view largest, std::string_view largestNegative) {
        return NumberRange{Limit(largest), Limit(largestNegative), 0};
    };
    if (name == "tinyint")
        return integer("255", "0");
    if (name == "smallint")
        return integer("32767", "32768");
    if (name == "int")
        return integer("2147483647", "2147483648");
    if (name == "bigint")
        return integer("9223372036854775807", "9223372036854775808");
    if (name == "money")
        return NumberRange{Limit("922337203685477.5807"), Limit("922337203685477.5808"), 4};
    if (name == "smallmoney")
        return NumberRange{Limit("214748.3647"), Limit("214748.3648"), 4};
    if (name == "decimal" || name == "numeric") {
        // p - s integer digits: just below 10^(p - s).
        const int integerDigits = std::max(0, type.precision - type.scale);
        // Example: decimal(5,2) keeps 3 integer digits, so "99999" x 10^-2, which is 999.99,
        // bounds both signs.
        ExactNumber largest{false, std::string(static_cast<std::size_t>(integerDigits + type.scale), '9'), -type.scale};
        if (largest.digits.empty())
            largest.exponent = 0;
        return NumberRange{largest, largest, type.scale};
    }
    const auto floating = [](std::string_view largest, std::string_view smallest) {
        // Symmetric about zero. The smallest limits are the least positive subnormal magnitudes,
        // so nonzero values nearer zero are refused.
        return NumberRange{Limit(largest), Limit(largest), 0, Limit(smallest), true};
    };
    if (name == "float")
        return floating("1.7976931348623157e308", "4.9406564584124654e-324");
    if (name == "real")
        return floating("3.4028234663852886e38", "1.4012984643248171e-45");
    // Any other base type has no range, and NumberLiteral refuses it.
    return std::nullopt;
}

// A decimal literal of at most this many digits: SQL Server's largest precision.
constexpr long long kMostLiteralDigits = 38;

std::string PlainDecimal(const ExactNumber& number)
{
    if (number.digits.empty())
        return "0";
    std::string text = number.negative ? "-" : "";
    const long long fraction = FractionDigits(number);
    const auto size = static_cast<long long>(number.digits.size());
    if (fraction == 0)
        return text + number.digits + std::string(static_cast<std::size_t>(number.exponent), '0');
    if (size > fraction)
        return text + number.digits.substr(0, static_cast<std::size_t>(size - fraction)) + "."
            + number.digits.substr(static_cast<std::size_t>(size - fraction));
    // Every digit goes after the point, behind zeros: "25" x 10^-4 gives "0.0025", and "5" x 10^-1
    // gives "0.5".
    return text + "0." + std::string(static_cast<std::size_t>(fraction - size), '0') + number.digits;
}

// "1.2345E39": for a float beyond what a decimal literal holds.
std::string ScientificLiteral(const ExactNumber& number)
{
    std::string text = number.negative ? "-" : "";
    text += number.digits.front();
    if (number.digits.size() > 1)
        text += "." + number.digits.substr(1);
    // The exponent is one below the leading position: "12345" x 10^35 leads at 40, so "1.2345E39".
    return text + "E" + std::to_string(LeadingPosition(number) - 1);
}

} // namespace

KindSet KindSet::Of(std::initializer_list<ColumnKind> kinds)
{
    KindSet set;
    for (const ColumnKind kind : kinds)
        set.Add(kind);
    return set;
}

bool KindSet::Has(ColumnKind kind) const
{
    // Each kind is one bit at its enumerator's value, with Text at bit 0.
    return (m_bits & (1u << static_cast<unsigned>(kind))) != 0;
}

void KindSet::Add(ColumnKind kind)
{
    m_bits |= 1u << static_cast<unsigned>(kind);
}

std::optional<KindSet> ParseKinds(std::string_view list)
{
    KindSet kinds;
    for (std::size_t start = 0;;) {
        const auto comma = list.find(',', start);
        // Each word between commas is trimmed and lowered; an empty one, as in "" or "text,,xml",
        // matches nothing and fails the whole list.
        const std::string word = AsciiLowered(TrimmedBlanks(list.substr(start, comma - start)));
        const auto named =
            std::find_if(kKindWords.begin(), kKindWords.end(), [&](const auto& kind) { return kind.first == word; });
        if (named != kKindWords.end())
            kinds.Add(named->second);
        else if (word == kAllKinds)
            for (const auto& kind : kKindWords)
                kinds.Add(kind.second);
        else
            return std::nullopt;
        if (comma == std::string_view::npos)
            return kinds;
        start = comma + 1;
    }
}

std::string_view KindWords()
{
    return "text, number, guid, date, xml, all";
}

const std::vector<std::string_view>& TypeNamesOf(ColumnKind kind)
{
    // Text is chosen by collation in KindOf, so it gets this empty list.
    static const std::vector<std::string_view> none;
    static const std::vector<std::string_view> numbers{"tinyint", "smallint", "int",        "bigint", "decimal",
                                                       "numeric", "money",    "smallmoney", "float",  "real"};
    static const std::vector<std::string_view> guids{"uniqueidentifier"};
    static const std::vector<std::string_view> dates{"date",      "time",          "datetime",
                                                     "datetime2", "smalldatetime", "datetimeoffset"};
    static const std::vector<std::string_view> xml{"xml"};
    switch (kind) {
    case ColumnKind::Number:
        return numbers;
    case ColumnKind::Guid:
        return guids;
    case ColumnKind::Date:
        return dates;
    case ColumnKind::Xml:
        return xml;
    case ColumnKind::Text:
        break;
    }
    return none;
}

std::optional<ColumnKind> KindOf(const ColumnType& type)
{
    // A collation makes the column text whatever its type name.
    if (!type.collation.empty())
        return ColumnKind::Text;
    // The lists share no name, so this order decides only which list is checked first.
    for (const ColumnKind kind : {ColumnKind::Number, ColumnKind::Guid, ColumnKind::Date, ColumnKind::Xml}) {
        const auto& names = TypeNamesOf(kind);
        if (std::any_of(names.begin(), names.end(),
                        [&](std::string_view name) { return EqualIgnoringAsciiCase(name, type.name); }))
            return kind;
    }
    return std::nullopt;
}

std::optional<ExactNumber> ParseExactNumber(std::string_view text)
{
    // Past this the exponent only says "too large or too small for any column".
    constexpr long long kExponentBound = 1'000'000'000;
    ExactNumber number;
    std::size_t pos = 0;
    // A lone sign leaves no mantissa digit and fails below.
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        number.negative = text[pos++] == '-';
    std::size_t mantissaDigits = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos, ++mantissaDigits)
        number.digits += text[pos];
    if (pos < text.size() && text[pos] == '.')
        for (++pos; pos < text.size() && IsDigit(text[pos]); ++pos, ++mantissaDigits) {
            number.digits += text[pos];
            --number.exponent;
        }
    // At least one digit is needed before or after the point: "." fails, while ".5" and "5." pass.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
            negativeExponent = text[pos++] == '-';
        // An "e" or exponent sign with nothing after it fails; "1e+x" reads no digit and fails at
        // the end check.
        if (pos == text.size())
            return std::nullopt;
        long long exponent = 0;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos)
            exponent = std::min(kExponentBound, exponent * 10 + (text[pos] - '0'));
        number.exponent += negativeExponent ? -exponent : exponent;
    }
    if (pos != text.size())
        return std::nullopt;
    const auto first = number.digits.find_first_not_of('0');
    // All digits zero gives the zero form: no digits, exponent 0 and not negative, so "-0" equals
    // "0".
    if (first == std::string::npos)
        return ExactNumber{};
    number.digits.erase(0, first);
    const auto last = number.digits.find_last_not_of('0');
    // Trailing zeros move into the exponent: "4711.2500" is "47112500" x 10^-4, which becomes
    // "471125" x 10^-2.
    number.exponent += static_cast<long long>(number.digits.size() - last - 1);
    number.digits.erase(last + 1);
    return number;
}

std::optional<std::string> NumberLiteral(const ExactNumber& number, const ColumnType& type)
{
    const auto range = RangeOf(type);
    if (!range)
        return std::nullopt;
    // Each sign has its own limit: -2147483648 fits int, but 2147483648 does not.
    if (CompareMagnitude(number, number.negative ? range->largestNegative : range->largest) > 0)
        return std::nullopt;
    if (range->floating) {
        // Only a nonzero magnitude below the smallest is refused; zero fits every floating type.
        if (!number.digits.empty() && CompareMagnitude(number, range->smallest) < 0)
            return std::nullopt;
    } else if (FractionDigits(number) > range->fractionDigits) {
        return std::nullopt;
    }
    // Counts the digits a plain literal needs, with at least one before the point: 0.25 needs 1 +
    // 2 = 3. 1e300 needs 301, and 1e-300 needs 1 + 300, so they become "1E300" and "1E-300".
    const long long writtenDigits = std::max(LeadingPosition(number), 1LL) + FractionDigits(number);
    return writtenDigits <= kMostLiteralDigits ? PlainDecimal(number) : ScientificLiteral(number);
}

std::optional<std::string> CanonicalGuid(std::string_view text)
{
    // Braces are removed only as a matched pair; a lone brace stays and fails the hex check.
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, text.size() - 2);
    constexpr std::array<std::size_t, 4> kDashes{8, 13, 18, 23};
    // Dashes are dropped only in the exact 36-character 8-4-4-4-12 layout; any other dash stays
    // and fails the hex check.
    const bool dashed =
        text.size() == 36 && std::all_of(kDashes.begin(), kDashes.end(), [&](std::size_t at) { return text[at] == '-'; });
    std::string hex;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(dashed && std::find(kDashes.begin(), kDashes.end(), i) != kDashes.end()))
            hex += text[i];
    if (hex.size() != 32 || !std::all_of(hex.begin(), hex.end(), IsHexDigit))
        return std::nullopt;
    hex = AsciiUppered(hex);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-"
        + hex.substr(20);
}

std::optional<std::string> GuidPiece(std::string_view text)
{
    // A lone dash has no hex digit and is refused, as is anything over 36 characters.
    const bool piece = !text.empty() && text.size() <= 36 && std::any_of(text.begin(), text.end(), IsHexDigit)
        && std::all_of(text.begin(), text.end(), [](char c) { return IsHexDigit(c) || c == '-'; });
    return piece ? std::optional<std::string>(AsciiUppered(text)) : std::nullopt;
}

} // namespace tabuscan
