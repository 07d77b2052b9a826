#include "cli/cli.h"

#ifdef _WIN32
#include "connection/utf16.h"

#include <string>
#include <vector>

// Windows hands the arguments over as UTF-16: a narrow argv would squeeze
// them into the ANSI code page ("kůň" would arrive as "kun").
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(tabuscan::ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    std::vector<const char*> pointers;
    for (const auto& argument : arguments)
        pointers.push_back(argument.c_str());
    return tabuscan::cli::RunCommandLine(argc, pointers.data());
}

#else

int main(int argc, char** argv)
{
    return tabuscan::cli::RunCommandLine(argc, argv);
}

#endif
