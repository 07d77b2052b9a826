// Connection strings: what the tool composes, read back, gives every value
// exactly, whatever bytes it holds. The tool's own syntax through
// ParseConnectionString; the ODBC string SQLDriverConnect gets through an ODBC
// reader of this test's own ("key=value;", braces with "}}" for "}"); the
// tool's own ODBC reader held to its writer.
#include "fuzz_support.h"

#include "common/errors.h"
#include "common/letter_case.h"
#include "connection/connection_string.h"
#include "connection/odbc.h"
#include "connection/odbc_connection_string.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tabuscan::fuzz {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The pairs of an ODBC connection string in order, or nothing when it ends
// inside braces or text follows a closing brace.
std::optional<Pairs> ReadOdbcPairs(std::string_view text)
{
    Pairs pairs;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ';') {
            ++pos;
            continue;
        }
        const auto equals = text.find('=', pos);
        if (equals == std::string_view::npos)
            return std::nullopt;
        std::string key(text.substr(pos, equals - pos));
        std::string value;
        pos = equals + 1;
        if (pos < text.size() && text[pos] == '{') {
            for (++pos;; ++pos) {
                if (pos >= text.size())
                    return std::nullopt;
                if (text[pos] == '}' && (pos + 1 >= text.size() || text[pos + 1] != '}'))
                    break;
                value += text[pos];
                pos += text[pos] == '}' ? 1 : 0;
            }
            if (++pos < text.size() && text[pos] != ';')
                return std::nullopt;
        } else {
            const auto end = std::min(text.find(';', pos), text.size());
            value = text.substr(pos, end - pos);
            pos = end;
        }
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
}

void RequireSettings(const std::string& composed, const ConnectionSettings& settings, std::string_view dataSource,
                     std::string_view login, std::string_view password, const std::optional<std::string>& extendedProperties,
                     const std::optional<std::string>& catalog)
{
    if (!EqualIgnoringAsciiCase(settings.provider, "MSDASQL.1") || settings.dataSource != dataSource
        || settings.userId != login || settings.password != password || settings.extendedProperties != extendedProperties
        || settings.initialCatalog != catalog)
        Fail("the connection string gives back every value",
             {composed, settings.dataSource, settings.userId, settings.password, settings.extendedProperties.value_or("-"),
              settings.initialCatalog.value_or("-")});
}

ConnectionSettings Parsed(const std::string& composed)
{
    try {
        return ParseConnectionString(composed);
    } catch (const Error& e) {
        Fail("a composed connection string parses", {composed, e.what()});
    }
}

void CheckComposed(const std::string& dataSource, const std::string& login, const std::string& password,
                   const std::string& odbc, const std::string& database)
{
    const std::string forDataSource = ConnectionStringFor(dataSource, login, password);
    RequireSettings(forDataSource, Parsed(forDataSource), dataSource, login, password, std::nullopt, std::nullopt);
    const std::string forDriver = DriverConnectionStringFor(odbc, login, password);
    RequireSettings(forDriver, Parsed(forDriver), "", login, password, odbc, std::nullopt);
    const std::string withCatalog = WithInitialCatalog(forDataSource, database);
    RequireSettings(withCatalog, Parsed(withCatalog), dataSource, login, password, std::nullopt, database);
}

// Any text either is refused with Error or reads as settings that, composed
// again, read back the same.
void CheckAnyText(const std::string& text)
{
    ConnectionSettings settings;
    try {
        settings = ParseConnectionString(text);
    } catch (const Error&) {
        return;
    }
    const std::string again = settings.extendedProperties
        ? DriverConnectionStringFor(*settings.extendedProperties, settings.userId, settings.password)
        : ConnectionStringFor(settings.dataSource, settings.userId, settings.password);
    const auto reread = Parsed(again);
    Require(reread.userId == settings.userId && reread.password == settings.password
                && reread.dataSource == (settings.extendedProperties ? "" : settings.dataSource)
                && reread.extendedProperties == settings.extendedProperties,
            "settings read from any text compose and read back the same", {text, again});
}

// SQLDriverConnect's string: the user's pairs as they were, then the login and the password.
void CheckDriverConnectText(const std::string& odbc, const std::string& login, const std::string& password)
{
    const auto given = ReadOdbcPairs(odbc);
    if (!given)
        return; // a brace the user left open takes what follows: the driver refuses it
    ConnectTarget target;
    target.connectionString = odbc;
    target.userId = login;
    target.password = password;
    const std::string text = DriverConnectText(target);
    const auto read = ReadOdbcPairs(text);
    Require(read.has_value(), "the ODBC string reads as pairs", {odbc, text});
    Pairs expected = *given;
    if (!login.empty())
        expected.emplace_back("UID", login);
    if (!password.empty())
        expected.emplace_back("PWD", password);
    Require(*read == expected, "the ODBC string keeps the user's pairs, then gives the login and password exactly",
            {odbc, login, password, text});
    Require(text.empty() || text.ends_with(";"), "the ODBC string ends with \";\" (FreeTDS misreads a final brace)", {text});
}

// The tool's own ODBC reader (which names a -c string's lines and decides
// whether it names a login): any text reads without a failure, and what it
// reads, written by the tool's writer, reads back the same, braces and all.
void CheckOdbcReader(const std::string& text, const std::string& login, const std::string& password)
{
    const auto read = ParseOdbcConnectionString(text);
    const std::string again = ComposeOdbcConnectionString(read);
    Require(ParseOdbcConnectionString(again) == read, "the ODBC pairs read from any text write and read back the same",
            {text, again});
    static_cast<void>(NamesALogin(text)); // any text, without a failure
    const std::vector<OdbcAttribute> loginAndPassword = {{"UID", login}, {"PWD", password}};
    const std::string composed = ComposeOdbcConnectionString(loginAndPassword);
    Require(ParseOdbcConnectionString(composed) == loginAndPassword, "a login and a password written read back exactly",
            {login, password, composed});
}

} // namespace
} // namespace tabuscan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tabuscan::fuzz;
    CheckAnyText(std::string(reinterpret_cast<const char*>(data), size));
    FuzzedDataProvider input(data, size);
    const std::string dataSource = input.ConsumeRandomLengthString(128);
    const std::string login = input.ConsumeRandomLengthString(128);
    const std::string password = input.ConsumeRandomLengthString(128);
    const std::string database = input.ConsumeRandomLengthString(128);
    const std::string odbc = input.ConsumeRemainingBytesAsString();
    CheckComposed(dataSource, login, password, odbc, database);
    CheckDriverConnectText(odbc, login, password);
    CheckOdbcReader(odbc, login, password);
    return 0;
}
