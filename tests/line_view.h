#pragma once

#include "search/search_view.h"

#include <string>
#include <vector>

namespace tabuscan::test {

// A window reduced to its result box: the lines a run writes, for a search text.
class LineView : public SearchView {
public:
    explicit LineView(std::string searchText) : m_searchText(std::move(searchText)) {}
    void SetProgressVisible(bool) override {}
    void SetProgressMax(int) override {}
    void SetProgressPosition(int) override {}
    std::string SearchText() const override { return m_searchText; }
    void AppendLine(const std::string& line) override { lines.push_back(line); }
    void ProcessPendingEvents() override {}

    std::vector<std::string> lines;

private:
    std::string m_searchText;
};

} // namespace tabuscan::test
