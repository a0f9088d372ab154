#include "platform/engine/sql/name_case.h"

namespace engine::sql {
namespace {

// Windows-1252 capitals: ASCII letters, the accented letters from 0xE0 (except
// the division sign 0xF7), and the few letters elsewhere in the code page.
char upper(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
    c = static_cast<unsigned char>(c - 0x20);
  else if (c == 0x9A || c == 0x9C || c == 0x9E)
    c = static_cast<unsigned char>(c - 0x10);
  else if (c == 0xFF)
    c = 0x9F;
  return static_cast<char>(c);
}

}  // namespace

std::string to_upper(std::string s) {
  for (char& ch : s) ch = upper(ch);
  return s;
}

// Letter by letter, without making the capitalised copies: the binder asks
// this for every name of a statement at every execution.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace engine::sql
