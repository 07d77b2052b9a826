#include "cli/password.h"

#include "cli/messages.h"
#include "common/errors.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include "connection/utf16.h"
#else
#include <cerrno>
#include <csignal>
#include <iterator>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace tabuscan::cli {
namespace {

std::string Prompt()
{
    return Tr("Password: ");
}

std::string FirstLine(std::istream& in)
{
    std::string line;
    std::getline(in, line);
    if (line.ends_with('\r'))
        line.pop_back();
    return line;
}

// An empty password from a file is a file not yet written, or the wrong one.
std::string RequireNonEmpty(std::string password, const std::string& from)
{
    if (password.empty())
        throw Error(Fill(Tr("the password file %1 is empty: its first line is the password"), {from}));
    return password;
}

#ifdef _WIN32

bool StandardInputIsATerminal()
{
    return _isatty(_fileno(stdin)) != 0;
}

// The console's mode as it was, for the handler that puts it back when Ctrl-C
// or a closed console ends the program at the prompt.
DWORD g_savedConsoleMode = 0;

BOOL WINAPI RestoreConsoleMode(DWORD)
{
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_savedConsoleMode);
    return FALSE; // the default handler ends the program
}

// Read from the console as UTF-16, so that any character of the password comes whole.
std::string AskWithoutEcho()
{
    const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    GetConsoleMode(console, &g_savedConsoleMode);
    SetConsoleCtrlHandler(RestoreConsoleMode, TRUE);
    SetConsoleMode(console, g_savedConsoleMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::cerr << Prompt() << std::flush;
    std::u16string typed;
    for (;;) {
        wchar_t c = 0;
        DWORD read = 0;
        if (!ReadConsoleW(console, &c, 1, &read, nullptr) || read == 0 || c == L'\n')
            break;
        if (c != L'\r')
            typed += static_cast<char16_t>(c);
    }
    SetConsoleMode(console, g_savedConsoleMode);
    SetConsoleCtrlHandler(RestoreConsoleMode, FALSE);
    std::cerr << "\n";
    return ToUtf8(typed);
}

#else

bool StandardInputIsATerminal()
{
    return isatty(STDIN_FILENO) != 0;
}

// The terminal as it was, and as the prompt has it, for the signal handlers.
termios g_savedTerminal;
termios g_quietTerminal;
std::string g_prompt; // translated before the handlers may write it

// Signals that end the program at the prompt put the terminal back first.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

void Handle(int signal, void (*handler)(int), struct sigaction* previous = nullptr)
{
    struct sigaction action {};
    action.sa_handler = handler;
    // The read of the password goes on after Ctrl-Z and fg.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, previous);
}

extern "C" void RestoreTerminalAndDie(int signal)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    Handle(signal, SIG_DFL);
    raise(signal);
}

// Ctrl-Z: the shell gets the terminal as it was; after fg, echo is off again
// and the prompt is shown anew.
extern "C" void RestoreTerminalAndStop(int)
{
    const int savedErrno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    Handle(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    // Continued.
    Handle(SIGTSTP, RestoreTerminalAndStop);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_quietTerminal);
    const ssize_t written = write(STDERR_FILENO, g_prompt.data(), g_prompt.size());
    static_cast<void>(written);
    errno = savedErrno;
}

// Echo stays off only while the password is typed, and comes back on every
// way out: the end of the line or of the input, a signal that ends the
// program, and Ctrl-Z until fg.
std::string AskWithoutEcho()
{
    if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
        return FirstLine(std::cin);
    g_prompt = Prompt();
    g_quietTerminal = g_savedTerminal;
    g_quietTerminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    struct sigaction previous[std::size(kEndingSignals)]{};
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        Handle(kEndingSignals[i], RestoreTerminalAndDie, &previous[i]);
    struct sigaction previousStop {};
    Handle(SIGTSTP, RestoreTerminalAndStop, &previousStop);
    std::cerr << g_prompt << std::flush;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_quietTerminal);
    std::string password = FirstLine(std::cin);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    sigaction(SIGTSTP, &previousStop, nullptr);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        sigaction(kEndingSignals[i], &previous[i], nullptr);
    std::cerr << "\n";
    return password;
}

#endif

} // namespace

std::string ReadPassword(const std::optional<std::string>& passwordFile)
{
    if (passwordFile) {
        if (*passwordFile == "-")
            return RequireNonEmpty(FirstLine(std::cin), Tr("(standard input)"));
        std::error_code error;
        if (std::filesystem::is_directory(*passwordFile, error))
            throw Error(Fill(Tr("the password file %1 is a folder, not a file"), {*passwordFile}));
        std::ifstream file(*passwordFile);
        if (!file)
            throw Error(Fill(Tr("cannot read the password file %1: %2"), {*passwordFile, std::strerror(errno)}));
        return RequireNonEmpty(FirstLine(file), *passwordFile);
    }
    if (const char* fromEnvironment = std::getenv("TABUSCAN_PASSWORD"))
        return fromEnvironment;
    if (StandardInputIsATerminal())
        return AskWithoutEcho();
    return {};
}

} // namespace tabuscan::cli
