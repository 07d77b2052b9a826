#pragma once

namespace tabuscan {

class StringList;

// Replaces the list's entries with the names of the ODBC data sources, user and
// system alike, in the driver manager's order. ODBC failures are not reported:
// the list is then shorter or empty. An error of the list itself passes on.
void FillDataSourceList(StringList& list);

} // namespace tabuscan
