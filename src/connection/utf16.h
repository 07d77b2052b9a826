#pragma once

#include <string>
#include <string_view>

// The tool keeps UTF-8 throughout; ODBC's wide calls take UTF-16. These convert
// at that boundary only. Invalid input becomes U+FFFD rather than failing.
namespace tabuscan {

std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);

} // namespace tabuscan
