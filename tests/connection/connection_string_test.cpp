#include "connection/connection_string.h"
#include "search/errors.h"

#include <gtest/gtest.h>

namespace tabuscan {
namespace {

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
    EXPECT_EQ(settings.password.size(), 3u);
    EXPECT_EQ(settings.initialCatalog, "Z2003");
}

TEST(ParseConnectionString, RefusesWhatItCannotRead)
{
    for (const char* text : {"Provider=SQLOLEDB.1;Data Source=x", "Password=\"open;Data Source=x",
                             "Password=\"a\"b;Data Source=x", "Data Source=x;garbage"})
        EXPECT_THROW(ParseConnectionString(text), Error) << text;
    EXPECT_NO_THROW(ParseConnectionString("provider=msdasql;Data Source=x"));
    EXPECT_NO_THROW(ParseConnectionString("Data Source=x")) << "the ODBC provider is the default";
}

} // namespace
} // namespace tabuscan
