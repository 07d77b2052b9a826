/*
 * Chooses the collation under which a probe compares a text column when other case or accent rules
 * are asked. A name is split at "_", and its case and accent are read from its last "cs"/"ci" and
 * "as"/"ai" tokens. CollationVariant swaps only the tokens that disagree with the request.
 * CandidateCollations lists the variant and the Latin1_General fallbacks for
 * CollationCheckStatement to ask the server about. ChooseComparison then takes the first one the
 * server has, trying the variant first.
 */
#include "scan/collations.h"

#include "common/errors.h"
#include "common/letter_case.h"
#include "common/quoting.h"

#include <algorithm>

namespace tabuscan {
namespace {

// A property of a collation and the tokens of its name that say it.
struct Property {
    std::string_view sensitive;
    std::string_view insensitive;
};
constexpr Property kLetterCase{"cs", "ci"};
constexpr Property kAccents{"as", "ai"};

// Empty tokens are kept, so an empty name gives one empty token; the last substr runs to the end
// because npos minus start is clamped.
std::vector<std::string> Tokens(std::string_view name)
{
    std::vector<std::string> tokens;
    for (std::size_t start = 0;;) {
        const auto underscore = name.find('_', start);
        tokens.emplace_back(name.substr(start, underscore - start));
        if (underscore == std::string_view::npos)
            return tokens;
        start = underscore + 1;
    }
}

// A "bin" or "bin2" token anywhere in the name, in any letter case, marks a binary collation.
bool IsBinary(const std::vector<std::string>& tokens)
{
    return std::any_of(tokens.begin(), tokens.end(), [](const std::string& token) {
        return AsciiLowered(token) == "bin" || AsciiLowered(token) == "bin2";
    });
}

// Where the name says the property: the last such token, as the sensitivities
// follow the name's designator, which may look like one ("utf8mb4_cs_0900_ai_ci":
// Czech, case-insensitive).
std::optional<std::size_t> TokenOf(const std::vector<std::string>& tokens, const Property& property)
{
    // Counts down so the last match wins; "i-- > 0" ends after index 0 without wrapping.
    for (std::size_t i = tokens.size(); i-- > 0;) {
        const std::string token = AsciiLowered(tokens[i]);
        if (token == property.sensitive || token == property.insensitive)
            return i;
    }
    return std::nullopt;
}

// Which way the name says the property; a binary collation is sensitive.
Sensitivity SaidBy(const std::vector<std::string>& tokens, const Property& property)
{
    if (IsBinary(tokens))
        return Sensitivity::Sensitive;
    const auto at = TokenOf(tokens, property);
    if (!at)
        return Sensitivity::AsColumn; // the name does not say
    return AsciiLowered(tokens[*at]) == property.sensitive ? Sensitivity::Sensitive : Sensitivity::Insensitive;
}

// The token of the property's other side, in the letter case of the one it replaces.
std::string Swapped(const std::string& token, const Property& property)
{
    const std::string_view other = AsciiLowered(token) == property.sensitive ? property.insensitive : property.sensitive;
    // Only the first character decides the case: "ci" becomes "cs", while "CI" or "Ci" become
    // "CS".
    return AsciiLower(token.front()) == token.front() ? std::string(other) : AsciiUppered(other);
}

std::string Joined(const std::vector<std::string>& tokens)
{
    std::string name;
    for (const auto& token : tokens)
        name += (name.empty() ? "" : "_") + token;
    return name;
}

// The sensitivity wanted: as asked, else as the name says, else sensitive.
std::string TokenFor(Sensitivity asked, Sensitivity said, const Property& property)
{
    // When the user asks nothing and the name says nothing, the sensitive token is written; either
    // way the token is upper case, as in the fallback names.
    const Sensitivity wanted = asked != Sensitivity::AsColumn ? asked : said;
    return AsciiUppered(wanted == Sensitivity::Insensitive ? property.insensitive : property.sensitive);
}

} // namespace

std::optional<std::string> CollationVariant(std::string_view collation, ComparisonAsked asked)
{
    std::vector<std::string> tokens = Tokens(collation);
    for (const auto& [wish, property] : {std::pair{asked.letterCase, kLetterCase}, std::pair{asked.accents, kAccents}}) {
        if (wish == Sensitivity::AsColumn || wish == SaidBy(tokens, property))
            continue;
        const auto at = TokenOf(tokens, property);
        // A binary collation has no insensitive variant, and a name without the token cannot be
        // rewritten. Example: "Latin1_General_CI_AS" with case Sensitive finds "CI" at index 2 and
        // gives "Latin1_General_CS_AS".
        if (!at || IsBinary(tokens))
            return std::nullopt;
        tokens[*at] = Swapped(tokens[*at], property);
    }
    return Joined(tokens);
}

std::vector<std::string> FallbackCollations(std::string_view collation, ComparisonAsked asked)
{
    const std::vector<std::string> tokens = Tokens(collation);
    // Example: "SQL_Latin1_General_CP1_CI_AS" with case Sensitive and accents AsColumn gives
    // "CS_AS", so "Latin1_General_100_CS_AS", then "Latin1_General_CS_AS".
    const std::string sensitivity = TokenFor(asked.letterCase, SaidBy(tokens, kLetterCase), kLetterCase) + "_"
        + TokenFor(asked.accents, SaidBy(tokens, kAccents), kAccents);
    return {"Latin1_General_100_" + sensitivity, "Latin1_General_" + sensitivity};
}

std::vector<std::string> CandidateCollations(std::string_view collation, ComparisonAsked asked)
{
    const auto variant = CollationVariant(collation, asked);
    if (variant && *variant == collation)
        return {};
    std::vector<std::string> candidates = FallbackCollations(collation, asked);
    // The variant goes first, in the order ChooseComparison tries the names.
    if (variant)
        candidates.insert(candidates.begin(), *variant);
    return candidates;
}

std::string CollationCheckStatement(const std::vector<std::string>& names)
{
    if (names.empty())
        throw Error("A collation check needs a name");
    std::string statement;
    for (const auto& name : names) {
        RequireNoNul(name, "The collation's name");
        const std::string literal = StringLiteral(name);
        // Only the first select names the columns; each union all branch takes them by position.
        statement += statement.empty()
            ? "select " + literal + " as name, collationproperty(" + literal + ", 'CodePage') as code_page"
            : " union all select " + literal + ", collationproperty(" + literal + ", 'CodePage')";
    }
    return statement;
}

std::optional<TextComparison> ChooseComparison(std::string_view collation, ComparisonAsked asked,
                                               const std::function<bool(const std::string&)>& serverHas)
{
    const auto variant = CollationVariant(collation, asked);
    // An empty TextComparison leaves the column's own collation in force.
    if (variant && *variant == collation)
        return TextComparison{};
    if (variant && serverHas(*variant))
        return TextComparison{*variant, false};
    // Only fallbacks set overNvarchar; the variant keeps the column's own code page.
    for (const auto& fallback : FallbackCollations(collation, asked))
        if (serverHas(fallback))
            return TextComparison{fallback, true};
    return std::nullopt;
}

} // namespace tabuscan
