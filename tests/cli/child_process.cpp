#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tabuscan::test {
namespace {

void Require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("ChildProcess: ") + what);
}

// Appends what the descriptor has now; false at its end.
bool ReadSome(int fd, std::string& into)
{
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0)
        into.append(buffer, static_cast<std::size_t>(got));
    return got > 0 || (got < 0 && errno == EINTR);
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, const std::string& input,
                           const std::string& outputFile)
{
    int in[2], out[2], err[2];
    Require(pipe(in) == 0 && pipe(out) == 0 && pipe(err) == 0, "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    if (outputFile.empty())
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);

    std::vector<std::string> argumentTexts = {program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!environment.contains(text.substr(0, text.find('='))))
            environmentTexts.push_back(text);
    }
    for (const auto& [name, value] : environment)
        environmentTexts.push_back(name + "=" + value);
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (auto& text : texts)
            list.push_back(text.data());
        list.push_back(nullptr);
        return list;
    };
    auto argv = pointers(argumentTexts);
    auto envp = pointers(environmentTexts);
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Require(spawned == 0, "posix_spawn");
    // Small inputs only: the pipe takes them whole before the child reads.
    Require(write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size()), "write");
    close(in[1]);
    m_out = out[0];
    m_err = err[0];
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        close(m_out);
    if (m_err >= 0)
        close(m_err);
}

const std::string& ChildProcess::ReadOutputUntil(const std::string& text, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_outSoFar.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{m_out, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0 && !ReadSome(m_out, m_outSoFar))
            break;
    }
    return m_outSoFar;
}

void ChildProcess::Signal(int signal)
{
    kill(m_pid, signal);
}

Finished ChildProcess::Wait(std::chrono::seconds limit)
{
    Finished finished;
    finished.out = std::move(m_outSoFar);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Both pipes at once: a child that fills one while we wait on the other would stall.
    pollfd streams[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    std::string* into[2] = {&finished.out, &finished.err};
    for (int open = 2; open > 0;) {
        if (poll(streams, 2, 100) == 0 && std::chrono::steady_clock::now() > deadline)
            kill(m_pid, SIGKILL);
        for (int i = 0; i < 2; ++i)
            if (streams[i].fd >= 0 && (streams[i].revents & (POLLIN | POLLHUP)) && !ReadSome(streams[i].fd, *into[i])) {
                streams[i].fd = -1;
                --open;
            }
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return finished;
}

Finished RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment, const std::string& input,
                  const std::string& outputFile)
{
    return ChildProcess(program, arguments, environment, input, outputFile).Wait();
}

} // namespace tabuscan::test
