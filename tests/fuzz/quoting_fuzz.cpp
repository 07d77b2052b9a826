// Names and literals in statements: each value, read back by a T-SQL lexer of
// this test's own, is exactly one name or one literal equal to what went in,
// and a statement made of them has exactly the tokens it should: no value
// ends its quotes early and becomes statement text. A NUL is refused.
#include "fuzz_support.h"
#include "tsql_tokens.h"

#include "common/errors.h"
#include "common/quoting.h"
#include "scan/catalog.h"
#include "scan/scan_statements.h"
#include "search/statements.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace tabuscan::fuzz {
namespace {

// The checks branch on this before they call a composer: a value holding a NUL must be refused, so
// its statement is never read back.
bool HoldsNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

bool IsAscii(std::string_view text)
{
    // The cast matters because char may be signed: a byte of 0x80 or more would read as negative
    // and pass a plain c < 0x80, but as unsigned it reads as 128 to 255.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the composer throws Error; anything else it throws is a finding.
bool Refuses(const std::function<void()>& compose)
{
    // Only Error counts as a refusal. Any other exception leaves this function and reaches the
    // fuzz target, where nothing catches it.
    try {
        compose();
        return false;
    } catch (const Error&) {
        return true;
    }
}

std::vector<Token> TokensOf(const std::string& statement)
{
    // A statement the lexer cannot read, such as one with an unclosed quote or a character no
    // token form takes, fails on its own here, reported with the statement, before any token is
    // compared.
    auto tokens = ReadTokens(statement);
    Require(tokens.has_value(), "the statement reads as tokens", {statement});
    return *tokens;
}

void RequireTokens(const std::string& statement, const std::vector<Expected>& expected, std::string_view property)
{
    // The failure shows both the statement and its tokens as read, so a mismatch can be traced to
    // the token where the expected run and the actual one part.
    const auto tokens = TokensOf(statement);
    if (!Matches(tokens, expected))
        Fail(property, {statement, Described(tokens)});
}

std::vector<Expected> Joined(std::initializer_list<std::vector<Expected>> pieces)
{
    // Concatenates expected runs in order, so a statement's shape can be written as its clauses,
    // such as {select}, a name chain and {from}, and then matched token for token as one flat
    // list.
    std::vector<Expected> joined;
    for (const auto& piece : pieces)
        joined.insert(joined.end(), piece.begin(), piece.end());
    return joined;
}

// The written value reads as one token of the kind, of exactly that value.
Token OneToken(const std::string& written, TokenKind kind, const std::string& value, std::string_view property)
{
    // A value whose quotes close early leaves text after the closing mark. For example, x]y
    // bracketed without doubling gives [x]y], which reads as name x, word y and then a stray ], so
    // the whole read fails.
    const auto tokens = TokensOf(written);
    if (tokens.size() != 1 || tokens[0].kind != kind || tokens[0].text != value)
        Fail(property, {value, written, Described(tokens)});
    // The token is returned so the caller can check its flags, such as the N prefix of
    // StringLiteral below.
    return tokens[0];
}

void CheckSingleValues(const std::string& value)
{
    // Unlike QuotedName, BracketedName is read back for any value, including one holding a NUL:
    // the lexer takes a NUL inside brackets as an ordinary byte.
    OneToken(BracketedName(value), TokenKind::Name, value, "BracketedName is one name of the value");
    if (HoldsNul(value))
        Require(Refuses([&] { QuotedName(value); }), "QuotedName refuses a NUL", {value});
    else
        OneToken(QuotedName(value), TokenKind::Name, value, "QuotedName is one name of the value");
    // StringLiteral has no NUL branch: the lexer keeps a NUL between quotes as it is.
    const Token literal =
        OneToken(StringLiteral(value), TokenKind::String, value, "StringLiteral is one literal of the value");
    // Text with a byte of 0x80 or more must be written as N'...', which the lexer flags as
    // unicode; ASCII text may take either form.
    Require(IsAscii(value) || literal.unicode, "StringLiteral writes text beyond ASCII as N'...'", {value});
}

// The window's parts of a name chain: names or bare words that are no keyword, "." between.
struct Chain {
    // Holds one entry per part. A part with no name or bare word is empty: a chain that starts at
    // a keyword or with "." gets an empty first part.
    std::vector<std::string> parts;
    // Only the last part's kind is kept: whether it was a delimited name rather than a bare word.
    bool lastDelimited = false;
};

Chain ReadChain(const std::vector<Token>& tokens, std::size_t& pos)
{
    // Always reads at least one part. On tokens that start with a keyword it returns one empty
    // part and leaves pos at the keyword. Each "." after a part starts another, so a..b reads as
    // a, an empty part, then b.
    Chain chain;
    for (;;) {
        std::string part;
        // Reset for each part, so after the loop it tells only of the last one.
        chain.lastDelimited = false;
        // A bare word that is a statement keyword ends the chain instead of becoming a part, so in
        // select x from t the word from is not read as part of x.
        if (pos < tokens.size()
            && (tokens[pos].kind == TokenKind::Name
                || (tokens[pos].kind == TokenKind::Word && !IsStatementKeyword(tokens[pos].text)))) {
            chain.lastDelimited = tokens[pos].kind == TokenKind::Name;
            part = tokens[pos++].text;
        }
        chain.parts.push_back(part);
        // Only a Symbol "." goes on to another part; anything else, or the end of the tokens,
        // returns with pos left on it.
        if (pos >= tokens.size() || tokens[pos].kind != TokenKind::Symbol || tokens[pos].text != ".")
            return chain;
        ++pos;
    }
}

// Whether the keyword stands at pos; moves past it when it does.
bool ReadKeyword(const std::vector<Token>& tokens, std::size_t& pos, std::string_view word)
{
    // Matching a one-token list reuses the keyword rule of Matches: a Word equal to the keyword,
    // ignoring ASCII case.
    if (pos >= tokens.size() || !Matches({tokens[pos]}, {Keyword(word)}))
        return false;
    ++pos;
    return true;
}

std::string JoinedByDots(const std::vector<std::string>& parts, std::size_t count)
{
    std::string joined;
    // Joins only the first count parts, with "." between them and none at either end: parts {a, b,
    // c} with count 2 give a.b.
    for (std::size_t i = 0; i < count; ++i)
        joined += (i == 0 ? "" : ".") + parts[i];
    return joined;
}

// The window's probe of any column reference: "select R from T where R like
// '%S%'", R read back giving the reference again as T.[C] writes it, T the
// text before its first ".", the literal the search text between "%".
void CheckWindowProbe(const std::string& ref, const std::string& text)
{
    std::string statement;
    // The composer may refuse a reference for other reasons too; refusal is required only when
    // either input holds a NUL.
    const bool refused = Refuses([&] { statement = ComposeProbeStatement(ref, text); });
    if (HoldsNul(ref) || HoldsNul(text)) {
        Require(refused, "the window's probe refuses a NUL", {ref, text});
        return;
    }
    if (refused)
        return; // not a column reference
    const auto tokens = TokensOf(statement);
    std::size_t pos = 0;
    // Every stage runs even after an earlier mismatch. pos moves only past what matched, and
    // shaped keeps the first failure.
    bool shaped = ReadKeyword(tokens, pos, "select");
    const Chain qualified = ReadChain(tokens, pos);
    shaped = shaped && ReadKeyword(tokens, pos, "from");
    const Chain table = ReadChain(tokens, pos);
    shaped = shaped && ReadKeyword(tokens, pos, "where");
    const Chain qualifiedAgain = ReadChain(tokens, pos);
    // The literal must be the last token: pos + 1 == size rejects anything left after its closing
    // quote.
    shaped = shaped && ReadKeyword(tokens, pos, "like") && pos + 1 == tokens.size() && tokens[pos].kind == TokenKind::String;
    // The reference is read twice, after select and after where. Both readings must agree, end in
    // a delimited name and have at least two parts.
    if (!shaped || qualified.parts != qualifiedAgain.parts || !qualified.lastDelimited || qualified.parts.size() < 2)
        Fail("the window's probe is select R from T where R like 'S'", {ref, text, statement, Described(tokens)});
    // Tokens hold unescaped text, so the literal is compared with the raw text: the window's probe
    // leaves % and _ of the text unmarked.
    Require(tokens.back().text == "%" + text + "%", "the window's probe looks for the text as typed",
            {ref, text, statement});
    const auto& parts = qualified.parts;
    // Rebuilds the reference from its parts, joining all but the last with dots and putting the
    // last in brackets: parts {t, c} give t.[c], which must equal ref.
    Require(JoinedByDots(parts, parts.size() - 1) + ".[" + parts.back() + "]" == ref,
            "the window's probe names the column of the reference", {ref, statement});
    // T is the reference up to its first "."; for a reference with no ".", find gives npos and
    // substr takes the whole of it.
    Require(JoinedByDots(table.parts, table.parts.size()) == ref.substr(0, ref.find('.')),
            "the window's probe reads from the text before the reference's first \".\"", {ref, statement});
}

// A column of a table without "." in its name: the window names exactly that table and column.
void CheckWindowProbeOfColumn(const std::string& table, const std::string& column, const std::string& text)
{
    // A NUL in the table must make the column list refuse; the probe is not composed in that case.
    if (HoldsNul(table)) {
        Require(Refuses([&] { ComposeColumnListStatement(table); }), "the column list refuses a NUL", {table});
        return;
    }
    // An empty table name, or one holding ".", is skipped here: the first "." of such a reference
    // would fall inside the table name, so the shape checked below would not hold.
    if (table.empty() || table.find('.') != std::string::npos || HoldsNul(column) || HoldsNul(text))
        return;
    const std::string ref = ComposeColumnRef(table, column);
    // The parts are expected as names. Matches also accepts a bare word for a name when it is no
    // statement keyword.
    const auto qualified = NameChain({table, column});
    RequireTokens(ComposeProbeStatement(ref, text),
                  Joined({{Keyword("select")},
                          qualified,
                          {Keyword("from")},
                          NameChain({table}),
                          {Keyword("where")},
                          qualified,
                          {Keyword("like"), StringOf("%" + text + "%")}}),
                  "the window's probe names the table and column it was made for");
    // The table is passed to object_id as a string literal, so it must read back as one literal
    // equal to the table, whatever quotes it holds.
    RequireTokens(ComposeColumnListStatement(table),
                  {Keyword("select"),     Keyword("name"),  Keyword("from"),      Keyword("sys"), SymbolOf("."),
                   Keyword("syscolumns"), Keyword("where"), Keyword("collation"), Keyword("is"),  Keyword("not"),
                   Keyword("null"),       Keyword("and"),   SymbolOf("("),        Keyword("id"),  SymbolOf("="),
                   Keyword("object_id"),  SymbolOf("("),    StringOf(table),      SymbolOf(")"),  SymbolOf(")")},
                  "the column list names the table as a literal");
}

// The predicate's literal and escape clause: the text as typed, each of
// % _ [ ! marked by "!", between "%" (none around a whole ntext value); or the
// window's, the text as it is; or a whole value's "=".
std::vector<Expected> Predicate(const std::vector<Expected>& column, const std::string& text, TextMatch match,
                                bool ntext)
{
    // Pattern mode puts the text between % without marking its wildcards and with no escape
    // clause.
    if (match == TextMatch::Pattern)
        return Joined({column, {Keyword("like"), StringOf("%" + text + "%")}});
    // ntext falls through to LIKE with nothing around the pattern instead of using =.
    if (match == TextMatch::Whole && !ntext)
        return Joined({column, {SymbolOf("="), StringOf(text)}});
    const std::string around = match == TextMatch::Whole ? "" : "%";
    std::string pattern = around;
    // Each of % _ [ ! gets a "!" before it and other bytes stay as they are: a_b!c becomes
    // a!_b!!c, and %a!_b!!c% in Literal mode.
    for (const char c : text)
        pattern += std::string_view("%_[!").find(c) == std::string_view::npos ? std::string(1, c) : std::string("!") + c;
    return Joined({column, {Keyword("like"), StringOf(pattern + around), Keyword("escape"), StringOf("!")}});
}

// The probe of a text column of the type: the statements below are those of text.
Probe TextProbe(const ProbeTarget& target, const std::string& text, TextMatch match, const char* type = "varchar")
{
    return *ProbeOf({target, {type, "Latin1_General_CI_AS"}, ColumnKind::Text, {}}, SearchTerm(text, match));
}

// The command line's statements over [schema].[table].[column] names.
void CheckSchemaStatements(const std::string& schema, const std::string& table, const std::string& column,
                           const std::string& column2, const std::string& text, std::uint8_t choices)
{
    // A NUL in any of the three names must make SchemaProbeTarget refuse; the text is not looked
    // at then.
    if (HoldsNul(schema) || HoldsNul(table) || HoldsNul(column)) {
        Require(Refuses([&] { SchemaProbeTarget(schema, table, column); }), "SchemaProbeTarget refuses a NUL",
                {schema, table, column});
        return;
    }
    const ProbeTarget target = SchemaProbeTarget(schema, table, column);
    const auto qualified = NameChain({schema, table, column});
    const auto from = Joined({{Keyword("from")}, NameChain({schema, table})});
    RequireTokens(target.qualified, qualified, "SchemaProbeTarget names schema, table and column");
    RequireTokens(target.table, NameChain({schema, table}), "SchemaProbeTarget names schema and table");

    // Bit 7 picks Whole, otherwise bit 0 picks Literal, otherwise Pattern: choices 0x81 gives
    // Whole, 0x01 gives Literal and 0x00 gives Pattern.
    const TextMatch match = choices & 0x80 ? TextMatch::Whole : choices & 1 ? TextMatch::Literal : TextMatch::Pattern;
    // Bit 6 picks ntext over nvarchar; in Predicate this changes only the Whole case.
    const bool ntext = (choices & 0x40) != 0;
    const char* const type = ntext ? "ntext" : "nvarchar";
    if (HoldsNul(text)) {
        Require(Refuses([&] { TextProbe(target, text, match, type); }), "the probe refuses a NUL", {text});
        return;
    }
    const Probe probe = TextProbe(target, text, match, type);
    const auto predicate = [&](const std::vector<Expected>& column) { return Predicate(column, text, match, ntext); };
    RequireTokens(ComposeColumnProbeStatement(probe),
                  Joined({{Keyword("select")}, qualified, from, {Keyword("where")}, predicate(qualified)}),
                  "the column probe is select R from T where R like 'S'");
    RequireTokens(ComposeShowRowsStatement(probe),
                  Joined({{Keyword("select"), SymbolOf("*")}, from, {Keyword("where")}, predicate(qualified)}),
                  "the statement that shows the rows holds the probe's predicate");

    // Bit 1 asks for a count. Bit 2 asks for a value width of 1 plus 100 times bits 3 to 5, so 1
    // to 701; without bit 2 the width is 0. For example, choices 0x1C gives no count and a width
    // of 301.
    const TableProbeFigures figures{(choices & 2) != 0, choices & 4 ? std::size_t{1} + ((choices >> 3) & 7) * 100u : 0};
    // The figures statement is checked only when a count or a width is asked for.
    if (figures.count || figures.valueWidth > 0) {
        std::vector<Expected> asked;
        if (figures.count)
            asked = {Keyword("count"), SymbolOf("("), SymbolOf("*"), SymbolOf(")"), Keyword("as"), Keyword("n")};
        // The width column follows the count with a comma between them; substring starts at 1 and
        // takes the width in characters of the column.
        if (figures.valueWidth > 0)
            asked = Joined({asked,
                            asked.empty() ? std::vector<Expected>{} : std::vector<Expected>{SymbolOf(",")},
                            {Keyword("max"), SymbolOf("("), Keyword("substring"), SymbolOf("(")},
                            qualified,
                            {SymbolOf(","), NumberOf("1"), SymbolOf(","), NumberOf(std::to_string(figures.valueWidth)),
                             SymbolOf(")"), SymbolOf(")"), Keyword("as"), Keyword("v")}});
        RequireTokens(ComposeColumnFiguresStatement(probe, figures),
                      Joined({{Keyword("select")}, asked, from, {Keyword("where")}, predicate(qualified)}),
                      "the figures statement counts and cuts the column it was made for");
    }

    // column2 holds no NUL here: it comes from the text, and a text with a NUL has already
    // returned above.
    const ProbeTarget second = SchemaProbeTarget(schema, table, column2);
    std::vector<Expected> selected;
    const std::vector<std::vector<Expected>> columns = {qualified, NameChain({schema, table, column2})};
    // For each column i the statement selects a case when over its predicate, summed under n plus
    // i+1 when counting and taken as max under f plus i+1 otherwise. With a width, v plus i+1
    // holds the cut value, or '' where the predicate fails.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto when =
            Joined({{Keyword("case"), Keyword("when")}, predicate(columns[i]), {Keyword("then")}});
        const std::string position = std::to_string(i + 1);
        selected = Joined({selected,
                           i == 0 ? std::vector<Expected>{} : std::vector<Expected>{SymbolOf(",")},
                           {Keyword(figures.count ? "sum" : "max"), SymbolOf("(")},
                           when,
                           {NumberOf("1"), Keyword("else"), NumberOf("0"), Keyword("end"), SymbolOf(")"), Keyword("as"),
                            Keyword((figures.count ? "n" : "f") + position)}});
        if (figures.valueWidth > 0)
            selected = Joined(
                {selected,
                 {SymbolOf(","), Keyword("max"), SymbolOf("(")},
                 when,
                 {Keyword("substring"), SymbolOf("(")},
                 columns[i],
                 {SymbolOf(","), NumberOf("1"), SymbolOf(","), NumberOf(std::to_string(figures.valueWidth)), SymbolOf(")"),
                  Keyword("else"), StringOf(""), Keyword("end"), SymbolOf(")"), Keyword("as"), Keyword("v" + position)}});
    }
    // The table statement has no where clause; its columns carry the predicates.
    RequireTokens(ComposeTableProbeStatement({probe, TextProbe(second, text, match, type)}, figures),
                  Joined({{Keyword("select")}, selected, from}), "the table statement asks of each column it was made for");
}

} // namespace
} // namespace tabuscan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tabuscan::fuzz;
    // The input is one byte of choices, then three names of up to 256 bytes each, then the rest as
    // the text.
    FuzzedDataProvider input(data, size);
    const auto choices = input.ConsumeIntegral<std::uint8_t>();
    const std::string schema = input.ConsumeRandomLengthString(256);
    const std::string table = input.ConsumeRandomLengthString(256);
    const std::string column = input.ConsumeRandomLengthString(256);
    const std::string text = input.ConsumeRemainingBytesAsString();

    for (const auto* value : {&schema, &table, &column, &text})
        CheckSingleValues(*value);
    // The raw schema string is also tried as a column reference, so any bytes reach the window's
    // probe; the next call gives it a reference the tool composed.
    CheckWindowProbe(schema, text); // any bytes as a column reference
    CheckWindowProbe(tabuscan::ComposeColumnRef(table, column), text);
    CheckWindowProbeOfColumn(table, column, text);
    // The second column's name is the first 16 bytes of the text.
    CheckSchemaStatements(schema, table, column, text.substr(0, 16), text, choices);
    return 0;
}
