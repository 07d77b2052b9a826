/*
 * Starts a program as a child and collects what it writes, in two ways. ChildProcess joins the
 * program's standard streams to pipes, and TerminalProcess puts it on a pseudo-terminal under a
 * session leader that plays a job-control shell. Both build argv and envp with ExecLists: the
 * parent's environment with the caller's variables set over it. ChildProcess writes its whole
 * input first; ReadOutputUntil gathers standard output into m_outSoFar, which Wait takes over
 * before reading both pipes and reaping. TerminalProcess finds the program as the terminal's
 * foreground group. Each Wait reports signal N as 128 + N and sets the pid to -1, so the
 * destructor leaves a reaped process alone.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

// The parent's own environment, which ExecLists copies: posix_spawn and execve take an explicit
// list, so without it a child would get only the caller's variables.
extern char** environ;

namespace tabuscan::test {
namespace {

// Throws a runtime_error that names the failed call, e.g. "ChildProcess: pipe", so a failure shows
// which system call it was.
void Require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("ChildProcess: ") + what);
}

// Appends what the descriptor has now; false at its end.
bool ReadSome(int fd, std::string& into)
{
    // A read of 0 is the end, with every writer closed, and makes the caller stop reading this
    // descriptor. EINTR counts as still open, so the read is tried again on the next poll; any
    // other error counts as the end.
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0)
        into.append(buffer, static_cast<std::size_t>(got));
    return got > 0 || (got < 0 && errno == EINTR);
}

// The texts of an exec's argument and environment lists, and the pointer lists to them.
struct ExecLists {
    // Drops each inherited entry whose name (the text before its first '=') the caller sets, then
    // appends the caller's entries, so no name appears twice. With TERM=xterm inherited and {TERM:
    // dumb} given, only TERM=dumb reaches the child. argv[0] is the program's path as given.
    ExecLists(const std::string& program, const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& environment)
    {
        argumentTexts = {program};
        argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (!environment.contains(text.substr(0, text.find('='))))
                environmentTexts.push_back(text);
        }
        for (const auto& [name, value] : environment)
            environmentTexts.push_back(name + "=" + value);
        // Built last, once the texts stop growing: the pointers point into argumentTexts and
        // environmentTexts, which must stay as they are while argv and envp are used.
        argv = Pointers(argumentTexts);
        envp = Pointers(environmentTexts);
    }
    static std::vector<char*> Pointers(std::vector<std::string>& texts)
    {
        std::vector<char*> list;
        for (auto& text : texts)
            list.push_back(text.data());
        // exec's lists end with a null pointer.
        list.push_back(nullptr);
        return list;
    }
    std::vector<std::string> argumentTexts;
    std::vector<std::string> environmentTexts;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, const std::string& input,
                           const std::string& outputFile)
{
    // in[0] becomes the child's standard input, with in[1] ours to write; out[1] and err[1] become
    // its standard output and error, with out[0] and err[0] ours to read.
    int in[2], out[2], err[2];
    Require(pipe(in) == 0 && pipe(out) == 0 && pipe(err) == 0, "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    // With outputFile, the child's standard output is that file, opened for writing without
    // O_CREAT, so the file must exist (the tests give /dev/full so that every write fails). out's
    // write end then goes unused and m_out reads its end at once.
    if (outputFile.empty())
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // After the dup2s the child keeps no pipe end but its standard streams: a copy of in[1] left
    // in it would keep its own standard input from ever reaching end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);

    ExecLists lists(program, arguments, environment);
    // posix_spawn, not posix_spawnp: program must be a path, since PATH is not searched.
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, lists.argv.data(), lists.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Our copies of the child's ends are closed before the result is checked, even when the spawn
    // failed; while we held out[1] or err[1], Wait would never see end of file on them.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Require(spawned == 0, "posix_spawn");
    // Small inputs only: the pipe takes them whole before the child reads.
    Require(write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size()), "write");
    // The child reads end of file after the input; with no input it reads it at once.
    close(in[1]);
    m_out = out[0];
    m_err = err[0];
}

// Only a child that Wait has not reaped (m_pid still > 0) is killed, and it is reaped here so that
// none is left behind.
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

// Polls in 100 ms slices, so the deadline is checked at least that often, and stops at the text,
// the deadline or the end of standard output. The search covers everything read so far, so a text
// already read returns at once. The reference is to m_outSoFar, which Wait later moves out.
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

// Only the child itself gets the signal.
void ChildProcess::Signal(int signal)
{
    kill(m_pid, signal);
}

// Later writes by the child to standard output find no reader; Wait then reads standard error
// alone.
void ChildProcess::CloseOutput()
{
    close(m_out);
    m_out = -1;
}

Finished ChildProcess::Wait(std::chrono::seconds limit)
{
    Finished finished;
    // out starts with what ReadOutputUntil already took, so nothing read before is lost.
    finished.out = std::move(m_outSoFar);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Both pipes at once: a child that fills one while we wait on the other would stall.
    pollfd streams[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    std::string* into[2] = {&finished.out, &finished.err};
    // open counts the streams not yet at their end: 2, or 1 after CloseOutput, whose fd of -1 poll
    // ignores. Past the deadline, each idle poll slice sends SIGKILL again until the pipes close
    // with the child.
    for (int open = (m_out >= 0) + 1; open > 0;) {
        if (poll(streams, 2, 100) == 0 && std::chrono::steady_clock::now() > deadline)
            kill(m_pid, SIGKILL);
        // POLLHUP too: a pipe whose writers are gone may report only that, and the read that
        // follows returns 0, the end.
        for (int i = 0; i < 2; ++i)
            if (streams[i].fd >= 0 && (streams[i].revents & (POLLIN | POLLHUP)) && !ReadSome(streams[i].fd, *into[i])) {
                streams[i].fd = -1;
                --open;
            }
    }
    int status = 0;
    // Reaped only after both pipes ended; m_pid of -1 keeps the destructor from killing it again.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    // E.g. exit(1) gives 1, SIGINT gives 130, and SIGKILL after the limit gives 137.
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return finished;
}

TerminalProcess::TerminalProcess(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::map<std::string, std::string>& environment)
{
    // Built before fork, so that the forked processes only make system calls and exec, allocating
    // nothing.
    ExecLists lists(program, arguments, environment);
    Require(openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) == 0, "openpty");
    m_pid = fork();
    Require(m_pid >= 0, "fork");
    // Leader side: setsid starts a session with no terminal, TIOCSCTTY makes the slave its
    // controlling terminal, and the slave becomes all three standard streams before the program is
    // forked off.
    if (m_pid == 0) {
        // The session leader: a shell's part, in calls that are safe after fork.
        setsid();
        ioctl(m_slave, TIOCSCTTY, 0);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(m_slave, fd);
        close(m_master);
        close(m_slave);
        const pid_t child = fork();
        if (child == 0) {
            // The program makes its own group, and the leader does the same for it below, so the
            // group exists whichever of the two runs first.
            setpgid(0, 0);
            sigset_t quiet;
            sigemptyset(&quiet);
            // A process outside the foreground that calls tcsetpgrp gets SIGTTOU, which would stop
            // it, so the signal is blocked for that one call.
            sigaddset(&quiet, SIGTTOU);
            sigprocmask(SIG_BLOCK, &quiet, nullptr);
            tcsetpgrp(STDIN_FILENO, getpid());
            sigprocmask(SIG_UNBLOCK, &quiet, nullptr);
            execve(program.c_str(), lists.argv.data(), lists.envp.data());
            // Reached only when execve fails.
            _exit(127);
        }
        setpgid(child, child);
        int status = 0;
        // The leader retries an interrupted wait and exits with the program's status, mapped as
        // Wait maps it, so the leader's status is the program's.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    // Non-blocking, so ReadShown's read returns -1 (EAGAIN) when nothing is waiting instead of
    // blocking.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

TerminalProcess::~TerminalProcess()
{
    // The program's group is killed first, then the leader, which alone is reaped here: the
    // program is the leader's child, not ours.
    if (m_pid > 0) {
        if (const pid_t program = Program(); program > 0)
            kill(-program, SIGKILL);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    close(m_master);
    close(m_slave);
}

// The terminal's foreground group, or -1 while it is still the leader's (before the program's
// tcsetpgrp) or when tcgetpgrp fails. The program made its own group, so the group's id is its
// pid.
pid_t TerminalProcess::Program() const
{
    const pid_t group = tcgetpgrp(m_master);
    return group != m_pid ? group : -1;
}

void TerminalProcess::ReadShown()
{
    // Takes everything the terminal shows until nothing is left. It is called on each turn of the
    // waiting loops, so the program's writes do not fill the terminal's buffer and block it.
    char buffer[4096];
    for (ssize_t got; (got = read(m_master, buffer, sizeof buffer)) > 0;)
        m_shown.append(buffer, static_cast<std::size_t>(got));
}

void TerminalProcess::Type(const std::string& keys)
{
    // The bytes go through the terminal as typed keys, so its settings decide what they do: with
    // signals on, "\x03" sends SIGINT to the foreground group.
    Require(write(m_master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size()), "write");
}

bool TerminalProcess::Echoes() const
{
    // Read through our own slave descriptor: these are the terminal's settings, which the program
    // changes through its own descriptor.
    termios settings{};
    Require(tcgetattr(m_slave, &settings) == 0, "tcgetattr");
    return (settings.c_lflag & ECHO) != 0;
}

bool TerminalProcess::WaitForEcho(bool on, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The program starts with the terminal's echo on: first wait for it to be the foreground.
    while ((Program() <= 0 || Echoes() != on) && std::chrono::steady_clock::now() < deadline) {
        ReadShown();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Checked once more after the loop, so a change just at the deadline still counts.
    return Program() > 0 && Echoes() == on;
}

bool TerminalProcess::WaitForStop(std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        ReadShown();
        // While no program is found, the path names pid -1, does not open, and the loop waits on.
        // The third field is the state, "T" when stopped.
        std::ifstream stat("/proc/" + std::to_string(Program()) + "/stat");
        std::string pid, name, state;
        // The name stands in parentheses and holds no blank here.
        if (stat >> pid >> name >> state && state == "T")
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void TerminalProcess::Signal(int signal)
{
    // A negative pid reaches the whole group; nothing is sent before the program has the terminal.
    if (const pid_t program = Program(); program > 0)
        kill(-program, signal);
}

Finished TerminalProcess::Wait(std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // WNOHANG polls every 20 ms while reading the terminal. Past the deadline, the group and the
    // leader are killed on every turn until the leader is reaped.
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        ReadShown();
        if (std::chrono::steady_clock::now() > deadline) {
            Signal(SIGKILL);
            kill(m_pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last read for what was shown just before the end.
    ReadShown();
    m_pid = -1;
    Finished finished;
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // out is all the terminal showed, echoed typing included, with line ends as the terminal
    // writes them (CR LF).
    finished.out = std::move(m_shown);
    return finished;
}

Finished RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment, const std::string& input,
                  const std::string& outputFile)
{
    // The ChildProcess lives only for the Wait, with its default limit of 120 s; its destructor
    // then finds the child reaped.
    return ChildProcess(program, arguments, environment, input, outputFile).Wait();
}

} // namespace tabuscan::test
