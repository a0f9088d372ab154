// For each data set operation: the exact events and state changes it
// produces, in order, on a real loss table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "tests/native/data/recorder.h"
#include "tests/native/data/test_db.h"

namespace data_test {
namespace {

using Steps = std::vector<std::string>;

struct EventCase {
  const char* name;
  bool empty_table;                           // no loss lines at all
  std::function<void(data::Table&)> before;   // brings the table where the case starts (not recorded)
  std::function<void(data::Table&)> action;
  Steps expected;
};

void open_only(data::Table& t) { t.open(); }
void open_and_append(data::Table& t) { t.open(); t.append(); }
void open_append_change(data::Table& t) {
  t.open();
  t.append();
  t.field_by_name("OMSCHRIJVING")->set_text("nieuw");
}
void open_and_edit(data::Table& t) { t.open(); t.edit(); }

const EventCase kCases[] = {
    {"open", false, nullptr, [](data::Table& t) { t.open(); },
     {"before_open", "state:Opening", "state:Browse", "after_open", "after_scroll"}},
    {"open_when_open", false, open_only, [](data::Table& t) { t.open(); }, {}},
    {"close", false, open_only, [](data::Table& t) { t.close(); },
     {"before_close", "state:Inactive", "after_close"}},
    {"close_when_closed", false, nullptr, [](data::Table& t) { t.close(); }, {}},
    {"close_with_pending_row", false, open_append_change, [](data::Table& t) { t.close(); },
     {"before_close", "state:Inactive", "after_close"}},
    {"append", false, open_only, [](data::Table& t) { t.append(); },
     {"before_insert", "state:Insert", "new_record", "after_insert"}},
    {"append_over_changed_row", false, open_append_change, [](data::Table& t) { t.append(); },
     {"update_record", "before_post", "state:Browse", "after_post", "before_insert", "state:Insert", "new_record",
      "after_insert"}},
    {"append_over_untouched_row", false, open_and_append, [](data::Table& t) { t.append(); },
     {"update_record", "before_cancel", "state:Browse", "after_cancel", "before_insert", "state:Insert",
      "new_record", "after_insert"}},
    {"edit", false, open_only, [](data::Table& t) { t.edit(); }, {"before_edit", "state:Edit", "after_edit"}},
    {"edit_when_editing", false, open_and_edit, [](data::Table& t) { t.edit(); }, {}},
    {"edit_when_inserting", false, open_and_append, [](data::Table& t) { t.edit(); }, {}},
    {"edit_on_empty_table", true, open_only, [](data::Table& t) { t.edit(); },
     {"before_insert", "state:Insert", "new_record", "after_insert"}},
    {"post_edit", false, open_and_edit, [](data::Table& t) { t.post(); },
     {"update_record", "before_post", "state:Browse", "after_post"}},
    {"post_insert", false, open_append_change, [](data::Table& t) { t.post(); },
     {"update_record", "before_post", "state:Browse", "after_post"}},
    {"cancel_insert", false, open_and_append, [](data::Table& t) { t.cancel(); },
     {"before_cancel", "state:Browse", "after_cancel"}},
    {"cancel_in_browse", false, open_only, [](data::Table& t) { t.cancel(); }, {}},
    {"delete", false, open_only, [](data::Table& t) { t.remove(); },
     {"before_delete", "before_scroll", "after_delete", "after_scroll"}},
    {"delete_while_editing", false, open_and_edit, [](data::Table& t) { t.remove(); },
     {"before_delete", "before_scroll", "state:Browse", "after_delete", "after_scroll"}},
    {"delete_new_row", false, open_and_append, [](data::Table& t) { t.remove(); },
     {"before_cancel", "state:Browse", "after_cancel"}},
    {"refresh", false, open_only, [](data::Table& t) { t.refresh(); }, {"after_refresh"}},
    {"refresh_untouched_new_row", false, open_and_append, [](data::Table& t) { t.refresh(); },
     {"update_record", "before_cancel", "state:Browse", "after_cancel", "after_refresh"}},
    {"refresh_changed_new_row", false, open_append_change, [](data::Table& t) { t.refresh(); },
     {"update_record", "before_post", "state:Browse", "after_post", "after_refresh"}},
    {"next", false, open_only, [](data::Table& t) { t.next(); }, {"before_scroll", "after_scroll"}},
    {"next_from_edit", false, open_and_edit, [](data::Table& t) { t.next(); },
     {"update_record", "before_cancel", "state:Browse", "after_cancel", "before_scroll", "after_scroll"}},
    {"find_key", false, [](data::Table& t) { t.set_index_name("Index_Verliezen"); t.open(); },
     [](data::Table& t) { EXPECT_TRUE(t.find_key(2)); },
     {"state:SetKey", "state:Browse", "before_scroll", "after_scroll"}},
    {"find_key_without_match", false, [](data::Table& t) { t.set_index_name("Index_Verliezen"); t.open(); },
     [](data::Table& t) { EXPECT_FALSE(t.find_key(99)); }, {"state:SetKey", "state:Browse", "before_scroll"}},
};

class DataSetEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(DataSetEvents, RunInOrder) {
  const EventCase& c = GetParam();
  TestDb db;
  if (!c.empty_table) {
    db.add_line({1, "a", 100, "1"});
    db.add_line({2, "b", 200, "1"});
  }
  data::Table table;
  table.set_database_name(db.alias());
  table.set_table_name("Verliezen");
  Recorder rec(table);
  if (c.before) c.before(table);
  rec.take();
  c.action(table);
  EXPECT_EQ(rec.take(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Operations, DataSetEvents, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Failures end the operation where they happen and leave the state as it was.
TEST(DataSetEventFailures, PostOutsideEditingFailsWithoutEvents) {
  TestDb db;
  db.add_line({1, "a", 100, "1"});
  data::Table table;
  table.set_database_name(db.alias());
  table.set_table_name("Verliezen");
  Recorder rec(table);
  table.open();
  rec.take();
  EXPECT_THROW(table.post(), base::DbError);
  EXPECT_TRUE(rec.take().empty());
  EXPECT_EQ(table.state(), data::DataSetState::Browse);
}

TEST(DataSetEventFailures, ThrowingBeforePostKeepsTheRowPending) {
  TestDb db;
  data::Table table;
  table.set_database_name(db.alias());
  table.set_table_name("Verliezen");
  table.open();
  table.append();
  table.field_by_name("OMSCHRIJVING")->set_text("x");
  table.before_post = [](data::DataSet&) { throw base::Exception("geweigerd"); };
  EXPECT_THROW(table.post(), base::Exception);
  EXPECT_EQ(table.state(), data::DataSetState::Insert);
  EXPECT_TRUE(table.modified());
  EXPECT_EQ(table.field_by_name("OMSCHRIJVING")->as_text(), "x");
  table.before_post = nullptr;
  table.post();
  EXPECT_EQ(table.record_count(), 1);
}

TEST(DataSetEventFailures, ThrowingNewRecordLeavesBrowse) {
  TestDb db;
  data::Table table;
  table.set_database_name(db.alias());
  table.set_table_name("Verliezen");
  table.open();
  table.on_new_record = [](data::DataSet&) { throw base::Exception("nee"); };
  EXPECT_THROW(table.append(), base::Exception);
  EXPECT_EQ(table.state(), data::DataSetState::Browse);
}

TEST(DataSetEventFailures, OpenOfMissingTableStaysInactive) {
  TestDb db;
  data::Table table;
  table.set_database_name(db.alias());
  table.set_table_name("Bestaat_Niet");
  Recorder rec(table);
  EXPECT_THROW(table.open(), base::DbError);
  EXPECT_EQ(table.state(), data::DataSetState::Inactive);
  EXPECT_EQ(rec.take(), (Steps{"before_open", "state:Opening", "state:Inactive"}));
}

}  // namespace
}  // namespace data_test
