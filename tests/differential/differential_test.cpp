// tabuscan-cli held against an oracle of the test's own, on databases made
// from seeds (generated_database.h): the oracle reads every value back with
// its own statements and decides in the client which columns hold each text
// (like_oracle.h); every strategy, --jobs 1 and 3, with and without
// --all-schemas (and --views), the pattern and -F, text and JSON lines are
// compared with it and with each other; so are the lines of each text of a
// run that searches every text at once (-F).
//
// TABUSCAN_DIFF_SEED=N runs seed N alone (a failure names its seed);
// TABUSCAN_DIFF_SEEDS=N runs N random seeds after the fixed ones;
// TABUSCAN_DIFF_KNOWN_FAULTS=1 makes databases that meet the faults found and
// reported already, which they otherwise leave out. The database
// of the last seed stays on the server as made: "diff" on the MariaDB test
// server (data source tabuscan-diff), tabuscan_diff on the T-SQL engine.

#include "../cli/child_process.h"
#include "../cli/output_lines.h"
#include "common/letter_case.h"
#include "connection/odbc.h"
#include "connection/utf16.h"
#include "generated_database.h"
#include "like_oracle.h"
#include "test_database.h"
#include "tsql_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <tuple>

namespace tabuscan::test {
namespace {

const std::string kCli = TABUSCAN_CLI;
const std::string kErrorMarker = "********* Chyba:";
const std::string kNotReachedNote = "tabuscan-cli: tables not searched, as their bare names do not reach them "
                                    "(--all-schemas searches every schema): ";
// Between them, every kind of name, text, table and view on both servers (twins and
// "schema.table" names on the T-SQL engine), texts outside ASCII and in CJK.
const std::vector<std::uint64_t> kFixedSeeds = {2, 5};

// Where a database is made and searched, and how the tool and the oracle reach it.
struct Server {
    Dialect dialect;
    std::string defaultSchema;
    std::vector<std::string> where; // the command line's -d or -c and -U
    std::string password;
    ConnectTarget target;        // the oracle's own connection
    std::function<void()> empty; // makes the database empty
};

// Runs a statement that returns no rows: SQL_NO_DATA (FreeTDS, for a statement that changed none) is success.
void Run(const Connection& connection, const std::string& statement)
{
    Statement handle(connection);
    std::u16string wide = ToUtf16(statement);
    const SQLRETURN rc =
        SQLExecDirectW(handle.get(), reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLINTEGER>(wide.size()));
    try {
        if (rc != SQL_NO_DATA)
            Check(rc, SQL_HANDLE_STMT, handle.get(), "SQLExecDirect");
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + "\nin: " + statement.substr(0, 400));
    }
}

// MariaDB's driver 3.1.15, asked for UTF-16, drops a value's last character
// for each character U+xxD8 to U+xxDB in it (Ú): names and values are read
// as hex digits of their UTF-8.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

Server MariaDbServer()
{
    const std::string source = "tabuscan-diff";
    ConnectTarget target;
    target.dataSource = source;
    target.userId = kLogin;
    target.password = kPassword;
    Server server{Dialect::MariaDb, "diff", {"-d", source, "-U", kLogin}, kPassword, target, {}};
    server.empty = [target] {
        const Connection connection(target);
        std::vector<std::pair<std::string, std::string>> objects;
        Statement list(connection);
        list.ExecDirect("select hex(table_name), table_type from information_schema.tables where table_schema = database()");
        while (list.Fetch())
            objects.emplace_back(FromHex(*list.Text(1)), *list.Text(2));
        for (const auto& [name, type] : objects)
            Run(connection, (type == "VIEW" ? "drop view " : "drop table ") + Quoted(name));
    };
    return server;
}

std::optional<Server> TsqlEngineServer()
{
    const auto tsql = TsqlServerFromEnvironment();
    if (!tsql)
        return std::nullopt;
    const std::string database = "tabuscan_diff";
    ConnectTarget target;
    target.connectionString = tsql->OdbcConnectionString(database);
    target.userId = tsql->login;
    target.password = tsql->password;
    ConnectTarget master = target;
    master.connectionString = tsql->OdbcConnectionString("master");
    Server server{Dialect::Tsql,  "dbo",  {"-c", tsql->OdbcConnectionString(database), "-U", tsql->login},
                  tsql->password, target, {}};
    server.empty = [master, database] {
        const Connection connection(master);
        Run(connection, "drop database if exists " + database);
        Run(connection, "create database " + database);
    };
    return server;
}

// ---- The oracle: what the lines of a run must be ----

// For each listed column: its line, an error line, either its line or none, or no line.
enum class Expect { Match, Error, Either, None };

struct ExpectedLine {
    std::string ref;
    Expect expect;
    std::string table;        // the listed table as [schema].[table], whose lines come together
    const TableModel* probed; // the table whose values decide
    std::size_t column;       // its position there
};

struct Expectation {
    std::vector<ExpectedLine> lines;     // one for each column listed
    std::vector<std::string> notReached; // [schema].[table] of tables the bare name does not reach
    std::size_t tables = 0, columns = 0;
};

// Each text column's values as the server holds them, read by the oracle's
// own statement. MariaDB's come as hex digits of their UTF-8 (FromHex), the
// engine's as nvarchar: it sends varchar in its code page, "?" for a letter
// outside it that the value (and LIKE) keeps.
using TableValues = std::map<std::size_t, std::vector<std::optional<std::string>>>;

TableValues ReadValues(const Connection& connection, const DatabaseModel& model, const TableModel& table)
{
    TableValues values;
    std::string select;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        if (!table.columns[c].text)
            continue;
        values[c];
        const std::string column = Quoted(table.columns[c].name);
        select += (select.empty() ? "select " : ", ")
            + (model.dialect == Dialect::Tsql ? "cast(" + column + " as nvarchar(max))" : "hex(" + column + ")");
    }
    if (values.empty())
        return values;
    Statement statement(connection);
    statement.ExecDirect(select + " from " + (model.dialect == Dialect::Tsql ? Quoted(table.schema) + "." : std::string())
                         + Quoted(table.name));
    while (statement.Fetch()) {
        SQLUSMALLINT field = 1;
        for (auto& [column, read] : values) {
            auto value = statement.Text(field++);
            read.push_back(value && model.dialect == Dialect::MariaDb ? FromHex(*value) : value);
        }
    }
    return values;
}

std::u32string WithoutTrailingBlanks(const std::u32string& text)
{
    const auto end = text.find_last_not_of(U' ');
    return text.substr(0, end == std::u32string::npos ? 0 : end + 1);
}

// Whether a value holds the text: Match or None; Either where the T-SQL
// engine may decide either way: where the value's trailing blanks decide
// (char(n) pads them; SQL Server's LIKE ignores those of the value, the
// engine's in part), or its letters outside ASCII in a class (ClassOutsideAscii).
Expect ValueHolds(const std::u32string& value, const std::vector<LikeToken>& pattern, Letters letters, Dialect dialect)
{
    const bool holds = Matches(pattern, value, letters);
    if (dialect == Dialect::Tsql)
        for (const bool engine : {Matches(pattern, WithoutTrailingBlanks(value), letters),
                                  Matches(pattern, value, letters, ClassOutsideAscii::Always),
                                  Matches(pattern, value, letters, ClassOutsideAscii::Never),
                                  Matches(pattern, value, letters, ClassOutsideAscii::OneByte)})
            if (engine != holds)
                return Expect::Either;
    return holds ? Expect::Match : Expect::None;
}

// Whether the column holds the text: Match where a value does, else Either where one may.
Expect ColumnHolds(const std::vector<std::optional<std::string>>& values, const std::vector<LikeToken>& pattern,
                   Letters letters, Dialect dialect)
{
    Expect column = Expect::None;
    for (const auto& value : values) {
        if (!value)
            continue;
        const Expect expect = ValueHolds(Utf32(*value), pattern, letters, dialect);
        if (expect == Expect::Match)
            return expect;
        if (expect == Expect::Either)
            column = expect;
    }
    return column;
}

struct Oracle {
    const DatabaseModel& model;
    std::map<const TableModel*, TableValues> values;

    // The table that the bare name reaches: object_id(N'name') as the server reads it.
    const TableModel* Reached(const TableModel& table) const
    {
        if (model.dialect == Dialect::MariaDb)
            return &table; // the test server's object_id takes the name whole, in its one schema
        const auto dot = table.name.find('.');
        const std::string schema = dot == std::string::npos ? model.defaultSchema : table.name.substr(0, dot);
        const std::string name = dot == std::string::npos ? table.name : table.name.substr(dot + 1);
        for (const auto& other : model.tables)
            if (EqualIgnoringAsciiCase(other.schema, schema) && EqualIgnoringAsciiCase(other.name, name))
                return &other;
        return nullptr;
    }

    // Whether the window's probe of the bare names cannot run: a table name
    // with a dot names in its FROM only the part before the dot (the window
    // cuts the table out of its column reference at the first dot); the
    // T-SQL engine refuses "]]" in brackets.
    bool BareProbeFails(const std::string& table, const std::string& column) const
    {
        if (table.find('.') != std::string::npos)
            return true;
        return model.dialect == Dialect::Tsql
            && (table.find(']') != std::string::npos || column.find(']') != std::string::npos);
    }

    Expectation Expected(const std::vector<LikeToken>& pattern, bool allSchemas, bool views) const
    {
        Expectation expectation;
        for (const auto& table : model.tables) {
            if (!table.definition.empty() && !views)
                continue;
            ++expectation.tables;
            const std::string qualified = Quoted(table.schema) + "." + Quoted(table.name);
            const TableModel* probed = allSchemas ? &table : Reached(table);
            if (probed != &table)
                expectation.notReached.push_back(qualified);
            if (!probed)
                continue;
            for (std::size_t c = 0; c < probed->columns.size(); ++c) {
                const ColumnModel& column = probed->columns[c];
                if (!column.text)
                    continue;
                ++expectation.columns;
                const std::string ref =
                    allSchemas ? qualified + "." + Quoted(column.name) : table.name + ".[" + column.name + "]";
                if (!allSchemas && BareProbeFails(table.name, column.name)) {
                    expectation.lines.push_back({ref, Expect::Error, qualified, probed, c});
                    continue;
                }
                const Expect expect = ColumnHolds(values.at(probed).at(c), pattern,
                                                  LettersOf(model.dialect, column.caseSensitive), model.dialect);
                expectation.lines.push_back({ref, expect, qualified, probed, c});
            }
        }
        return expectation;
    }
};

// ---- A run of the command line and its lines ----

struct Way {
    std::string strategy;
    int jobs;
    bool allSchemas;
    bool views; // with allSchemas
    bool fixed;
    bool json;

    std::vector<std::string> Options() const
    {
        std::vector<std::string> options = {"--strategy", strategy, "--jobs", std::to_string(jobs)};
        if (allSchemas)
            options.push_back("--all-schemas");
        if (views)
            options.push_back("--views");
        if (fixed)
            options.push_back("-F");
        if (json)
            options.insert(options.end(), {"--format", "json"});
        return options;
    }
};

// Each strategy, number of jobs and scope (every schema: with views where
// there are 3 jobs); the pattern and -F in turn over the texts, or both where
// runs are cheap; text and JSON in turn.
std::vector<Way> WaysFor(std::size_t textIndex, bool asPattern, bool everyCombination)
{
    std::vector<Way> ways;
    std::size_t k = 0;
    for (const char* strategy : {"column", "table"})
        for (int jobs : {1, 3})
            for (bool allSchemas : {false, true}) {
                const bool views = allSchemas && jobs == 3;
                if (everyCombination) {
                    for (bool fixed : {false, true})
                        if (fixed || asPattern)
                            ways.push_back({strategy, jobs, allSchemas, views, fixed, (k + fixed + textIndex) % 2 == 1});
                } else {
                    const bool fixed = !asPattern || (k + textIndex) % 2 == 1;
                    ways.push_back({strategy, jobs, allSchemas, views, fixed, (k / 2 + textIndex) % 2 == 1});
                }
                ++k;
            }
    return ways;
}

struct SeenLine {
    std::string ref;
    bool error;
    std::string text;     // the whole line as the text format writes it, without its text's label
    std::string searched; // with several texts: the text the line says it is for, as it says it
};

struct Seen {
    int status = -1;
    std::vector<SeenLine> lines;
    std::string err;
    std::vector<std::string> problems;     // of the output's form
    std::optional<nlohmann::json> summary; // JSON's

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& line : lines)
            texts.push_back(line.searched.empty() ? line.text : line.searched + "\t" + line.text);
        return texts;
    }
};

// One text as TEXT; several, each as --text=TEXT (a text may begin with "-").
std::unique_ptr<ChildProcess> StartCli(const Server& server, const Way& way, const std::vector<std::string>& texts)
{
    std::vector<std::string> arguments = {"-q"};
    arguments.insert(arguments.end(), server.where.begin(), server.where.end());
    const auto options = way.Options();
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (texts.size() == 1)
        arguments.insert(arguments.end(), {"--", texts.front()});
    else
        for (const auto& text : texts)
            arguments.push_back("--text=" + text);
    return std::make_unique<ChildProcess>(kCli, arguments,
                                          std::map<std::string, std::string>{{"TABUSCAN_PASSWORD", server.password}});
}

// A text as a text line of several names it: the backslash doubled (the
// texts hold no control character, which it would write as an escape too).
std::string TextLabel(const std::string& text)
{
    std::string label;
    for (const char c : text)
        label += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return label;
}

// severalTexts: each line says which text it is for (a text line begins with
// it and a tab, a JSON line has "text"), which a line of one text does not.
Seen ReadOutput(const Way& way, const Finished& finished, bool severalTexts)
{
    Seen seen{finished.status, {}, finished.err, {}, {}};
    const auto lines = Lines(finished.out);
    if (!way.json) {
        for (const auto& whole : lines) {
            std::string line = whole, searched;
            if (severalTexts) {
                const auto tab = whole.find('\t');
                if (tab == std::string::npos) {
                    seen.problems.push_back("a line that does not say its text: " + whole);
                    continue;
                }
                searched = whole.substr(0, tab);
                line = whole.substr(tab + 1);
            }
            const auto marker = line.find(kErrorMarker);
            seen.lines.push_back({line.substr(0, marker), marker != std::string::npos, line, searched});
        }
        return seen;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        nlohmann::json object;
        try {
            object = nlohmann::json::parse(lines[i]);
        } catch (const std::exception& e) {
            seen.problems.push_back("not JSON: " + lines[i] + " (" + e.what() + ")");
            continue;
        }
        if (object.contains("summary")) {
            if (i + 1 != lines.size())
                seen.problems.push_back("the summary is not the last line: " + lines[i]);
            seen.summary = object["summary"];
            continue;
        }
        try {
            const std::string ref = object.at("ref"), table = object.at("table"), column = object.at("column");
            const std::string composed = way.allSchemas
                ? Quoted(object.at("schema")) + "." + Quoted(table) + "." + Quoted(column)
                : table + ".[" + column + "]";
            if (ref != composed)
                seen.problems.push_back("\"ref\" is not its schema, table and column: " + lines[i]);
            if (!way.allSchemas && object.contains("schema"))
                seen.problems.push_back("\"schema\" without --all-schemas: " + lines[i]);
            const bool error = object.contains("error");
            if (!error && object.at("match") != true)
                seen.problems.push_back("neither a match nor an error: " + lines[i]);
            if (object.contains("text") != severalTexts)
                seen.problems.push_back(std::string(severalTexts ? "no \"text\" among several texts: "
                                                                 : "\"text\" with one text: ")
                                        + lines[i]);
            seen.lines.push_back({ref, error, error ? ref + kErrorMarker + object.at("error").get<std::string>() : ref,
                                  object.value("text", "")});
        } catch (const std::exception& e) {
            seen.problems.push_back("a line without its fields: " + lines[i] + " (" + e.what() + ")");
        }
    }
    if (!seen.summary)
        seen.problems.push_back("no summary");
    return seen;
}

// ---- Comparing ----

// A value as a report shows it: control characters visible, a long one cut in the middle.
std::string Shown(const std::optional<std::string>& value)
{
    if (!value)
        return "NULL";
    std::u32string text = Utf32(*value);
    const std::size_t length = text.size();
    if (length > 120)
        text = text.substr(0, 50) + U"…" + text.substr(length - 50);
    std::string shown = "'";
    for (char c : Utf8(text))
        shown += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    return shown + "'" + (length > 120 ? " (" + std::to_string(length) + " characters)" : "");
}

class Comparison {
public:
    Comparison(const Oracle& oracle, const Expectation& expectation, const Way& way)
        : m_oracle(oracle), m_expectation(expectation), m_way(way)
    {
    }

    // What differs between the run and the oracle, one line each; none when they agree.
    std::vector<std::string> Differences(const Seen& seen, const std::vector<std::string>& formProblems) const;
    // Of those, what the lines alone differ in: each column's, and their order.
    std::vector<std::string> LineDifferences(const Seen& seen) const;
    // Of those, what standard error and the exit status differ in.
    std::vector<std::string> EndDifferences(const Seen& seen) const;

private:
    std::string Key(const std::string& ref) const
    {
        // The T-SQL engine's catalogs give names in lower case (ASCII letters), where SQL Server keeps them.
        return m_oracle.model.dialect == Dialect::Tsql ? AsciiLowered(ref) : ref;
    }
    std::string Explained(const ExpectedLine& line) const;
    void CompareLines(const Seen& seen, std::vector<std::string>& differences) const;
    void CompareOrder(const Seen& seen, std::vector<std::string>& differences) const;
    void CompareErr(const Seen& seen, std::vector<std::string>& differences) const;

    const Oracle& m_oracle;
    const Expectation& m_expectation;
    const Way& m_way;
};

std::string Comparison::Explained(const ExpectedLine& line) const
{
    const TableModel& table = *line.probed;
    const ColumnModel& column = table.columns[line.column];
    std::string values;
    for (const auto& value : m_oracle.values.at(&table).at(line.column))
        values += " " + Shown(value);
    return " [column " + Quoted(table.schema) + "." + Quoted(table.name) + "." + Quoted(column.name) + " " + column.type
        + ", values:" + values + "]";
}

void Comparison::CompareLines(const Seen& seen, std::vector<std::string>& differences) const
{
    struct Counts {
        std::size_t match = 0, error = 0, either = 0, seenMatch = 0, seenError = 0;
        const ExpectedLine* expected = nullptr;
        std::vector<std::string> seenLines;
    };
    std::map<std::string, Counts> byRef;
    for (const auto& line : m_expectation.lines) {
        auto& counts = byRef[Key(line.ref)];
        counts.expected = &line;
        counts.match += line.expect == Expect::Match;
        counts.error += line.expect == Expect::Error;
        counts.either += line.expect == Expect::Either;
    }
    for (const auto& line : seen.lines) {
        auto& counts = byRef[Key(line.ref)];
        (line.error ? counts.seenError : counts.seenMatch)++;
        counts.seenLines.push_back(line.text);
    }
    for (const auto& [ref, counts] : byRef) {
        const std::string explained = counts.expected ? Explained(*counts.expected) : "";
        if (counts.seenMatch < counts.match)
            differences.push_back("missing: " + ref + " (the oracle finds the text)" + explained);
        if (counts.seenMatch > counts.match + counts.either)
            differences.push_back(
                "unexpected: " + ref
                + (counts.expected ? " (the oracle finds no value that holds the text)" : " (no such column in the listing)")
                + explained);
        if (counts.seenError < counts.error)
            differences.push_back("missing: an error line for " + ref + " (its bare name cannot be probed)");
        if (counts.seenError > counts.error)
            for (const auto& line : counts.seenLines)
                if (line.find(kErrorMarker) != std::string::npos)
                    differences.push_back("unexpected error: " + line + explained);
    }
}

void Comparison::CompareOrder(const Seen& seen, std::vector<std::string>& differences) const
{
    // Each listed table's lines come together, in its columns' order.
    std::map<std::string, const ExpectedLine*> byRef;
    std::map<std::string, std::size_t> instances; // listings of a table: a twin's bare name lists another's columns
    for (const auto& line : m_expectation.lines)
        byRef[Key(line.ref)] = &line;
    for (const auto& table : m_oracle.model.tables)
        ++instances[Key(m_way.allSchemas ? Quoted(table.schema) + "." + Quoted(table.name) : table.name)];
    std::map<std::string, std::size_t> runs;
    const ExpectedLine* previous = nullptr;
    for (const auto& line : seen.lines) {
        const auto found = byRef.find(Key(line.ref));
        if (found == byRef.end())
            continue;
        const ExpectedLine* current = found->second;
        const std::string table = Key(m_way.allSchemas ? current->table : current->ref.substr(0, current->ref.rfind(".[")));
        if (!previous || previous->table != current->table || previous->column >= current->column)
            ++runs[table];
        previous = current;
    }
    for (const auto& [table, count] : runs)
        if (count > instances[table])
            differences.push_back("the lines of " + table + " are not together in its columns' order");
}

void Comparison::CompareErr(const Seen& seen, std::vector<std::string>& differences) const
{
    const auto& notReached = m_expectation.notReached;
    if (notReached.empty()) {
        if (!seen.err.empty())
            differences.push_back("standard error: " + seen.err);
        return;
    }
    const std::string note = kNotReachedNote + std::to_string(notReached.size()) + " of them: ";
    if (!Key(seen.err).starts_with(Key(note)) || Lines(seen.err).size() != 1) {
        differences.push_back("standard error does not name the " + std::to_string(notReached.size())
                              + " tables the bare names do not reach: " + seen.err);
        return;
    }
    for (const auto& table : notReached)
        if (Key(seen.err).find(Key(table)) == std::string::npos)
            differences.push_back("standard error does not name " + table + ": " + seen.err);
}

std::vector<std::string> Comparison::Differences(const Seen& seen, const std::vector<std::string>& formProblems) const
{
    std::vector<std::string> differences = formProblems;
    for (const auto& part : {LineDifferences(seen), EndDifferences(seen)})
        differences.insert(differences.end(), part.begin(), part.end());
    return differences;
}

std::vector<std::string> Comparison::LineDifferences(const Seen& seen) const
{
    std::vector<std::string> differences;
    CompareLines(seen, differences);
    CompareOrder(seen, differences);
    return differences;
}

std::vector<std::string> Comparison::EndDifferences(const Seen& seen) const
{
    std::vector<std::string> differences;
    CompareErr(seen, differences);
    const std::size_t errors = static_cast<std::size_t>(
        std::count_if(seen.lines.begin(), seen.lines.end(), [](const SeenLine& line) { return line.error; }));
    const int status = errors > 0 ? 2 : seen.lines.empty() ? 1 : 0;
    if (seen.status != status)
        differences.push_back("exit status " + std::to_string(seen.status) + ", where its lines say "
                              + std::to_string(status));
    return differences;
}

// The JSON summary's figures against the oracle's listing and the lines.
// The form's problems, and the JSON summary's figures against the oracle's listing and the lines.
std::vector<std::string> FormProblems(const Seen& seen, const Expectation& expectation)
{
    std::vector<std::string> problems = seen.problems;
    if (!seen.summary)
        return problems;
    const std::size_t errors = static_cast<std::size_t>(
        std::count_if(seen.lines.begin(), seen.lines.end(), [](const SeenLine& line) { return line.error; }));
    const nlohmann::json expected = {{"tables", expectation.tables},
                                     {"columns", expectation.columns},
                                     {"matches", seen.lines.size() - errors},
                                     {"errors", errors}};
    nlohmann::json figures = *seen.summary;
    figures.erase("seconds");
    if (figures != expected)
        problems.push_back("summary " + seen.summary->dump() + ", where the oracle's listing and the lines say "
                           + expected.dump());
    return problems;
}

// What two runs' lines differ in: the lines of one alone, or only their order.
std::string LinesApart(std::vector<std::string> these, std::vector<std::string> those)
{
    std::sort(these.begin(), these.end());
    std::sort(those.begin(), those.end());
    if (these == those)
        return ": the same lines in another order";
    std::string told;
    std::vector<std::string> alone;
    std::set_difference(these.begin(), these.end(), those.begin(), those.end(), std::back_inserter(alone));
    for (const auto& line : alone)
        told += "\n  here alone: " + line;
    alone.clear();
    std::set_difference(those.begin(), those.end(), these.begin(), these.end(), std::back_inserter(alone));
    for (const auto& line : alone)
        told += "\n  there alone: " + line;
    return told;
}

std::string ShownStatements(const DatabaseModel& model)
{
    std::string shown;
    for (const auto& statement : CreationStatements(model)) {
        const std::u32string text = Utf32(statement);
        shown += "  "
            + (text.size() > 300 ? Utf8(text.substr(0, 150)) + "…" + Utf8(text.substr(text.size() - 100)) : statement)
            + "\n";
    }
    return shown;
}

// Makes the model's database on the server, in place of the one there, and reads its values back.
Oracle MakeDatabase(const Server& server, const DatabaseModel& model)
{
    server.empty();
    Oracle oracle{model, {}};
    const Connection connection(server.target);
    for (const auto& statement : CreationStatements(model))
        Run(connection, statement);
    for (const auto& table : model.tables)
        oracle.values[&table] = ReadValues(connection, model, table);
    return oracle;
}

struct CliRun {
    std::optional<std::size_t> text; // of the model's texts; none: all of them in one run
    Way way;
    Seen seen;
};

// Every text searched every way, then every text at once each way with -F
// (which every text can be searched by), a few runs at once: a run on the
// T-SQL engine waits mostly for its catalog statement.
std::vector<CliRun> SearchEveryWay(const Server& server, const DatabaseModel& model)
{
    std::vector<CliRun> runs;
    const bool everyCombination = server.dialect == Dialect::MariaDb;
    for (std::size_t t = 0; t < model.texts.size(); ++t) {
        const bool asPattern = ParseLikePattern(U"%" + Utf32(model.texts[t]) + U"%", server.dialect).has_value();
        for (const Way& way : WaysFor(t, asPattern, everyCombination))
            runs.push_back({t, way, {}});
    }
    for (const Way& way : WaysFor(0, false, false))
        runs.push_back({std::nullopt, way, {}});
    constexpr std::size_t kAtOnce = 4;
    for (std::size_t first = 0; first < runs.size(); first += kAtOnce) {
        std::vector<std::unique_ptr<ChildProcess>> started;
        for (std::size_t r = first; r < std::min(first + kAtOnce, runs.size()); ++r) {
            const auto& text = runs[r].text;
            started.push_back(StartCli(server, runs[r].way, text ? std::vector{model.texts[*text]} : model.texts));
        }
        for (std::size_t r = first; r < first + started.size(); ++r)
            runs[r].seen = ReadOutput(runs[r].way, started[r - first]->Wait(), !runs[r].text);
    }
    return runs;
}

std::size_t MatchesExpected(const Expectation& expectation)
{
    return static_cast<std::size_t>(std::count_if(expectation.lines.begin(), expectation.lines.end(),
                                                  [](const ExpectedLine& line) { return line.expect == Expect::Match; }));
}

// A run of every text at once: each text's lines held to the oracle as a
// run of that text alone would be, the exit status, standard error and the
// summary to them all; the number of matching lines the oracle expected.
std::size_t CompareSeveralTexts(const Oracle& oracle, const CliRun& run, std::vector<std::string>& differences)
{
    const auto& texts = oracle.model.texts;
    const Way& way = run.way;
    std::vector<Expectation> expectations;
    for (const auto& text : texts)
        expectations.push_back(oracle.Expected(ContainsLiterally(Utf32(text)), way.allSchemas, way.views));
    // The tables, columns and tables not reached are those of the scope, the same for every text.
    differences = FormProblems(run.seen, expectations.front());
    const auto end = Comparison(oracle, expectations.front(), way).EndDifferences(run.seen);
    differences.insert(differences.end(), end.begin(), end.end());
    std::size_t expectedLines = 0, linesOfATextSearched = 0;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const std::string label = way.json ? texts[t] : TextLabel(texts[t]);
        Seen ofText;
        std::copy_if(run.seen.lines.begin(), run.seen.lines.end(), std::back_inserter(ofText.lines),
                     [&](const SeenLine& line) { return line.searched == label; });
        linesOfATextSearched += ofText.lines.size();
        expectedLines += MatchesExpected(expectations[t]);
        for (const auto& difference : Comparison(oracle, expectations[t], way).LineDifferences(ofText))
            differences.push_back("text \"" + texts[t] + "\": " + difference);
    }
    if (linesOfATextSearched != run.seen.lines.size())
        differences.push_back("lines that name no text searched");
    return expectedLines;
}

// Holds each run to the oracle, and to the first run of the same text, -F and
// scope; the number of matching lines the oracle expected in all.
std::size_t CompareEveryRun(const Oracle& oracle, const std::vector<CliRun>& runs, const std::string& replay)
{
    const DatabaseModel& model = oracle.model;
    std::size_t expectedLines = 0;
    std::map<std::tuple<std::size_t, bool, bool, bool>, const CliRun*> firstOfItsKind;
    for (const CliRun& run : runs) {
        const Way& way = run.way;
        const std::string what = replay
            + (run.text ? ", text \"" + model.texts[*run.text] + "\", " : ", every text at once, ")
            + testing::PrintToString(way.Options());
        std::vector<std::string> differences;
        if (!run.text) {
            expectedLines += CompareSeveralTexts(oracle, run, differences);
        } else {
            const std::u32string text = Utf32(model.texts[*run.text]);
            const Expectation expectation = oracle.Expected(
                way.fixed ? ContainsLiterally(text) : *ParseLikePattern(U"%" + text + U"%", model.dialect),
                way.allSchemas, way.views);
            expectedLines += MatchesExpected(expectation);
            const auto [earlier, first] =
                firstOfItsKind.try_emplace({*run.text, way.fixed, way.allSchemas, way.views}, &run);
            if (!first && earlier->second->seen.Texts() != run.seen.Texts())
                ADD_FAILURE() << what << ": other lines than " << testing::PrintToString(earlier->second->way.Options())
                              << LinesApart(run.seen.Texts(), earlier->second->seen.Texts());
            differences = Comparison(oracle, expectation, way).Differences(run.seen, FormProblems(run.seen, expectation));
        }
        if (differences.empty())
            continue;
        std::string told;
        for (const auto& difference : differences)
            told += "\n  " + difference;
        ADD_FAILURE() << what << ":" << told << "\n  seen:\n    " << testing::PrintToString(run.seen.Texts())
                      << "\n  standard error: " << run.seen.err;
    }
    return expectedLines;
}

void TestSeed(const Server& server, std::uint64_t seed)
{
    const char* knownFaults = std::getenv("TABUSCAN_DIFF_KNOWN_FAULTS");
    const DatabaseModel model =
        GenerateDatabase(seed, server.dialect, server.defaultSchema, !(knownFaults && std::string(knownFaults) == "1"));
    const auto start = std::chrono::steady_clock::now();
    const Oracle oracle = MakeDatabase(server, model);
    const auto made = std::chrono::steady_clock::now();
    const auto runs = SearchEveryWay(server, model);
    const auto searched = std::chrono::steady_clock::now();
    const std::string replay = "TABUSCAN_DIFF_SEED=" + std::to_string(seed);
    const std::size_t expectedLines = CompareEveryRun(oracle, runs, replay);
    std::size_t textColumns = 0;
    for (const auto& table : model.tables)
        textColumns += static_cast<std::size_t>(std::count_if(table.columns.begin(), table.columns.end(),
                                                              [](const ColumnModel& column) { return column.text; }));
    std::cout << replay << ": " << model.tables.size() << " tables and views, " << textColumns << " text columns, texts "
              << testing::PrintToString(model.texts) << ": " << runs.size() << " runs, " << expectedLines
              << " matching lines expected in all; made in " << std::chrono::duration<double>(made - start).count()
              << " s, searched in " << std::chrono::duration<double>(searched - made).count() << " s" << std::endl;
    if (testing::Test::HasFailure())
        std::cout << "The database of " << replay << ":\n" << ShownStatements(model);
}

std::vector<std::uint64_t> Seeds()
{
    if (const char* one = std::getenv("TABUSCAN_DIFF_SEED"); one && *one)
        return {std::stoull(one)};
    std::vector<std::uint64_t> seeds = kFixedSeeds;
    if (const char* more = std::getenv("TABUSCAN_DIFF_SEEDS"); more && *more) {
        std::random_device device;
        for (int n = std::stoi(more); n > 0; --n)
            seeds.push_back(device());
    }
    return seeds;
}

class Differential : public testing::TestWithParam<std::uint64_t> {};

TEST_P(Differential, OnTheMariaDbTestServer)
{
    const Server server = MariaDbServer();
    try {
        Connection probe(server.target);
    } catch (const std::exception& e) {
        FAIL() << "no data source tabuscan-diff (scripts/test makes it in DIR/differential.ini: "
                  "DBSERVER_DATA_SOURCES=DIR/differential.ini scripts/dbserver create DIR diff tabuscan-diff): "
               << e.what();
    }
    TestSeed(server, GetParam());
}

TEST_P(Differential, OnTheTsqlEngine)
{
    const auto server = TsqlEngineServer();
    if (!server)
        GTEST_SKIP() << "skipped: no T-SQL test server (scripts/test starts one when ../shared/tsql-engine is there)";
    TestSeed(*server, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Seed, Differential, testing::ValuesIn(Seeds()),
                         [](const testing::TestParamInfo<std::uint64_t>& seed) { return std::to_string(seed.param); });

} // namespace
} // namespace tabuscan::test
