#include "cli/console.h"

#include "common/utf8.h"

#include "cli/exit_status.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include "connection/utf16.h"

#include <io.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace tabuscan::cli {
namespace {

std::atomic<int> g_standardOutputError{0};

// The reader of the output has gone (`| head -1`): the program ends at once
// and quietly, as grep and the other filters do when SIGPIPE ends them. The
// driver may have set SIGPIPE aside (MariaDB's client library ignores it),
// so the write fails with EPIPE instead, and the signal is raised here.
[[noreturn]] void EndForAReaderThatHasGone()
{
#ifdef _WIN32
    ExitProcess(kReaderGone);
#else
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipeSignal, nullptr);
    raise(SIGPIPE);
    _exit(kReaderGone);
#endif
}

// Whether a write failed as its reader has gone. Windows' C library says
// EINVAL where the pipe's reader has closed it: the system's own error
// tells (ERROR_NO_DATA on Windows, ERROR_PIPE_NOT_CONNECTED under Wine).
bool ReaderHasGone(int error)
{
#ifdef _WIN32
    const DWORD systemError = GetLastError();
    return error == EPIPE || systemError == ERROR_NO_DATA || systemError == ERROR_PIPE_NOT_CONNECTED
        || systemError == ERROR_BROKEN_PIPE;
#else
    return error == EPIPE;
#endif
}

void WriteBytes(std::FILE* stream, const std::string& text)
{
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0)
        return;
    const int error = errno != 0 ? errno : EIO;
    if (ReaderHasGone(error))
        EndForAReaderThatHasGone();
    int none = 0;
    if (stream == stdout)
        g_standardOutputError.compare_exchange_strong(none, error);
}

} // namespace

int StandardOutputError()
{
    return g_standardOutputError;
}

#ifdef _WIN32

namespace {

HANDLE ConsoleOf(std::FILE* stream)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

} // namespace

void WriteText(std::FILE* stream, const std::string& text)
{
    if (const HANDLE console = ConsoleOf(stream)) {
        std::fflush(stream);
        const std::u16string wide = ToUtf16(text);
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    WriteBytes(stream, text);
}

bool IsInteractiveTerminal(std::FILE* stream)
{
    const HANDLE console = ConsoleOf(stream);
    DWORD mode = 0;
    // Redrawing takes the console's escape sequences, which older consoles lack.
    return console && GetConsoleMode(console, &mode) && SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

#else

void WriteText(std::FILE* stream, const std::string& text)
{
    WriteBytes(stream, text);
}

bool IsInteractiveTerminal(std::FILE* stream)
{
    // A terminal that TERM does not name, or names "dumb", may not know the
    // carriage return and the erase of the line.
    const char* terminal = std::getenv("TERM");
    return isatty(fileno(stream)) != 0 && terminal && *terminal && std::string_view(terminal) != "dumb";
}

#endif

void WriteLine(std::FILE* stream, const std::string& line)
{
    WriteText(stream, line + "\n");
}

std::string ForTheTerminal(const std::string& text, std::size_t bytes)
{
    if (text.size() > bytes)
        while (bytes > 0 && IsUtf8Continuation(text[bytes]))
            --bytes;
    std::string shown = text.substr(0, bytes);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

} // namespace tabuscan::cli
