/*
 * Builds a random test database from a seed and writes the SQL that creates it. GenerateDatabase
 * runs one Generator. Its single Random makes every choice in a fixed order: three search texts as
 * LIKE token lists, then tables of the default schema, then (T-SQL only) extra schemas with their
 * tables, then views over tables already made. Instances and near misses of the search texts are
 * planted in each text column's random values. CreationStatements turns the model into create and
 * insert statements in model order, quoting names with Quoted and text with N'' literals.
 */
#include "generated_database.h"

#include "like_oracle.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace tabuscan::test {
namespace {

using Kind = LikeToken::Kind;

// Parts of generated names; a two-part name joins two picks, which may be the same word.
const std::vector<std::string> kWords = {"Orders", "note", "Kunde", "data", "Value", "city", "Remark", "x", "Body", "line"};
const std::vector<std::string> kReservedWords = {"select", "order", "user", "from", "table", "key", "group", "where"};
// Letters of several UTF-8 bytes each, so a name's character count and byte count differ, as
// NameLimits needs.
const std::vector<std::string> kForeignWords = {"Účty", "žluťoučký", "kůň", "Čepice", "您您", "中文"};

// The characters of values and texts.
const std::u32string kAsciiLetters = U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::u32string kCjk = U"您好中文";
// Characters with a meaning in a LIKE pattern or a literal, plus digits; AnyCharacter draws from
// them 19% of the time.
const std::u32string kMarks = U"%_[]'!\\^-\".0123456789";

enum class NameKind { Plain, Reserved, Blank, Bracket, Apostrophe, Quote, Dot, Foreign, Longest, Mixed };
// Must match the number of NameKind members, as NextKind casts 0 to kNameKinds-1 into NameKind.
constexpr int kNameKinds = 10;

// The longest name a server keeps; NameKind::Longest stops at whichever limit it reaches first.
struct Limits {
    std::size_t characters; // MariaDB counts a name's characters
    std::size_t bytes;      // the T-SQL engine keeps 63 bytes of UTF-8 and cuts a longer name
};

// Holds the state one database is made from; only Generate calls its private methods.
class Generator {
public:
    Generator(std::uint64_t seed, Dialect dialect, bool avoidKnownFaults)
        : m_random(seed), m_dialect(dialect), m_avoidKnownFaults(avoidKnownFaults)
    {
    }

    // Meant to run once: m_texts and m_kinds would carry over into a second call.
    DatabaseModel Generate(const std::string& defaultSchema);

private:
    std::string Name(bool schema);
    std::string UniqueName(std::set<std::u32string>& taken, bool schema);
    std::string WithoutKnownFaults(const std::string& name) const;
    NameKind NextKind();
    Limits NameLimits(bool schema) const;
    std::vector<LikeToken> TextPieces();
    static std::string TextOf(const std::vector<LikeToken>& pieces);
    char32_t AnyCharacter();
    char32_t Variant(char32_t c);
    std::u32string Filler(std::size_t length);
    std::u32string Instance(const std::vector<LikeToken>& pieces);
    std::u32string NearMiss(std::u32string instance);
    std::vector<std::u32string> PlantedPieces();
    ColumnModel Column(std::set<std::u32string>& taken, bool text, std::size_t& capacity);
    std::vector<Cell> TextValues(std::size_t rows, std::size_t capacity);
    Cell OtherValue(const ColumnModel& column);
    TableModel Table(const std::string& schema, const std::string& name);
    TableModel View(const std::string& schema, const std::string& name, const TableModel& table);

    // The only random source, so any change to the order or number of draws changes every later
    // choice made for a seed.
    Random m_random;
    Dialect m_dialect;
    bool m_avoidKnownFaults;
    std::vector<NameKind> m_kinds; // dealt in turn, so that a database holds every kind of name
    // The search texts as tokens, filled by Generate before any table, since PlantedPieces and
    // OtherValue draw from them.
    std::vector<std::vector<LikeToken>> m_texts;
};

// For T-SQL, a table "Orders" of schema "s" gives [s].[Orders].
std::string QualifiedName(Dialect dialect, const TableModel& table)
{
    // MariaDB's schema is the database connected to.
    return dialect == Dialect::MariaDb ? Quoted(table.name) : Quoted(table.schema) + "." + Quoted(table.name);
}

// Folds case and accents, so "Kunde" and "KUNDE" give the same key and UniqueName takes only one
// of them.
std::u32string FoldedName(const std::string& name)
{
    std::u32string folded;
    for (char32_t c : Utf32(name))
        folded += Folded(c, Letters::IgnoreCaseAndAccents);
    return folded;
}

// Deals the kinds from a shuffled deck of all ten and refills it when empty, so each ten calls
// after a refill give each kind once, whichever caller (schema, table, column, view) makes them.
NameKind Generator::NextKind()
{
    if (m_kinds.empty()) {
        for (int i = 0; i < kNameKinds; ++i)
            m_kinds.push_back(static_cast<NameKind>(i));
        // Fisher–Yates shuffle: each position swaps with one at or below it.
        for (std::size_t i = m_kinds.size(); i > 1; --i)
            std::swap(m_kinds[i - 1], m_kinds[m_random.Below(i)]);
    }
    const NameKind kind = m_kinds.back();
    m_kinds.pop_back();
    return kind;
}

// For MariaDB, 192 bytes is 64 characters at up to three bytes each.
Limits Generator::NameLimits(bool schema) const
{
    if (m_dialect == Dialect::MariaDb)
        return {64, 192};
    // The engine keeps a schema as "database_schema": tabuscan_diff_ leaves 49 bytes.
    return {128, schema ? std::size_t{49} : std::size_t{63}};
}

// Both words are drawn first on every call, whatever kind is dealt.
std::string Generator::Name(bool schema)
{
    const std::string word = m_random.Pick(kWords);
    const std::string other = m_random.Pick(kWords);
    switch (NextKind()) {
    case NameKind::Plain:
        // E.g. "Kunde" or "Kunde42".
        return word + (m_random.Percent(50) ? std::to_string(m_random.Below(100)) : "");
    case NameKind::Reserved:
        return m_random.Pick(kReservedWords);
    case NameKind::Blank:
        return word + " " + other;
    case NameKind::Bracket:
        return word + "]" + other;
    case NameKind::Apostrophe:
        return word + "'s";
    case NameKind::Quote:
        return word + "\"" + other;
    case NameKind::Dot:
        // A schema keeps no dot: the bare name "a.b" of a table names schema a.
        return schema ? word + "_" + other : word + "." + other;
    case NameKind::Foreign:
        return m_random.Pick(kForeignWords);
    case NameKind::Longest: {
        // As long as the server keeps it, in characters (MariaDB) or bytes (the T-SQL engine).
        const Limits limits = NameLimits(schema);
        const std::string start = m_random.Percent(50) ? m_random.Pick(kForeignWords) : word;
        std::string name = m_avoidKnownFaults ? WithoutKnownFaults(start) : start;
        // E.g. "Kunde" for a T-SQL table grows by a, b, c, ... (wrapping after z) until 63 bytes.
        // "Účty" (4 characters, 6 bytes) grows to 64 characters on MariaDB.
        for (std::size_t i = 0;; ++i) {
            const char next = static_cast<char>('a' + i % 26);
            // Each added letter is one character and one byte, so both limits are checked before
            // it is added.
            if (Utf32(name).size() + 1 > limits.characters || name.size() + 1 > limits.bytes)
                return name;
            name += next;
        }
    }
    case NameKind::Mixed:
        break;
    }
    // Mixed: a foreign word, then a mark, then an ASCII word.
    const std::vector<std::string> marks = {" ", "]", "'", "\""};
    return m_random.Pick(kForeignWords) + m_random.Pick(marks) + word;
}

// Applies only to MariaDB, where each Ú becomes ú. FoldedName folds both alike, so uniqueness
// still holds.
std::string Generator::WithoutKnownFaults(const std::string& name) const
{
    if (m_dialect != Dialect::MariaDb)
        return name;
    // MariaDB's driver 3.1.15 drops a name's last character for each Ú in it
    // when the tool reads names as UTF-16 (docs/drivers.md).
    std::u32string kept = Utf32(name);
    std::replace(kept.begin(), kept.end(), U'Ú', U'ú');
    return Utf8(kept);
}

// Draws again, each draw using random numbers and a dealt kind, until the folded name is new to
// taken. The insert both tests it and records it.
std::string Generator::UniqueName(std::set<std::u32string>& taken, bool schema)
{
    for (;;) {
        std::string name = m_avoidKnownFaults ? WithoutKnownFaults(Name(schema)) : Name(schema);
        if (taken.insert(FoldedName(name)).second)
            return name;
    }
}

// 45% ASCII letter, 15% accented letter in either case, 5% CJK, 13% blank, 19% mark or digit, 3%
// newline or tab.
char32_t Generator::AnyCharacter()
{
    const std::size_t which = m_random.Below(100);
    if (which < 45)
        return kAsciiLetters[m_random.Below(kAsciiLetters.size())];
    if (which < 60) {
        const auto& letter = m_random.Pick(AccentedLetters());
        return m_random.Percent(50) ? letter.lower : letter.upper;
    }
    if (which < 65)
        return kCjk[m_random.Below(kCjk.size())];
    if (which < 78)
        return U' ';
    if (which < 97)
        return kMarks[m_random.Below(kMarks.size())];
    return m_random.Percent(50) ? U'\n' : U'\t';
}

// A letter in the other case, or in the same case with its accent taken away
// or put on: what a collation may take for the same.
char32_t Generator::Variant(char32_t c)
{
    const bool otherCase = m_random.Percent(50);
    // The accented table is searched first. An accented letter gives its other case or its
    // unaccented form. A base letter gives its accented lower form only when no case change was
    // drawn; otherwise it falls through to the ASCII case swap.
    for (const auto& letter : AccentedLetters()) {
        // Assumes letter.base lies in a to z.
        const char32_t baseUpper = letter.base - U'a' + U'A';
        if (c == letter.lower)
            return otherCase ? letter.upper : letter.base;
        if (c == letter.upper)
            return otherCase ? letter.lower : baseUpper;
        if (!otherCase && c == letter.base)
            return letter.lower;
        if (!otherCase && c == baseUpper)
            return letter.upper;
    }
    if (c >= U'a' && c <= U'z')
        return c - U'a' + U'A';
    if (c >= U'A' && c <= U'Z')
        return c - U'A' + U'a';
    return c;
}

// Length counts characters, not bytes; zero gives an empty string.
std::u32string Generator::Filler(std::size_t length)
{
    std::u32string filler;
    while (filler.size() < length)
        filler += AnyCharacter();
    return filler;
}

// A search text is a literal, then up to four more pieces, then one special piece inserted after
// the first.
std::vector<LikeToken> Generator::TextPieces()
{
    // A character as typed: no wildcard, no control character; the first no
    // character that -F escapes either, as the T-SQL engine misses an escaped
    // character right after the leading wildcard (docs/command-line.md).
    const auto literal = [&](bool first) {
        // Only the first literal also refuses '!'; later literals refuse what would start a
        // wildcard or class, and control characters.
        const std::u32string refused = first ? U"%_[!\n\t" : U"%_[\n\t";
        char32_t c = AnyCharacter();
        while (refused.find(c) != std::u32string::npos)
            c = AnyCharacter();
        return LikeToken{Kind::Literal, std::u32string(1, c)};
    };
    const auto members = [&] {
        // A class holding just "[", written "[[]".
        if (m_random.Percent(10))
            return std::u32string(U"[");
        std::u32string set;
        const std::u32string kinds = U"%_'!.";
        // One to three distinct members, letters three times as often as the pattern marks.
        for (std::size_t n = m_random.Between(1, 3); set.size() < n;) {
            const char32_t c = m_random.Percent(25) ? kinds[m_random.Below(kinds.size())]
                                                    : kAsciiLetters[m_random.Below(kAsciiLetters.size())];
            if (set.find(c) == std::u32string::npos)
                set += c;
        }
        return set;
    };
    const auto piece = [&]() -> LikeToken {
        // 55% literal, 10% %, 12% _, 10% class, 8% negated class, 5% a literal "[".
        const std::size_t which = m_random.Below(100);
        if (which < 55)
            return literal(false);
        if (which < 65)
            return {Kind::AnyRun, {}};
        if (which < 77)
            return {Kind::AnyOne, {}};
        if (which < 87)
            return {Kind::Class, members()};
        if (which < 95)
            return {Kind::NegatedClass, members()};
        // literal() refuses "[", so this is the only way a bare "[" literal enters a text.
        return {Kind::Literal, U"["};
    };
    std::vector<LikeToken> pieces = {literal(true)};
    // n counts the first literal, so n = 1 adds nothing.
    for (std::size_t n = m_random.Between(1, 5); pieces.size() < n;)
        pieces.push_back(piece());
    // Every database searches for an apostrophe, a wildcard and a bracket.
    const std::size_t forced = m_texts.size() % 3;
    const LikeToken special = forced == 0 ? LikeToken{Kind::Literal, U"'"}
        : forced == 1                     ? LikeToken{m_random.Percent(50) ? Kind::AnyRun : Kind::AnyOne, {}}
                                          : LikeToken{Kind::Class, members()};
    // The position runs from 1 to size, so the first literal stays first; size appends. With three
    // pieces, it is 1, 2 or 3.
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(m_random.Between(1, pieces.size())), special);
    // The special piece makes at least two pieces, so at least one remains.
    if (pieces.back().kind == Kind::Literal && pieces.back().characters == U" ")
        pieces.pop_back(); // a blank at the end is read alike by no two servers on char(n)
    return pieces;
}

// E.g. literal a, AnyRun, Class "xy" and NegatedClass "z" give "a%[xy][^z]".
std::string Generator::TextOf(const std::vector<LikeToken>& pieces)
{
    std::u32string text;
    for (const auto& piece : pieces) {
        switch (piece.kind) {
        case Kind::Literal:
            text += piece.characters;
            break;
        case Kind::AnyRun:
            text += U'%';
            break;
        case Kind::AnyOne:
            text += U'_';
            break;
        case Kind::Class:
            text += U'[' + piece.characters + U']';
            break;
        case Kind::NegatedClass:
            text += U"[^" + piece.characters + U']';
            break;
        }
    }
    return Utf8(text);
}

// A text the pattern takes, or the text as typed.
std::u32string Generator::Instance(const std::vector<LikeToken>& pieces)
{
    // 40% of the time the pattern's own characters, wildcards and brackets included.
    if (m_random.Percent(40))
        return Utf32(TextOf(pieces));
    std::u32string instance;
    for (const auto& piece : pieces) {
        switch (piece.kind) {
        case Kind::Literal:
            // Each literal holds one character.
            instance += m_random.Percent(25) ? Variant(piece.characters.front()) : piece.characters.front();
            break;
        case Kind::AnyRun:
            // Zero to three characters.
            instance += Filler(m_random.Below(4));
            break;
        case Kind::AnyOne:
            instance += AnyCharacter();
            break;
        case Kind::Class: {
            const char32_t member = piece.characters[m_random.Below(piece.characters.size())];
            instance += m_random.Percent(25) ? Variant(member) : member;
            break;
        }
        case Kind::NegatedClass: {
            char32_t c = AnyCharacter();
            // A member of the set is put in 20% of the time.
            if (m_random.Percent(20))
                c = piece.characters[m_random.Below(piece.characters.size())];
            instance += c;
            break;
        }
        }
    }
    return instance;
}

// The instance changed a little: one character lost, changed or added, a line broken, a prefix.
std::u32string Generator::NearMiss(std::u32string instance)
{
    // Below(0) would take a remainder by zero.
    if (instance.empty())
        return instance;
    // Drawn before the branch, so the number of draws does not depend on it; some branches ignore
    // it.
    const std::size_t at = m_random.Below(instance.size());
    const std::size_t which = m_random.Below(100);
    if (which < 30)
        instance[at] = Variant(instance[at]); // what a collation may take for the same letter
    else if (which < 50)
        for (auto& c : instance)
            c = Variant(c);
    else if (which < 62)
        instance.erase(at, 1);
    else if (which < 72)
        instance[at] = AnyCharacter();
    else if (which < 82)
        instance.insert(at, 1, U'\n');
    else
        instance.pop_back();
    return instance;
}

// What a column gets for each text: an instance, which it then holds; near
// misses alone, for which it must not be taken; or nothing.
std::vector<std::u32string> Generator::PlantedPieces()
{
    // Per text: 30% one instance, 40% one or two near misses, 30% nothing. Each column gets its
    // own draw.
    std::vector<std::u32string> pieces;
    for (const auto& text : m_texts) {
        const std::size_t which = m_random.Below(100);
        if (which < 30)
            pieces.push_back(Instance(text));
        else if (which < 70)
            for (std::size_t n = m_random.Between(1, 2); n > 0; --n)
                pieces.push_back(NearMiss(Instance(text)));
    }
    return pieces;
}

ColumnModel Generator::Column(std::set<std::u32string>& taken, bool text, std::size_t& capacity)
{
    ColumnModel column;
    column.name = UniqueName(taken, false);
    column.text = text;
    // Zero means an unsized type; non-text columns keep zero.
    capacity = 0;
    if (!text) {
        // blob appears only on MariaDB.
        const std::vector<std::string> mariaDb = {"int", "datetime", "decimal(10,2)", "varbinary(40)", "blob"};
        const std::vector<std::string> tsql = {"int", "datetime", "decimal(10,2)", "varbinary(40)"};
        column.type = m_random.Pick(m_dialect == Dialect::MariaDb ? mariaDb : tsql);
        return column;
    }
    // Only the collation added below carries this.
    column.caseSensitive = m_random.Percent(40);
    const std::vector<std::size_t> sizes = {12, 30, 60, 200};
    const std::size_t size = m_random.Pick(sizes);
    const std::string n = "(" + std::to_string(size) + ")";
    struct Type {
        std::string name;
        bool sized;
        bool national;
    };
    const std::vector<Type> mariaDb = {{"char", true, false},         {"varchar", true, false},
                                       {"national char", true, true}, {"national varchar", true, true},
                                       {"text", false, false},        {"mediumtext", false, false},
                                       {"longtext", false, false}};
    const std::vector<Type> tsql = {{"char", true, false},          {"varchar", true, false},      {"nchar", true, true},
                                    {"nvarchar", true, true},       {"text", false, false},        {"ntext", false, true},
                                    {"varchar(max)", false, false}, {"nvarchar(max)", false, true}};
    const Type& type = m_random.Pick(m_dialect == Dialect::MariaDb ? mariaDb : tsql);
    // Values stay within a third of the declared size, which some servers count in bytes.
    capacity = type.sized ? size / 3 : 0;
    column.type = type.name + (type.sized ? n : "");
    // MariaDB national types take utf8mb3 collations, other types utf8mb4. On T-SQL only a
    // case-sensitive column names a collation; others keep the server default.
    if (m_dialect == Dialect::MariaDb)
        column.type += type.national ? (column.caseSensitive ? " collate utf8mb3_bin" : " collate utf8mb3_general_ci")
                                     : (column.caseSensitive ? " character set utf8mb4 collate utf8mb4_bin"
                                                             : " character set utf8mb4 collate utf8mb4_general_ci");
    else if (column.caseSensitive)
        column.type += " collate Latin1_General_CS_AS";
    return column;
}

std::vector<Cell> Generator::TextValues(std::size_t rows, std::size_t capacity)
{
    // 12% NULL, 8% empty, else random characters.
    std::vector<Cell> cells(rows);
    for (auto& cell : cells) {
        const std::size_t which = m_random.Below(100);
        if (which < 12)
            cell = std::nullopt;
        else if (which < 20)
            cell = std::string();
        else if (capacity == 0 && m_random.Percent(20))
            cell = Utf8(Filler(m_random.Between(1000, 9000))); // past what a first buffer or a short read takes
        else
            cell = Utf8(Filler(m_random.Between(1, capacity == 0 ? 40 : capacity)));
    }
    // Below(rows) below needs rows above zero.
    if (rows == 0)
        return cells;
    // The piece is taken by value, so resizing it leaves the planted list alone.
    for (std::u32string piece : PlantedPieces()) {
        auto& cell = cells[m_random.Below(rows)];
        std::u32string value = cell ? Utf32(*cell) : std::u32string();
        // E.g. capacity 10: a 4-character piece cuts a 9-character value to 6, giving 10. A
        // 12-character piece is cut to 10 and the value to 0.
        if (capacity > 0) {
            piece.resize(std::min(piece.size(), capacity));
            value.resize(std::min(value.size(), capacity - piece.size()));
        }
        // Any position from the start to the end. A NULL or empty cell becomes the piece alone.
        value.insert(m_random.Below(value.size() + 1), piece);
        cell = Utf8(value);
    }
    return cells;
}

// The literal is pasted into the insert as written, so the datetime carries its own quotes.
Cell Generator::OtherValue(const ColumnModel& column)
{
    if (m_random.Percent(20))
        return std::nullopt;
    if (column.type == "int")
        return std::to_string(m_random.Below(100000));
    if (column.type == "datetime")
        return "'2024-05-06 07:08:09'";
    if (column.type == "decimal(10,2)")
        return "12.50";
    // The bytes of a planted text in a binary column, which has no collation and is never searched.
    std::string hex = "0x";
    // Up to 40 bytes, as varbinary(40) holds; blob gets the same.
    const std::string bytes = Utf8(Instance(m_random.Pick(m_texts))).substr(0, 40);
    for (unsigned char byte : bytes) {
        const char digits[] = "0123456789ABCDEF";
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    // An empty instance gives NULL, not a bare "0x".
    return bytes.empty() ? std::nullopt : Cell(hex);
}

TableModel Generator::Table(const std::string& schema, const std::string& name)
{
    TableModel table{schema, name, {}, {}, {}};
    std::set<std::u32string> taken;
    std::vector<std::size_t> capacities;
    // 10% of tables get no text column; the others give each column a 75% chance.
    const bool noText = m_random.Percent(10);
    for (std::size_t n = m_random.Between(1, 7); table.columns.size() < n;) {
        // Added before Column writes through the reference, so capacities[c] pairs with
        // columns[c].
        capacities.emplace_back();
        table.columns.push_back(Column(taken, !noText && m_random.Percent(75), capacities.back()));
    }
    // 10% of tables are empty; the others hold one to six rows.
    const std::size_t rows = m_random.Percent(10) ? 0 : m_random.Between(1, 6);
    table.rows.resize(rows);
    // Filled column by column: every row gets one cell per column in order, so row[c] belongs to
    // columns[c].
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        if (table.columns[c].text) {
            const auto values = TextValues(rows, capacities[c]);
            for (std::size_t r = 0; r < rows; ++r)
                table.rows[r].push_back(values[r]);
        } else
            for (auto& row : table.rows)
                row.push_back(OtherValue(table.columns[c]));
    }
    return table;
}

// A view of a table's columns under names of its own, or of the largest and
// smallest value of a text column.
TableModel Generator::View(const std::string& schema, const std::string& name, const TableModel& table)
{
    TableModel view{schema, name, {}, {}, {}};
    std::set<std::u32string> taken;
    std::string select;
    // Copies the column's text and case flags under a new unique name. The type becomes a
    // description such as "max([x]) of varchar(30)", which CreationStatements never uses, since a
    // view is created from its definition.
    const auto add = [&](const std::string& expression, const ColumnModel& column) {
        view.columns.push_back(column);
        view.columns.back().name = UniqueName(taken, false);
        view.columns.back().type = expression + " of " + column.type;
        select += (select.empty() ? "select " : ", ") + expression + " as " + Quoted(view.columns.back().name);
    };
    std::vector<std::size_t> aggregable;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const std::string& type = table.columns[c].type;
        // max and min refuse text and ntext on SQL Server. Known fault: the
        // T-SQL engine cannot send a view's max or min over char(n) or
        // nchar(n), so the column strategy's probe fails where the table
        // strategy answers (docs/drivers.md, "Values it cannot send").
        const bool refused = m_dialect == Dialect::Tsql
            && (type.starts_with("text") || type.starts_with("ntext")
                || (m_avoidKnownFaults && (type.starts_with("char") || type.starts_with("nchar"))));
        if (table.columns[c].text && !refused)
            aggregable.push_back(c);
    }
    const std::string from = " from " + QualifiedName(m_dialect, table);
    // Half the time, when a column qualifies, a max/min pair over one column, giving a single row.
    // Otherwise each column is kept with 60% chance.
    if (!aggregable.empty() && m_random.Percent(50)) {
        const std::size_t c = m_random.Pick(aggregable);
        add("max(" + Quoted(table.columns[c].name) + ")", table.columns[c]);
        add("min(" + Quoted(table.columns[c].name) + ")", table.columns[c]);
    } else
        for (const auto& column : table.columns)
            if (m_random.Percent(60))
                add(Quoted(column.name), column);
    // Table gives at least one column, so this fallback has one to take.
    if (view.columns.empty())
        add(Quoted(table.columns.front().name), table.columns.front());
    view.definition = select + from;
    return view;
}

// Texts come first, since planting values needs them.
DatabaseModel Generator::Generate(const std::string& defaultSchema)
{
    DatabaseModel model;
    model.dialect = m_dialect;
    model.defaultSchema = defaultSchema;
    for (int i = 0; i < 3; ++i) {
        m_texts.push_back(TextPieces());
        model.texts.push_back(TextOf(m_texts.back()));
    }
    // Starts with the default schema, so no new schema folds to its name.
    std::set<std::u32string> schemaNames = {FoldedName(defaultSchema)};
    std::map<std::string, std::set<std::u32string>> taken; // the names of each schema's tables and views
    // Four to seven tables in the default schema.
    for (std::size_t n = m_random.Between(4, 7); model.tables.size() < n;)
        model.tables.push_back(Table(defaultSchema, UniqueName(taken[defaultSchema], false)));
    // The engine's schemas beside dbo; MariaDB's schema is its database, one.
    const std::size_t schemas = m_dialect == Dialect::Tsql ? m_random.Between(1, 2) : 0;
    while (model.schemas.size() < schemas) {
        const std::string schema = UniqueName(schemaNames, true);
        model.schemas.push_back(schema);
        // A twin: the bare name reaches the default schema's table of that name.
        if (m_random.Percent(50)) {
            // Picked among all tables so far, possibly one of an earlier new schema.
            const std::string twin = m_random.Pick(model.tables).name;
            taken[schema].insert(FoldedName(twin));
            model.tables.push_back(Table(schema, twin));
        }
        for (std::size_t n = m_random.Between(1, 2); n > 0; --n)
            model.tables.push_back(Table(schema, UniqueName(taken[schema], false)));
        // A table of the default schema named "schema.table": its bare name
        // reaches that table of this schema, whose columns the window lists.
        const bool plain =
            std::all_of(schema.begin(), schema.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        if (plain && m_random.Percent(60)) {
            std::string table;
            // Word plus number, drawn until new in this schema.
            do
                table = m_random.Pick(kWords) + std::to_string(m_random.Below(100));
            while (!taken[schema].insert(FoldedName(table)).second);
            model.tables.push_back(Table(schema, table));
            const std::string dotted = schema + "." + table;
            // Skipped when the default schema already has a name folding the same.
            if (taken[defaultSchema].insert(FoldedName(dotted)).second)
                model.tables.push_back(Table(defaultSchema, dotted));
        }
    }
    // tables is fixed before the loop, so views are drawn only over tables, never over views made
    // here.
    for (std::size_t n = m_random.Between(2, 3), tables = model.tables.size(); n > 0; --n) {
        const TableModel& table = model.tables[m_random.Below(tables)];
        // The engine refuses a view in a schema whose name holds a blank (its search_path).
        std::vector<std::string> viewSchemas = {defaultSchema};
        for (const auto& schema : model.schemas)
            if (schema.find(' ') == std::string::npos)
                viewSchemas.push_back(schema);
        // viewSchemas includes the default schema, so it is somewhat more likely than half.
        const std::string schema = m_random.Percent(50) ? defaultSchema : m_random.Pick(viewSchemas);
        model.tables.push_back(View(schema, UniqueName(taken[schema], false), table));
    }
    return model;
}

// E.g. "Kunde's" becomes N'Kunde''s'. This works byte by byte, since no UTF-8 continuation byte
// equals an apostrophe.
std::string Literal(const std::string& value)
{
    std::string literal = "N'";
    for (char c : value)
        literal += c == '\'' ? std::string("''") : std::string(1, c);
    return literal + "'";
}

} // namespace

// A fresh Generator per call, so the same arguments give the same model.
DatabaseModel GenerateDatabase(std::uint64_t seed, Dialect dialect, const std::string& defaultSchema, bool avoidKnownFaults)
{
    return Generator(seed, dialect, avoidKnownFaults).Generate(defaultSchema);
}

// E.g. Kunde's gives [Kunde's], a]b gives "a]b", and a]"b gives "a]""b". A '"' in brackets stays
// single.
std::string Quoted(const std::string& name)
{
    const bool bracket = name.find(']') == std::string::npos;
    std::string quoted(1, bracket ? '[' : '"');
    for (char c : name) {
        quoted += c;
        if (!bracket && c == '"')
            quoted += c;
    }
    return quoted + (bracket ? ']' : '"');
}

// Schemas first, then tables and views in model order. Generate appends views last, so each view's
// table is created before it.
std::vector<std::string> CreationStatements(const DatabaseModel& model)
{
    std::vector<std::string> statements;
    for (const auto& schema : model.schemas)
        statements.push_back("create schema " + Quoted(schema));
    for (const auto& table : model.tables) {
        const std::string name = QualifiedName(model.dialect, table);
        if (!table.definition.empty()) {
            statements.push_back("create view " + name + " as " + table.definition);
            continue;
        }
        std::string create = "create table " + name + " (";
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            create += (c ? ", " : "") + Quoted(table.columns[c].name) + " " + table.columns[c].type;
        statements.push_back(create + ")");
        for (const auto& row : table.rows) {
            std::string insert = "insert into " + name + " values (";
            for (std::size_t c = 0; c < row.size(); ++c)
                insert += (c ? ", " : "") + (!row[c] ? "NULL" : table.columns[c].text ? Literal(*row[c]) : *row[c]);
            statements.push_back(insert + ")");
        }
    }
    return statements;
}

} // namespace tabuscan::test
