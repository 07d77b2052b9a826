#pragma once

#include <string_view>

// The blanks that connection strings leave out around their keys and values.
namespace tabuscan {

inline constexpr std::string_view kBlanks = " \t\r\n";

// The text without blanks at its ends.
std::string_view Trimmed(std::string_view text);

} // namespace tabuscan
