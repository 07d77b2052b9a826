#pragma once

#include <string>

namespace tabuscan {

// An ordered list of texts that a caller owns and hands in to be filled.
class StringList {
public:
    virtual ~StringList() = default;

    // Holds back redrawing until the matching EndUpdate; brackets may nest.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() noexcept = 0;
    virtual void Clear() = 0;
    virtual void Append(const std::string& text) = 0;
};

} // namespace tabuscan
