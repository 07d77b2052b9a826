/*
 * Strips blanks from both ends of a view; all-blank text gives an empty view.
 */
#include "common/blanks.h"

namespace tabuscan {

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

} // namespace tabuscan
