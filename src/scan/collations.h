#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Case and accents as the user asks (--case-sensitive, --ignore-accents, ...):
// a text column is compared under the variant of its own collation that
// differs only there, so that its code page and every other rule stay; where
// the server has no such variant, under a fallback over an nvarchar of the value.
namespace tabuscan {

enum class Sensitivity {
    AsColumn, // as the column's collation has it
    Sensitive,
    Insensitive,
};

struct ComparisonAsked {
    Sensitivity letterCase = Sensitivity::AsColumn;
    Sensitivity accents = Sensitivity::AsColumn;

    bool Any() const { return letterCase != Sensitivity::AsColumn || accents != Sensitivity::AsColumn; }
};

// How a probe compares a text column.
struct TextComparison {
    std::string collation;     // "collate" this; empty: as the column does
    bool overNvarchar = false; // the fallback: an nvarchar of the value, collated

    bool operator==(const TextComparison&) const = default;
};

// The name of the collation that differs from the named one only in what is
// asked: its tokens "ci" and "cs", "as" and "ai" (split at "_", letter case
// aside, written in the case of the token replaced) swapped, every other token
// kept: "Latin1_General_CI_AS" -> "Latin1_General_CS_AS",
// "utf8mb4_uca1400_as_ci" -> "utf8mb4_uca1400_as_cs". The name itself where it
// already compares as asked (a binary one compares case and accents);
// nullopt where it has no token to swap.
std::optional<std::string> CollationVariant(std::string_view collation, ComparisonAsked asked);

// The fallbacks, the first the server has taken: Latin1_General_100_<C>_<A>,
// then Latin1_General_<C>_<A> for a server without the _100_ ones; C and A as
// asked, else as the column's collation says (sensitive where its name does
// not say).
std::vector<std::string> FallbackCollations(std::string_view collation, ComparisonAsked asked);

// The names a column's comparison may take, to ask the server about: none when
// its own collation compares as asked.
std::vector<std::string> CandidateCollations(std::string_view collation, ComparisonAsked asked);

// One statement asking which of the names are the server's collations: a row
// per name, columns "name" and "code_page", NULL for a name it does not know.
std::string CollationCheckStatement(const std::vector<std::string>& names);

// The column's comparison: as it is, under the variant, or under the first
// fallback the server has; nullopt when it has none of them.
std::optional<TextComparison> ChooseComparison(std::string_view collation, ComparisonAsked asked,
                                               const std::function<bool(const std::string&)>& serverHas);

} // namespace tabuscan
