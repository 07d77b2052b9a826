#pragma once

#include <string>

namespace tabuscan::cli {

class ProgressLine;

// "tabuscan-cli: " and the message, on standard error, on a line of its own
// beside the progress line when there is one.
void TellError(const std::string& message, ProgressLine* progress = nullptr);

} // namespace tabuscan::cli
