/*
 * Converts text between Windows-1252 bytes and UTF-16, with a table for the bytes 0x80 to 0x9F and
 * the unchanged number for the others.
 */
#include "platform/odbc/text_1252.h"

namespace odbc {
namespace {

// The characters of bytes 0x80..0x9F; the rest of 1252 equals Latin-1.
const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char from_char(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  // The table read backwards: 0x20AC is entry 0 and gives byte 0x80.
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

std::u16string to_utf16(const std::string& cp1252) {
  std::u16string out;
  out.reserve(cp1252.size());
  for (char ch : cp1252) {
    // Where char is signed, bytes from 0x80 up are negative and would miss the range test below.
    const unsigned char b = static_cast<unsigned char>(ch);
    out.push_back(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b));
  }
  return out;
}

std::string to_cp1252(const std::u16string& utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    // A pair of surrogates is one character outside 1252.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) ++i;
    // For a pair, c is still its first half, so the two units give a single '?'.
    out.push_back(from_char(c));
  }
  return out;
}

}  // namespace odbc
