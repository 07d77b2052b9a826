/*
 * Reads and writes connection strings. ReadPairs splits the text into key=value pairs and undoes
 * their quoting. ParseConnectionString takes the known keys from those pairs and refuses any
 * provider but the ODBC one. The composing functions quote values so that ReadPairs gives them
 * back unchanged. Keys are lowered in ASCII, and a later pair with the same key replaces an
 * earlier one.
 */
#include "connection/connection_string.h"

#include "common/blanks.h"
#include "common/errors.h"
#include "common/letter_case.h"
#include "common/quoting.h"
#include "search/query.h"

#include <algorithm>
#include <map>

namespace tabuscan {

const std::string kDesignTimeConnectionString =
    "Provider=MSDASQL.1;Password=314;Persist Security Info=True;User ID=Adm;Data Source=Z2003;Initial Catalog=Z2003";

namespace {

bool IsOdbcProvider(std::string_view provider)
{
    const std::string name = AsciiLowered(provider);
    // The provider name is accepted with or without ".1", in any ASCII case.
    return name == "msdasql" || name == "msdasql.1";
}

std::map<std::string, std::string> ReadPairs(std::string_view text)
{
    std::map<std::string, std::string> pairs;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto equals = text.find('=', pos);
        const auto semicolon = text.find(';', pos);
        // A part with no "=" before the next ";" or the end may only be blank: "a=1;;b=2" passes,
        // but "a=1;x;b=2" throws.
        if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
            // When no ";" follows, npos - pos reaches past the end, and substr stops at the end,
            // so the rest of the text is taken.
            if (!Trimmed(text.substr(pos, semicolon - pos)).empty())
                throw Error("Connection string: a part without \"=\": " + std::string(text.substr(pos, semicolon - pos)));
            pos = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
            continue;
        }
        const std::string key = AsciiLowered(Trimmed(text.substr(pos, equals - pos)));
        // Blanks after "=" are skipped. If only blanks remain, find_first_not_of gives npos, and
        // min turns it into text.size(), which yields an empty value.
        pos = std::min(text.find_first_not_of(kBlanks, equals + 1), text.size());
        std::string value;
        if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
            const char quote = text[pos++];
            for (;; ++pos) {
                if (pos >= text.size())
                    throw Error("Connection string: the value of \"" + key + "\" has no closing quote");
                if (text[pos] == quote) {
                    // A doubled quote inside the value stands for one quote: 'it''s' reads as
                    // it's.
                    if (pos + 1 < text.size() && text[pos + 1] == quote) {
                        value += quote;
                        ++pos;
                        continue;
                    }
                    break;
                }
                value += text[pos];
            }
            const auto end = text.find(';', ++pos);
            // After the closing quote, only blanks may come before the next ";" or the end.
            if (!Trimmed(text.substr(pos, end - pos)).empty())
                throw Error("Connection string: text after the quoted value of \"" + key + "\"");
            pos = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            const auto end = text.find(';', pos);
            // An unquoted value runs to the next ";" and is trimmed, so it can hold no ";" and no
            // blanks at its ends.
            value = Trimmed(text.substr(pos, end - pos));
            pos = end == std::string_view::npos ? text.size() : end + 1;
        }
        // Assigning rather than inserting makes a repeated key count last.
        pairs[key] = std::move(value);
    }
    return pairs;
}

std::string ValueOf(const std::map<std::string, std::string>& pairs, const std::string& key)
{
    const auto found = pairs.find(key);
    // A missing key reads as empty, so an absent provider passes the check in
    // ParseConnectionString.
    return found == pairs.end() ? std::string() : found->second;
}

// Written so that ReadPairs gives it back unchanged.
std::string Value(std::string_view value)
{
    // A value holding ";", "=" or a quote, or with a blank at either end, is quoted: a;b becomes
    // "a;b" and reads back as a;b.
    const bool needsQuotes = value.find_first_of(";=\"'") != std::string_view::npos
        || (!value.empty()
            && (kBlanks.find(value.front()) != std::string_view::npos
                || kBlanks.find(value.back()) != std::string_view::npos));
    return needsQuotes ? Enclosed(value, '"', '"') : std::string(value);
}

// The provider and the login, then the pair that says what to connect to.
std::string ComposedString(std::string_view login, std::string_view password, std::string_view targetKey,
                           std::string_view target)
{
    return "Provider=MSDASQL.1;Persist Security Info=True;User ID=" + Value(login) + ";Password=" + Value(password) + ";"
        + std::string(targetKey) + "=" + Value(target);
}

} // namespace

std::string ConnectionStringFor(std::string_view dataSource, std::string_view login, std::string_view password)
{
    return ComposedString(login, password, "Data Source", dataSource);
}

std::string DriverConnectionStringFor(std::string_view odbcConnectionString, std::string_view login,
                                      std::string_view password)
{
    return ComposedString(login, password, "Extended Properties", odbcConnectionString);
}

std::string WithInitialCatalog(std::string_view connectionString, std::string_view database)
{
    // The catalog pair comes last, so when the string is read back it overrides any Initial
    // Catalog given earlier.
    return std::string(connectionString) + ";Initial Catalog=" + Value(database);
}

void ComposeConnectionString(Query& query, std::string_view dataSource, std::string_view login, std::string_view password)
{
    query.SetConnectionString(ConnectionStringFor(dataSource, login, password));
}

ConnectionSettings ParseConnectionString(std::string_view text)
{
    const auto pairs = ReadPairs(text);
    ConnectionSettings settings;
    settings.provider = ValueOf(pairs, "provider");
    if (!settings.provider.empty() && !IsOdbcProvider(settings.provider))
        throw Error("Provider \"" + settings.provider
                    + "\" is not supported: only MSDASQL.1, the provider for ODBC data sources");
    settings.dataSource = ValueOf(pairs, "data source");
    settings.userId = ValueOf(pairs, "user id");
    settings.password = ValueOf(pairs, "password");
    // contains keeps an absent catalog apart from an empty one given as "Initial Catalog=".
    if (pairs.contains("initial catalog"))
        settings.initialCatalog = ValueOf(pairs, "initial catalog");
    if (pairs.contains("extended properties"))
        settings.extendedProperties = ValueOf(pairs, "extended properties");
    return settings;
}

} // namespace tabuscan
