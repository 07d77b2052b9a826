/*
 * Reads the search texts, one per line, from a file or standard input. It throws an Error naming
 * the source for a folder, an unreadable file, an empty line or a file with no lines.
 */
#include "cli/texts_file.h"

#include "cli/messages.h"
#include "common/errors.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace tabuscan::cli {
namespace {

std::vector<std::string> TextsOf(std::istream& in, const std::string& shownName)
{
    std::vector<std::string> texts;
    for (std::string line; std::getline(in, line);) {
        // With CRLF line ends, getline leaves the CR on each line, so it is dropped here and not
        // searched for.
        if (line.ends_with('\r'))
            line.pop_back();
        // Every earlier line was kept, so texts.size() + 1 is this line's number: an empty third
        // line reports 3.
        if (line.empty())
            throw Error(Fill(Tr("line %1 of the texts file %2 is empty: each line is one text to search for; "
                                "leave empty lines out"),
                             {std::to_string(texts.size() + 1), shownName}));
        texts.push_back(std::move(line));
    }
    if (texts.empty())
        throw Error(Fill(Tr("the texts file %1 is empty: give one text to search for on each line"), {shownName}));
    return texts;
}

} // namespace

std::vector<std::string> ReadTextsFile(const std::string& path)
{
    if (path == "-")
        return TextsOf(std::cin, Tr("(standard input)"));
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw Error(Fill(Tr("the texts file %1 is a folder, not a file"), {path}));
    std::ifstream file(path);
    if (!file)
        throw Error(Fill(Tr("cannot read the texts file %1: %2"), {path, std::strerror(errno)}));
    return TextsOf(file, path);
}

} // namespace tabuscan::cli
