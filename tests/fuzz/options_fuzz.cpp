// The command line's options: any argument vector ends in options or in an
// exit status, never in a crash or an escaping exception: 0 after --help or
// --version with text on standard output only, 2 after a usage error told on
// standard error only; options that come back are within their bounds, and
// search some kind of column.
#include "fuzz_support.h"

#include "cli/options.h"

#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace tabuscan::fuzz {
namespace {

// What one call writes to a standard stream: the stream goes to a file of its own meanwhile.
class CapturedStream {
public:
    CapturedStream(std::FILE* stream) : m_stream(stream), m_file(std::tmpfile()), m_saved(dup(fileno(stream)))
    {
        Require(m_file != nullptr && m_saved >= 0, "a standard stream can be captured");
        std::fflush(m_stream);
        dup2(fileno(m_file), fileno(m_stream));
    }
    ~CapturedStream()
    {
        Restore();
        std::fclose(m_file);
        close(m_saved);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    // Ends the capture; the text written meanwhile.
    std::string Text()
    {
        Restore();
        std::string text;
        std::rewind(m_file);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            text.append(buffer, n);
        return text;
    }

private:
    void Restore()
    {
        std::fflush(m_stream);
        dup2(m_saved, fileno(m_stream));
    }

    std::FILE* m_stream;
    std::FILE* m_file;
    int m_saved;
};

} // namespace
} // namespace tabuscan::fuzz

// The sanitizers report on a standard error of their own: a fault found while
// the target's is captured is still told.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(dup(fileno(stderr)))));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tabuscan::fuzz;
    // The arguments: the input cut at each NUL, as the system passes them.
    std::vector<std::string> arguments = {"tabuscan-cli"};
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start <= bytes.size() && arguments.size() < 32;) {
        const auto end = std::min(bytes.find('\0', start), bytes.size());
        arguments.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    CapturedStream out(stdout), err(stderr);
    const auto parsed = tabuscan::cli::ParseCommandLine(static_cast<int>(arguments.size()), argv.data());
    const std::string written = out.Text(), told = err.Text();

    if (const auto* status = std::get_if<int>(&parsed)) {
        if (*status == 0)
            Require(!written.empty() && told.empty(), "help and version go to standard output only", {written, told});
        else if (*status == 2)
            Require(written.empty() && told.starts_with("tabuscan-cli: ") && told.ends_with("\n"),
                    "a usage error is told on standard error only", {written, told});
        else
            Fail("the exit status of the options is 0 or 2", {std::to_string(*status)});
        return 0;
    }
    const auto& options = std::get<tabuscan::cli::Options>(parsed);
    Require(written.empty() && told.empty(), "options that parse write nothing", {written, told});
    Require(options.listDataSources || !options.dataSources.empty() || !options.connectionStrings.empty(),
            "a search has a data source or a connection string");
    Require(options.jobs >= 1 && options.jobs <= 16, "--jobs is within 1 to 16");
    Require(options.statementTimeoutSeconds >= 1 && options.loginTimeoutSeconds >= 1, "the timeouts are positive");
    Require(options.figures.valueWidth <= 4000, "--value-width is within bounds");
    Require(!options.scope.views || options.scope.allSchemas || options.listDataSources, "--views comes with --all-schemas");
    Require(!options.trustedConnection || (options.login.empty() && !options.passwordFile),
            "-E comes with neither a login nor a password file");
    Require(!(options.scope.kinds == tabuscan::KindSet{}), "a search takes some kind of column");
    Require(options.rows.count <= 1000000, "--rows is within bounds");
    Require(!options.maxTableRows || *options.maxTableRows >= 0, "--max-table-rows is not negative");
    Require(options.listDataSources || !options.texts.empty() || options.textsFile, "a search has a text");
    Require(!options.wholeValue || std::find(options.texts.begin(), options.texts.end(), "") == options.texts.end(),
            "-x has no empty text");
    return 0;
}
