#pragma once
// Text crosses into ODBC as UTF-16 (the ...W functions) and comes back from it
// the same way; inside this program text is Windows-1252 bytes. Each of the
// 256 byte values has one UTF-16 character and back (the five bytes 1252 leaves
// unassigned stand for the control characters of the same number), so stored
// text comes back byte for byte. A character outside 1252 reads as '?'.
#include <string>

namespace odbc {

std::u16string to_utf16(const std::string& cp1252);
std::string to_cp1252(const std::u16string& utf16);

}  // namespace odbc
