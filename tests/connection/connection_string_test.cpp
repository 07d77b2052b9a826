/*
 * Tests how connection strings are read and written, both by themselves and against the fixture
 * server. The parser is checked on the syntax it accepts and the text it refuses. The writers are
 * checked to produce exact strings, and each string written is parsed back to the same values. The
 * ODBC connect text is checked to brace the login and password. Several tests connect and read
 * current_user() or connection_id(), which shows that what was written reaches the server whole.
 * They also show that recomposing with equal text keeps the session, a new login opens a new one,
 * and a change while a result is open is refused.
 */
#include "connection/connection_string.h"
#include "connection/odbc.h"
#include "connection/odbc_query.h"
#include "common/errors.h"
#include "test_database.h"

#include <gtest/gtest.h>

namespace tabuscan {
namespace {

using test::FirstName;

// Each row is parsed alone and covers one rule: keys in any case with blanks trimmed, both quote
// styles with a doubled quote inside, a quoted value keeping its blanks, the last duplicate
// winning, empty parts skipped, and "=" inside an unquoted value. No row names a catalog, so
// initialCatalog must stay empty.
TEST(ParseConnectionString, ReadsTheValuesByTheConnectionStringSyntax)
{
    struct Row {
        const char* text;
        const char* dataSource;
        const char* userId;
        const char* password;
    };
    const Row rows[] = {
        {"Provider=MSDASQL.1;Persist Security Info=True;User ID=sa;Password=pw;Data Source=Sales", "Sales", "sa", "pw"},
        {"Provider=MSDASQL.1;Persist Security Info=True;User ID=;Password=;Data Source=", "", "", ""},
        {"data source = Sales ; USER ID=sa;password=pw", "Sales", "sa", "pw"},       // keys any case, blanks trimmed
        {"Data Source=Žluťoučký kůň;User ID=Jiří", "Žluťoučký kůň", "Jiří", ""},
        {"Password=\"a;b=c\"\"d e\";Data Source=x", "x", "", "a;b=c\"d e"},          // double quotes, doubled inside
        {"Password='it''s; \"x\"';Data Source=x", "x", "", "it's; \"x\""},           // single quotes
        {"Password=\" padded \" ;Data Source=x", "x", "", " padded "},               // a quoted value keeps its blanks
        {"Password=first;Password=last;Data Source=x", "x", "", "last"},             // the last one counts
        {"Data Source=x;;Password=p;", "x", "", "p"},                                // empty parts are skipped
        {"Data Source=a=b", "a=b", "", ""},                                           // "=" inside an unquoted value
    };
    for (const auto& r : rows) {
        const ConnectionSettings settings = ParseConnectionString(r.text);
        EXPECT_EQ(settings.dataSource, r.dataSource) << r.text;
        EXPECT_EQ(settings.userId, r.userId) << r.text;
        EXPECT_EQ(settings.password, r.password) << r.text;
        EXPECT_FALSE(settings.initialCatalog) << r.text;
    }
}

TEST(ParseConnectionString, TheDesignTimeStringNamesItsDatabase)
{
    const ConnectionSettings settings = ParseConnectionString(kDesignTimeConnectionString);
    EXPECT_EQ(settings.provider, "MSDASQL.1");
    EXPECT_EQ(settings.dataSource, "Z2003");
    EXPECT_EQ(settings.userId, "Adm");
    // Only the password's length is checked, so its text is not repeated here.
    EXPECT_EQ(settings.password.size(), 3u);
    EXPECT_EQ(settings.initialCatalog, "Z2003");
}

TEST(ParseConnectionString, RefusesWhatItCannotRead)
{
    // The refused cases are a provider other than MSDASQL, a quote never closed, text after a
    // closing quote, and a part without "=".
    for (const char* text : {"Provider=SQLOLEDB.1;Data Source=x", "Password=\"open;Data Source=x",
                             "Password=\"a\"b;Data Source=x", "Data Source=x;garbage"})
        EXPECT_THROW(ParseConnectionString(text), Error) << text;
    // The provider compares in any case and needs no ".1" suffix.
    EXPECT_NO_THROW(ParseConnectionString("provider=msdasql;Data Source=x"));
    EXPECT_NO_THROW(ParseConnectionString("Data Source=x")) << "the ODBC provider is the default";
}

// Rows show what gets quoted: leading or trailing blanks, ";", "=" and either quote character.
// Non-ASCII text and inner spaces stay bare. A password holding ";Data Source=other" is quoted, so
// it cannot replace the real data source when the string is parsed back.
TEST(ConnectionStringFor, WritesTheFivePairsAndQuotesOnlyWhatWouldNotReadBack)
{
    struct Row { const char* dataSource; const char* login; const char* password; const char* want; };
    const Row rows[] = {
        {"", "", "", "Provider=MSDASQL.1;Persist Security Info=True;User ID=;Password=;Data Source="},
        {"Sales", "sa", "pw", "Provider=MSDASQL.1;Persist Security Info=True;User ID=sa;Password=pw;Data Source=Sales"},
        {"Účetnictví 2024", "Jiří", "žluťoučký kůň",
         "Provider=MSDASQL.1;Persist Security Info=True;User ID=Jiří;Password=žluťoučký kůň;Data Source=Účetnictví 2024"},
        {"x", " sa", "pw ", "Provider=MSDASQL.1;Persist Security Info=True;User ID=\" sa\";Password=\"pw \";Data Source=x"},
        {"x", "sa", "a;b=c\"d e",
         "Provider=MSDASQL.1;Persist Security Info=True;User ID=sa;Password=\"a;b=c\"\"d e\";Data Source=x"},
        {"x", "sa", "x;Data Source=other",
         "Provider=MSDASQL.1;Persist Security Info=True;User ID=sa;Password=\"x;Data Source=other\";Data Source=x"},
        {"x", "it's", "=", "Provider=MSDASQL.1;Persist Security Info=True;User ID=\"it's\";Password=\"=\";Data Source=x"},
        {"x", "sa", "a;b", "Provider=MSDASQL.1;Persist Security Info=True;User ID=sa;Password=\"a;b\";Data Source=x"},
    };
    for (const auto& r : rows) {
        const std::string text = ConnectionStringFor(r.dataSource, r.login, r.password);
        EXPECT_EQ(text, r.want);
        // Round trip: every written string must parse back to the same three values it was built
        // from.
        const ConnectionSettings settings = ParseConnectionString(text);
        EXPECT_EQ(settings.dataSource, r.dataSource) << text;
        EXPECT_EQ(settings.userId, r.login) << text;
        EXPECT_EQ(settings.password, r.password) << text;
    }
}

TEST(DriverConnectionStringFor, CarriesAWholeOdbcStringThatReachesTheServer)
{
    OdbcQuery direct("Direct", test::ConnectionStringTo(test::kFixtureSource));
    // The port is read from the fixture server, so the hand-built ODBC string targets the server
    // that is actually running.
    const std::string odbc = "Driver=MariaDB;Server=127.0.0.1;Port=" + FirstName(direct, "select @@port as name")
                             + ";Database=fixture;OPTION=2048";
    const std::string text = DriverConnectionStringFor(odbc, "oddly", "a;b=c\"d e");
    // The whole ODBC text is carried as extendedProperties and leaves dataSource empty. Logging in
    // as "oddly" proves the quoted password arrived intact.
    const ConnectionSettings settings = ParseConnectionString(text);
    EXPECT_EQ(settings.extendedProperties, odbc);
    EXPECT_EQ(settings.dataSource, "");
    EXPECT_EQ(settings.password, "a;b=c\"d e");

    OdbcQuery query("ADOQuery1", text);
    EXPECT_EQ(FirstName(query, "select current_user() as name"), "oddly@127.0.0.1");
}

TEST(DriverConnectText, BracesTheLoginAndThePasswordAndEndsEveryPair)
{
    struct Row { const char* odbc; const char* login; const char* password; const char* want; };
    // Each value is wrapped in braces, with an inner "}" doubled (p}w becomes p}}w). A ";" is
    // added after the ODBC text only when it is missing. An empty login or password drops its
    // pair.
    const Row rows[] = {
        {"Driver=FreeTDS;Server=h", "sa", "pw", "Driver=FreeTDS;Server=h;UID={sa};PWD={pw};"},
        {"DSN=x;", "", "", "DSN=x;"},
        {"DSN=x", "Jiří", "p}w;{=", "DSN=x;UID={Jiří};PWD={p}}w;{=};"},
        {"", "sa", "", "UID={sa};"},
    };
    for (const auto& r : rows) {
        ConnectTarget target;
        target.connectionString = r.odbc;
        target.userId = r.login;
        target.password = r.password;
        EXPECT_EQ(DriverConnectText(target), r.want) << r.odbc;
    }
}

TEST(ComposeConnectionString, AQuotedPasswordReachesTheServerWhole)
{
    OdbcQuery query("ADOQuery1");
    ComposeConnectionString(query, test::kFixtureSource, "oddly", "a;b=c\"d e");
    EXPECT_EQ(FirstName(query, "select current_user() as name"), "oddly@127.0.0.1");
}

TEST(ComposeConnectionString, ALoginAndAPasswordThatAreNotAsciiReachTheServerWhole)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Windows build runs under Wine, whose wide calls reach unixODBC, which garbles what is not ASCII";
#endif
    OdbcQuery query("ADOQuery1");
    ComposeConnectionString(query, "tabuscan-čeština", "kůň", "úpěl ďábelské ódy");
    EXPECT_EQ(FirstName(query, "select current_user() as name"), "kůň@127.0.0.1");
}

TEST(ComposeConnectionString, AChangeWhileClosedConnectsAfreshWithTheNewLogin)
{
    OdbcQuery query("ADOQuery1");
    ComposeConnectionString(query, test::kFixtureSource, test::kLogin, test::kPassword);
    // connection_id() names the server session, so comparing it shows whether a recompose
    // reconnected.
    const std::string firstId = FirstName(query, "select connection_id() as name");
    EXPECT_EQ(FirstName(query, "select current_user() as name"), "tabuscan@127.0.0.1");

    ComposeConnectionString(query, test::kFixtureSource, test::kLogin, test::kPassword);
    EXPECT_EQ(FirstName(query, "select connection_id() as name"), firstId) << "equal text keeps the connection";

    ComposeConnectionString(query, test::kFixtureSource, "oddly", "a;b=c\"d e");
    EXPECT_NE(FirstName(query, "select connection_id() as name"), firstId);
    EXPECT_EQ(FirstName(query, "select current_user() as name"), "oddly@127.0.0.1");
}

TEST(ComposeConnectionString, AChangeWhileAResultIsOpenIsRefused)
{
    OdbcQuery query("ADOQuery1");
    ComposeConnectionString(query, test::kFixtureSource, test::kLogin, test::kPassword);
    const std::string held = query.ConnectionString();
    query.AppendStatementLine("select name from sys.tables");
    query.Open(RowsWanted::All);

    // Recomposing with identical text while a result is open does not throw, because nothing
    // changes.
    EXPECT_NO_THROW(ComposeConnectionString(query, test::kFixtureSource, test::kLogin, test::kPassword));
    EXPECT_THROW(
        {
            try {
                // The rethrow lets EXPECT_THROW see the DatabaseError after its message, which is
                // prefixed by the query's name, has been checked.
                ComposeConnectionString(query, test::kFixtureSource, test::kLogin, "tabuscan-p");
            } catch (const DatabaseError& e) {
                EXPECT_STREQ(e.what(), "ADOQuery1: Cannot perform this operation on an open dataset");
                throw;
            }
        },
        DatabaseError);
    EXPECT_EQ(query.ConnectionString(), held) << "what the query holds is what the refused keystroke found";
}

} // namespace
} // namespace tabuscan
