#pragma once

#include "generated_database.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The differential test's own reading of LIKE: which values hold a search
// text, decided in the client, as each test server's LIKE and collations
// decide it. Its rules cover exactly the letters the generator writes.
namespace tabuscan::test {

// How a column's collation compares two characters. The collations the
// generator uses were chosen for rules followed here exactly: MariaDB's
// utf8mb4_general_ci and utf8mb3_general_ci ignore case and accents (č = c =
// C), the *_bin ones compare code points; the T-SQL engine's default
// (SQL_Latin1_General_CP1_CI_AS) ignores case only, Latin1_General_CS_AS
// neither.
enum class Letters { Exact, IgnoreCase, IgnoreCaseAndAccents };

Letters LettersOf(Dialect dialect, bool caseSensitive);

// The letters beyond ASCII that the generator writes, each with its other case and the letter it is accented from.
struct AccentedLetter {
    char32_t lower, upper, base; // base: lower-case ASCII
};
const std::vector<AccentedLetter>& AccentedLetters();

// The character as the collation compares it.
char32_t Folded(char32_t c, Letters letters);

struct LikeToken {
    enum class Kind { Literal, AnyRun, AnyOne, Class, NegatedClass } kind;
    std::u32string characters; // the literal, or the class's members
};

// The pattern as the server's LIKE reads it: T-SQL's %, _, [set] and [^set];
// MariaDB's % and _, "\" its escape, "[" a character. nullopt for what the
// oracle does not follow: an unclosed "[", a range ("-") or an empty class.
std::optional<std::vector<LikeToken>> ParseLikePattern(std::u32string_view pattern, Dialect dialect);

// The pattern of a text that is matched as typed (-F): itself anywhere in the value.
std::vector<LikeToken> ContainsLiterally(std::u32string_view text);

// How a class ([set], [^set]) takes a character outside ASCII: as SQL Server
// does; always; never; or one byte of its UTF-8, as the T-SQL engine's LIKE
// was seen to: there N'ž' like N'[^R]' and N'ž' like N'[ž]' are false,
// N'ž' like N'[^R]%' and N' ú''' like N'% [^!][^d]''' true, while "_" takes
// the whole letter. Where these readings part, the oracle cannot tell.
enum class ClassOutsideAscii { AsSqlServer, Always, Never, OneByte };

bool Matches(const std::vector<LikeToken>& pattern, std::u32string_view value, Letters letters,
             ClassOutsideAscii outsideAscii = ClassOutsideAscii::AsSqlServer);

std::u32string Utf32(std::string_view utf8);
std::string Utf8(std::u32string_view text);

} // namespace tabuscan::test
