/*
 * Gives the command line what it needs of the ODBC data sources. Names are read through the same
 * list filling that the window uses. A name given with -d is checked against them, and on a miss
 * the error names up to three near names and tells where data sources are defined. Nearness
 * combines an edit distance with containment, and both are judged in ASCII lower case.
 */
#include "cli/data_sources.h"

#include "cli/messages.h"
#include "connection/data_source_list.h"
#include "connection/string_list.h"
#include "common/errors.h"
#include "common/letter_case.h"

#include <algorithm>
#include <numeric>

namespace tabuscan::cli {
namespace {

// A StringList that only collects the names in the order they are appended; its updates need no
// batching.
class NameList : public StringList {
public:
    void BeginUpdate() override {}
    void EndUpdate() noexcept override {}
    void Clear() override { names.clear(); }
    void Append(const std::string& text) override { names.push_back(text); }
    std::vector<std::string> names;
};

// Edits from one to the other: a byte put in, left out, changed, or two
// neighbours swapped (optimal string alignment).
std::size_t EditDistance(const std::string& a, const std::string& b)
{
    // d[i][j] is the distance between the first i bytes of a and the first j bytes of b; row 0 and
    // column 0 count pure insertions or deletions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    std::iota(d[0].begin(), d[0].end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap of neighbours costs one edit: "ab" to "ba" gives 1 here, where changes alone
            // would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    // Bytes are compared, not characters, so a changed multibyte letter can count as more than one
    // edit.
    return d[a.size()][b.size()];
}

} // namespace

std::vector<std::string> DataSourceNames()
{
    NameList list;
    FillDataSourceList(list);
    return list.names;
}

std::vector<std::string> ClosestNames(const std::string& name, const std::vector<std::string>& names)
{
    const std::string wanted = AsciiLowered(name);
    // The allowed slips grow with the name: at least 2, and a third of its length from nine bytes
    // on, so "productiondb" (12 bytes) allows 4.
    const std::size_t slips = std::max<std::size_t>(2, wanted.size() / 3);
    std::vector<std::pair<std::size_t, std::string>> nearby;
    for (const auto& candidate : names) {
        const std::string lowered = AsciiLowered(candidate);
        const std::size_t distance = EditDistance(wanted, lowered);
        // An empty name is held in every name, so containment is not used for it, and only the
        // distance decides.
        const bool contains =
            !wanted.empty() && (lowered.find(wanted) != std::string::npos || wanted.find(lowered) != std::string::npos);
        if (distance <= slips || contains)
            nearby.emplace_back(distance, candidate);
    }
    // A stable sort keeps the driver manager's order among names that are equally near.
    std::stable_sort(nearby.begin(), nearby.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> closest;
    for (std::size_t i = 0; i < nearby.size() && i < 3; ++i)
        closest.push_back(nearby[i].second);
    return closest;
}

void RequireDataSource(const std::string& name, const std::vector<std::string>& names)
{
    const std::string wanted = AsciiLowered(name);
    // An exact match in ASCII lower case passes before any message is built.
    if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return AsciiLowered(n) == wanted; }))
        return;
    std::string message = Fill(Tr("no ODBC data source is named \"%1\""), {name}) + "\n";
    // With no data sources at all there is nothing near to name, so the message says where they
    // are defined instead.
    if (names.empty())
        throw Error(message + WhereDataSourcesComeFrom());
    const auto closest = ClosestNames(name, names);
    if (!closest.empty()) {
        std::string listed;
        for (const auto& n : closest)
            listed += (listed.empty() ? "" : ", ") + n;
        message += Fill(Tr("The closest: %1"), {listed}) + "\n";
    }
    throw Error(message
                + Tr("-d names an ODBC data source, not a database; 'tabuscan-cli --list-data-sources' "
                     "lists them all."));
}

std::string WhereDataSourcesComeFrom()
{
#ifdef _WIN32
    return Tr("No ODBC data source is defined on this computer. Data sources are made in the ODBC Data\n"
              "Source Administrator (odbcad32.exe, 64-bit), as user or system DSNs. Or connect\n"
              "without one: -c \"Driver={ODBC Driver 18 for SQL Server};Server=HOST;Database=NAME\".");
#else
    return Tr("No ODBC data source is defined. Data sources are sections of odbc.ini: your own in\n"
              "~/.odbc.ini (or the file that ODBCINI names), everyone's in /etc/odbc.ini (or in the\n"
              "folder that ODBCSYSINI names), each naming a driver of odbcinst.ini. Or connect\n"
              "without one: -c \"Driver=FreeTDS;Server=HOST;Port=1433;Database=NAME;TDS_Version=7.4\".");
#endif
}

} // namespace tabuscan::cli
