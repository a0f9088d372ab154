#include "platform/data/session.h"

#include <map>
#include <optional>

#include "platform/base/errors.h"
#include "platform/engine/alias.h"
#include "platform/engine/database.h"

namespace data {

namespace {
std::string key_of(const std::string& alias) {
  std::string k = alias;
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return k;
}
}  // namespace

std::shared_ptr<engine::Database> open_database(const std::string& alias) {
  if (alias.empty()) throw base::DbError("Geen database-alias opgegeven");
  static std::map<std::string, std::weak_ptr<engine::Database>> open;
  auto& slot = open[key_of(alias)];
  // An alias pointed elsewhere since (tests do that) gets a database of its own.
  if (auto db = slot.lock()) {
    std::optional<std::string> dir = engine::resolve_alias(alias);
    if (dir && *dir == db->directory()) return db;
  }
  auto db = engine::Database::open_alias(alias);
  slot = db;
  return db;
}

}  // namespace data
