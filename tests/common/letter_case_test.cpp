#include "common/letter_case.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tabuscan {
namespace {

// Debian's package unicode-data; scripts/setup installs it.
const std::filesystem::path kCaseFoldingFile = "/usr/share/unicode/CaseFolding.txt";

TEST(LetterCase, SimpleCaseFoldingIsUnicodesEveryCodePoint)
{
    if (!std::filesystem::exists(kCaseFoldingFile))
        GTEST_SKIP() << kCaseFoldingFile << " is missing (package unicode-data)";
    // Lines "code; status; mapping; # name": C and S are the simple folding,
    // F the full one (several code points), T the Turkic one, neither of them ours.
    std::map<char32_t, char32_t> expected;
    std::ifstream file(kCaseFoldingFile);
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string code, status, mapping;
        std::getline(fields, code, ';');
        std::getline(fields >> std::ws, status, ';');
        std::getline(fields >> std::ws, mapping, ';');
        if (status == "C" || status == "S")
            expected[static_cast<char32_t>(std::stoul(code, nullptr, 16))] = static_cast<char32_t>(std::stoul(mapping, nullptr, 16));
    }
    ASSERT_GT(expected.size(), 1000u);
    std::size_t wrong = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        const auto found = expected.find(cp);
        const char32_t want = found == expected.end() ? cp : found->second;
        if (SimpleCaseFolded(cp) != want && ++wrong <= 10)
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned long>(cp) << " folds to U+"
                          << static_cast<unsigned long>(SimpleCaseFolded(cp)) << ", not U+" << static_cast<unsigned long>(want);
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(LetterCase, SimpleCaseFoldingMapsOneLetterToOne)
{
    struct Row { char32_t from, to; };
    const Row rows[] = {
        {U'A', U'a'}, {U'a', U'a'}, {U'Č', U'č'}, {U'Ú', U'ú'}, {U'Σ', U'σ'}, {U'ς', U'σ'}, {U'Ж', U'ж'},
        {0x212A /* Kelvin sign */, U'k'}, {0x1E9E /* capital sharp s */, U'ß'}, {U'ß', U'ß'} /* not "ss": one to one */,
        {0x130 /* I with dot */, 0x130} /* only the Turkic folding, not the simple one */, {U'1', U'1'}, {0x10400, 0x10428},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SimpleCaseFolded(r.from), r.to) << std::hex << static_cast<unsigned long>(r.from);
}

} // namespace
} // namespace tabuscan
