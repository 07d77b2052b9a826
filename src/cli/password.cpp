#include "cli/password.h"

#include "cli/messages.h"
#include "search/errors.h"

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
#include <csignal>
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

// Read from the console as UTF-16, so that any character of the password comes whole.
std::string AskWithoutEcho()
{
    const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(console, &mode);
    SetConsoleMode(console, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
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
    SetConsoleMode(console, mode);
    std::cerr << "\n";
    return ToUtf8(typed);
}

#else

bool StandardInputIsATerminal()
{
    return isatty(STDIN_FILENO) != 0;
}

// The terminal as it was, for the signal handler that puts it back.
termios g_savedTerminal;

extern "C" void RestoreTerminalAndDie(int signal)
{
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Echo stays off only while the password is typed, and comes back on every
// way out, Ctrl-C included.
std::string AskWithoutEcho()
{
    if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
        return FirstLine(std::cin);
    termios quiet = g_savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    struct sigaction restore {};
    restore.sa_handler = RestoreTerminalAndDie;
    struct sigaction previousInterrupt {}, previousTerminate {};
    sigaction(SIGINT, &restore, &previousInterrupt);
    sigaction(SIGTERM, &restore, &previousTerminate);
    std::cerr << Prompt() << std::flush;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string password = FirstLine(std::cin);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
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
