/*
 * Tests the connection-string helpers. ParseOdbcConnectionString must split key=value pairs the
 * way SQLDriverConnect reads them, braces and all. ComposeOdbcConnectionString and
 * OdbcAttributeText must write pairs that parse back unchanged, checked by a table of values and
 * by 20000 random strings. OdbcAttributeValue, NamesALogin and the two trusted-connection builders
 * are checked on the parsed or composed strings.
 */
#include "common/errors.h"
#include "connection/odbc_connection_string.h"

#include <gtest/gtest.h>

#include <random>

namespace tabuscan {
namespace {

using Attributes = std::vector<OdbcAttribute>;

TEST(ParseOdbcConnectionString, ReadsPairsAsSQLDriverConnectDoes)
{
    struct Row { const char* text; Attributes want; };
    // Blanks around keys and unbraced values are trimmed, and a doubled "}}" inside braces is one
    // "}". Pairs without a key or without "=" are dropped, so ";;garbage;=nokey;a{=b;K=v;" keeps
    // only K.
    const Row rows[] = {
        {"Driver=FreeTDS;Server=db1;Database=Sales", {{"Driver", "FreeTDS"}, {"Server", "db1"}, {"Database", "Sales"}}},
        {" Server = db1 ;Port= 1433;", {{"Server", "db1"}, {"Port", "1433"}}},
        // A ";" in braces is the value's: the password holds "UID=q", no UID is named.
        {"Driver=x;PWD={p;UID=q}", {{"Driver", "x"}, {"PWD", "p;UID=q"}}},
        {"PWD={p}};UID=q};Server=s", {{"PWD", "p};UID=q"}, {"Server", "s"}}},
        {"Driver={ODBC Driver 18 for SQL Server};Encrypt=yes", {{"Driver", "ODBC Driver 18 for SQL Server"}, {"Encrypt", "yes"}}},
        {"PWD={ a b }", {{"PWD", " a b "}}},
        {"PWD=  {x};UID=y", {{"PWD", "x"}, {"UID", "y"}}},
        // What follows a closing brace up to the next ";" is no value.
        {"PWD={a}junk;UID=q", {{"PWD", "a"}, {"UID", "q"}}},
        // A brace that never closes runs to the end.
        {"Server=s;PWD={p;UID=q", {{"Server", "s"}, {"PWD", "p;UID=q"}}},
        {"UID=a=b", {{"UID", "a=b"}}},
        {"UID=", {{"UID", ""}}},
        {";;garbage;=nokey;a{=b;K=v;", {{"K", "v"}}},
        {"", {}},
        {"{", {}},
        {"=", {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ParseOdbcConnectionString(r.text), r.want) << r.text;
}

TEST(ComposeOdbcConnectionString, IsReadBackWithEveryKeyAndValueAsTheyWere)
{
    // The values cover braces, separators, blanks, a name outside ASCII and an embedded NUL; the
    // explicit length 10 keeps the literal from stopping at that NUL.
    const std::string values[] = {"", "plain", "a;b", "}", "}}", "{", "{x}", "a=b", " lead", "trail ", " ", "\t",
                                  "p}w;{=", "Jiří", std::string("nul\0inside", 10), "x}y;UID=z"};
    Attributes attributes;
    for (std::size_t i = 0; i < std::size(values); ++i)
        attributes.push_back({i % 2 ? "PWD" : "User ID", values[i]});
    const std::string text = ComposeOdbcConnectionString(attributes);
    EXPECT_EQ(ParseOdbcConnectionString(text), attributes) << text;
    // The expected text shows the composed form: the value braced, its "}" doubled and the pair
    // ended by ";".
    EXPECT_EQ(ComposeOdbcConnectionString({{"PWD", "p}w;{="}}), "PWD={p}}w;{=};");
}

TEST(ComposeOdbcConnectionString, RefusesAKeyItCouldNotReadBack)
{
    // Keys that are empty, have blanks at either end, or hold "=", ";" or a brace are refused,
    // since none of them would parse back as the same key.
    for (const char* key : {"", " UID", "UID ", "a=b", "a;b", "{a", "a}"})
        EXPECT_THROW(OdbcAttributeText(key, "v"), Error) << '"' << key << '"';
    // An inner space in a key is kept, and the value is braced even when it needs no quoting.
    EXPECT_EQ(OdbcAttributeText("Trusted Connection", "v"), "Trusted Connection={v};");
}

// Any text at all is read without a failure, and what is read is written so
// that it is read back the same.
TEST(ParseOdbcConnectionString, ReadsAnyTextAndComposesWhatItReadBackTheSame)
{
    // The fixed seed makes every failing text repeatable. The alphabet holds the characters the
    // grammar reacts to, plus a few letters.
    std::mt19937 random(23);
    const std::string alphabet = "{};= aBx\t";
    for (int round = 0; round < 20000; ++round) {
        // Each text is 0 to 23 characters long.
        std::string text(random() % 24, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        const Attributes read = ParseOdbcConnectionString(text);
        EXPECT_EQ(ParseOdbcConnectionString(ComposeOdbcConnectionString(read)), read) << '"' << text << '"';
    }
}

TEST(OdbcAttributeValue, TakesTheFirstPairOfTheKeyLetterCaseAside)
{
    // With the key given twice in different cases, the first pair wins. A key present with an
    // empty value gives "", while an absent key gives nullopt.
    const auto attributes = ParseOdbcConnectionString("server=a;SERVER=b;Database=");
    EXPECT_EQ(OdbcAttributeValue(attributes, "Server"), "a");
    EXPECT_EQ(OdbcAttributeValue(attributes, "DATABASE"), "");
    EXPECT_EQ(OdbcAttributeValue(attributes, "Port"), std::nullopt);
}

TEST(NamesALogin, ReadsTheStringAsTheDriverDoes)
{
    struct Row { const char* text; bool names; };
    // A non-empty UID names a login, but a UID hidden inside another pair's braces does not.
    // Trusted_Connection counts as yes or true in any case and with or without braces, and any
    // Authentication value counts too.
    const Row rows[] = {
        {"Driver=x;UID=sa", true},
        {"Driver=x; uid = sa ;", true},
        {"Driver=x;UID={sa;x}", true},
        {"Driver=x;UID=", false},
        {"Driver=x;PWD={p;UID=q}", false},
        {"Driver=x;PWD={p}};UID=q}", false},
        {"Driver={x;UID=y}", false},
        {"Driver=x;Trusted_Connection=yes", true},
        {"Driver=x;trusted_connection={Yes}", true},
        {"Driver=x;Trusted_Connection=True", true},
        {"Driver=x;Trusted_Connection=No", false},
        {"Driver=x;Authentication=ActiveDirectoryIntegrated", true},
        {"Driver=x;Server=s", false},
        {"", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(NamesALogin(r.text), r.names) << r.text;
}

TEST(TrustedConnection, AsksForWindowsAuthenticationAfterTheStringOrForTheDataSource)
{
    struct Row { std::string text; std::string want; };
    // WithTrustedConnection adds ";" only when the string does not already end with one.
    // TrustedConnectionTo braces the data source name, doubling its "}".
    const Row rows[] = {
        {WithTrustedConnection("Driver=x;Server=y"), "Driver=x;Server=y;Trusted_Connection=Yes;"},
        {WithTrustedConnection("DSN=x;"), "DSN=x;Trusted_Connection=Yes;"},
        {WithTrustedConnection(""), "Trusted_Connection=Yes;"},
        {TrustedConnectionTo("Sales"), "DSN={Sales};Trusted_Connection=Yes;"},
        {TrustedConnectionTo("a;b}c"), "DSN={a;b}}c};Trusted_Connection=Yes;"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.text, r.want);
}

} // namespace
} // namespace tabuscan
