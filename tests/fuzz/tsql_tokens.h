#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small T-SQL lexer of the forms the tool's statements are made of, written
// from the language's rules: a fuzz target reads a statement back with it and
// holds each name and literal to the value that went in.
namespace tabuscan::fuzz {

enum class TokenKind {
    Word,   // a bare word: a keyword, or a name that stands undelimited
    Number, // a run of digits
    Name,   // [name] with "]]" for "]", or "name" with """" for '"'
    String, // 'text' with "''" for "'", or N'text'
    Symbol, // . , ( ) = *
};

struct Token {
    TokenKind kind;
    std::string text;     // a name's or literal's value, its quotes undone
    bool unicode = false; // a literal written N'...'
};

// The tokens of the text, or nothing when it holds what none of those forms
// takes: an unclosed quote, a comment, a character a bare word cannot hold.
std::optional<std::vector<Token>> ReadTokens(std::string_view text);

std::string Described(const std::vector<Token>& tokens);

// A token a statement should have at its place.
struct Expected {
    TokenKind kind;
    std::string text;
};
Expected Keyword(std::string_view word);
Expected NameOf(std::string_view value);
Expected StringOf(std::string_view value);
Expected SymbolOf(std::string_view symbol);
Expected NumberOf(std::string_view digits);
// "a.b.c": each part a name, "." between them.
std::vector<Expected> NameChain(const std::vector<std::string>& parts);

// Token for token: a keyword is a bare word in any letter case; a name is a
// delimited name of exactly that value, or a bare word of it that is no keyword.
bool Matches(const std::vector<Token>& tokens, const std::vector<Expected>& expected);

// Whether a bare word would be read as a keyword of the tool's statements, not a name.
bool IsStatementKeyword(std::string_view word);

} // namespace tabuscan::fuzz
