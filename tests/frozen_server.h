#pragma once

#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>

#include <signal.h>
#include <sys/types.h>

namespace tabuscan::test {

// The private test server stopped with SIGSTOP for as long as this lives, as
// a server that froze: the kernel still takes connections, nothing answers.
// POSIX only.
class FrozenServer {
public:
    FrozenServer() : m_pid(ServerProcess())
    {
        if (kill(m_pid, SIGSTOP) != 0)
            throw std::runtime_error("cannot stop the test server");
    }
    ~FrozenServer() { kill(m_pid, SIGCONT); }
    FrozenServer(const FrozenServer&) = delete;
    FrozenServer& operator=(const FrozenServer&) = delete;

private:
    static pid_t ServerProcess()
    {
        std::ifstream file(std::string(TABUSCAN_TEST_DB_DIR) + "/pid");
        long pid = 0;
        if (!(file >> pid) || pid <= 0)
            throw std::runtime_error("no process id of the test server in " TABUSCAN_TEST_DB_DIR);
        return static_cast<pid_t>(pid);
    }

    pid_t m_pid;
};

} // namespace tabuscan::test
