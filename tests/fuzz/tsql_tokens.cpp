/*
 * Reads T-SQL statement text into a flat list of tokens and compares them with expected runs.
 * ReadTokens skips whitespace and splits the text into bracketed or double-quoted names, '...' or
 * N'...' literals, digit runs, the symbols . , ( ) = * and words. Quoted forms keep their
 * unescaped value, with a doubled closing mark read as one. Any other byte, or an unclosed quote,
 * makes the whole read fail. Matches compares words ignoring ASCII case and lets a bare word stand
 * for an expected name unless it is a statement keyword; the Expected helpers and NameChain build
 * those runs.
 */
#include "tsql_tokens.h"

#include "fuzz_support.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <locale.h>

namespace tabuscan::fuzz {
namespace {

char AsciiLower(char c)
{
    // Only A to Z change; bytes of UTF-8 sequences pass through unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Letters and digits beyond ASCII as Unicode classes them (glibc's C.UTF-8 tables).
locale_t UnicodeClasses()
{
    // Made once, on first use, and kept for the rest of the process; a missing C.UTF-8 locale
    // fails the run.
    static const locale_t classes = [] {
        const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        if (made == nullptr)
            Fail("the C.UTF-8 locale is there");
        return made;
    }();
    return classes;
}

bool IsAsciiLetter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

bool IsDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

// T-SQL: a regular identifier starts with a letter, "_", "@" or "#", and goes
// on with letters, decimal digits, "@", "$", "#" and "_".
bool StartsWord(char32_t c)
{
    // ASCII is judged by T-SQL's own set; only code points of 0x80 and above go to the locale's
    // tables.
    if (c < 0x80)
        return IsAsciiLetter(c) || c == U'_' || c == U'@' || c == U'#';
    // The replacement character U+FFFD never starts or continues a word.
    return c != 0xFFFD && iswalpha_l(static_cast<wint_t>(c), UnicodeClasses());
}

bool ContinuesWord(char32_t c)
{
    // After the first character, digits and $ also continue a word.
    if (c < 0x80)
        return StartsWord(c) || IsDigit(c) || c == U'$';
    return c != 0xFFFD && iswalnum_l(static_cast<wint_t>(c), UnicodeClasses());
}

// Text up to the closing mark, a doubled closing mark standing for one; pos
// starts past the opening mark and ends past the closing one.
std::optional<std::string> ReadEnclosed(std::string_view text, std::size_t& pos, char close)
{
    // Text after [ reading a]]b]c gives the value a]b and leaves pos at c.
    std::string value;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c != close) {
            value += c;
        } else if (pos < text.size() && text[pos] == close) {
            value += c;
            ++pos;
        } else {
            return value;
        }
    }
    // Running out before a lone closing mark means the quote never closed.
    return std::nullopt;
}

} // namespace

std::optional<std::vector<Token>> ReadTokens(std::string_view text)
{
    std::vector<Token> tokens;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++pos;
        } else if (c == '[' || c == '"') {
            ++pos;
            auto value = ReadEnclosed(text, pos, c == '[' ? ']' : '"');
            if (!value)
                return std::nullopt;
            tokens.push_back({TokenKind::Name, std::move(*value)});
        } else if (c == '\'' || ((c == 'N' || c == 'n') && pos + 1 < text.size() && text[pos + 1] == '\'')) {
            const bool unicode = c != '\'';
            pos += unicode ? 2 : 1;
            auto value = ReadEnclosed(text, pos, '\'');
            if (!value)
                return std::nullopt;
            tokens.push_back({TokenKind::String, std::move(*value), unicode});
        } else if (IsDigit(static_cast<unsigned char>(c))) {
            const std::size_t start = pos;
            while (pos < text.size() && IsDigit(static_cast<unsigned char>(text[pos])))
                ++pos;
            tokens.push_back({TokenKind::Number, std::string(text.substr(start, pos - start))});
        } else if (std::string_view(".,()=*").find(c) != std::string_view::npos) {
            tokens.push_back({TokenKind::Symbol, std::string(1, c)});
            ++pos;
        } else {
            const std::size_t start = pos;
            std::size_t next = pos;
            // ReferenceCodePoint reads one code point at next and moves next past it. pos catches
            // up only once a code point is taken, so a word ends before the first character that
            // cannot continue it.
            if (!StartsWord(ReferenceCodePoint(text, next)))
                return std::nullopt; // a comment, an operator or a character no form takes
            do
                pos = next;
            while (pos < text.size() && ContinuesWord(ReferenceCodePoint(text, next)));
            tokens.push_back({TokenKind::Word, std::string(text.substr(start, pos - start))});
        }
    }
    return tokens;
}

std::string Described(const std::vector<Token>& tokens)
{
    // kinds[token.kind] relies on TokenKind's values running from 0 to 4 in this order.
    constexpr std::array<std::string_view, 5> kinds = {"word", "number", "name", "string", "symbol"};
    std::string described;
    for (const auto& token : tokens)
        described += std::string(kinds[static_cast<std::size_t>(token.kind)]) + (token.unicode ? "(N)" : "") + " "
            + Shown(token.text) + "; ";
    return described;
}

Expected Keyword(std::string_view word)
{
    return {TokenKind::Word, std::string(word)};
}

Expected NameOf(std::string_view value)
{
    return {TokenKind::Name, std::string(value)};
}

Expected StringOf(std::string_view value)
{
    return {TokenKind::String, std::string(value)};
}

Expected SymbolOf(std::string_view symbol)
{
    return {TokenKind::Symbol, std::string(symbol)};
}

Expected NumberOf(std::string_view digits)
{
    return {TokenKind::Number, std::string(digits)};
}

std::vector<Expected> NameChain(const std::vector<std::string>& parts)
{
    // Parts become names with "." between them: {s, t} gives name s, symbol ".", name t, and an
    // empty list gives an empty run.
    std::vector<Expected> chain;
    for (const auto& part : parts) {
        if (!chain.empty())
            chain.push_back(SymbolOf("."));
        chain.push_back(NameOf(part));
    }
    return chain;
}

bool IsStatementKeyword(std::string_view word)
{
    // The words of the tool's statements and of the clauses a bare name could
    // turn them into, were it read as a keyword.
    constexpr std::array<std::string_view, 30> keywords = {
        "and",    "as",   "between", "by",     "case", "collate", "distinct", "else", "end",   "escape",
        "exists", "from", "group",   "having", "in",   "is",      "join",     "like", "not",   "null",
        "on",     "or",   "order",   "select", "then", "top",     "union",    "when", "where", "with"};
    // The comparison ignores ASCII case, so SELECT and Select count as keywords too.
    return std::any_of(keywords.begin(), keywords.end(), [&](std::string_view k) { return EqualIgnoringCase(k, word); });
}

bool Matches(const std::vector<Token>& tokens, const std::vector<Expected>& expected)
{
    // std::equal over both ranges also compares their lengths, so a token list with an extra or a
    // missing token never matches.
    return std::equal(tokens.begin(), tokens.end(), expected.begin(), expected.end(), [](const Token& t, const Expected& e) {
        // An expected word takes the word in any case but never a name: [select] is not the
        // keyword select.
        if (e.kind == TokenKind::Word)
            return t.kind == TokenKind::Word && EqualIgnoringCase(t.text, e.text);
        // A bare word stands for an expected name only when its text is equal, case included, and
        // it is no statement keyword, since a keyword written bare would change the statement's
        // clauses.
        if (e.kind == TokenKind::Name && t.kind == TokenKind::Word)
            return t.text == e.text && !IsStatementKeyword(t.text);
        return t.kind == e.kind && t.text == e.text;
    });
}

} // namespace tabuscan::fuzz
