#include "tests/native/durability/loss_model.h"

#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"

namespace durabilitytest {
namespace {

int64_t nr_of(int save, int j) { return static_cast<int64_t>(save) * 6 + j + 1; }

Line inserted(int save, int j) {
  return Line{(save * 7 + j * 3) % 50 + 1, "regel " + std::to_string(save) + "." + std::to_string(j),
              save * 10 + j * 0.25};
}

Line changed(const Line& old, int save) {
  return Line{old.id % 50 + 1, "gewijzigd in " + std::to_string(save), old.amount + 1};
}

void apply_to(Lines& lines, int i) {
  for (int j = 0; j < 6; ++j) lines[nr_of(i, j)] = inserted(i, j);
  auto it = lines.find(nr_of(i / 2, 0));
  if (it != lines.end()) it->second = changed(it->second, i);
  if (i >= 2) {
    lines.erase(nr_of(i - 2, 2));
    lines.erase(nr_of(i - 2, 4));
  }
}

engine::Record record_of(const engine::Cursor& c, int64_t nr, const Line& line) {
  engine::Record r = engine::Record::blank(c.schema_ptr());
  r.set(c.schema().require_field("NR"), nr);
  r.set(c.schema().require_field("ID"), line.id);
  r.set(c.schema().require_field("OMSCHRIJVING"), line.text);
  r.set(c.schema().require_field("BEDRAG"), line.amount);
  r.set(c.schema().require_field("AANGEVER"), "B");
  return r;
}

Line line_of(const engine::Record& r) {
  const engine::TableSchema& s = r.schema();
  return Line{r.get(s.require_field("ID")).as_int(), r.get(s.require_field("OMSCHRIJVING")).as_text(),
              r.get(s.require_field("BEDRAG")).as_float()};
}

}  // namespace

Lines lines_after(int count) {
  Lines lines;
  for (int i = 0; i < count; ++i) apply_to(lines, i);
  return lines;
}

void apply_save(engine::Cursor& cursor, int i) {
  for (int j = 0; j < 6; ++j) cursor.insert(record_of(cursor, nr_of(i, j), inserted(i, j)));
  if (cursor.seek(nr_of(i / 2, 0))) {
    Line now = line_of(cursor.record());
    cursor.update(record_of(cursor, nr_of(i / 2, 0), changed(now, i)));
  }
  if (i >= 2) {
    for (int j : {2, 4})
      if (cursor.seek(nr_of(i - 2, j))) cursor.remove();
  }
}

Lines read_lines(engine::Cursor& cursor) {
  Lines lines;
  const int nr = cursor.schema().require_field("NR");
  for (bool more = cursor.first(); more; more = cursor.next()) {
    engine::Record r = cursor.record();
    lines[r.get(nr).as_int()] = line_of(r);
  }
  return lines;
}

std::string describe(const Lines& lines) {
  std::string out = std::to_string(lines.size()) + " lines";
  if (!lines.empty()) out += ", NR " + std::to_string(lines.begin()->first) + " .. " + std::to_string(lines.rbegin()->first);
  return out;
}

int saves_held(const std::string& dir, int finished, std::string& why) {
  auto db = engine::Database::open_directory(dir);
  auto cursor = db->open_table("Verliezen")->open_cursor();
  Lines now = read_lines(*cursor);
  for (int k : {finished, finished + 1})
    if (now == lines_after(k)) return k;
  why = "table holds " + describe(now) + "; after " + std::to_string(finished) + " saves expected " +
        describe(lines_after(finished)) + " or " + describe(lines_after(finished + 1));
  return -1;
}

}  // namespace durabilitytest
