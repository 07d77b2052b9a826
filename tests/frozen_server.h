#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/types.h>

namespace tabuscan::test {

// The private test server stopped with SIGSTOP for as long as this lives, as
// a server that froze: the kernel still takes connections, nothing answers.
// Linux only (it reads /proc).
class FrozenServer {
public:
    FrozenServer() : m_pid(ServerProcess())
    {
        if (kill(m_pid, SIGSTOP) != 0)
            throw std::runtime_error("cannot stop the test server");
        // The signal stops the server's threads one by one: a statement sent
        // before the last has stopped could still be answered.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!EveryThreadStopped()) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the test server did not stop");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FrozenServer() { Thaw(); }
    // The server answers again.
    void Thaw() const { kill(m_pid, SIGCONT); }
    FrozenServer(const FrozenServer&) = delete;
    FrozenServer& operator=(const FrozenServer&) = delete;

private:
    bool EveryThreadStopped() const
    {
        const std::filesystem::path tasks = "/proc/" + std::to_string(m_pid) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks)) {
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // The state follows the name, which stands in parentheses.
            const auto nameEnd = line.rfind(')');
            if (nameEnd == std::string::npos || nameEnd + 2 >= line.size() || line[nameEnd + 2] != 'T')
                return false;
        }
        return true;
    }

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
