#include "cli/console.h"

#ifdef _WIN32
#include "connection/utf16.h"

#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tabuscan::cli {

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
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool IsInteractiveTerminal(std::FILE* stream)
{
    const HANDLE console = ConsoleOf(stream);
    DWORD mode = 0;
    // Redrawing takes the console's escape sequences, which older consoles lack.
    return console && GetConsoleMode(console, &mode)
           && SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

#else

void WriteText(std::FILE* stream, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool IsInteractiveTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) != 0;
}

#endif

} // namespace tabuscan::cli
