/*
 * Integration tests of OdbcQuery against the MariaDB fixture data source named by test_database.h.
 * They cover connecting only when a statement runs, keeping a connection while the connection
 * string's text is unchanged, and refusing a change while open. They also cover reading rows and
 * long values, AnyRow opens, passing statement text unchanged, driver errors and the provider
 * check. Statements alias their value as "name" for FirstName, and the query name "ADOQuery1"
 * leads the error messages.
 */
#include "connection/odbc.h"
#include "connection/odbc_query.h"
#include "test_database.h"

#include <gtest/gtest.h>

#include <string>

namespace tabuscan {
namespace {

using test::ConnectionStringTo;
using test::FirstName;
using test::kFixtureSource;

// connection_id() identifies the server session, so two equal ids mean the same connection was
// reused.
std::string ConnectionId(Query& query)
{
    return FirstName(query, "select connection_id() as name");
}

// The observer's own connection is among those counted for its login.
long OpenConnectionsOf(Query& observer, const std::string& login)
{
    return std::stol(FirstName(observer, "select count(*) as name from information_schema.processlist where user = '" + login + "'"));
}

TEST(OdbcQuery, StartsWithTheDesignTimeStringAndConnectsOnlyWhenAStatementNeedsIt)
{
    OdbcQuery designTime("ADOQuery1");
    // A query made with no string starts with the design-time string and is not active.
    EXPECT_EQ(designTime.ConnectionString(), kDesignTimeConnectionString);
    EXPECT_FALSE(designTime.Active());

    // The observer sees the connections of its own login, itself included.
    OdbcQuery observer("Observer", ConnectionStringTo(kFixtureSource));
    const long before = OpenConnectionsOf(observer, test::kLogin);

    OdbcQuery query("ADOQuery1", ConnectionStringTo(kFixtureSource));
    query.AppendStatementLine("select 1 as name");
    // Appending statement text does not connect; only Open does, adding one connection.
    EXPECT_EQ(OpenConnectionsOf(observer, test::kLogin), before);
    query.Open(RowsWanted::All);
    EXPECT_EQ(OpenConnectionsOf(observer, test::kLogin), before + 1);
}

TEST(OdbcQuery, HoldsItsConnectionUntilADifferentStringIsSet)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(kFixtureSource));
    const std::string first = ConnectionId(query);
    EXPECT_EQ(ConnectionId(query), first) << "a second statement reuses the connection";

    query.SetConnectionString(ConnectionStringTo(kFixtureSource));
    EXPECT_EQ(ConnectionId(query), first) << "an equal string lets go of nothing";

    // The added ";" changes the text but not its meaning, so strings are compared as text and a
    // new connection is made.
    query.SetConnectionString(ConnectionStringTo(kFixtureSource) + ";");
    const std::string second = ConnectionId(query);
    EXPECT_NE(second, first) << "a different string connects afresh";
    // No process with the old id remains, so replacing the string closed the earlier connection.
    EXPECT_EQ(FirstName(query, "select count(*) as name from information_schema.processlist where id = " + first), "0")
        << "the old connection is closed, not leaked";
}

TEST(OdbcQuery, RefusesADifferentStringWhileOpenAndKeepsEverything)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(kFixtureSource));
    const std::string held = query.ConnectionString();
    const std::string id = ConnectionId(query);
    query.ClearStatement();
    query.AppendStatementLine("select name from sys.tables");
    query.Open(RowsWanted::All);

    // Setting an equal string while open is allowed, but a different one throws DatabaseError and
    // leaves the query open on its old string.
    EXPECT_NO_THROW(query.SetConnectionString(held));
    try {
        query.SetConnectionString(ConnectionStringTo(test::kEmptySource));
        FAIL() << "a change while open must be refused";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "ADOQuery1: Cannot perform this operation on an open dataset");
    }
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(query.ConnectionString(), held);
    query.Close();
    // After Close the query still holds the same connection.
    EXPECT_EQ(ConnectionId(query), id);
}

TEST(OdbcQuery, ReadsAWholeResultRowByRow)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(kFixtureSource));
    // Ordered by Id, so the row with the non-ASCII name comes first and the row with a NULL note
    // is the one checked.
    query.AppendStatementLine("select Name, City, Poznámka as Note from Customers order by Id");
    query.Open(RowsWanted::All);
    ASSERT_EQ(query.RecordCount(), 2);
    query.First();
    EXPECT_EQ(query.FieldText("name"), "žluťoučký kůň") << "column names match without regard to case";
    EXPECT_EQ(query.FieldText("Note"), "") << "NULL reads as empty text";
    query.Next();
    EXPECT_EQ(query.FieldText("Name"), "Ann O'Neil");
    EXPECT_EQ(query.FieldText("City"), "Brno");
    query.Next();
    // A Next at the last row leaves the cursor on that row.
    EXPECT_EQ(query.FieldText("Name"), "Ann O'Neil") << "moving past the last row stays on it";
    EXPECT_THROW(query.FieldText("Missing"), DatabaseError);

    query.Close();
    EXPECT_FALSE(query.Active());
    // RecordCount on a closed query throws rather than returning 0.
    EXPECT_THROW(query.RecordCount(), DatabaseError);
}

TEST(OdbcQuery, OpeningAnOpenQueryDoesNothing)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(kFixtureSource));
    query.AppendStatementLine("select 1 as name union all select 2");
    query.Open(RowsWanted::All);
    query.Next();
    // The second Open is ignored, so the cursor stays on the second row.
    query.Open(RowsWanted::All);
    EXPECT_EQ(query.FieldText("name"), "2") << "the result was not fetched again: the second row is still current";
}

TEST(OdbcQuery, ReadsValuesLongerThanAnyReadBuffer)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(kFixtureSource));
    const std::string value = FirstName(query, "select concat(repeat('ž', 5000), 'end') as name");
    // Each "ž" takes 2 bytes in UTF-8, so the value is 5000 × 2 + 3 = 10003 bytes, longer than one
    // read.
    EXPECT_EQ(value.size(), 5000u * 2 + 3);
    EXPECT_TRUE(value.ends_with("žend"));
}

TEST(OdbcQuery, AnAnyRowOpenTellsOnlyWhetherThereAreRows)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(kFixtureSource));
    query.AppendStatementLine("select Name from Customers");
    query.Open(RowsWanted::AnyRow);
    EXPECT_TRUE(query.Active());
    // Customers holds two rows, but an AnyRow open reports 1: it tells only whether there is a
    // row.
    EXPECT_EQ(query.RecordCount(), 1);
    query.ClearStatement();
    EXPECT_FALSE(query.Active()) << "changing the statement text closes the query";

    query.AppendStatementLine("select Name from Customers where Name like '%nobody%'");
    query.Open(RowsWanted::AnyRow);
    EXPECT_EQ(query.RecordCount(), 0);
    query.Close();
    // Two calls give the same id, so the statement left unread did not break or replace the
    // connection.
    EXPECT_EQ(ConnectionId(query), ConnectionId(query)) << "the abandoned statement leaves the connection usable";
}

TEST(OdbcQuery, StatementTextReachesTheServerUnchanged)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(kFixtureSource));
    EXPECT_EQ(FirstName(query, "select ':name' as name"), ":name") << "no parameter markers are made of colons";
    EXPECT_EQ(FirstName(query, "select [Text] as name from [Order] where [Text] like '%: y%'"), "100% sure_thing: yes");

    query.ClearStatement();
    query.AppendStatementLine("select 'two'");
    query.AppendStatementLine("as name");
    query.Open(RowsWanted::All);
    EXPECT_EQ(query.FieldText("name"), "two") << "lines are sent one after the other";
}

TEST(OdbcQuery, FailuresCarryTheDriversTextAndLeaveTheQueryClosed)
{
    OdbcQuery query("ADOQuery1", ConnectionStringTo(kFixtureSource));
    query.AppendStatementLine("select name from no_such_table");
    try {
        query.Open(RowsWanted::All);
        FAIL() << "the statement must fail";
    } catch (const OdbcError& e) {
        EXPECT_NE(std::string(e.what()).find("Table 'fixture.no_such_table' doesn't exist"), std::string::npos) << e.what();
        ASSERT_FALSE(e.Records().empty());
        // The first diagnostic record carries the driver's SQLSTATE and native error number.
        EXPECT_EQ(e.Records().front().sqlState, "42S02");
        EXPECT_EQ(e.Records().front().nativeError, 1146);
    }
    EXPECT_FALSE(query.Active());
    // The query is closed after the failure, yet its connection runs the next statement.
    EXPECT_EQ(FirstName(query, "select 'next' as name"), "next") << "the connection survives a failed statement";
}

TEST(OdbcQuery, AServerMessageHoldingFormatDirectivesComesBackAsText)
{
    // MariaDB's client library 3.1 takes a server message for a printf format
    // on one code path; the test data sources keep the driver off it.
    OdbcQuery query("ADOQuery1", ConnectionStringTo(kFixtureSource));
    // FailureOf returns the failure's message, and the directives must appear in it literally.
    const std::string message = test::FailureOf(query, "select * from no_such_%n%n%s%s%s%s", RowsWanted::All);
    EXPECT_NE(message.find("near '%n%n%s%s%s%s'"), std::string::npos) << message;
}

TEST(OdbcQuery, AFailedConnectionIsTheStatementsErrorAndIsTriedAgain)
{
    // A wrong password fails at Open, not at construction, and the failure is an OdbcError like
    // any statement's.
    OdbcQuery query("ADOQuery1", ConnectionStringTo(kFixtureSource, test::kLogin, "wrong"));
    query.AppendStatementLine("select 1 as name");
    try {
        query.Open(RowsWanted::All);
        FAIL() << "a wrong password must fail";
    } catch (const OdbcError& e) {
        EXPECT_NE(std::string(e.what()).find("Access denied for user 'tabuscan'"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(query.Active());

    // An unknown data source behind the accepted provider fails as well, so a failed attempt
    // leaves nothing behind that blocks the next one.
    query.SetConnectionString("Provider=MSDASQL.1;Data Source=no-such-source");
    EXPECT_THROW(query.Open(RowsWanted::All), OdbcError);

    query.SetConnectionString(ConnectionStringTo(kFixtureSource));
    // After two failures a good string connects: the failed attempts are not kept.
    EXPECT_NO_THROW(query.Open(RowsWanted::All));
}

TEST(OdbcQuery, ConnectsWithTheInitialCatalogWhenTheStringNamesOne)
{
    // Initial Catalog picks the database; going back to the plain string reconnects to the data
    // source's own "fixture".
    OdbcQuery query("ADOQuery1", ConnectionStringTo(kFixtureSource) + ";Initial Catalog=empty");
    EXPECT_EQ(FirstName(query, "select database() as name"), "empty");
    query.SetConnectionString(ConnectionStringTo(kFixtureSource));
    EXPECT_EQ(FirstName(query, "select database() as name"), "fixture");
}

TEST(OdbcQuery, RefusesAnotherProvider)
{
    // A provider other than MSDASQL.1 is refused when the query opens, with the base Error type.
    OdbcQuery query("ADOQuery1", "Provider=SQLOLEDB.1;Data Source=" + kFixtureSource);
    query.AppendStatementLine("select 1 as name");
    try {
        query.Open(RowsWanted::All);
        FAIL() << "another provider must be refused";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Provider \"SQLOLEDB.1\" is not supported: only MSDASQL.1, the provider for ODBC data sources");
    }
}

} // namespace
} // namespace tabuscan
