#pragma once

namespace tabuscan::cli {

// The exit status, as grep and ripgrep have it.
constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kFailed = 2;
constexpr int kInterrupted = 130; // 128 + SIGINT; a signal ends with 128 + its number (InterruptedStatus)
constexpr int kReaderGone = 141;  // 128 + SIGPIPE, where the signal does not end the program itself

} // namespace tabuscan::cli
