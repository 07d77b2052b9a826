#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

// A database made from a seed for the differential test: odd names (blanks,
// "]", "'", '"', ".", Czech and CJK letters, the longest names the server
// keeps, reserved words), several schemas where the server has them, mixed
// types and collations, NULLs, empty and long values, and search texts planted
// with near misses. The same seed makes the same database on the same server.
namespace tabuscan::test {

enum class Dialect { MariaDb, Tsql };

struct ColumnModel {
    std::string name;
    std::string type;           // as the statement creates it, collation included
    bool text = false;          // has a collation: the tool lists and probes it
    bool caseSensitive = false; // its collation tells letter case apart
};

// A cell: NULL, or for a text column its value, for any other column the literal that writes it.
using Cell = std::optional<std::string>;

struct TableModel {
    std::string schema, name;
    std::vector<ColumnModel> columns;
    std::vector<std::vector<Cell>> rows;
    std::string definition; // a view's select, its values the server's; empty for a table
};

struct DatabaseModel {
    Dialect dialect = Dialect::MariaDb;
    std::string defaultSchema;
    std::vector<std::string> schemas; // beside the default one, which exists already
    std::vector<TableModel> tables;   // and views
    std::vector<std::string> texts;   // the search texts, planted in the values
};

// A random number source whose sequence depends on the seed alone.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_engine(seed) {}
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(m_engine() % n); }
    std::size_t Between(std::size_t low, std::size_t high) { return low + Below(high - low + 1); }
    bool Percent(unsigned percent) { return Below(100) < percent; }
    template <typename T>
    const T& Pick(const std::vector<T>& items)
    {
        return items[Below(items.size())];
    }

private:
    std::mt19937_64 m_engine;
};

// With avoidKnownFaults, the database holds nothing that meets a fault found
// and reported already (each is named where it is left out): the seed makes
// the same database otherwise.
DatabaseModel GenerateDatabase(std::uint64_t seed, Dialect dialect, const std::string& defaultSchema, bool avoidKnownFaults);

// A name in brackets, or in double quotes (" doubled) when it holds "]", as
// the tool writes names with --all-schemas: the T-SQL engine refuses "]]".
std::string Quoted(const std::string& name);

// The statements that make the model's schemas, tables and rows in an empty database.
std::vector<std::string> CreationStatements(const DatabaseModel& model);

} // namespace tabuscan::test
