#include "connection/data_source_list.h"

#include "connection/odbc.h"
#include "connection/string_list.h"

#include <array>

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
                          SQLSMALLINT* nameLength, SQLCHAR* description, SQLSMALLINT descriptionSize,
                          SQLSMALLINT* descriptionLength)
{
    return SQLDataSources(environment, direction, name, nameSize, nameLength, description, descriptionSize,
                          descriptionLength);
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
