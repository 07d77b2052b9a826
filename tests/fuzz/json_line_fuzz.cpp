// The JSON lines of --format json: each is one line of valid UTF-8 that a
// JSON parser reads back as the outcome's fields, every name, value, error,
// text, row and statement byte for byte where it was UTF-8, and with U+FFFD
// where it was not; a key's value a number only where its column holds
// integers and the value is one.
#include "fuzz_support.h"

#include "cli/result_writer.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>

namespace tabuscan::fuzz {
namespace {

// The text as a reader of the line gets it: each ill-formed stretch one U+FFFD, as Unicode recommends.
std::string AsRead(std::string_view text)
{
    // Decoding and then encoding turns "a\xFFb" into a, U+FFFD, b, while well-formed text comes
    // back unchanged.
    return EncodeUtf8(DecodeUtf8(text).text);
}

// The integer the text writes in decimal, wholly and within a signed 64-bit
// integer; none otherwise.
std::optional<long long> IntegerOf(const std::string& text)
{
    // strtoll would skip leading spaces and accept "+", so " 5" and "+5" are refused up front.
    if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9')))
        return std::nullopt;
    // strtoll sets errno only on failure, so a stale value must be cleared first.
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    // "9223372036854775808" is out of range, and "12a" stops early; "-" alone also fails, because
    // end stays at the start; "007" still gives 7.
    if (errno == ERANGE || end != text.c_str() + text.size())
        return std::nullopt;
    return number;
}

// A key's value as read back: a number where its column holds integers and the
// value is one, null for an integer column's NULL (empty), else the text.
void RequireKeyValue(const nlohmann::ordered_json& read, const tabuscan::KeyColumn& column, const std::string& value,
                     const std::string& line)
{
    // A number is expected only for an integer column whose value parses wholly as an integer.
    const auto number = column.integer ? IntegerOf(value) : std::nullopt;
    if (number)
        Require(read.is_number_integer() && read.get<long long>() == *number, "an integer key is a number", {value, line});
    else if (column.integer && value.empty())
        Require(read.is_null(), "an integer key's NULL is null", {line});
    else
        Require(read.is_string() && read.get<std::string>() == AsRead(value), "any other key is its text",
                {value, line});
}

} // namespace
} // namespace tabuscan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tabuscan::fuzz;
    FuzzedDataProvider input(data, size);
    // The bits of one byte choose the optional fields: 1 an error instead of a match, 2 a count, 4
    // a value, 8 a text, 16 a key with rows, 32 a statement.
    const auto choices = input.ConsumeIntegral<std::uint8_t>();
    tabuscan::ColumnOutcome outcome;
    outcome.source = input.ConsumeRandomLengthString(64);
    outcome.schema = input.ConsumeRandomLengthString(64);
    outcome.table = input.ConsumeRandomLengthString(64);
    outcome.column = input.ConsumeRandomLengthString(64);
    outcome.columnRef = input.ConsumeRandomLengthString(128);
    // An odd choices byte gives an error and no match, so the two never occur together.
    outcome.matched = (choices & 1) == 0;
    if (choices & 1)
        outcome.error = input.ConsumeRandomLengthString(256);
    if (choices & 2)
        outcome.count = input.ConsumeIntegral<long long>();
    const bool withText = (choices & 8) != 0;
    if (withText)
        outcome.text = input.ConsumeRandomLengthString(64);
    if (choices & 16) {
        // The names of a key's columns differ, as a table's columns do.
        std::set<std::string> names;
        // At most two key columns are kept; a name that reads the same as an earlier one is
        // dropped, since the two would collide as fields of a row's key object.
        for (auto keyColumns = input.ConsumeIntegralInRange(0, 2); keyColumns > 0; --keyColumns) {
            const std::string name = input.ConsumeRandomLengthString(16);
            if (names.insert(AsRead(name)).second)
                outcome.key.push_back({name, input.ConsumeBool()});
        }
        // The rows are emplaced even when none are drawn, so the line must still hold "rows" as an
        // empty array.
        outcome.rows.emplace();
        for (auto rows = input.ConsumeIntegralInRange(0, 3); rows > 0; --rows) {
            tabuscan::MatchingRow row;
            // Each row gets one key value per kept key column, so given.key[k] below is always in
            // range.
            for (std::size_t i = 0; i < outcome.key.size(); ++i)
                row.key.push_back(input.ConsumeRandomLengthString(24));
            row.value = input.ConsumeRandomLengthString(64);
            outcome.rows->push_back(std::move(row));
        }
    }
    if (choices & 32)
        outcome.showRowsStatement = input.ConsumeRandomLengthString(128);
    // The value is drawn last because it takes every remaining byte.
    if (choices & 4)
        outcome.value = input.ConsumeRemainingBytesAsString();

    const std::string line = tabuscan::cli::JsonLineOf(outcome, withText);
    Require(IsValidUtf8(line), "the line is valid UTF-8", {line});
    // Every control byte must be escaped, because a raw line end would split the line.
    Require(std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
            "the line holds no control character, a line end least of all", {line});
    nlohmann::ordered_json read;
    try {
        // ordered_json keeps the fields in the order they were written, which the order check
        // below depends on.
        read = nlohmann::ordered_json::parse(line);
    } catch (const nlohmann::json::exception& e) {
        Fail("the line is JSON", {line, e.what()});
    }
    Require(read.is_object(), "the line is an object", {line});

    // Expected fields come in the required order: text, source, schema, table, column, ref, error,
    // then match, count, value, rows and select.
    std::vector<std::pair<std::string, std::string>> expected;
    if (withText)
        expected.emplace_back("text", outcome.text);
    // An empty source or schema is left out of the line, but table, column and ref always appear.
    if (!outcome.source.empty())
        expected.emplace_back("source", outcome.source);
    if (!outcome.schema.empty())
        expected.emplace_back("schema", outcome.schema);
    expected.emplace_back("table", outcome.table);
    expected.emplace_back("column", outcome.column);
    expected.emplace_back("ref", outcome.columnRef);
    if (outcome.error)
        expected.emplace_back("error", *outcome.error);
    // "match", "count", "value" and "rows" are not plain strings, so they enter only the key order
    // and are checked on their own below.
    std::vector<std::string> keys;
    for (const auto& field : expected)
        keys.push_back(field.first);
    if (!outcome.error)
        keys.push_back("match");
    if (outcome.count)
        keys.push_back("count");
    if (outcome.value)
        keys.push_back("value");
    if (outcome.rows)
        keys.push_back("rows");
    if (outcome.showRowsStatement) {
        keys.push_back("select");
        expected.emplace_back("select", *outcome.showRowsStatement);
    }
    std::vector<std::string> keysRead;
    for (const auto& field : read.items())
        keysRead.push_back(field.key());
    Require(keysRead == keys, "the line has the outcome's fields, in their order, and no others", {line});
    for (const auto& [key, value] : expected) {
        const auto field = read.find(key);
        // Each string field is compared with its text as a reader gets it.
        if (field == read.end() || !field->is_string() || field->get<std::string>() != AsRead(value))
            Fail("the line gives back each name, the error, the text and the statement", {key, value, line});
    }
    if (!outcome.error)
        Require(read.value("match", false), "a match says so", {line});
    if (outcome.count)
        Require(read.contains("count") && read["count"].is_number_integer()
                    && read["count"].get<long long>() == *outcome.count,
                "the line gives back the count", {line});
    if (outcome.value)
        Require(read.contains("value") && read["value"].is_string()
                    && read["value"].get<std::string>() == AsRead(*outcome.value),
                "the line gives back the value", {*outcome.value, line});
    if (outcome.rows) {
        // "rows" is known to be present from the key check above.
        const auto& rows = read["rows"];
        Require(rows.is_array() && rows.size() == outcome.rows->size(), "the line gives back every row", {line});
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto& row = rows[r];
            const auto& given = (*outcome.rows)[r];
            Require(row.is_object() && row.size() == 2 && row.contains("key") && row.contains("value")
                        && row["value"].is_string() && row["value"].get<std::string>() == AsRead(given.value),
                    "a row is its key and its value", {given.value, line});
            // An outcome without key columns must write a null key for each row.
            if (outcome.key.empty()) {
                Require(row["key"].is_null(), "a row of a table without a key has a null key", {line});
                continue;
            }
            Require(row["key"].is_object() && row["key"].size() == outcome.key.size(),
                    "a row's key has a field for each key column", {line});
            for (std::size_t k = 0; k < outcome.key.size(); ++k) {
                // The lookup uses the name as read, since an ill-formed name comes back with
                // U+FFFD; names were kept distinct after AsRead, so each lookup finds one field.
                const auto field = row["key"].find(AsRead(outcome.key[k].name));
                Require(field != row["key"].end(), "a row's key names each key column", {outcome.key[k].name, line});
                RequireKeyValue(*field, outcome.key[k], given.key[k], line);
            }
        }
    }
    return 0;
}
