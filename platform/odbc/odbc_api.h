#pragma once
// The system's ODBC headers, with what Windows needs before them. Every
// call whose name has an ANSI and a wide form goes to the wide one (...W):
// in Wine 8.0 most explicit ANSI entry points are stubs that abort.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

namespace odbc {
// Our UTF-16 text as the driver manager's wide characters (both 16 bits).
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide characters are UTF-16");
inline SQLWCHAR* wide(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }
}  // namespace odbc
