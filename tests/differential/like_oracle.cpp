/*
 * Decides in the client whether a value matches a LIKE pattern the way the test servers do.
 * ParseLikePattern or ContainsLiterally turns a pattern into tokens, and Matches runs those tokens
 * over the value. Characters are compared through Folded, using the Letters that LettersOf picks
 * for the column's collation. TakesAll keeps the set of value positions that the tokens so far can
 * reach and advances it one token at a time. The units are code points, or, under
 * ClassOutsideAscii::OneByte, the UTF-8 bytes of the folded value, so that a class can take one
 * byte of a multi-byte letter while "_" takes the whole letter.
 */
#include "like_oracle.h"

#include "common/utf8.h"

#include <algorithm>

namespace tabuscan::test {

Letters LettersOf(Dialect dialect, bool caseSensitive)
{
    // A case-sensitive column compares code points in both dialects, so no folding happens.
    if (caseSensitive)
        return Letters::Exact;
    // MariaDB's case-insensitive collations also ignore accents, while T-SQL's ignore only case.
    return dialect == Dialect::MariaDb ? Letters::IgnoreCaseAndAccents : Letters::IgnoreCase;
}

const std::vector<AccentedLetter>& AccentedLetters()
{
    // Built once on first use; each entry is lower case, upper case, then the ASCII base, and
    // Folded searches it in order.
    static const std::vector<AccentedLetter> letters = {
        {U'á', U'Á', U'a'}, {U'č', U'Č', U'c'}, {U'ď', U'Ď', U'd'}, {U'é', U'É', U'e'}, {U'ě', U'Ě', U'e'},
        {U'í', U'Í', U'i'}, {U'ň', U'Ň', U'n'}, {U'ó', U'Ó', U'o'}, {U'ř', U'Ř', U'r'}, {U'š', U'Š', U's'},
        {U'ť', U'Ť', U't'}, {U'ú', U'Ú', U'u'}, {U'ů', U'Ů', U'u'}, {U'ý', U'Ý', U'y'}, {U'ž', U'Ž', U'z'},
    };
    return letters;
}

char32_t Folded(char32_t c, Letters letters)
{
    if (letters == Letters::Exact)
        return c;
    // ASCII upper case becomes lower case, for example 'Q' - 'A' + 'a' gives 'q'.
    if (c >= U'A' && c <= U'Z')
        return c - U'A' + U'a';
    // An accented letter in either case folds to its lower case, or to its base when accents are
    // ignored: 'Č' gives 'č' under IgnoreCase and 'c' under IgnoreCaseAndAccents; a non-ASCII
    // character not in the table keeps its case.
    for (const auto& letter : AccentedLetters())
        if (c == letter.lower || c == letter.upper)
            return letters == Letters::IgnoreCaseAndAccents ? letter.base : letter.lower;
    return c;
}

std::optional<std::vector<LikeToken>> ParseLikePattern(std::u32string_view pattern, Dialect dialect)
{
    using Kind = LikeToken::Kind;
    std::vector<LikeToken> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char32_t c = pattern[i];
        if (c == U'%')
            tokens.push_back({Kind::AnyRun, {}});
        else if (c == U'_')
            tokens.push_back({Kind::AnyOne, {}});
        else if (dialect == Dialect::MariaDb && c == U'\\' && i + 1 < pattern.size())
            tokens.push_back({Kind::Literal, std::u32string(1, pattern[++i])});
        else if (dialect == Dialect::Tsql && c == U'[') {
            // The class ends at the first "]", so "]" can never be a member, and "[]" gives empty
            // members and is refused.
            const auto close = pattern.find(U']', i + 1);
            if (close == std::u32string_view::npos)
                return std::nullopt;
            std::u32string members(pattern.substr(i + 1, close - i - 1));
            // "^" negates only when at least one member follows it, so "[^]" is a plain class
            // holding "^".
            const bool negated = members.size() > 1 && members.front() == U'^';
            if (negated)
                members.erase(0, 1);
            // Any "-" is refused, even at an edge where a server might read it literally.
            if (members.empty() || members.find(U'-') != std::u32string::npos)
                return std::nullopt;
            tokens.push_back({negated ? Kind::NegatedClass : Kind::Class, members});
            // The loop's ++i then moves past the "]".
            i = close;
        } else
            tokens.push_back({Kind::Literal, std::u32string(1, c)});
    }
    return tokens;
}

std::vector<LikeToken> ContainsLiterally(std::u32string_view text)
{
    // "ab" gives %, a, b, %; a "%" or "_" inside the text stays a literal.
    std::vector<LikeToken> tokens = {{LikeToken::Kind::AnyRun, {}}};
    for (char32_t c : text)
        tokens.push_back({LikeToken::Kind::Literal, std::u32string(1, c)});
    tokens.push_back({LikeToken::Kind::AnyRun, {}});
    return tokens;
}

namespace {

bool TokenTakes(const LikeToken& token, char32_t c, Letters letters, ClassOutsideAscii outsideAscii)
{
    const bool inClass = token.kind == LikeToken::Kind::Class || token.kind == LikeToken::Kind::NegatedClass;
    // For a non-ASCII character, Always and Never decide a class outright, whatever its members
    // and whether or not it is negated.
    if (inClass && c >= 0x80 && outsideAscii != ClassOutsideAscii::AsSqlServer)
        return outsideAscii == ClassOutsideAscii::Always;
    // Both sides are folded, so member 'C' takes 'č' under IgnoreCaseAndAccents.
    const auto same = [&](char32_t member) { return Folded(member, letters) == Folded(c, letters); };
    switch (token.kind) {
    case LikeToken::Kind::Literal:
        return same(token.characters.front());
    case LikeToken::Kind::AnyOne:
        return true;
    case LikeToken::Kind::Class:
        return std::any_of(token.characters.begin(), token.characters.end(), same);
    case LikeToken::Kind::NegatedClass:
        return std::none_of(token.characters.begin(), token.characters.end(), same);
    // "%" spans many units and is handled in TakesAll, which never asks this function about it.
    case LikeToken::Kind::AnyRun:
        break;
    }
    return false;
}

// The bytes a token takes of the value's UTF-8 at a position, 0 for none:
// a literal its character's, "_" those of the character that begins there
// (one byte within a character), a class one byte.
std::size_t BytesTaken(const LikeToken& token, const std::string& bytes, std::size_t at, Letters letters)
{
    const auto byte = static_cast<unsigned char>(bytes[at]);
    switch (token.kind) {
    case LikeToken::Kind::Literal: {
        // The value's bytes were already folded by Matches, so only the literal needs folding
        // here; under IgnoreCase, 'Ž' becomes the two bytes of 'ž', and compare fails when they
        // run past the end.
        const std::string literal = Utf8(std::u32string(1, Folded(token.characters.front(), letters)));
        return bytes.compare(at, literal.size(), literal) == 0 ? literal.size() : 0;
    }
    case LikeToken::Kind::AnyOne: {
        // The length comes from the lead byte; ASCII and continuation bytes count 1, so a "_" that
        // starts inside a letter takes one byte, clipped to the bytes left.
        const std::size_t length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        return std::min(length, bytes.size() - at);
    }
    case LikeToken::Kind::Class:
    case LikeToken::Kind::NegatedClass: {
        // Only an ASCII byte can be a member, so [ž] never takes 'ž' under IgnoreCase, and [^R]
        // takes only the first of its two bytes, leaving the second for the next token.
        const bool member = byte < 0x80 && std::any_of(token.characters.begin(), token.characters.end(), [&](char32_t c) {
                                return Folded(c, letters) == byte;
                            });
        // A class takes the byte when it is a member, and a negated class when it is not.
        return member == (token.kind == LikeToken::Kind::Class) ? 1 : 0;
    }
    case LikeToken::Kind::AnyRun:
        break;
    }
    return 0;
}

// Whether the tokens take exactly all of size units, each taking the units
// the function says (0 for none), "%" any run of them.
template <typename Taken>
bool TakesAll(const std::vector<LikeToken>& pattern, std::size_t size, Taken taken)
{
    // reachable[i]: the tokens so far can take exactly the first i units.
    std::vector<char> reachable(size + 1, 0);
    // Before any token, only the empty prefix is reached.
    reachable[0] = 1;
    for (const auto& token : pattern) {
        std::vector<char> next(size + 1, 0);
        for (std::size_t i = 0; i <= size; ++i) {
            // Filled in increasing i, so one reached position spreads to every later one:
            // reachable {1,0,0} gives next {1,1,1}.
            if (token.kind == LikeToken::Kind::AnyRun)
                next[i] = reachable[i] || (i > 0 && next[i - 1]);
            else if (reachable[i] && i < size)
                if (const std::size_t units = taken(token, i))
                    next[i + units] = 1;
        }
        // A token that takes nothing anywhere empties the set, and an empty pattern matches only
        // an empty value.
        reachable = std::move(next);
    }
    // Cost is tokens times (size + 1) positions.
    return reachable[size];
}

} // namespace

bool Matches(const std::vector<LikeToken>& pattern, std::u32string_view value, Letters letters,
             ClassOutsideAscii outsideAscii)
{
    // Every non-"%" token takes exactly one code point here.
    if (outsideAscii != ClassOutsideAscii::OneByte)
        return TakesAll(pattern, value.size(), [&](const LikeToken& token, std::size_t at) -> std::size_t {
            return TokenTakes(token, value[at], letters, outsideAscii) ? 1 : 0;
        });
    // Folding before encoding matters: under IgnoreCaseAndAccents, 'č' becomes the single byte
    // 'c'.
    std::u32string folded;
    for (char32_t c : value)
        folded += Folded(c, letters);
    const std::string bytes = Utf8(folded);
    return TakesAll(pattern, bytes.size(),
                    [&](const LikeToken& token, std::size_t at) { return BytesTaken(token, bytes, at, letters); });
}

// NextCodePoint advances pos past each character it reads.
std::u32string Utf32(std::string_view utf8)
{
    std::u32string text;
    for (std::size_t pos = 0; pos < utf8.size();)
        text += NextCodePoint(utf8, pos);
    return text;
}

std::string Utf8(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text)
        AppendUtf8(out, c);
    return out;
}

} // namespace tabuscan::test
