// Data sources and links: what a data-aware control hears, and how its
// unsaved edit reaches the row before a post or a refresh.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/data/data_link.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "tests/native/data/recorder.h"
#include "tests/native/data/test_db.h"

namespace data_test {
namespace {

using Steps = std::vector<std::string>;

// Stands in for a data-aware edit box on one field.
class EditBoxLink : public data::DataLink {
 public:
  explicit EditBoxLink(std::string field) : field_(std::move(field)) {}
  void active_changed() override { log.push_back(active() ? "active" : "inactive"); }
  void dataset_changed() override { log.push_back("changed"); }
  void dataset_scrolled() override { log.push_back("scrolled"); }
  void editing_changed() override { log.push_back(editing() ? "editing" : "not editing"); }
  void record_changed(data::Field* f) override { log.push_back("record:" + (f ? f->field_name() : std::string("*"))); }
  void update_record() override {
    log.push_back("update");
    if (!typed.empty() && editing()) dataset()->field_by_name(field_)->set_text(typed);
    typed.clear();
  }

  std::string typed;  // text in the box not yet written to the field
  Steps log;

 private:
  std::string field_;
};

class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.add_line({1, "a", 100, "1"});
    db.add_line({1, "b", 200, "1"});
    table.set_database_name(db.alias());
    table.set_table_name("Verliezen");
    source.set_dataset(&table);
    source.on_state_change = [this](data::DataSource& s) { states.push_back(state_name(s.state())); };
    box.set_data_source(&source);
  }

  TestDb db;
  data::Table table;
  data::DataSource source;
  EditBoxLink box{"OMSCHRIJVING"};
  Steps states;
};

TEST_F(DataSourceTest, StateChangesIncludingOpeningAndClosing) {
  table.open();
  table.edit();
  table.post();
  table.append();
  table.cancel();
  table.close();
  EXPECT_EQ(states, (Steps{"Opening", "Browse", "Edit", "Browse", "Insert", "Browse", "Inactive"}));
}

TEST_F(DataSourceTest, WhatALinkHears) {
  table.open();
  EXPECT_EQ(box.log, (Steps{"active", "changed"}));
  box.log.clear();
  table.next();
  table.edit();
  table.field_by_name("BEDRAG")->set_int(5);
  table.post();
  table.close();
  EXPECT_EQ(box.log, (Steps{"scrolled", "editing", "record:*", "record:BEDRAG", "update", "not editing", "changed",
                            "inactive"}));
}

// While the controls are disabled they hear nothing but the request to
// write their edits; afterwards once what the open did, as if it had been
// one step.
TEST_F(DataSourceTest, DisabledControlsHearTheOutcomeOnce) {
  {
    data::ControlsDisabled quiet(table);
    data::ControlsDisabled nested(table);
    table.open();
    table.set_filter("BEDRAG > 150");
    table.set_filtered(true);
    table.edit();
    table.field_by_name("OMSCHRIJVING")->set_text("c");
    table.post();
    EXPECT_EQ(box.log, Steps{"update"});
    EXPECT_TRUE(states.empty());
  }
  EXPECT_FALSE(table.controls_disabled());
  EXPECT_EQ(box.log, (Steps{"update", "active", "changed"}));
  EXPECT_EQ(states, Steps{"Browse"});
  box.log.clear();
  {
    data::ControlsDisabled quiet(table);
    table.next();  // a move held back comes out as a change
  }
  EXPECT_EQ(box.log, Steps{"changed"});
  box.log.clear();
  {
    data::ControlsDisabled quiet(table);
  }
  EXPECT_TRUE(box.log.empty());
  {
    data::ControlsDisabled quiet(table);
    table.close();
  }
  EXPECT_EQ(box.log, Steps{"inactive"});
  EXPECT_EQ(table.record_count(), 0);
}

TEST_F(DataSourceTest, PendingEditOfAControlIsWrittenBeforePost) {
  table.open();
  ASSERT_TRUE(box.edit());
  box.typed = "getypt";
  table.post();
  EXPECT_EQ(table.field_by_name("OMSCHRIJVING")->as_text(), "getypt");
}

TEST_F(DataSourceTest, PendingEditOfAControlMakesRefreshWriteTheNewRow) {
  table.open();
  table.append();
  box.typed = "nieuw";  // the field itself was not touched yet
  table.refresh();
  EXPECT_EQ(table.record_count(), 3);
  EXPECT_EQ(table.field_by_name("OMSCHRIJVING")->as_text(), "nieuw");
}

TEST_F(DataSourceTest, PointingAtAnotherDataSetTellsTheLinks) {
  data::Table other;
  other.set_database_name(db.alias());
  other.set_table_name("B_Totalen");
  table.open();
  box.log.clear();
  states.clear();
  source.set_dataset(&other);
  EXPECT_EQ(box.dataset(), &other);
  EXPECT_FALSE(box.active());
  EXPECT_EQ(box.log, (Steps{"inactive", "not editing", "changed"}));
  EXPECT_EQ(states, (Steps{"Inactive"}));
  EXPECT_FALSE(box.edit());  // closed data set: nothing to edit
}

TEST_F(DataSourceTest, LinksAndSourcesLetGoOfDestroyedPartners) {
  auto t = std::make_unique<data::Table>();
  t->set_database_name(db.alias());
  t->set_table_name("Verliezen");
  data::DataSource s;
  s.set_dataset(t.get());
  t->open();
  t.reset();
  EXPECT_EQ(s.dataset(), nullptr);
  EXPECT_EQ(s.state(), data::DataSetState::Inactive);
  {
    auto link = std::make_unique<EditBoxLink>("OMSCHRIJVING");
    auto src = std::make_unique<data::DataSource>();
    link->set_data_source(src.get());
    src.reset();
    EXPECT_EQ(link->data_source(), nullptr);
  }
}

}  // namespace
}  // namespace data_test
