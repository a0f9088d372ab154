#include "grid_fixture.h"

#include <filesystem>

#include "platform/engine/alias.h"
#include "platform/engine/cursor.h"
#include "platform/engine/record.h"
#include "platform/engine/schema.h"
#include "platform/engine/table.h"
#include "platform/ui/win.h"

namespace uitest {

namespace fs = std::filesystem;

LinesDb::LinesDb(const std::vector<Line>& lines) {
  static int counter = 0;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  dir_ = (fs::path(temp) / ("vz_ui_grid_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter)))
             .string();
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  alias_ = "UIGRID" + std::to_string(counter);
  engine::define_alias(alias_, dir_);
  {
    auto db = engine::Database::open_directory(dir_);
    engine::TableSchema s;
    s.fields = {{"VOLGNR", engine::FieldType::AutoInc, 4},
                {"OMSCHRIJVING", engine::FieldType::Alpha, 70},
                {"BEDRAG", engine::FieldType::Money, 8}};
    s.key_fields = 1;
    db->create_table("Lines", s);
    auto t = db->open_table("Lines");
    auto c = t->open_cursor();
    for (const Line& l : lines) {
      engine::Record r = engine::Record::blank(t->schema());
      r.set(1, l.omschrijving);
      r.set(2, l.bedrag);
      c->insert(r);
    }
    c->save_changes();
  }
  table.set_database_name(alias_);
  table.set_table_name("Lines");
  source.set_dataset(&table);
  table.open();
}

LinesDb::~LinesDb() {
  table.close();
  engine::forget_alias(alias_);
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::vector<Line> LinesDb::stored() {
  if (table.cursor()) table.cursor()->save_changes();
  auto db = engine::Database::open_directory(dir_);
  auto t = db->open_table("Lines");
  auto c = t->open_cursor();
  std::vector<Line> out;
  for (bool more = c->first(); more; more = c->next()) {
    engine::Value o = c->record().get(1), b = c->record().get(2);
    out.push_back({o.is_text() ? o.as_text() : "", b.is_float() ? b.as_float() : 0.0});
  }
  return out;
}

}  // namespace uitest
