#include "src/store/save_changes.h"

#include "platform/base/errors.h"
#include "platform/data/table.h"
#include "platform/engine/cursor.h"
#include "platform/engine/dbi.h"

namespace store {

void SaveChanges(data::DataSet& dataset) {
  auto* table = dynamic_cast<data::Table*>(&dataset);
  if (table == nullptr || table->cursor() == nullptr) return;
  engine::DbiSaveChanges(table->cursor());
}

void SaveNow(data::DataSet& dataset) {
  auto* table = dynamic_cast<data::Table*>(&dataset);
  if (table == nullptr || table->cursor() == nullptr) return;
  const int code = engine::DbiSaveChanges(table->cursor());
  if (code != engine::DBIERR_NONE)
    throw base::DbError(table->cursor()->schema().table_name + ": changes could not be saved", code);
}

void PostSaveAndRefresh(data::DataSet& dataset) {
  dataset.post();
  SaveChanges(dataset);
  dataset.refresh();
}

bool IsSilentAbort(const std::exception& error) {
  return dynamic_cast<const base::Abort*>(&error) != nullptr;
}

}  // namespace store
