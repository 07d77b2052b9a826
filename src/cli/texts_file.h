#pragma once

#include <string>
#include <vector>

namespace tabuscan::cli {

// The texts of --texts-from: one a line of the file ("-" for standard input),
// a line's CR before its LF left out. Throws Error when the file cannot be
// read, holds an empty line (no text: it would find every value) or no line.
std::vector<std::string> ReadTextsFile(const std::string& path);

} // namespace tabuscan::cli
