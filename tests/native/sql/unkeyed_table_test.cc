// UPDATE and DELETE on a table without a primary key: the rows a statement
// selects are the rows it changes, also when rows are alike and the table is
// large, and the count it reports is theirs. The expected table comes from
// a plain list of rows changed the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "tests/native/sql/sql_tables.h"

namespace engine::sql::testing {
namespace {

struct Line {
  std::string naam;
  int64_t nr;
  int64_t kort;
  bool operator<(const Line& o) const { return std::tie(naam, nr, kort) < std::tie(o.naam, o.nr, o.kort); }
  bool operator==(const Line& o) const = default;
};

class UnkeyedTable : public SqlTables {
 protected:
  // Rows NR 0..rows-1; every seventh NR stands twice, the same row twice.
  void make(int rows) {
    TableSchema t;
    t.fields = {{"NAAM", FieldType::Alpha, 30}, {"NR", FieldType::Long, 0}, {"KORT", FieldType::Short, 0}};
    db_->create_table("T.db", t);
    auto table = db_->open_table("T");
    auto cursor = table->open_cursor();
    for (int i = 0; i < rows; ++i) {
      for (int twice = 0; twice < (i % 7 == 3 ? 2 : 1); ++twice) {
        Line line{"rij " + std::to_string(i), i, i % 100};
        Record r = Record::blank(table->schema());
        r.set(0, Value(line.naam));
        r.set(1, Value(line.nr));
        r.set(2, Value(line.kort));
        cursor->insert(r);
        model_.push_back(line);
      }
    }
    ASSERT_EQ(cursor->save_changes(), 0);
  }

  // Runs the statement and changes the model alike: change() returns false
  // for a row the statement removes.
  void expect(const std::string& text, const std::function<bool(const Line&)>& selects,
              const std::function<bool(Line&)>& change) {
    int64_t selected = 0;
    std::vector<Line> after;
    for (Line line : model_) {
      if (selects(line)) {
        ++selected;
        if (!change(line)) continue;
      }
      after.push_back(line);
    }
    model_ = after;
    EXPECT_EQ(execute(text), selected) << text;
    EXPECT_EQ(difference(table_now(), sorted(model_)), "") << text;
  }

  std::vector<Line> table_now() {
    std::vector<Line> lines;
    auto cursor = db_->open_table("T")->open_cursor();
    for (bool ok = cursor->first(); ok; ok = cursor->next()) {
      Record r = cursor->record();
      lines.push_back({r.get(0).as_text(), r.get(1).as_int(), r.get(2).as_int()});
    }
    return sorted(lines);
  }

  // "" when alike, otherwise the first row that differs (tables are large).
  static std::string difference(const std::vector<Line>& table, const std::vector<Line>& model) {
    auto show = [](const std::vector<Line>& lines, size_t i) {
      if (i >= lines.size()) return std::string("geen rij");
      return lines[i].naam + "|" + std::to_string(lines[i].nr) + "|" + std::to_string(lines[i].kort);
    };
    for (size_t i = 0; i < std::max(table.size(), model.size()); ++i)
      if (i >= table.size() || i >= model.size() || !(table[i] == model[i]))
        return std::to_string(table.size()) + " rijen, verwacht " + std::to_string(model.size()) + "; rij " +
               std::to_string(i) + " is " + show(table, i) + ", verwacht " + show(model, i);
    return "";
  }

  static std::vector<Line> sorted(std::vector<Line> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  std::vector<Line> model_;
};

const auto kRemove = [](Line&) { return false; };

TEST_F(UnkeyedTable, StatementsChangeTheRowsTheySelect) {
  make(20);
  expect("DELETE FROM T WHERE NR = 3", [](const Line& l) { return l.nr == 3; }, kRemove);
  expect("UPDATE T SET KORT = 999 WHERE NR <= 4", [](const Line& l) { return l.nr <= 4; },
         [](Line& l) { l.kort = 999; return true; });
  // Alike rows, both selected, both changed.
  expect("UPDATE T SET KORT = KORT + 1 WHERE NR = 10", [](const Line& l) { return l.nr == 10; },
         [](Line& l) { ++l.kort; return true; });
  // A change that makes one row like the next one it selects.
  expect("UPDATE T SET NAAM = 'zelfde', KORT = 0 WHERE NR IN (11, 12)",
         [](const Line& l) { return l.nr == 11 || l.nr == 12; },
         [](Line& l) {
           l.naam = "zelfde";
           l.kort = 0;
           return true;
         });
  expect("UPDATE T SET NR = NR + 1 WHERE NAAM = 'zelfde'", [](const Line& l) { return l.naam == "zelfde"; },
         [](Line& l) { ++l.nr; return true; });
  expect("DELETE FROM T WHERE NAAM = 'zelfde' AND NR = 13",
         [](const Line& l) { return l.naam == "zelfde" && l.nr == 13; }, kRemove);
  expect("DELETE FROM T WHERE NR = 19", [](const Line& l) { return l.nr == 19; }, kRemove);
  expect("UPDATE T SET KORT = -1", [](const Line&) { return true; }, [](Line& l) { l.kort = -1; return true; });
  expect("DELETE FROM T WHERE NR >= 0", [](const Line&) { return true; }, kRemove);
  EXPECT_TRUE(table_now().empty());
}

// Many blocks: rows at the end of the table, every other row, every row.
TEST_F(UnkeyedTable, LargeTablesToo) {
  make(100000);
  expect("UPDATE T SET KORT = KORT + 1 WHERE NR >= 99990", [](const Line& l) { return l.nr >= 99990; },
         [](Line& l) { ++l.kort; return true; });
  expect("UPDATE T SET KORT = 7 WHERE KORT < 50", [](const Line& l) { return l.kort < 50; },
         [](Line& l) { l.kort = 7; return true; });
  expect("DELETE FROM T WHERE KORT = 7", [](const Line& l) { return l.kort == 7; }, kRemove);
  expect("UPDATE T SET NR = NR - 1", [](const Line&) { return true; }, [](Line& l) { --l.nr; return true; });
  expect("DELETE FROM T", [](const Line&) { return true; }, kRemove);
}

}  // namespace
}  // namespace engine::sql::testing
