#include "platform/engine/schema.h"

#include "platform/base/errors.h"
#include "platform/engine/names.h"

namespace engine {

int TableSchema::field_index(const std::string& name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (same_name(fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

int TableSchema::require_field(const std::string& name) const {
  int i = field_index(name);
  if (i < 0) throw base::DbError((table_name.empty() ? "" : table_name + ": ") + "field '" + name + "' unknown");
  return i;
}

}  // namespace engine
