#pragma once

#include <string>

namespace tabuscan {

// What a search run needs of the window: the progress bar, the search text,
// the result box, and a way to let pending window events run.
class SearchView {
public:
    virtual ~SearchView() = default;

    virtual void SetProgressVisible(bool visible) = 0;
    virtual void SetProgressMax(int max) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual std::string SearchText() const = 0;
    virtual void AppendLine(const std::string& line) = 0;
    virtual void ProcessPendingEvents() = 0;
};

} // namespace tabuscan
