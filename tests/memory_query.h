#pragma once

#include "search/query.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A database server in memory, for the tests of what runs over the abstract
// query: the order of statements, failures, interrupts and parallel work,
// without a server and at the moments a test chooses.
namespace tabuscan::test {

// A statement's result: its column names and its rows, a text per column.
struct MemoryResult {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

class MemoryServer {
public:
    // Gives each statement's result, or throws the Error the statement fails with.
    using Answer = std::function<MemoryResult(const std::string& statement)>;

    explicit MemoryServer(Answer answer);

    // A query with a connection of its own, made on its first statement.
    std::unique_ptr<Query> MakeQuery();
    std::function<std::unique_ptr<Query>()> QueryMaker();

    // The statements the predicate takes wait, once sent, until Release or an
    // interrupt of their query.
    void Hold(std::function<bool(const std::string& statement)> which);
    void Release();
    // Whether as many statements as given are waiting within the limit.
    bool AwaitHeld(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Whether as many statements as given have been answered within the limit.
    bool AwaitAnswered(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Every connect fails from now on, with this message.
    void RefuseConnections(std::string message);

    // The statements sent, in the order they were sent, from every connection.
    std::vector<std::string> Statements() const;
    int ConnectionsMade() const;
    int MostConnectionsAtOnce() const;
    int MostStatementsAtOnce() const;

private:
    friend class MemoryQuery;
    // Runs the statement as a connection sends it: counted, held if asked,
    // answered; throws Interrupted once the connection is interrupted (its
    // flag is read under this server's mutex).
    MemoryResult Execute(const std::string& statement, const bool& interrupted);
    // A connection is made (true) or let go (false); Connect throws the refusal.
    void Connect();
    void Disconnect();
    // A connection's interrupt flag has been set under the mutex.
    void Interrupt(bool& interrupted);

    Answer m_answer;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<bool(const std::string&)> m_hold;
    std::size_t m_held = 0;
    std::size_t m_answered = 0;
    std::string m_refusal;
    std::vector<std::string> m_statements;
    int m_connectionsMade = 0;
    int m_connections = 0;
    int m_mostConnections = 0;
    int m_statementsUnderWay = 0;
    int m_mostStatements = 0;
};

} // namespace tabuscan::test
