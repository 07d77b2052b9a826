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
    // Closes our end of its standard output, as a reader that has read enough.
    void CloseOutput();
    // Waits for the end; a program still running after the limit is killed
    // (status 128 + SIGKILL), so that a hanging program fails a test, not hangs it.
    Finished Wait(std::chrono::seconds limit = std::chrono::seconds(120));

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_outSoFar;
};

// A program run on a pseudo-terminal as from a shell with job control: its
// standard input, output and error are the terminal, and it is the terminal's
// foreground process group, so that Ctrl-Z stops it. POSIX.
class TerminalProcess {
public:
    TerminalProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment = {});
    ~TerminalProcess();
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    // Keys typed at the terminal: "\x03" is Ctrl-C, "\x1c" Ctrl-\\, "\x1a" Ctrl-Z, "\x04" Ctrl-D.
    void Type(const std::string& keys);
    // Whether the terminal echoes what is typed now.
    bool Echoes() const;
    // Waits until the terminal's echo is as asked; false when the time is up first.
    bool WaitForEcho(bool on, std::chrono::seconds limit);
    // Whether the program is stopped (Ctrl-Z); waits for that at most the limit.
    bool WaitForStop(std::chrono::seconds limit);
    // Sends the signal to the program (SIGCONT as fg does).
    void Signal(int signal);
    // Waits for the end, reading what the terminal shows; kills the program after the limit.
    Finished Wait(std::chrono::seconds limit = std::chrono::seconds(60));

private:
    pid_t Program() const;
    void ReadShown();

    pid_t m_pid = -1; // the session leader, which waits for the program as a shell does
    int m_master = -1;
    int m_slave = -1; // kept open, so that the terminal's settings outlive the program
    std::string m_shown;
};

// Runs the program to its end.
Finished RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment = {}, const std::string& input = {},
                  const std::string& outputFile = {});

} // namespace tabuscan::test
