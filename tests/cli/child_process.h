#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tabuscan::test {

struct Finished {
    int status = -1; // the exit status; 128 + N when signal N ended the process
    std::string out;
    std::string err;
};

// A program run with arguments, extra environment variables and standard
// input, its output collected (or its standard output sent to a file). POSIX.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment = {}, const std::string& input = {},
                 const std::string& outputFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads standard output until it holds the text or the time is up; what it holds.
    const std::string& ReadOutputUntil(const std::string& text, std::chrono::seconds limit);
    void Signal(int signal);
    // Waits for the end; a program still running after the limit is killed
    // (status 128 + SIGKILL), so that a hanging program fails a test, not hangs it.
    Finished Wait(std::chrono::seconds limit = std::chrono::seconds(120));

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_outSoFar;
};

// Runs the program to its end.
Finished RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment = {}, const std::string& input = {},
                  const std::string& outputFile = {});

} // namespace tabuscan::test
