/*
 * Wraps text in an opening and a closing mark and doubles each closing mark inside, so "a]b" with
 * "[" and "]" gives "[a]]b]".
 */
#include "search/quoting.h"

namespace tabuscan {

std::string Enclosed(std::string_view text, char open, char close)
{
    std::string out(1, open);
    out.reserve(text.size() + 2);
    for (char c : text) {
        out += c;
        if (c == close)
            out += c;
    }
    return out + close;
}

} // namespace tabuscan
