#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tabuscan::cli {

// Writes UTF-8 text to a standard stream as its reader expects it: as it is to
// a file, a pipe or a POSIX terminal. A Windows console gets it as UTF-16:
// it shows UTF-8 right only under code page 65001, which is seldom the one set.
// On Windows a "\n" reaches a file or a pipe as CR LF (the stream's text mode).
void WriteText(std::FILE* stream, const std::string& text);

// The errno of the first write to standard output that failed (a full disk);
// 0 while none has.
int StandardOutputError();

// The text and a line end.
void WriteLine(std::FILE* stream, const std::string& line);

// At most the bytes given, cut where a character begins, with control
// characters shown as "?": a name from the server must not steer the terminal.
std::string ForTheTerminal(const std::string& text, std::size_t bytes);

// Whether the stream is a terminal that can redraw a line in place: on POSIX
// one whose TERM is set and not "dumb"; on Windows a console that takes
// escape sequences.
bool IsInteractiveTerminal(std::FILE* stream);

} // namespace tabuscan::cli
