#pragma once

#include <string>

namespace tabuscan::cli {

// The two usage lines, in the chosen language.
std::string UsageText();

// What --help prints: usage, what the program does, examples, the options.
std::string HelpText();

// What -V and --version print.
std::string VersionText();

// The hint that ends a usage error.
std::string TryHelpText();

} // namespace tabuscan::cli
