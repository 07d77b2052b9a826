/*
 * Tests, with no server, how search text becomes SQL for each column kind and how the collation
 * for a text comparison is picked. The path is ParseKinds and KindOf to choose a kind, then
 * ParseExactNumber and NumberLiteral or CanonicalGuid and GuidPiece to shape the value. Next,
 * CollationVariant, FallbackCollations, CandidateCollations and ChooseComparison settle the
 * collation, and ComposeKindPredicate joins it all into a WHERE condition. Each test is a table of
 * rows checked with EXPECT_EQ. Told turns an absent result into "(none)", so the expected column
 * holds plain strings.
 */
#include "common/errors.h"
#include "common/letter_case.h"
#include "scan/collations.h"
#include "scan/kinds.h"
#include "scan/scan_statements.h"

#include <gtest/gtest.h>

#include <set>

namespace tabuscan {

// gtest finds PrintTo by argument-dependent lookup in the type's own namespace, so it sits in
// tabuscan and not in the anonymous namespace. A failed comparison then shows a TextComparison as
// its collate clause, with an "nvarchar " prefix when it converts the column.
void PrintTo(const TextComparison& comparison, std::ostream* out)
{
    *out << (comparison.overNvarchar ? "nvarchar collate " : "collate ") << comparison.collation;
}

namespace {

// Absent results print as "(none)", so optional strings can be compared against the plain strings
// in the tables.
std::string Told(const std::optional<std::string>& text)
{
    return text.value_or("(none)");
}

// The words match in any letter case, and a space may follow a comma ("Date, XML"). "all" expands
// to all five kinds, even next to another word, and a repeated word counts once. An empty list, a
// blank, an empty item at either end or in the middle, a plural, an unknown word or a ";"
// separator all give nullopt.
TEST(Kinds, TypesListsTakeTheKindsByName)
{
    using K = ColumnKind;
    struct Row { const char* list; std::optional<KindSet> kinds; };
    const Row rows[] = {
        {"text", KindSet::Of({K::Text})},
        {"number", KindSet::Of({K::Number})},
        {"number,guid", KindSet::Of({K::Number, K::Guid})},
        {"Date, XML", KindSet::Of({K::Date, K::Xml})},
        {"all", KindSet::Of({K::Text, K::Number, K::Guid, K::Date, K::Xml})},
        {"xml,ALL", KindSet::Of({K::Text, K::Number, K::Guid, K::Date, K::Xml})},
        {"text,text", KindSet::Of({K::Text})},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"bogus", std::nullopt},
        {"text,", std::nullopt},
        {",text", std::nullopt},
        {"text,,xml", std::nullopt},
        {"numbers", std::nullopt},
        {"text;xml", std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ParseKinds(r.list), r.kinds) << '"' << r.list << '"';
    // KindWords lists the accepted words in the order the kinds are declared, with "all" last.
    EXPECT_EQ(KindWords(), "text, number, guid, date, xml, all");
}

// A non-empty collation makes a column Text whatever its type name, as "sysname" shows. Without
// one, the base type decides, in any letter case ("DECIMAL"). Types with no kind, such as bit or
// timestamp, give nullopt.
TEST(Kinds, AColumnsKindIsTextByItsCollationElseByItsBaseType)
{
    struct Row { ColumnType type; std::optional<ColumnKind> kind; };
    const Row rows[] = {
        {{"nvarchar", "SQL_Latin1_General_CP1_CI_AS"}, ColumnKind::Text},
        {{"sysname", "bbf_unicode_cp1_ci_as"}, ColumnKind::Text},
        {{"text", "utf8mb4_general_ci"}, ColumnKind::Text},
        {{"int", ""}, ColumnKind::Number},
        {{"DECIMAL", "", 12, 2}, ColumnKind::Number},
        {{"smallmoney", ""}, ColumnKind::Number},
        {{"real", ""}, ColumnKind::Number},
        {{"uniqueidentifier", ""}, ColumnKind::Guid},
        {{"datetimeoffset", ""}, ColumnKind::Date},
        {{"time", ""}, ColumnKind::Date},
        {{"xml", ""}, ColumnKind::Xml},
        {{"varbinary", ""}, std::nullopt},
        {{"bit", ""}, std::nullopt},
        {{"sql_variant", ""}, std::nullopt},
        {{"timestamp", ""}, std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(KindOf(r.type), r.kind) << r.type.name;
    // Ten type names map to Number, whereas Text has none because it is recognised by its
    // collation alone.
    EXPECT_EQ(TypeNamesOf(ColumnKind::Number).size(), 10u);
    EXPECT_TRUE(TypeNamesOf(ColumnKind::Text).empty()) << "text goes by its collation";
}

// ParseExactNumber keeps the sign, the significant digits and a power of ten, with no rounding.
// Trailing zeros move into the exponent ("47110" gives "4711" and 1), leading zeros drop, and a
// fraction lowers the exponent. For example, "1.5e+2" gives digits "15" and exponent 2 − 1 = 1.
// Zero has empty digits, exponent 0 and is never negative ("-0", "0e999"). An exponent too large
// to hold is clamped at one billion.
TEST(Kinds, ANumberIsReadExactlyAsTyped)
{
    // The defaults let a rejected text be written with just its text and false.
    struct Row { const char* text; bool number; bool negative = false; const char* digits = ""; long long exponent = 0; };
    const Row rows[] = {
        {"4711", true, false, "4711", 0},
        {"4711.00", true, false, "4711", 0},
        {"4711.25", true, false, "471125", -2},
        {"-3", true, true, "3", 0},
        {"+3", true, false, "3", 0},
        {"1e3", true, false, "1", 3},
        {"2E-4", true, false, "2", -4},
        {"1.5e+2", true, false, "15", 1},
        {"47110", true, false, "4711", 1},
        {"000120", true, false, "12", 1},
        {".5", true, false, "5", -1},
        {"5.", true, false, "5", 0},
        {"0.001", true, false, "1", -3},
        {"-0", true, false, "", 0},
        {"0e999", true, false, "", 0},
        {"1e99999999999999999999", true, false, "1", 1'000'000'000},
        {"", false}, {".", false}, {"-", false}, {"e3", false}, {"1e", false}, {"1e+", false}, {"--3", false},
        {" 4711", false}, {"4711 ", false}, {"4,711", false}, {"0x10", false}, {"1.2.3", false}, {"Inf", false},
        {"NaN", false}, {"12abc", false}, {"$12", false}, {"٤٧", false},
    };
    for (const auto& r : rows) {
        const auto number = ParseExactNumber(r.text);
        // ASSERT so that a wrong parse stops the test before the optional is dereferenced below.
        ASSERT_EQ(number.has_value(), r.number) << '"' << r.text << '"';
        if (!number)
            continue;
        EXPECT_EQ(number->negative, r.negative) << r.text;
        EXPECT_EQ(number->digits, r.digits) << r.text;
        EXPECT_EQ(number->exponent, r.exponent) << r.text;
    }
}

// NumberLiteral gives a literal only when the column type can hold the value exactly. Integers are
// checked against their type's range, so tinyint takes 0 to 255 and refuses −3. decimal(p, s)
// allows at most s fraction digits and p − s integer digits, so numeric(5, 2) takes 999.99 but not
// 1000. money and smallmoney allow four decimals within their bounds. float and real give an "E"
// form and refuse values outside their range at either end, such as 1e39 for real or 1e-400 for
// float. Non-number types give none.
TEST(Kinds, ANumberGoesOnlyToTheColumnsThatCanHoldItExactly)
{
    struct Row { const char* text; ColumnType type; const char* literal; };
    const Row rows[] = {
        {"4711", {"int", ""}, "4711"},
        {"4711.00", {"int", ""}, "4711"},
        {"4711.25", {"int", ""}, "(none)"},
        {"1e3", {"smallint", ""}, "1000"},
        {"4711", {"tinyint", ""}, "(none)"},
        {"255", {"tinyint", ""}, "255"},
        {"256", {"tinyint", ""}, "(none)"},
        {"-3", {"tinyint", ""}, "(none)"},
        {"0", {"tinyint", ""}, "0"},
        {"-3", {"int", ""}, "-3"},
        {"32767", {"smallint", ""}, "32767"},
        {"-32768", {"smallint", ""}, "-32768"},
        {"32768", {"smallint", ""}, "(none)"},
        {"2147483648", {"int", ""}, "(none)"},
        {"-2147483648", {"int", ""}, "-2147483648"},
        {"99999999999", {"bigint", ""}, "99999999999"},
        {"9223372036854775807", {"BIGINT", ""}, "9223372036854775807"},
        {"9223372036854775808", {"bigint", ""}, "(none)"},
        {"-9223372036854775808", {"bigint", ""}, "-9223372036854775808"},
        {"-9223372036854775809", {"bigint", ""}, "(none)"},
        {"4711.25", {"decimal", "", 12, 2}, "4711.25"},
        {"4711.250", {"decimal", "", 12, 2}, "4711.25"},
        {"4711.255", {"decimal", "", 12, 2}, "(none)"},
        {"4711", {"decimal", "", 12, 2}, "4711"},
        {"999.99", {"numeric", "", 5, 2}, "999.99"},
        {"-999.99", {"numeric", "", 5, 2}, "-999.99"},
        {"1000", {"numeric", "", 5, 2}, "(none)"},
        {"0.001", {"numeric", "", 5, 3}, "0.001"},
        {"47.11e2", {"numeric", "", 38, 10}, "4711"},
        {"12345678901234567890123456789012345678", {"numeric", "", 38, 0}, "12345678901234567890123456789012345678"},
        {"4711.25", {"money", ""}, "4711.25"},
        {"1.23456", {"money", ""}, "(none)"},
        {"922337203685477.5807", {"money", ""}, "922337203685477.5807"},
        {"922337203685477.5808", {"money", ""}, "(none)"},
        {"-922337203685477.5808", {"money", ""}, "-922337203685477.5808"},
        {"214748.3647", {"smallmoney", ""}, "214748.3647"},
        {"214748.3648", {"smallmoney", ""}, "(none)"},
        {"99999999", {"smallmoney", ""}, "(none)"},
        {"0.1", {"float", ""}, "0.1"},
        {"0.1", {"real", ""}, "0.1"},
        {"4711.25", {"float", ""}, "4711.25"},
        {"1e39", {"float", ""}, "1E39"},
        {"1.5e300", {"float", ""}, "1.5E300"},
        {"-1.5e300", {"float", ""}, "-1.5E300"},
        {"1e309", {"float", ""}, "(none)"},
        {"1e38", {"real", ""}, "1E38"},
        {"1e39", {"real", ""}, "(none)"},
        {"1e-50", {"real", ""}, "(none)"},
        {"1e-50", {"float", ""}, "1E-50"},
        {"1e-400", {"float", ""}, "(none)"},
        {"0", {"float", ""}, "0"},
        {"0.12345678901234567890123456789012345678901", {"float", ""}, "1.2345678901234567890123456789012345678901E-1"},
        {"4711", {"bit", ""}, "(none)"},
        {"4711", {"nvarchar", "x"}, "(none)"},
    };
    // Every text in the table must parse, since ParseExactNumber's result is dereferenced
    // unchecked.
    for (const auto& r : rows)
        EXPECT_EQ(Told(NumberLiteral(*ParseExactNumber(r.text), r.type)), r.literal) << r.text << " in " << r.type.name;
}

// CanonicalGuid accepts 32 hex digits, with or without hyphens in the 8-4-4-4-12 places and with
// or without braces, in any letter case. It returns the hyphenated upper-case form. A text that is
// not a whole GUID may still be a piece: a run of hex digits and hyphens, which GuidPiece returns
// in upper case.
TEST(Kinds, AWholeGuidTakesItsCanonicalFormAPieceItsUpperCase)
{
    const std::string canonical = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    struct Row { const char* text; const char* whole; const char* piece; };
    const Row rows[] = {
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", canonical.c_str(), "(none)"},
        {"6f9619ff-8b86-d011-b42d-00c04fc964ff", canonical.c_str(), "(none)"},
        {"{6f9619ff-8b86-d011-b42d-00c04fc964ff}", canonical.c_str(), "(none)"},
        {"6F9619FF8B86D011B42D00C04FC964FF", canonical.c_str(), "(none)"},
        {"{6F9619FF8B86D011B42D00C04FC964FF}", canonical.c_str(), "(none)"},
        {"8b86-d011", "(none)", "8B86-D011"},
        {"4711", "(none)", "4711"},
        {"c964ff", "(none)", "C964FF"},
        {"6F9619FF-8B86-D011-B42D-00C04FC964F", "(none)", "6F9619FF-8B86-D011-B42D-00C04FC964F"},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF0", "(none)", "(none)"}, // 37 characters
        {"6F9619F-F8B86-D011-B42D-00C04FC964FF", "(none)", "6F9619F-F8B86-D011-B42D-00C04FC964FF"},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF", "(none)", "(none)"},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FG", "(none)", "(none)"},
        {"-", "(none)", "(none)"},
        {"", "(none)", "(none)"},
        {"8b86 d011", "(none)", "(none)"},
        {"Praha", "(none)", "(none)"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Told(CanonicalGuid(r.text)), r.whole) << r.text;
        // The piece is only looked up for text that is not a whole GUID, so whole GUIDs expect
        // "(none)" in this column.
        EXPECT_EQ(Told(CanonicalGuid(r.text) ? std::nullopt : GuidPiece(r.text)), r.piece) << r.text;
    }
}

// CollationVariant replaces only the CI/CS and AI/AS tokens asked for and keeps their letter case.
// AsColumn leaves a token as it is, and later suffixes such as _KS_WS_SC_UTF8 stay. Asking for
// what the name already says returns it unchanged. There is no variant when the name lacks the
// token asked for (utf8mb4_general_ci for accents) or is binary and is asked to be insensitive.
TEST(Collations, AVariantSwapsOnlyTheTokensAsked)
{
    const auto S = Sensitivity::Sensitive, I = Sensitivity::Insensitive, A = Sensitivity::AsColumn;
    struct Row { const char* collation; Sensitivity letterCase, accents; const char* variant; };
    const Row rows[] = {
        {"SQL_Latin1_General_CP1_CI_AS", S, A, "SQL_Latin1_General_CP1_CS_AS"},
        {"SQL_Latin1_General_CP1_CI_AS", A, I, "SQL_Latin1_General_CP1_CI_AI"},
        {"SQL_Latin1_General_CP1_CI_AS", S, I, "SQL_Latin1_General_CP1_CS_AI"},
        {"SQL_Latin1_General_CP1_CI_AS", I, S, "SQL_Latin1_General_CP1_CI_AS"}, // as it is
        {"bbf_unicode_cp1_ci_as", S, A, "bbf_unicode_cp1_cs_as"},
        {"bbf_unicode_cp1_ci_as", A, I, "bbf_unicode_cp1_ci_ai"},
        {"french_ci_ai", S, A, "french_cs_ai"},
        {"Latin1_General_100_CI_AS_KS_WS_SC_UTF8", A, I, "Latin1_General_100_CI_AI_KS_WS_SC_UTF8"},
        {"utf8mb4_uca1400_as_ci", S, A, "utf8mb4_uca1400_as_cs"},
        {"utf8mb4_uca1400_as_ci", A, I, "utf8mb4_uca1400_ai_ci"},
        {"utf8mb4_cs_0900_ai_ci", S, A, "utf8mb4_cs_0900_ai_cs"}, // the first "cs" is Czech
        {"utf8mb4_general_ci", S, A, "utf8mb4_general_cs"},
        {"utf8mb4_general_ci", A, I, "(none)"}, // its name says nothing of accents
        {"Latin1_General_BIN2", S, S, "Latin1_General_BIN2"},
        {"Latin1_General_BIN2", I, A, "(none)"},
        {"bbf_unicode_bin2", A, I, "(none)"},
        {"Cyrillic_General_CI_AS", A, A, "Cyrillic_General_CI_AS"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Told(CollationVariant(r.collation, {r.letterCase, r.accents})), r.variant) << r.collation;
}

// FallbackCollations always returns two names, a Latin1_General_100_ one and then the same
// sensitivities without _100_. The sensitivity asked for is applied, and the other one is carried
// over from the column. A binary column, or an empty collation such as xml's, counts as sensitive,
// so bbf_unicode_bin2 asked CI gives CI_AS.
TEST(Collations, TheFallbackKeepsTheSensitivityNotAsked)
{
    const auto S = Sensitivity::Sensitive, I = Sensitivity::Insensitive, A = Sensitivity::AsColumn;
    struct Row { const char* collation; Sensitivity letterCase, accents; const char* first; };
    const Row rows[] = {
        {"bbf_unicode_bin2", I, A, "Latin1_General_100_CI_AS"},
        {"Latin1_General_BIN", A, I, "Latin1_General_100_CS_AI"},
        {"bbf_unicode_pref_cp1_cs_as", I, A, "Latin1_General_100_CI_AS"},
        {"french_ci_ai", S, A, "Latin1_General_100_CS_AI"},
        {"utf8mb4_general_ci", A, I, "Latin1_General_100_CI_AI"},
        {"", S, A, "Latin1_General_100_CS_AS"}, // xml: its text has no collation of its own
    };
    for (const auto& r : rows) {
        const auto fallbacks = FallbackCollations(r.collation, {r.letterCase, r.accents});
        ASSERT_EQ(fallbacks.size(), 2u);
        EXPECT_EQ(fallbacks[0], r.first) << r.collation;
        // Reinserting "100_" after the "Latin1_General_" prefix of the second name must yield the
        // first, which shows the two differ only in that part.
        EXPECT_EQ("Latin1_General_100_" + fallbacks[1].substr(std::string("Latin1_General_").size()), r.first) << r.collation;
    }
}

// CandidateCollations lists the variant, if there is one, and then both fallbacks, so that one
// statement can check every name. It is empty when the column already compares as asked. The
// statement selects one row per name with UNION ALL and doubles single quotes. An empty list
// throws Error, since there would be no select at all.
TEST(Collations, TheServerIsAskedOnceForEveryNameAColumnMayTake)
{
    const ComparisonAsked caseSensitive{Sensitivity::Sensitive, Sensitivity::AsColumn};
    EXPECT_EQ(CandidateCollations("french_ci_ai", caseSensitive),
              (std::vector<std::string>{"french_cs_ai", "Latin1_General_100_CS_AI", "Latin1_General_CS_AI"}));
    EXPECT_EQ(CandidateCollations("bbf_unicode_bin2", {Sensitivity::Insensitive, Sensitivity::AsColumn}),
              (std::vector<std::string>{"Latin1_General_100_CI_AS", "Latin1_General_CI_AS"}));
    EXPECT_TRUE(CandidateCollations("Latin1_General_CS_AS", caseSensitive).empty()) << "it compares so already";
    EXPECT_EQ(CollationCheckStatement({"french_cs_ai", "Latin1_General_100_CS_AI"}),
              "select 'french_cs_ai' as name, collationproperty('french_cs_ai', 'CodePage') as code_page "
              "union all select 'Latin1_General_100_CS_AI', collationproperty('Latin1_General_100_CS_AI', 'CodePage')");
    EXPECT_EQ(CollationCheckStatement({"it's"}), "select 'it''s' as name, collationproperty('it''s', 'CodePage') as code_page");
    EXPECT_THROW(CollationCheckStatement({}), Error);
}

// ChooseComparison takes the variant if the server has it, applied straight to the column
// (overNvarchar false). Otherwise it takes the first fallback the server has, applied over an
// nvarchar conversion (true). An empty TextComparison means the column already compares as asked,
// and nullopt means nothing fits. For example, french_ci_ai asked CS finds neither french_cs_ai
// nor Latin1_General_100_CS_AI, so it takes Latin1_General_CS_AI over nvarchar.
TEST(Collations, AColumnTakesItsVariantElseTheFirstFallbackTheServerHas)
{
    // The T-SQL engine's: no _cs_ai in the language families, no _100_ but binary ones.
    const std::set<std::string> engine{"bbf_unicode_cp1_cs_as", "bbf_unicode_cp1_ci_ai", "latin1_general_cs_ai",
                                       "latin1_general_ci_as", "french_ci_ai"};
    // The set holds lower-case names, so lowering the asked name first makes the lookup ignore
    // letter case.
    const auto engineHas = [&](const std::string& name) { return engine.contains(AsciiLowered(name)); };
    const auto S = Sensitivity::Sensitive, I = Sensitivity::Insensitive, A = Sensitivity::AsColumn;
    struct Row { const char* collation; Sensitivity letterCase, accents; std::optional<TextComparison> chosen; };
    const Row rows[] = {
        {"bbf_unicode_cp1_ci_as", S, A, TextComparison{"bbf_unicode_cp1_cs_as", false}},
        {"bbf_unicode_cp1_ci_as", S, I, TextComparison{"Latin1_General_CS_AI", true}}, // no cs_ai variant
        {"bbf_unicode_cp1_ci_as", A, I, TextComparison{"bbf_unicode_cp1_ci_ai", false}},
        {"bbf_unicode_cp1_ci_as", I, S, TextComparison{}},
        {"french_ci_ai", S, A, TextComparison{"Latin1_General_CS_AI", true}},
        {"bbf_unicode_bin2", I, A, TextComparison{"Latin1_General_CI_AS", true}},
        {"bbf_unicode_bin2", S, S, TextComparison{}},
        {"bbf_unicode_bin2", I, I, std::nullopt}, // neither a variant nor a fallback
    };
    for (const auto& r : rows)
        EXPECT_EQ(ChooseComparison(r.collation, {r.letterCase, r.accents}, engineHas), r.chosen) << r.collation;
}

// Text and xml use LIKE '%…%', with an N prefix only when the text needs it ("kůň") or the value
// is converted. Literal matching escapes % and _ with ! and always appends escape '!'. Pattern
// matching leaves them as wildcards. A number becomes "=" with its literal or gives no predicate.
// A whole GUID becomes "=" with its canonical form, and a piece becomes a LIKE on the upper-cased
// nchar(36) text without an escape clause. Dates compare their style-126 text.
TEST(KindPredicates, EachKindComparesAsItsValuesAre)
{
    const std::string c = "[dbo].[T].[c]";
    const ColumnType text{"nvarchar", "SQL_Latin1_General_CP1_CI_AS"};
    const ColumnType varcharColumn{"varchar", "SQL_Latin1_General_CP1_CI_AS"};
    struct Row { ColumnKind kind; ColumnType type; const char* text; TextMatch match; TextComparison comparison; const char* predicate; };
    // W compares the whole value with "=" instead of searching inside it.
    const auto P = TextMatch::Pattern, L = TextMatch::Literal, W = TextMatch::Whole;
    const ColumnType ntext{"ntext", "SQL_Latin1_General_CP1_CI_AS"};
    const auto K = ColumnKind::Number, G = ColumnKind::Guid, D = ColumnKind::Date, X = ColumnKind::Xml, T = ColumnKind::Text;
    const Row rows[] = {
        {T, text, "Praha", P, {}, "[dbo].[T].[c] like '%Praha%'"},
        {T, text, "kůň", P, {}, "[dbo].[T].[c] like N'%kůň%'"},
        {T, text, "5%", L, {}, "[dbo].[T].[c] like '%5!%%' escape '!'"},
        {T, varcharColumn, "Praha", P, {"SQL_Latin1_General_CP1_CS_AS", false},
         "[dbo].[T].[c] collate SQL_Latin1_General_CP1_CS_AS like '%Praha%'"},
        {T, text, "kun_", L, {"bbf_unicode_cp1_ci_ai", false}, "[dbo].[T].[c] collate bbf_unicode_cp1_ci_ai like '%kun!_%' escape '!'"},
        {T, text, "Kůň", P, {"Latin1_General_100_CI_AS", true},
         "convert(nvarchar(max), [dbo].[T].[c]) collate Latin1_General_100_CI_AS like N'%Kůň%'"},
        {T, text, "Praha", L, {"Latin1_General_CS_AS", true},
         "convert(nvarchar(max), [dbo].[T].[c]) collate Latin1_General_CS_AS like N'%Praha%' escape '!'"},
        {K, {"int", ""}, "4711", P, {}, "[dbo].[T].[c] = 4711"},
        {K, {"int", ""}, "4711.00", L, {}, "[dbo].[T].[c] = 4711"},
        {K, {"int", ""}, "4711.25", P, {}, "(none)"},
        {K, {"decimal", "", 12, 2}, "4711.25", P, {}, "[dbo].[T].[c] = 4711.25"},
        {K, {"float", ""}, "1e3", P, {}, "[dbo].[T].[c] = 1000"},
        {K, {"bigint", ""}, "-99999999999", P, {}, "[dbo].[T].[c] = -99999999999"},
        {K, {"int", ""}, "Praha", P, {}, "(none)"},
        {K, {"int", ""}, "47%", P, {}, "(none)"},
        {G, {"uniqueidentifier", ""}, "{6f9619ff-8b86-d011-b42d-00c04fc964ff}", P, {},
         "[dbo].[T].[c] = '6F9619FF-8B86-D011-B42D-00C04FC964FF'"},
        {G, {"uniqueidentifier", ""}, "8b86-d011", P, {}, "upper(cast([dbo].[T].[c] as nchar(36))) like N'%8B86-D011%'"},
        {G, {"uniqueidentifier", ""}, "8b86-d011", L, {}, "upper(cast([dbo].[T].[c] as nchar(36))) like N'%8B86-D011%'"},
        {G, {"uniqueidentifier", ""}, "Praha", P, {}, "(none)"},
        {D, {"datetime2", ""}, "2024-05-17", P, {}, "convert(nvarchar(33), [dbo].[T].[c], 126) like N'%2024-05-17%'"},
        {D, {"time", ""}, "10:20_30", L, {}, "convert(nvarchar(33), [dbo].[T].[c], 126) like N'%10:20!_30%' escape '!'"},
        {D, {"date", ""}, "2024-05-%", P, {}, "convert(nvarchar(33), [dbo].[T].[c], 126) like N'%2024-05-%%'"},
        {X, {"xml", ""}, "<city>Praha", P, {}, "convert(nvarchar(max), [dbo].[T].[c]) like N'%<city>Praha%'"},
        {X, {"xml", ""}, "it's", L, {}, "convert(nvarchar(max), [dbo].[T].[c]) like N'%it''s%' escape '!'"},
        {X, {"xml", ""}, "praha", P, {"Latin1_General_100_CS_AS", true},
         "convert(nvarchar(max), [dbo].[T].[c]) collate Latin1_General_100_CS_AS like N'%praha%'"},
        // The whole value (-x): "=" on the value's text, never LIKE, under the comparison asked.
        {T, varcharColumn, "Praha", W, {"SQL_Latin1_General_CP1_CS_AS", false},
         "[dbo].[T].[c] collate SQL_Latin1_General_CP1_CS_AS = 'Praha'"},
        {T, text, "Kůň", W, {"Latin1_General_100_CI_AI", true},
         "convert(nvarchar(max), [dbo].[T].[c]) collate Latin1_General_100_CI_AI = N'Kůň'"},
        {T, ntext, "5%", W, {"SQL_Latin1_General_CP1_CS_AS", false},
         "[dbo].[T].[c] collate SQL_Latin1_General_CP1_CS_AS like '5!%' escape '!'"}, // LIKE alone for ntext
        {T, ntext, "5%", W, {"Latin1_General_CS_AS", true},
         "convert(nvarchar(max), [dbo].[T].[c]) collate Latin1_General_CS_AS = N'5%'"}, // no longer ntext
        {K, {"int", ""}, "4711", W, {}, "[dbo].[T].[c] = 4711"},
        {G, {"uniqueidentifier", ""}, "6F9619FF8B86D011B42D00C04FC964FF", W, {},
         "[dbo].[T].[c] = '6F9619FF-8B86-D011-B42D-00C04FC964FF'"},
        {G, {"uniqueidentifier", ""}, "8b86-d011", W, {}, "(none)"}, // a piece is never a whole GUID
        {D, {"date", ""}, "2024-05-17", W, {}, "convert(nvarchar(33), [dbo].[T].[c], 126) = N'2024-05-17'"},
        {X, {"xml", ""}, "<a>b</a>", W, {"Latin1_General_CS_AS", true},
         "convert(nvarchar(max), [dbo].[T].[c]) collate Latin1_General_CS_AS = N'<a>b</a>'"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Told(ComposeKindPredicate(c, r.kind, r.type, SearchTerm(r.text, r.match), r.comparison)), r.predicate)
            << r.text << " as " << r.type.name;
    // Without a comparison argument, a text predicate must equal ComposeLikePredicate's, which
    // keeps both sources of predicates identical.
    EXPECT_EQ(*ComposeKindPredicate("t.[c]", ColumnKind::Text, text, SearchTerm("it's", P)), ComposeLikePredicate("t.[c]", "it's"))
        << "the window's predicate";
}

// These are the same expressions the predicates compare against. Numbers go through nchar(40) with
// trailing blanks trimmed, and GUIDs through nchar(36).
TEST(KindPredicates, EachKindShowsItsValueAsTheTextItIsComparedBy)
{
    EXPECT_EQ(ComposeValueText("t.[c]", ColumnKind::Text), "t.[c]");
    EXPECT_EQ(ComposeValueText("t.[c]", ColumnKind::Number), "rtrim(cast(t.[c] as nchar(40)))");
    EXPECT_EQ(ComposeValueText("t.[c]", ColumnKind::Guid), "cast(t.[c] as nchar(36))");
    EXPECT_EQ(ComposeValueText("t.[c]", ColumnKind::Date), "convert(nvarchar(33), t.[c], 126)");
    EXPECT_EQ(ComposeValueText("t.[c]", ColumnKind::Xml), "convert(nvarchar(max), t.[c])");
}

// A collation name with spaces, brackets, a newline or any trailing clause throws Error instead of
// being inserted after collate.
TEST(KindPredicates, NothingButACollationsNameGoesIntoCollate)
{
    const SearchTerm term("x", TextMatch::Pattern);
    const ColumnType text{"nvarchar", "Latin1_General_CI_AS"};
    for (const char* name : {"Latin1_General_CS_AS like 'x' or 1=1 --", "a b", "x]", "Latin1_General_CS_AS\n"})
        EXPECT_THROW(ComposeKindPredicate("t.[c]", ColumnKind::Text, text, term, {name, false}), Error) << name;
    // The length argument keeps the embedded NUL, which a plain literal would cut off. SearchTerm
    // must refuse such text.
    EXPECT_THROW(SearchTerm(std::string("a\0b", 3), TextMatch::Pattern), Error);
}

} // namespace
} // namespace tabuscan
