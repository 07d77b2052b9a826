#pragma once

namespace tabuscan::cli {

// The whole command line program: the exit status for its arguments (UTF-8).
int RunCommandLine(int argc, const char* const* argv);

} // namespace tabuscan::cli
