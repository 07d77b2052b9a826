#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>

namespace tabuscan {

class StringList;

// One fetch of the driver manager's list of data sources, as SQLDataSources
// makes it, with names in UTF-8.
using DataSourceFetch = SQLRETURN (*)(SQLHENV environment, SQLUSMALLINT direction, SQLCHAR* name, SQLSMALLINT nameSize,
                                      SQLSMALLINT* nameLength, SQLCHAR* description, SQLSMALLINT descriptionSize,
                                      SQLSMALLINT* descriptionLength);

// The driver manager's own fetch.
SQLRETURN FetchDataSource(SQLHENV environment, SQLUSMALLINT direction, SQLCHAR* name, SQLSMALLINT nameSize,
                          SQLSMALLINT* nameLength, SQLCHAR* description, SQLSMALLINT descriptionSize,
                          SQLSMALLINT* descriptionLength);

// Replaces the list's entries with the names of the ODBC data sources, user and
// system alike, in the driver manager's order. ODBC failures are not reported:
// the list is then shorter or empty. An error of the list itself passes on.
// Tests stand in for the fetch: no driver manager's files make it answer
// SQL_SUCCESS_WITH_INFO, which the fill must take as a success.
void FillDataSourceList(StringList& list, DataSourceFetch fetch = FetchDataSource);

} // namespace tabuscan
