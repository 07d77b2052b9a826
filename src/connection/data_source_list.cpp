#include "connection/data_source_list.h"

#include "connection/odbc.h"
#include "connection/string_list.h"
#include "connection/utf16.h"

#include <algorithm>
#include <array>
#include <string>

namespace tabuscan {
namespace {

class UpdateBracket {
public:
    explicit UpdateBracket(StringList& list) : m_list(list) { m_list.BeginUpdate(); }
    ~UpdateBracket() { m_list.EndUpdate(); }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    StringList& m_list;
};

// Far above the 32 bytes ODBC allows for a name, so that every name the driver
// manager holds comes whole. SQLDataSources moves on even when it cuts a name,
// so a cut one cannot be fetched again with a larger buffer: it is left out.
constexpr SQLSMALLINT kNameBufferSize = 1024;
constexpr SQLSMALLINT kDescriptionBufferSize = 1024;

} // namespace

SQLRETURN FetchDataSource(SQLHENV environment, SQLUSMALLINT direction, SQLCHAR* name, SQLSMALLINT nameSize,
                          SQLSMALLINT* nameLength, [[maybe_unused]] SQLCHAR* description, SQLSMALLINT descriptionSize,
                          SQLSMALLINT* descriptionLength)
{
#ifdef _WIN32
    // The narrow call gives names in the ANSI code page: the wide one keeps
    // every character, and the name is handed on as UTF-8. (unixODBC's wide
    // call garbles non-ASCII names: Linux keeps the narrow one.)
    std::u16string wideName(static_cast<std::size_t>(nameSize), u'\0');
    std::u16string wideDescription(static_cast<std::size_t>(descriptionSize), u'\0');
    SQLSMALLINT wideNameLength = 0;
    const SQLRETURN rc =
        SQLDataSourcesW(environment, direction, reinterpret_cast<SQLWCHAR*>(wideName.data()), nameSize, &wideNameLength,
                        reinterpret_cast<SQLWCHAR*>(wideDescription.data()), descriptionSize, descriptionLength);
    if (!Succeeded(rc))
        return rc;
    wideName.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(wideNameLength, 0)),
                                          static_cast<std::size_t>(nameSize - 1)));
    const std::string utf8 = ToUtf8(wideName);
    const std::size_t kept = std::min(utf8.size(), static_cast<std::size_t>(nameSize - 1));
    std::copy_n(utf8.data(), kept, name);
    name[kept] = 0;
    // A name longer than the buffer in UTF-8 says so as a cut one would.
    *nameLength = static_cast<SQLSMALLINT>(std::min<std::size_t>(utf8.size(), 0x7fff));
    return rc;
#else
    return SQLDataSources(environment, direction, name, nameSize, nameLength, description, descriptionSize,
                          descriptionLength);
#endif
}

void FillDataSourceList(StringList& list, DataSourceFetch fetch)
{
    const UpdateBracket bracket(list);
    list.Clear();

    SQLHANDLE raw = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &raw) != SQL_SUCCESS)
        return;
    const Handle<SQL_HANDLE_ENV> environment(raw);
    if (!Succeeded(SQLSetEnvAttr(environment.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
        return;

    std::array<SQLCHAR, kNameBufferSize> name{};
    std::array<SQLCHAR, kDescriptionBufferSize> description{};
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT descriptionLength = 0;
        const SQLRETURN rc = fetch(environment.get(), direction, name.data(), kNameBufferSize, &nameLength,
                                   description.data(), kDescriptionBufferSize, &descriptionLength);
        // SQL_NO_DATA ends the list; an error ends it too, without an entry.
        if (!Succeeded(rc))
            return;
        if (nameLength >= 0 && nameLength < kNameBufferSize)
            list.Append(std::string(reinterpret_cast<const char*>(name.data()), static_cast<std::size_t>(nameLength)));
    }
}

} // namespace tabuscan
