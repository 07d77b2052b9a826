#include "cli/messages.h"

#include <filesystem>
#include <vector>

#ifdef _WIN32
#include "connection/utf16.h"

#include <cstdlib>
#include <windows.h>
// No GNU gettext is built for Windows in Debian: libgpg-error's lean gettext
// reads the same catalogs.
#include <gpg-error.h>
#else
#include <clocale>
#include <libintl.h>
#endif

#ifndef TABUSCAN_TEXT_DOMAIN
#error "TABUSCAN_TEXT_DOMAIN and TABUSCAN_LOCALE_DIR_FROM_PROGRAM come from the build"
#endif

namespace tabuscan::cli {
namespace {

// The catalogs' folder, relative to the program's: the installed layout and
// the build tree's are alike, so the program finds them wherever it was put.
std::filesystem::path CatalogFolder()
{
#ifdef _WIN32
    std::vector<wchar_t> path(MAX_PATH);
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
        path.resize(path.size() * 2);
    const std::filesystem::path program(std::wstring(path.data(), length));
#else
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
    return (program.parent_path() / TABUSCAN_LOCALE_DIR_FROM_PROGRAM).lexically_normal();
}

} // namespace

#ifdef _WIN32

void ChooseLanguage()
{
    // Initialises the library, the lock of its catalogs included: without it
    // the first bindtextdomain waits for ever.
    gpgrt_check_version(nullptr);
    const bool setByVariable =
        std::getenv("LANGUAGE") || std::getenv("LC_ALL") || std::getenv("LC_MESSAGES") || std::getenv("LANG");
    if (!setByVariable)
        gpgrt_w32_override_locale(nullptr, GetUserDefaultUILanguage());
    _gpg_w32_gettext_use_utf8(1);
    _gpg_w32_bindtextdomain(TABUSCAN_TEXT_DOMAIN,
                            ToUtf8(reinterpret_cast<const char16_t*>(CatalogFolder().wstring().c_str())).c_str());
    _gpg_w32_textdomain(TABUSCAN_TEXT_DOMAIN);
}

const char* Tr(const char* english)
{
    return _gpg_w32_gettext(english);
}

#else

void ChooseLanguage()
{
    // Messages only: numbers and character classes stay those of the C locale.
    std::setlocale(LC_MESSAGES, "");
    bindtextdomain(TABUSCAN_TEXT_DOMAIN, CatalogFolder().c_str());
    bind_textdomain_codeset(TABUSCAN_TEXT_DOMAIN, "UTF-8");
    textdomain(TABUSCAN_TEXT_DOMAIN);
}

const char* Tr(const char* english)
{
    return gettext(english);
}

#endif

std::string Fill(std::string_view text, std::initializer_list<std::string_view> values)
{
    std::string filled;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '%' && next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < values.size()) {
            filled += values.begin()[next - '1'];
            ++i;
        } else {
            filled += text[i];
        }
    }
    return filled;
}

} // namespace tabuscan::cli
