#pragma once

#include <optional>
#include <string>

namespace tabuscan::cli {

// The password, never from the command line: the first line of the file ("-"
// for standard input), else the environment variable TABUSCAN_PASSWORD, else
// asked for without echo when standard input is a terminal, else none.
// Throws Error when the file cannot be read.
std::string ReadPassword(const std::optional<std::string>& passwordFile);

} // namespace tabuscan::cli
