#include "platform/engine/dbi.h"

#include <cstring>

#include "platform/engine/alias.h"
#include "platform/engine/cursor.h"

namespace engine {
namespace {

std::string& net_dir() {
  static std::string dir;
  return dir;
}

void copy_text(char* out, size_t capacity, const std::string& text) {
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

int DbiSaveChanges(Cursor* cursor) {
  if (!cursor) return DBIERR_INVALIDHNDL;
  try {
    return cursor->save_changes();
  } catch (...) {
    return DBIERR_WRITEERR;
  }
}

int DbiGetDatabaseDesc(const char* alias, DBDesc* desc) {
  if (!alias || !desc) return DBIERR_INVALIDPARAM;
  std::optional<std::string> dir = resolve_alias(alias);
  if (!dir) return DBIERR_UNKNOWNDB;
  std::memset(desc, 0, sizeof(DBDesc));
  copy_text(desc->szName, sizeof(desc->szName), alias);
  copy_text(desc->szPhyName, sizeof(desc->szPhyName), *dir);
  copy_text(desc->szDbType, sizeof(desc->szDbType), "STANDARD");
  return DBIERR_NONE;
}

void set_net_file_dir(const std::string& directory) { net_dir() = directory; }
const std::string& net_file_dir() { return net_dir(); }

}  // namespace engine
