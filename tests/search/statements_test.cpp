/*
 * Checks, byte for byte, the statement texts and references that the search builds. These are the
 * table list, the column list for a table, column references and the table cut out of one, probe
 * statements with their quoting of names and text, and error lines. Separate tests make sure that
 * a text which is not a column reference, or a value holding a NUL, is refused with Error rather
 * than cut short or sent.
 */
#include "common/errors.h"
#include "search/statements.h"

#include <gtest/gtest.h>

namespace tabuscan {
namespace {

TEST(Statements, WorkedExampleByteForByte)
{
    EXPECT_EQ(TableListStatement(), "select name from sys.tables");
    // 27 is the full length of "select name from sys.tables".
    EXPECT_EQ(TableListStatement().size(), 27u);
    EXPECT_EQ(ComposeColumnListStatement("Orders"),
              "select name from sys.syscolumns where collation is not null and (id = object_id('Orders'))");
    EXPECT_EQ(ComposeColumnRef("Orders", "Note"), "Orders.[Note]");
    EXPECT_EQ(TableOfColumnRef("Orders.[Note]"), "Orders");
    EXPECT_EQ(ComposeProbeStatement("Orders.[Note]", "abc"),
              "select Orders.[Note] from Orders where Orders.[Note] like '%abc%'");
    EXPECT_EQ(ComposeErrorLine("Orders.[Note]", "M"), "Orders.[Note]********* Chyba:M");
}

TEST(Statements, ColumnListWritesTheTableAsALiteral)
{
    struct Row { const char* table; const char* literal; };
    // Apostrophes are doubled inside the literal, and a name with non-ASCII letters gets the N
    // prefix. "''" becomes four apostrophes, which the quotes then wrap into six.
    const Row rows[] = {
        {"it's", "'it''s'"},
        {"''", "''''''"},
        {"my table", "'my table'"},
        {"a.b", "'a.b'"},
        {"Zákazníci", "N'Zákazníci'"},
        {"x'); drop table t; --", "'x''); drop table t; --'"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ComposeColumnListStatement(r.table),
                  std::string("select name from sys.syscolumns where collation is not null and (id = object_id(")
                      + r.literal + "))")
            << r.table;
}

TEST(Statements, ColumnRefKeepsNamesAsTheServerGaveThem)
{
    // References keep names exactly as given, with no doubling of "]". The quoting is left to
    // ComposeProbeStatement, which doubles it when the statement is built.
    EXPECT_EQ(ComposeColumnRef("a.b", "c"), "a.b.[c]");
    EXPECT_EQ(ComposeColumnRef("t", "x.y"), "t.[x.y]");
    EXPECT_EQ(ComposeColumnRef("we'ird", "br]acket"), "we'ird.[br]acket]");
    EXPECT_EQ(ComposeColumnRef("t", "first name"), "t.[first name]");
}

TEST(Statements, TableOfColumnRefCutsAtTheFirstDot)
{
    struct Row { const char* ref; const char* table; };
    // Everything before the first dot is the table. Without a dot, or with a dot at the start, the
    // result is empty.
    const Row rows[] = {
        {"Orders.[Note]", "Orders"},
        {"a.b.[c]", "a"},
        {"t.[x.y]", "t"},
        {"no dot at all", ""},
        {".[c]", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(TableOfColumnRef(r.ref), r.table) << r.ref;
}

TEST(Statements, ProbeWritesValuesSoTheyCannotLeaveTheirPlace)
{
    struct Row { const char* ref; const char* text; const char* want; };
    // In a probe the table comes from the text before the first dot, yet the select list keeps
    // every part; "a.b.[c]" probes "from a". Names that start with a digit, hold blanks or
    // punctuation, or are reserved words in any letter case are bracketed.
    const Row rows[] = {
        // the search text: apostrophes doubled, LIKE's characters kept, blanks kept
        {"t.[c]", "it's", "select t.[c] from t where t.[c] like '%it''s%'"},
        {"t.[c]", "a_c", "select t.[c] from t where t.[c] like '%a_c%'"},
        {"t.[c]", "100%[x]", "select t.[c] from t where t.[c] like '%100%[x]%'"},
        {"t.[c]", " x ", "select t.[c] from t where t.[c] like '% x %'"},
        {"t.[c]", "", "select t.[c] from t where t.[c] like '%%'"},
        {"t.[c]", "a:b \"q\" `r`", "select t.[c] from t where t.[c] like '%a:b \"q\" `r`%'"},
        {"t.[c]", "'; drop table t; --", "select t.[c] from t where t.[c] like '%''; drop table t; --%'"},
        // non-ASCII text goes as a Unicode literal
        {"t.[c]", "kůň", "select t.[c] from t where t.[c] like N'%kůň%'"},
        // column names: "]" doubled inside the brackets, anything else kept
        {"t.[x]y]", "s", "select t.[x]]y] from t where t.[x]]y] like '%s%'"},
        {"t.[x.y]", "s", "select t.[x.y] from t where t.[x.y] like '%s%'"},
        {"t.[first name]", "s", "select t.[first name] from t where t.[first name] like '%s%'"},
        {"t.[]", "s", "select t.[] from t where t.[] like '%s%'"},
        // table names a bare name cannot hold go in brackets
        {"my table.[c]", "s", "select [my table].[c] from [my table] where [my table].[c] like '%s%'"},
        {"we'ird.[c]", "s", "select [we'ird].[c] from [we'ird] where [we'ird].[c] like '%s%'"},
        {"x]y.[c]", "s", "select [x]]y].[c] from [x]]y] where [x]]y].[c] like '%s%'"},
        {"a;b.[c]", "s", "select [a;b].[c] from [a;b] where [a;b].[c] like '%s%'"},
        {"a-b.[c]", "s", "select [a-b].[c] from [a-b] where [a-b].[c] like '%s%'"},
        {"1st.[c]", "s", "select [1st].[c] from [1st] where [1st].[c] like '%s%'"},
        {"Order.[c]", "s", "select [Order].[c] from [Order] where [Order].[c] like '%s%'"},
        {"user.[c]", "s", "select [user].[c] from [user] where [user].[c] like '%s%'"},
        {"TABLE.[c]", "s", "select [TABLE].[c] from [TABLE] where [TABLE].[c] like '%s%'"},
        // in the letter blocks, but no letter in Unicode 3.2: a symbol, unassigned, assigned later
        {"϶.[c]", "s", "select [϶].[c] from [϶] where [϶].[c] like '%s%'"},
        {"a\u038Bb.[c]", "s", "select [a\u038Bb].[c] from [a\u038Bb] where [a\u038Bb].[c] like '%s%'"},
        {"Ԑ.[c]", "s", "select [Ԑ].[c] from [Ԑ] where [Ԑ].[c] like '%s%'"},
        // names a bare name can hold stay bare
        {"_t9@#$.[c]", "s", "select _t9@#$.[c] from _t9@#$ where _t9@#$.[c] like '%s%'"},
        {"Zákazníci.[Jméno]", "s", "select Zákazníci.[Jméno] from Zákazníci where Zákazníci.[Jméno] like '%s%'"},
        {"Ελλάδα_Таблица.[c]", "s", "select Ελλάδα_Таблица.[c] from Ελλάδα_Таблица where Ελλάδα_Таблица.[c] like '%s%'"},
        {"Orders2.[c]", "s", "select Orders2.[c] from Orders2 where Orders2.[c] like '%s%'"},
        // a table name holding "." keeps its parts, each written by the same rule
        {"a.b.[c]", "s", "select a.b.[c] from a where a.b.[c] like '%s%'"},
        {"a.b c.[d]", "s", "select a.[b c].[d] from a where a.[b c].[d] like '%s%'"},
        {"a.x;drop table t;--.[d]", "s",
         "select a.[x;drop table t;--].[d] from a where a.[x;drop table t;--].[d] like '%s%'"},
        {"my t.b.[c]", "s", "select [my t].b.[c] from [my t] where [my t].b.[c] like '%s%'"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ComposeProbeStatement(r.ref, r.text), r.want) << r.ref << " / " << r.text;
}

TEST(Statements, ProbeRefusesATextThatIsNoColumnRef)
{
    // Each is refused: empty, no dot, a dot but no brackets, an unclosed bracket, and a bracket
    // without a dot.
    for (const char* notARef : {"", "t", "t.c", "t.[c", "t[c]"})
        EXPECT_THROW(ComposeProbeStatement(notARef, "s"), Error) << notARef;
}

TEST(Statements, AValueHoldingANulIsRefusedNotCutShort)
{
    // The length 3 keeps the NUL. The text, the column name and the table name are each refused on
    // their own.
    const std::string withNul("a\0b", 3);
    EXPECT_THROW(ComposeProbeStatement("t.[c]", withNul), Error);
    EXPECT_THROW(ComposeProbeStatement("t.[" + withNul + "]", "s"), Error);
    EXPECT_THROW(ComposeColumnListStatement(withNul), Error);
}

TEST(Statements, ErrorLineJoinsWithoutBlanks)
{
    EXPECT_EQ(ComposeErrorLine("a.b.[c]", "Table 'x.a' doesn't exist"), "a.b.[c]********* Chyba:Table 'x.a' doesn't exist");
    // An empty message still gets the marker.
    EXPECT_EQ(ComposeErrorLine("t.[c]", ""), "t.[c]********* Chyba:");
}

} // namespace
} // namespace tabuscan
