// Tables over real engine tables: which rows are visible (master link,
// filter, index), what refresh settles, the empty table, names and the
// engine cursor.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/table.h"
#include "tests/native/data/test_db.h"

namespace data_test {
namespace {

using Texts = std::vector<std::string>;

// Descriptions of the visible rows, walked from the first.
Texts visible(data::Table& t) {
  Texts out;
  for (t.first(); !t.eof(); t.next()) out.push_back(t.field_by_name("omschrijving")->as_text());
  return out;
}

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.add_belastingplichtige("Jansen", "Jansen-de Vries");  // ID 1
    db.add_belastingplichtige("Pietersen", "");             // ID 2
    db.add_belastingplichtige("Leeg", "");                  // ID 3, no lines
    db.add_line({1, "a1", 100, "1"});
    db.add_line({2, "b1", 400, "1"});
    db.add_line({1, "a2", 200, "2"});
    db.add_line({1, "a3", 300, "1"});
    bel.set_database_name(db.alias());
    bel.set_table_name("Belplichtige.db");
    bel_src.set_dataset(&bel);
    lines.set_database_name(db.alias());
    lines.set_table_name("Verliezen");
  }

  void link_lines() {
    lines.set_index_name("Index_Verliezen");
    lines.set_master_source(&bel_src);
    lines.set_master_fields("ID");
  }

  TestDb db;
  data::Table bel;
  data::DataSource bel_src;
  data::Table lines;
};

TEST_F(TableTest, MasterLinkShowsOnlyTheMastersRowsAndFollowsIt) {
  bel.open();
  lines.open();
  link_lines();
  EXPECT_EQ(visible(lines), (Texts{"a1", "a2", "a3"}));
  EXPECT_EQ(lines.record_count(), 3);
  bel.next();  // ID 2
  EXPECT_EQ(visible(lines), (Texts{"b1"}));
  EXPECT_TRUE(bel.find_key(3));
  EXPECT_TRUE(lines.is_empty());
  EXPECT_EQ(lines.record_count(), 0);
  bel.first();
  EXPECT_EQ(lines.record_count(), 3);
}

// The master's link field, found by name once, is found again whenever the
// master's fields may be others: another master, or the master opened anew
// on another table.
TEST_F(TableTest, TheLinkFollowsTheMastersFieldsWhenTheyChange) {
  db.add_totals_row("B_Totalen", 2, engine::Value(1.0));
  data::Table other_bel;
  other_bel.set_database_name(db.alias());
  other_bel.set_table_name("Belplichtige.db");
  data::DataSource other_src;
  other_src.set_dataset(&other_bel);
  bel.open();
  other_bel.open();
  other_bel.last();  // ID 3, no lines
  link_lines();
  lines.open();
  EXPECT_EQ(visible(lines), (Texts{"a1", "a2", "a3"}));
  lines.set_master_source(&other_src);
  EXPECT_EQ(visible(lines), Texts{});
  lines.set_master_source(&bel_src);
  EXPECT_EQ(visible(lines), (Texts{"a1", "a2", "a3"}));
  // The master's fields made anew for another table, whose first row is of ID 2.
  bel.close();
  bel.set_table_name("B_Totalen");
  bel.open();
  lines.refresh();
  EXPECT_EQ(visible(lines), (Texts{"b1"}));
}

TEST_F(TableTest, LinkSetBeforeOpeningAppliesAtOpen) {
  link_lines();
  bel.open();
  bel.next();
  lines.open();
  EXPECT_EQ(visible(lines), (Texts{"b1"}));
}

TEST_F(TableTest, NewRowGetsTheMastersIdBeforeNewRecordRuns) {
  bel.open();
  link_lines();
  lines.open();
  bel.next();  // ID 2
  int seen = -1;
  lines.on_new_record = [&](data::DataSet& ds) { seen = ds.field_by_name("ID")->as_int(); };
  lines.append();
  EXPECT_EQ(seen, 2);
  EXPECT_FALSE(lines.modified());  // the link's value is no change of the user's
  lines.field_by_name("OMSCHRIJVING")->set_text("nieuw");
  lines.post();
  EXPECT_EQ(engine::DbiSaveChanges(lines.cursor()), 0);
  EXPECT_EQ(visible(lines), (Texts{"b1", "nieuw"}));
  auto ids = db.column("Verliezen", "ID");
  ASSERT_EQ(ids.size(), 5u);
  EXPECT_EQ(ids.back(), engine::Value(2));
}

TEST_F(TableTest, MasterMoveSettlesThePendingRow) {
  bel.open();
  link_lines();
  lines.open();
  lines.append();  // untouched: dropped
  bel.next();
  EXPECT_EQ(lines.state(), data::DataSetState::Browse);
  lines.append();
  lines.field_by_name("OMSCHRIJVING")->set_text("b2");  // changed: written under ID 2
  bel.first();
  bel.next();
  EXPECT_EQ(visible(lines), (Texts{"b1", "b2"}));
}

TEST_F(TableTest, FilterAndMasterLinkTogether) {
  bel.open();
  lines.open();
  lines.set_filtered(true);
  lines.set_filter("Aangever = 1");
  link_lines();
  EXPECT_EQ(visible(lines), (Texts{"a1", "a3"}));
  lines.set_filter("Aangever = 2");
  EXPECT_EQ(visible(lines), (Texts{"a2"}));
  lines.set_filtered(false);
  EXPECT_EQ(lines.record_count(), 3);
}

struct FilterCase {
  const char* expression;
  Texts expected;
};

class FilterExpressions : public TableTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterExpressions, SelectTheRows) {
  lines.set_filter(GetParam().expression);
  lines.set_filtered(true);
  lines.open();
  EXPECT_EQ(visible(lines), GetParam().expected);
  EXPECT_EQ(lines.record_count(), static_cast<int>(GetParam().expected.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FilterExpressions,
    ::testing::Values(FilterCase{"Aangever = 1", {"a1", "b1", "a3"}},
                      FilterCase{"aangever = '2'", {"a2"}},
                      FilterCase{"AANGEVER <> 1", {"a2"}},
                      FilterCase{"Bedrag >= 300", {"b1", "a3"}},
                      FilterCase{"Bedrag < 300 AND Aangever = 1", {"a1"}},
                      FilterCase{"ID = 2 OR Bedrag = 200", {"b1", "a2"}},
                      FilterCase{"NOT (ID = 1)", {"b1"}},
                      FilterCase{"Omschrijving > 'a2'", {"b1", "a3"}},
                      FilterCase{"Aangever = 3", {}},
                      FilterCase{"Bedrag > -1.5", {"a1", "b1", "a2", "a3"}},
                      FilterCase{"", {"a1", "b1", "a2", "a3"}}));

TEST_F(TableTest, BadFilterFailsWhenApplied) {
  for (const char* bad : {"Onbekend = 1", "Aangever =", "Aangever = 'open", "(Aangever = 1", "Aangever ~ 1"}) {
    data::Table t;
    t.set_database_name(db.alias());
    t.set_table_name("Verliezen");
    t.set_filter(bad);  // not applied yet
    t.set_filtered(true);
    EXPECT_THROW(t.open(), base::DbError) << bad;
    EXPECT_FALSE(t.active()) << bad;
  }
}

TEST_F(TableTest, EmptyFilterResultAndEmptyField) {
  lines.open();
  lines.append();
  lines.field_by_name("OMSCHRIJVING")->set_text("zonder aangever");
  lines.post();
  lines.set_filter("Aangever = 1");
  lines.set_filtered(true);
  EXPECT_EQ(lines.record_count(), 3);  // the empty AANGEVER is no 1
  lines.set_filter("Aangever = ''");
  EXPECT_EQ(visible(lines), (Texts{"zonder aangever"}));
}

TEST_F(TableTest, RefreshSettlesThenKeepsTheCurrentRow) {
  lines.open();
  lines.next();
  lines.next();  // a2
  lines.append();
  lines.refresh();  // untouched new row: dropped
  EXPECT_EQ(lines.record_count(), 4);
  lines.set_rec_no(3);
  ASSERT_EQ(lines.field_by_name("OMSCHRIJVING")->as_text(), "a2");
  lines.edit();
  lines.field_by_name("BEDRAG")->set_float(250);
  lines.refresh();  // changed: written
  EXPECT_EQ(lines.state(), data::DataSetState::Browse);
  EXPECT_EQ(lines.field_by_name("OMSCHRIJVING")->as_text(), "a2");
  EXPECT_EQ(lines.field_by_name("BEDRAG")->as_float(), 250);
  EXPECT_EQ(lines.rec_no(), 3);
}

// A refresh on the first row, the table unchanged, keeps the row where it
// stands; a change by another program or a master that moved without
// telling is still caught.
TEST_F(TableTest, RefreshOnTheFirstRowFollowsEveryChange) {
  auto change_a1 = [&](bool remove) {
    auto other = engine::Database::open_directory(db.directory());
    auto cursor = other->open_table("Verliezen")->open_cursor();
    for (bool on = cursor->first(); on; on = cursor->next()) {
      engine::Record r = cursor->record();
      if (r.get(2).as_text() != "a1") continue;
      if (remove) {
        cursor->remove();
      } else {
        r.set(3, engine::Value(150.0));
        cursor->update(r);
      }
      ASSERT_EQ(cursor->save_changes(), 0);
      return;
    }
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* current;
    double bedrag;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, "a1", 100},
      {"the master moved without telling",
       [&] {
         bel.disable_controls();
         bel.next();
       },
       "b1", 400},
      {"the row changed by another program", [&] { change_a1(false); }, "a1", 150},
      {"the row removed by another program", [&] { change_a1(true); }, "a2", 200},
  };
  for (const Case& c : cases) {
    bel.open();
    link_lines();
    lines.open();
    ASSERT_EQ(lines.field_by_name("OMSCHRIJVING")->as_text(), "a1") << c.what;
    c.change();
    lines.refresh();
    EXPECT_EQ(lines.field_by_name("OMSCHRIJVING")->as_text(), c.current) << c.what;
    EXPECT_EQ(lines.field_by_name("BEDRAG")->as_float(), c.bedrag) << c.what;
    lines.close();
    if (bel.controls_disabled()) bel.enable_controls();
    bel.close();
  }
}

TEST_F(TableTest, RefreshOfAClosedTableFails) { EXPECT_THROW(lines.refresh(), base::DbError); }

TEST_F(TableTest, RefreshWhenTheCurrentRowWasRemovedElsewhere) {
  // Rows in primary order: a1 b1 a2 a3. The row after the lost one becomes
  // current; after the last row, the one before it.
  // Linked to belastingplichtige 1 the rows are a1 a2 a3 (positions 1, 3, 4
  // in primary order).
  struct { bool linked; int current; int removed; const char* then; } cases[] = {
      {false, 2, 2, "a2"}, {false, 4, 4, "a2"}, {false, 1, 1, "b1"}, {true, 2, 3, "a3"}, {true, 3, 4, "a2"}};
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.linked) + " " + std::to_string(c.current));
    TestDb fresh;
    fresh.add_line({1, "a1", 100, "1"});
    fresh.add_line({2, "b1", 400, "1"});
    fresh.add_line({1, "a2", 200, "2"});
    fresh.add_line({1, "a3", 300, "1"});
    fresh.add_belastingplichtige("Jansen", "");
    data::Table master, mine, other;
    data::DataSource master_src;
    master.set_database_name(fresh.alias());
    master.set_table_name("Belplichtige");
    master.open();
    master_src.set_dataset(&master);
    for (data::Table* t : {&mine, &other}) {
      t->set_database_name(fresh.alias());
      t->set_table_name("Verliezen");
    }
    if (c.linked) {
      mine.set_index_name("Index_Verliezen");
      mine.set_master_source(&master_src);
      mine.set_master_fields("ID");
    }
    mine.open();
    mine.set_rec_no(c.current);
    other.open();
    other.set_rec_no(c.removed);
    ASSERT_EQ(other.field_by_name("OMSCHRIJVING")->as_text(), mine.field_by_name("OMSCHRIJVING")->as_text());
    other.remove();
    mine.refresh();
    EXPECT_EQ(mine.record_count(), c.linked ? 2 : 3);
    EXPECT_EQ(mine.field_by_name("OMSCHRIJVING")->as_text(), c.then);
  }
}

TEST_F(TableTest, EmptyTable) {
  data::Table totals;
  totals.set_database_name(db.alias());
  totals.set_table_name("P_Totalen");
  totals.open();
  EXPECT_TRUE(totals.is_empty());
  EXPECT_TRUE(totals.eof());
  EXPECT_TRUE(totals.bof());
  EXPECT_EQ(totals.record_count(), 0);
  EXPECT_EQ(totals.rec_no(), 0);
  EXPECT_EQ(totals.field_by_name("VERLIEZEN")->as_currency().units, 0);
  EXPECT_EQ(totals.field_by_name("ID")->as_text(), "");
  EXPECT_THROW(totals.remove(), base::DbError);
  totals.next();
  totals.prior();
  EXPECT_TRUE(totals.eof());
  totals.edit();  // starts a new row
  EXPECT_EQ(totals.state(), data::DataSetState::Insert);
  EXPECT_EQ(totals.rec_no(), 1);
  totals.field_by_name("ID")->set_int(7);
  totals.post();
  EXPECT_EQ(totals.record_count(), 1);
}

TEST_F(TableTest, EditOnLinkedTableWithoutRowsStartsARowForTheMaster) {
  data::Table totals;
  totals.set_database_name(db.alias());
  totals.set_table_name("b_totalen.DB");
  totals.set_index_name("INDEX_Totalen");
  totals.set_master_source(&bel_src);
  totals.set_master_fields("ID");
  bel.open();
  bel.next();
  totals.open();
  totals.edit();
  ASSERT_EQ(totals.state(), data::DataSetState::Insert);
  EXPECT_EQ(totals.field_by_name("ID")->as_int(), 2);
  totals.field_by_name("VERLIEZEN")->set_currency(base::Currency{123456789});
  totals.post();
  totals.close();
  EXPECT_EQ(db.column("B_Totalen", "ID"), (std::vector<engine::Value>{engine::Value(2)}));
  EXPECT_EQ(db.column("B_Totalen", "VERLIEZEN"), (std::vector<engine::Value>{engine::Value(12345.6789)}));
}

TEST_F(TableTest, TableNameOnlyWhileClosedAndInAnySpelling) {
  for (const char* name : {"Verliezen", "verliezen.db", "VERLIEZEN.DB"}) {
    data::Table t;
    t.set_database_name(db.alias());
    t.set_table_name(name);
    t.open();
    EXPECT_EQ(t.record_count(), 4) << name;
    EXPECT_THROW(t.set_table_name("B_Totalen"), base::DbError);
    EXPECT_THROW(t.set_database_name("ANDER"), base::DbError);
    EXPECT_EQ(t.table_name(), name);
    t.close();
    t.set_table_name("B_Totalen");
    t.open();
    EXPECT_EQ(t.record_count(), 0);
  }
}

TEST_F(TableTest, IndexSwitchWhileOpenKeepsTheCurrentRow) {
  lines.open();
  lines.set_rec_no(2);  // b1 in primary order
  ASSERT_EQ(lines.field_by_name("OMSCHRIJVING")->as_text(), "b1");
  lines.set_index_name("index_verliezen");
  EXPECT_EQ(lines.field_by_name("OMSCHRIJVING")->as_text(), "b1");
  EXPECT_EQ(lines.rec_no(), 4);  // all ID 1 lines come first
  EXPECT_EQ(visible(lines).back(), "b1");
  EXPECT_THROW(lines.set_index_name("Geen_Index"), base::DbError);
  EXPECT_EQ(lines.index_name(), "index_verliezen");
}

// Each opening of the window links and filters its tables anew: setting
// what is already in force changes neither the rows nor the current row,
// while a setting that changes the rows starts at the first of them.
TEST_F(TableTest, SettingsInForceAgainKeepTheRowsAndTheCurrentRow) {
  bel.open();
  link_lines();
  lines.open();
  lines.set_filter("Aangever = 1");
  lines.set_filtered(true);
  struct Case {
    const char* what;
    std::function<void()> set;
    const char* current;  // after the setting
    Texts rows;
  };
  const Case cases[] = {
      {"the same index, in another spelling", [&] { lines.set_index_name("INDEX_Verliezen"); }, "a3", {"a1", "a3"}},
      {"the same filter", [&] { lines.set_filter("Aangever = 1"); }, "a3", {"a1", "a3"}},
      {"filtered again", [&] { lines.set_filtered(true); }, "a3", {"a1", "a3"}},
      {"another filter", [&] { lines.set_filter("Aangever = 2"); }, "a2", {"a2"}},
  };
  for (const Case& c : cases) {
    lines.first();
    lines.next();
    c.set();
    EXPECT_EQ(lines.field_by_name("OMSCHRIJVING")->as_text(), c.current) << c.what;
    EXPECT_EQ(visible(lines), c.rows) << c.what;
  }
}

// A table remembers its first visible row when hidden rows lie before it,
// while its engine table stays open (one call of the library), and finds it
// again at the next opening or first() without the walk. Whatever changes
// which row that is, a save of the table's files by someone else, a post
// through another table of the program, or another filter, is seen at once.
TEST_F(TableTest, TheFirstVisibleRowFoundAgainFollowsEveryChange) {
  engine::KeepTablesOpen one_call;
  bel.open();
  link_lines();
  lines.set_filter("Aangever = 2");
  lines.set_filtered(true);
  auto current = [&] { return lines.field_by_name("OMSCHRIJVING")->as_text(); };
  // a1 becomes a line of the partner: the first visible row, before a2.
  auto a1_to_partner = [](engine::Cursor& c) {
    for (bool on = c.first(); on; on = c.next()) {
      engine::Record r = c.record();
      if (r.get(2).as_text() != "a1") continue;
      r.set(4, engine::Value("2"));
      c.update(r);
      ASSERT_EQ(c.save_changes(), 0);
      return;
    }
    FAIL() << "a1 not found";
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* first;  // the first visible row after it
  };
  const Case cases[] = {
      {"nothing changed", [] {}, "a2"},
      {"the files saved by another engine table",
       [&] {
         auto other = engine::Database::open_directory(db.directory());
         auto cursor = other->open_table("Verliezen")->open_cursor();
         a1_to_partner(*cursor);
       },
       "a1"},
      {"a post through another table of the program",
       [&] {
         data::Table other;
         other.set_database_name(db.alias());
         other.set_table_name("Verliezen");
         other.open();
         a1_to_partner(*other.cursor());
       },
       "a1"},
      {"another filter under which the remembered row is still visible",
       [&] { lines.set_filter("BEDRAG < 250"); }, "a1"},
  };
  for (const Case& c : cases) {
    // Through a reopening and through first() on the open table.
    for (bool reopen : {true, false}) {
      lines.set_filter("Aangever = 2");
      lines.open();
      lines.first();
      ASSERT_EQ(current(), "a2") << c.what;
      if (reopen) lines.close();
      c.change();
      if (reopen) lines.open();
      lines.first();
      EXPECT_EQ(current(), c.first) << c.what << (reopen ? ", reopened" : ", first()");
      lines.close();
      if (std::string(c.first) != "a2") {
        // Back as it was for the next round.
        data::Table undo;
        undo.set_database_name(db.alias());
        undo.set_table_name("Verliezen");
        undo.open();
        for (bool on = undo.cursor()->first(); on; on = undo.cursor()->next()) {
          engine::Record r = undo.cursor()->record();
          if (r.get(2).as_text() != "a1") continue;
          r.set(4, engine::Value("1"));
          undo.cursor()->update(r);
          ASSERT_EQ(undo.cursor()->save_changes(), 0);
        }
      }
    }
  }
}

TEST_F(TableTest, FindKeyUnderMasterLinkStaysAmongTheLinkedRows) {
  bel.open();
  link_lines();
  lines.open();
  lines.last();
  EXPECT_FALSE(lines.find_key(2));  // line of master 2, not visible here
  EXPECT_EQ(lines.field_by_name("OMSCHRIJVING")->as_text(), "a3");
  EXPECT_TRUE(lines.find_key(1));
  EXPECT_EQ(lines.rec_no(), 1);
}

// A search for the link's own value lands on the first visible row; the
// cursor already standing there is only trusted while it has not moved and
// the table has not changed.
TEST_F(TableTest, FindKeyOfTheLinkedValueFindsTheFirstVisibleRowAfterAnyChange) {
  bel.open();
  link_lines();
  lines.set_filter("Aangever = 1");
  lines.set_filtered(true);
  auto hide_a1 = [&] {
    auto other = engine::Database::open_directory(db.directory());
    auto cursor = other->open_table("Verliezen")->open_cursor();
    for (bool on = cursor->first(); on; on = cursor->next()) {
      engine::Record r = cursor->record();
      if (r.get(2).as_text() != "a1") continue;
      r.set(4, engine::Value("2"));
      cursor->update(r);
      ASSERT_EQ(cursor->save_changes(), 0);
    }
  };
  struct Case {
    const char* what;
    std::function<void()> between;
    const char* found;
  };
  const Case cases[] = {
      {"straight after the opening", [] {}, "a1"},
      {"after a move", [&] { lines.next(); }, "a1"},
      {"after another engine table's save hid the row", hide_a1, "a3"},
  };
  for (const Case& c : cases) {
    lines.open();
    ASSERT_EQ(lines.field_by_name("OMSCHRIJVING")->as_text(), "a1") << c.what;
    c.between();
    EXPECT_FALSE(lines.find_key(2)) << c.what;  // another master's value: nothing visible has it
    EXPECT_TRUE(lines.find_key(1)) << c.what;
    EXPECT_EQ(lines.field_by_name("OMSCHRIJVING")->as_text(), c.found) << c.what;
    lines.close();
  }
}

// The column an index orders by is kept for the index under any spelling of
// its name, and found anew for another index, given open or closed. The link
// compares the master's ID (3, which has no lines) with that column: the
// lines' ID under Index_Verliezen, the line number (VOLGNR) under the
// primary key, where line 3 is a2.
TEST_F(TableTest, TheIndexColumnFollowsTheIndexUnderAnySpelling) {
  engine::KeepTablesOpen one_call;  // the same schema object across the reopenings
  bel.open();
  ASSERT_TRUE(bel.find_key(3));
  link_lines();
  lines.open();
  struct Case {
    const char* index;
    bool while_closed;
    Texts rows;
  };
  const Texts by_id{};
  const Texts by_number{"a2"};
  const Case cases[] = {{"INDEX_VERLIEZEN", false, by_id}, {"", true, by_number},
                        {"index_verliezen", true, by_id},  {"", false, by_number},
                        {"Index_Verliezen", false, by_id}};
  for (const Case& c : cases) {
    if (c.while_closed) lines.close();
    lines.set_index_name(c.index);
    if (c.while_closed) lines.open();
    EXPECT_EQ(visible(lines), c.rows) << c.index;
    EXPECT_EQ(lines.find_key(3), !c.rows.empty()) << c.index;
  }
}

// The same index given again follows a master that moved without telling
// (its controls disabled): a view's opening links its tables anew this way
// and sets the same master source and fields only when they differ.
TEST_F(TableTest, TheSameIndexAgainCatchesUpWithAMasterThatMovedWithoutTelling) {
  bel.open();
  link_lines();
  lines.open();
  ASSERT_EQ(visible(lines), (Texts{"a1", "a2", "a3"}));
  bel.disable_controls();
  bel.next();  // ID 2
  lines.set_index_name("INDEX_VERLIEZEN");
  EXPECT_EQ(visible(lines), (Texts{"b1"}));
  bel.enable_controls();
}

TEST_F(TableTest, FindKeyInPrimaryIndex) {
  bel.open();
  EXPECT_FALSE(bel.find_key(99));  // from the first row: back on it
  EXPECT_EQ(bel.field_by_name("CORRESP_NAAM")->as_text(), "Jansen");
  bel.next();
  EXPECT_EQ(bel.field_by_name("CORRESP_NAAM")->as_text(), "Pietersen");
  EXPECT_TRUE(bel.find_key(3));
  EXPECT_EQ(bel.field_by_name("CORRESP_NAAM")->as_text(), "Leeg");
  EXPECT_FALSE(bel.find_key(99));
  EXPECT_EQ(bel.field_by_name("CORRESP_NAAM")->as_text(), "Leeg");
  EXPECT_TRUE(bel.find_key(std::string("1")));  // a key given as text
  EXPECT_EQ(bel.rec_no(), 1);
}

TEST_F(TableTest, NavigationAndPositions) {
  lines.open();
  EXPECT_EQ(lines.rec_no(), 1);
  EXPECT_TRUE(lines.bof());
  EXPECT_EQ(lines.move_by(2), 2);
  EXPECT_EQ(lines.rec_no(), 3);
  EXPECT_EQ(lines.move_by(5), 1);
  EXPECT_TRUE(lines.eof());
  EXPECT_EQ(lines.rec_no(), 4);
  EXPECT_EQ(lines.move_by(-10), -3);
  EXPECT_TRUE(lines.bof());
  std::string mark = (lines.set_rec_no(3), lines.bookmark());
  lines.first();
  EXPECT_TRUE(lines.go_to(mark));
  EXPECT_EQ(lines.rec_no(), 3);
  // Rows around the current one, read without moving.
  data::Field* text = lines.field_by_name("OMSCHRIJVING");
  EXPECT_EQ(text->display_text(lines.row_at(1)), "a1");
  EXPECT_EQ(text->display_text(lines.row_at(4)), "a3");
  EXPECT_EQ(lines.rec_no(), 3);
  lines.append();
  EXPECT_EQ(lines.rec_no(), 5);
  text->set_text("nieuw");
  EXPECT_EQ(text->display_text(lines.row_at(5)), "nieuw");
}

TEST_F(TableTest, DeleteMovesToTheNextRowElseThePrevious) {
  lines.open();
  lines.set_rec_no(2);
  lines.remove();
  EXPECT_EQ(lines.field_by_name("OMSCHRIJVING")->as_text(), "a2");
  lines.last();
  lines.remove();
  EXPECT_EQ(lines.field_by_name("OMSCHRIJVING")->as_text(), "a2");
  EXPECT_EQ(lines.record_count(), 2);
}

TEST_F(TableTest, PostedRowThatTheFilterHidesGivesWayToANeighbour) {
  lines.set_filter("Aangever = 1");
  lines.set_filtered(true);
  lines.open();  // a1 b1 a3
  lines.next();
  lines.edit();
  lines.field_by_name("AANGEVER")->set_text("2");
  lines.post();
  EXPECT_EQ(lines.record_count(), 2);
  EXPECT_FALSE(lines.is_empty());
  EXPECT_EQ(lines.field_by_name("AANGEVER")->as_text(), "1");
}

TEST_F(TableTest, CloseDropsThePendingRowAndSaveChangesWritesPosts) {
  lines.open();
  lines.append();
  lines.field_by_name("OMSCHRIJVING")->set_text("weg");
  lines.close();
  EXPECT_EQ(db.column("Verliezen", "OMSCHRIJVING").size(), 4u);
  lines.open();
  EXPECT_NE(lines.cursor(), nullptr);
  lines.append();
  lines.field_by_name("OMSCHRIJVING")->set_text("blijft");
  lines.post();
  EXPECT_EQ(engine::DbiSaveChanges(lines.cursor()), 0);
  EXPECT_EQ(db.column("Verliezen", "OMSCHRIJVING").back(), engine::Value("blijft"));
  lines.close();
  EXPECT_EQ(lines.cursor(), nullptr);
}

TEST_F(TableTest, TwoTablesOnOneAliasSeeEachOthersChanges) {
  data::Table a, b;
  for (data::Table* t : {&a, &b}) {
    t->set_database_name(db.alias());
    t->set_table_name("B_Totalen");
    t->open();
  }
  a.append();
  a.field_by_name("ID")->set_int(1);
  a.post();
  b.refresh();
  EXPECT_EQ(b.record_count(), 1);
}

TEST_F(TableTest, OwnDataSourceCannotBeItsMaster) {
  data::DataSource own;
  own.set_dataset(&lines);
  EXPECT_THROW(lines.set_master_source(&own), base::DbError);
}

TEST_F(TableTest, MasterSourceDestroyedFirstLeavesTheTableUnlinked) {
  bel.open();
  lines.open();
  {
    data::DataSource src;
    src.set_dataset(&bel);
    lines.set_index_name("Index_Verliezen");
    lines.set_master_source(&src);
    lines.set_master_fields("ID");
    EXPECT_EQ(lines.record_count(), 3);
  }
  EXPECT_EQ(lines.master_source(), nullptr);
  lines.refresh();
  EXPECT_EQ(lines.record_count(), 4);
}

}  // namespace
}  // namespace data_test
