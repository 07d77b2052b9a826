/*
 * Writes the message, prefixed with the tool's name, to standard error, passing it through the
 * progress line when one is given.
 */
#include "cli/tell_error.h"

#include "cli/console.h"
#include "cli/progress_line.h"

namespace tabuscan::cli {

void TellError(const std::string& message, ProgressLine* progress)
{
    const std::string line = "tabuscan-cli: " + message;
    if (progress)
        progress->Write(stderr, line);
    else
        WriteLine(stderr, line);
}

} // namespace tabuscan::cli
