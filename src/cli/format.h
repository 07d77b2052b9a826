#pragma once

namespace tabuscan::cli {

// How results are written to standard output.
enum class Format { Text, Json };

} // namespace tabuscan::cli
