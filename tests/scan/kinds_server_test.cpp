#include "connection/odbc_query.h"
#include "scan/collations.h"
#include "scan/scan_statements.h"
#include "common/letter_case.h"
#include "test_database.h"
#include "tsql_server.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

// Each kind's predicate and each comparison's collation, sent to both test
// servers against their dbo.Kinds (tests/db/kinds.sql, tests/db/server.tsql):
// the rows each one takes.
namespace tabuscan {
namespace {

constexpr const char* kNotAsked = "not asked";      // no predicate: no value can match
constexpr const char* kNoCollation = "no collation"; // neither a variant nor a fallback on the server
constexpr const char* kFails = "fails";              // the server refuses the statement

const auto S = Sensitivity::Sensitive, I = Sensitivity::Insensitive, A = Sensitivity::AsColumn;
const auto P = TextMatch::Pattern, L = TextMatch::Literal;

struct Case {
    const char* column;
    ColumnType type; // as SQL Server names it; a text column's collation comes from the server
    const char* text;
    TextMatch match;
    ComparisonAsked asked;
    const char* engineIds;  // the rows taken, by Id
    const char* mariadbIds; // nullptr: MariaDB has no such column
};

// clang-format off
const Case kCases[] = {
    // numbers: equal values, never text; a column that cannot hold the number is not asked
    {"I", {"int", ""}, "4711", P, {}, "1", "1"},
    {"I", {"int", ""}, "4711.00", P, {}, "1", "1"},
    {"I", {"int", ""}, "47110", P, {}, "2", "2"},
    {"I", {"int", ""}, "4711.25", P, {}, kNotAsked, kNotAsked},
    {"I", {"int", ""}, "99999999999", P, {}, kNotAsked, kNotAsked},
    {"I", {"int", ""}, "-3", L, {}, "3", "3"},
    {"Ti", {"tinyint", ""}, "4711", P, {}, kNotAsked, kNotAsked},
    {"Ti", {"tinyint", ""}, "200", P, {}, "1", "1"},
    {"Si", {"smallint", ""}, "4711", P, {}, "1", "1"},
    {"Bi", {"bigint", ""}, "99999999999", P, {}, "3", "3"},
    {"Bi", {"bigint", ""}, "1e3", P, {}, "", ""},
    {"De", {"decimal", "", 12, 2}, "4711", P, {}, "1", "1"},
    {"De", {"decimal", "", 12, 2}, "4711.25", P, {}, "2", "2"},
    {"De", {"decimal", "", 12, 2}, "4711.251", P, {}, kNotAsked, kNotAsked},
    {"De", {"decimal", "", 12, 2}, ".1", P, {}, "3", "3"},
    {"Nu", {"numeric", "", 38, 10}, "4711.2500", P, {}, "2", "2"},
    {"Mo", {"money", ""}, "4711.25", P, {}, "2", nullptr},
    {"Sm", {"smallmoney", ""}, "4711", P, {}, "1", nullptr},
    {"Sm", {"smallmoney", ""}, "99999999", P, {}, kNotAsked, nullptr},
    {"Fl", {"float", ""}, "4711.25", P, {}, "2", "2"},
    {"Fl", {"float", ""}, "0.1", P, {}, "3", "3"},
    {"Fl", {"float", ""}, "47.11e2", P, {}, "1", "1"},
    {"Fl", {"float", ""}, "1e300", P, {}, "", ""},
    {"Re", {"real", ""}, "0.1", P, {}, "3", nullptr},
    {"Re", {"real", ""}, "1e39", P, {}, kNotAsked, nullptr},
    {"I", {"int", ""}, "Praha", P, {}, kNotAsked, kNotAsked},
    // GUIDs: a whole one in any form by equality, a piece on the text form, letter case aside
    {"G", {"uniqueidentifier", ""}, "6f9619ff-8b86-d011-b42d-00c04fc964ff", P, {}, "1", "1"},
    {"G", {"uniqueidentifier", ""}, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", P, {}, "1", "1"},
    {"G", {"uniqueidentifier", ""}, "6F9619FF8B86D011B42D00C04FC964FF", P, {}, "1", "1"},
    {"G", {"uniqueidentifier", ""}, "8b86-d011", P, {}, "1", "1"},
    {"G", {"uniqueidentifier", ""}, "0A11", L, {}, "2", "2"},
    {"G", {"uniqueidentifier", ""}, "Praha", P, {}, kNotAsked, kNotAsked},
    // dates and times: their ISO 8601 text (MariaDB has no convert with a style)
    {"D", {"date", ""}, "2024-05-17", P, {}, "1", kFails},
    {"D", {"date", ""}, "2023", P, {}, "2", kFails},
    {"T", {"time", ""}, "10:20:30", P, {}, "1", kFails},
    {"Dt", {"datetime", ""}, "2024-05-17", P, {}, "1", kFails},
    {"Dt", {"datetime", ""}, "10:20:30", L, {}, "1", kFails},
    {"Dt2", {"datetime2", ""}, "2024-05-17", P, {}, "1", nullptr},
    {"Dt2", {"datetime2", ""}, "10:20:30", P, {}, "1", nullptr},
    {"Sdt", {"smalldatetime", ""}, "10:20", P, {}, "1", nullptr},
    {"Dto", {"datetimeoffset", ""}, "2024-05-17", P, {}, "1", nullptr},
    {"Dto", {"datetimeoffset", ""}, "08:00", P, {}, "2", nullptr},
    // xml: its text
    {"X", {"xml", ""}, "<city>Praha", P, {}, "1", nullptr},
    {"X", {"xml", ""}, "id=\"4711\"", L, {}, "1", nullptr},
    {"X", {"xml", ""}, "kůň", P, {}, "2", nullptr},
    {"X", {"xml", ""}, "PRAHA", P, {S, A}, "", nullptr},
    {"X", {"xml", ""}, "Praha", P, {S, A}, "1", nullptr},
    // text under the column's collation, its variant or the fallback
    {"Ci", {"nvarchar", ""}, "praha", P, {}, "1 2", "1 2"},
    {"Ci", {"nvarchar", ""}, "praha", P, {S, A}, "", ""},
    {"Ci", {"nvarchar", ""}, "Praha", P, {S, A}, "1", "1"},
    {"Ci", {"nvarchar", ""}, "praha", P, {I, S}, "1 2", "1 2"},
    {"Cs", {"nvarchar", ""}, "praha", P, {}, "", ""},
    {"Cs", {"nvarchar", ""}, "praha", L, {I, A}, "1 2", "1 2"},
    {"Ai", {"nvarchar", ""}, "kun", P, {}, "1 2", "1 2"},
    {"Ai", {"nvarchar", ""}, "kun", P, {A, S}, "2", "2"},
    {"Ai", {"nvarchar", ""}, "KUN", P, {S, A}, "", ""},       // engine: no french_cs_ai, Latin1_General_CS_AI
    // MariaDB's LIKE under utf8mb4_uca1400_ai_cs tells accents apart (its "=" does not)
    {"Ai", {"nvarchar", ""}, "kun", P, {S, A}, "1 2", "2"},
    {"Bin", {"nvarchar", ""}, "kůň", P, {}, "", ""},
    {"Bin", {"nvarchar", ""}, "kůň", P, {I, A}, "1 2", kNoCollation}, // engine: Latin1_General_CI_AS
    {"Bin", {"nvarchar", ""}, "kun", L, {I, I}, "1 2", kNoCollation},
    {"Vc", {"varchar", ""}, "PRAHA", P, {S, A}, "2", kNoCollation}, // MariaDB: no utf8mb4_general_cs
};
// clang-format on

// Where each server keeps its dbo.Kinds.
struct Server {
    std::string name;
    std::string connectionString;
    const char* Case::*ids;
};

// The rows the statement takes, by Id, or kFails.
std::string IdsTaken(Query& query, const std::string& statement)
{
    query.ClearStatement();
    query.AppendStatementLine(statement);
    try {
        query.Open(RowsWanted::All);
    } catch (const std::exception&) {
        return kFails;
    }
    std::string ids;
    query.First();
    for (long row = 0; row < query.RecordCount(); ++row, query.Next())
        ids += (ids.empty() ? "" : " ") + query.FieldText("Id");
    query.Close();
    return ids;
}

// The collation of each text column of Kinds, by its name in lower case.
std::map<std::string, std::string> CollationsOfKinds(Query& query)
{
    std::map<std::string, std::string> collations;
    query.ClearStatement();
    query.AppendStatementLine("select name, collation from sys.syscolumns where id = object_id('Kinds') and collation is not null");
    query.Open(RowsWanted::All);
    query.First();
    for (long row = 0; row < query.RecordCount(); ++row, query.Next())
        collations[AsciiLowered(query.FieldText("name"))] = query.FieldText("collation");
    query.Close();
    return collations;
}

// The names among the candidates that the server says it has.
std::set<std::string> CollationsTheServerHas(Query& query, const std::vector<std::string>& candidates)
{
    std::set<std::string> has;
    query.ClearStatement();
    query.AppendStatementLine(CollationCheckStatement(candidates));
    query.Open(RowsWanted::All);
    query.First();
    for (long row = 0; row < query.RecordCount(); ++row, query.Next())
        if (!query.FieldText("code_page").empty())
            has.insert(query.FieldText("name"));
    query.Close();
    return has;
}

void ExpectEveryCaseTakesItsRows(const Server& server)
{
    OdbcQuery query("ADOQuery1", server.connectionString);
    const auto collations = CollationsOfKinds(query);
    const auto typeOf = [&](const Case& c) {
        ColumnType type = c.type;
        const auto collation = collations.find(AsciiLowered(c.column));
        if (collation != collations.end())
            type.collation = collation->second;
        return type;
    };
    std::vector<std::string> candidates;
    for (const auto& c : kCases)
        for (const auto& name : CandidateCollations(typeOf(c).collation, c.asked))
            candidates.push_back(name);
    const auto has = CollationsTheServerHas(query, candidates);

    for (const auto& c : kCases) {
        const char* expected = c.*server.ids;
        if (!expected)
            continue;
        const ColumnType type = typeOf(c);
        const auto kind = KindOf(type);
        ASSERT_TRUE(kind) << c.column;
        std::string taken;
        const auto comparison = *kind == ColumnKind::Text || *kind == ColumnKind::Xml
            ? ChooseComparison(type.collation, c.asked, [&](const std::string& name) { return has.contains(name); })
            : std::optional<TextComparison>(TextComparison{});
        if (!comparison) {
            taken = kNoCollation;
        } else {
            const auto predicate = ComposeKindPredicate("Kinds.[" + std::string(c.column) + "]", *kind, type,
                                                        SearchTerm(c.text, c.match), *comparison);
            taken = predicate ? IdsTaken(query, "select Id from Kinds where " + *predicate + " order by Id") : kNotAsked;
        }
        EXPECT_EQ(taken, expected) << server.name << ": " << c.column << " (" << type.name << " " << type.collation
                                   << ") for " << c.text;
    }
}

TEST(KindsOnServers, EachKindAndComparisonTakesItsRowsOnMariadb)
{
    ExpectEveryCaseTakesItsRows({"MariaDB", test::ConnectionStringTo("tabuscan-kinds"), &Case::mariadbIds});
}

TEST(KindsOnServers, EachKindAndComparisonTakesItsRowsOnTheTsqlEngine)
{
    REQUIRE_TSQL_SERVER(server);
    ExpectEveryCaseTakesItsRows({"T-SQL engine", server->ConnectionStringTo("tabuscan_kinds"), &Case::engineIds});
}

} // namespace
} // namespace tabuscan
