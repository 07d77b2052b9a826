// The JSON lines of --format json: each is one line of valid UTF-8 that a
// JSON parser reads back as the outcome's fields, every name, value and error
// byte for byte where it was UTF-8, and with U+FFFD where it was not.
#include "fuzz_support.h"

#include "cli/result_writer.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace tabuscan::fuzz {
namespace {

// The text as a reader of the line gets it: each ill-formed stretch one U+FFFD, as Unicode recommends.
std::string AsRead(std::string_view text)
{
    return EncodeUtf8(DecodeUtf8(text).text);
}

} // namespace
} // namespace tabuscan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tabuscan::fuzz;
    FuzzedDataProvider input(data, size);
    const auto choices = input.ConsumeIntegral<std::uint8_t>();
    tabuscan::ColumnOutcome outcome;
    outcome.source = input.ConsumeRandomLengthString(64);
    outcome.schema = input.ConsumeRandomLengthString(64);
    outcome.table = input.ConsumeRandomLengthString(64);
    outcome.column = input.ConsumeRandomLengthString(64);
    outcome.columnRef = input.ConsumeRandomLengthString(128);
    outcome.matched = (choices & 1) == 0;
    if (choices & 1)
        outcome.error = input.ConsumeRandomLengthString(256);
    if (choices & 2)
        outcome.count = input.ConsumeIntegral<long long>();
    if (choices & 4)
        outcome.value = input.ConsumeRemainingBytesAsString();

    const std::string line = tabuscan::cli::JsonLineOf(outcome);
    Require(IsValidUtf8(line), "the line is valid UTF-8", {line});
    Require(std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
            "the line holds no control character, a line end least of all", {line});
    nlohmann::ordered_json read;
    try {
        read = nlohmann::ordered_json::parse(line);
    } catch (const nlohmann::json::exception& e) {
        Fail("the line is JSON", {line, e.what()});
    }
    Require(read.is_object(), "the line is an object", {line});

    std::vector<std::pair<std::string, std::string>> expected;
    if (!outcome.source.empty())
        expected.emplace_back("source", outcome.source);
    if (!outcome.schema.empty())
        expected.emplace_back("schema", outcome.schema);
    expected.emplace_back("table", outcome.table);
    expected.emplace_back("column", outcome.column);
    expected.emplace_back("ref", outcome.columnRef);
    if (outcome.error)
        expected.emplace_back("error", *outcome.error);
    std::vector<std::string> keys;
    for (const auto& field : expected)
        keys.push_back(field.first);
    if (!outcome.error)
        keys.push_back("match");
    if (outcome.count)
        keys.push_back("count");
    if (outcome.value)
        keys.push_back("value");
    std::vector<std::string> keysRead;
    for (const auto& field : read.items())
        keysRead.push_back(field.key());
    Require(keysRead == keys, "the line has the outcome's fields, in their order, and no others", {line});
    for (const auto& [key, value] : expected) {
        const auto field = read.find(key);
        if (field == read.end() || !field->is_string() || field->get<std::string>() != AsRead(value))
            Fail("the line gives back each name and the error", {key, value, line});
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
    return 0;
}
