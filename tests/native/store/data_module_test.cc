// The data module: its components and design settings, the run-time alias,
// AliasPath and the events of the loss table.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/data/data_source.h"
#include "platform/data/table.h"
#include "platform/engine/lock_file.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/declarant_view.h"
#include "tests/native/store/store_fixture.h"

namespace store_test {
namespace {

using store::DataModule1;

TEST_F(StoreTest, CreationPointsEveryTableAndTheQueryAtTheRuntimeAliasAndOpensNothing) {
  struct Expect {
    const char* component;
    const char* table_name;
  };
  const Expect tables[] = {{"Tbl_Belastingplichtige", "Belplichtige.db"},
                           {"Tbl_Verliezen", "Verliezen"},
                           {"Tbl_Totalen", "B_Totalen"},
                           {"Tbl_EindTotaal", "B_Totalen.DB"}};
  for (const auto& expect : tables) {
    SCOPED_TRACE(expect.component);
    auto* table = dynamic_cast<data::Table*>(DataModule1->find_component(expect.component));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->database_name(), "ZENTRA09");
    EXPECT_EQ(table->table_name(), expect.table_name);
    EXPECT_FALSE(table->active());
    EXPECT_FALSE(table->filtered());
    EXPECT_EQ(table->index_name(), "");
    EXPECT_EQ(table->master_source(), nullptr);
  }
  EXPECT_EQ(DataModule1->Qry_Totalen->database_name(), "ZENTRA09");
  EXPECT_EQ(DataModule1->Qry_Totalen->sql().count(), 0);
  EXPECT_FALSE(DataModule1->Qry_Totalen->active());
}

TEST_F(StoreTest, ApplyRuntimeAliasReachesDerivedTablesAndLeavesDataSourcesAlone) {
  class ArchiveTable : public data::Table {
   public:
    using data::Table::Table;
  };
  auto* extra = new ArchiveTable(DataModule1, "Tbl_Archief");
  extra->set_database_name("ZENTRA");
  DataModule1->DtSrc_Totalen->set_dataset(DataModule1->Tbl_EindTotaal);

  DataModule1->ApplyRuntimeAlias();

  EXPECT_EQ(extra->database_name(), "ZENTRA09");
  EXPECT_FALSE(extra->active());
  EXPECT_EQ(DataModule1->DtSrc_Totalen->dataset(), DataModule1->Tbl_EindTotaal);
  EXPECT_EQ(DataModule1->DtSrc_Belastingplichtige->dataset(), DataModule1->Tbl_Belastingplichtige);
  EXPECT_EQ(DataModule1->DtSrc_Verliezen->dataset(), DataModule1->Tbl_Verliezen);
}

TEST_F(StoreTest, PersistentFieldsAreNamedAfterTableAndField) {
  const char* names[] = {"Tbl_BelastingplichtigeID", "Tbl_BelastingplichtigeCORRESP_NAAM",
                         "Tbl_BelastingplichtigeP_NAAM", "Tbl_BelastingplichtigeFISCAAL_PARTNER",
                         "Tbl_VerliezenID", "Tbl_VerliezenOMSCHRIJVING", "Tbl_VerliezenBEDRAG",
                         "Tbl_VerliezenAANGEVER", "Tbl_TotalenID", "Tbl_TotalenVERLIEZEN",
                         "Tbl_EindTotaalVERLIEZEN", "Tbl_EindTotaalID"};
  for (const char* name : names) {
    EXPECT_NE(dynamic_cast<data::Field*>(DataModule1->find_component(name)), nullptr) << name;
  }
  EXPECT_TRUE(DataModule1->Tbl_BelastingplichtigeID->read_only());
  EXPECT_EQ(DataModule1->Tbl_VerliezenBEDRAG->display_format(), "#,0");
  EXPECT_EQ(DataModule1->Tbl_TotalenVERLIEZEN->display_format(), "#,0");
}

TEST_F(StoreTest, AliasPathGivesTheDirectoryOrNothing) {
  EXPECT_EQ(store::AliasPath("ZENTRA09"), dir_);
  EXPECT_EQ(store::AliasPath("GEEN_ALIAS"), "");
  EXPECT_EQ(store::AliasPath(""), "");
  EXPECT_TRUE(screen_.messages().empty());
}

// The events of the loss table on a view linked to belastingplichtige 7.
class LossEventsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    AddBelastingplichtige(3, "Eerste");
    AddBelastingplichtige(7, "Zeven");
    AddTotal("B_Totalen.db", 7, 0.0);
    AddTotal("P_Totalen.db", 7, 0.0);
    AddLoss(7, "Oud verlies", 100, "1");
    Call(1, 7);
    store::OpenDeclarantView();
    ASSERT_TRUE(screen_.messages().empty());
    entry::call_state().totals_current = true;
    screen_.log.clear();
  }
};

TEST_F(LossEventsTest, PostedLineCarriesTheDeclarantCurrentAtPostAndTheMastersId) {
  entry::call_state().declarant = 2;  // a line edited while the partner is current
  DataModule1->Tbl_Verliezen->edit();
  DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Gewijzigd");
  DataModule1->Tbl_Verliezen->post();
  DataModule1->Tbl_Verliezen->append();
  DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Nieuw");
  DataModule1->Tbl_VerliezenBEDRAG->set_float(250);
  DataModule1->Tbl_Verliezen->post();
  DataModule1->Tbl_Verliezen->close();

  auto lines = StoredLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].omschrijving, "Gewijzigd");
  EXPECT_EQ(lines[0].aangever, "2");
  EXPECT_EQ(lines[1].omschrijving, "Nieuw");
  EXPECT_EQ(lines[1].id, 7);
  EXPECT_EQ(lines[1].aangever, "2");
}

TEST_F(LossEventsTest, EveryChangeOfALossLineClearsTheTotalsFlag) {
  struct Case {
    const char* change;
    void (*run)(data::Table&);
  };
  const Case cases[] = {
      {"edit without a change", [](data::Table& t) { t.edit(); }},
      {"append", [](data::Table& t) { t.append(); }},
      {"post", [](data::Table& t) {
         t.edit();
         entry::call_state().totals_current = true;
         t.post();
       }},
      {"delete", [](data::Table& t) { t.remove(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    DataModule1->Tbl_Verliezen->cancel();
    entry::call_state().totals_current = true;
    c.run(*DataModule1->Tbl_Verliezen);
    EXPECT_FALSE(entry::call_state().totals_current);
  }
}

// Every post of a line or a total, and every delete, is saved at once and
// lets go of the table's writer lock: another program can change the table
// while the window stays open (a second lock file on the table takes the
// writer lock as another process's would).
TEST_F(LossEventsTest, EveryPostIsSavedAtOnceAndLetsGoOfTheWriterLock) {
  struct Case {
    const char* change;
    const char* file;
    void (*run)();
  };
  const Case cases[] = {
      {"a new line", "Verliezen.db", [] {
         DataModule1->Tbl_Verliezen->append();
         DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Nieuw");
         DataModule1->Tbl_VerliezenBEDRAG->set_float(200);
         DataModule1->Tbl_Verliezen->post();
       }},
      {"a changed line", "Verliezen.db", [] {
         DataModule1->Tbl_Verliezen->edit();
         DataModule1->Tbl_VerliezenBEDRAG->set_float(150);
         DataModule1->Tbl_Verliezen->post();
       }},
      {"a deleted line", "Verliezen.db", [] { DataModule1->Tbl_Verliezen->remove(); }},
      {"a total", "B_Totalen.db", [] {
         DataModule1->Tbl_Totalen->edit();
         DataModule1->Tbl_TotalenVERLIEZEN->set_float(150);
         DataModule1->Tbl_Totalen->post();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    c.run();
    engine::LockFile other(engine::lock_file_path(dir_, c.file), c.file);
    EXPECT_TRUE(other.try_lock(engine::LockFile::Lock::Writer, true));
    other.unlock(engine::LockFile::Lock::Writer);
  }
  EXPECT_TRUE(screen_.messages().empty());
}

TEST_F(LossEventsTest, TotalsTablesDoNotTouchTheFlag) {
  DataModule1->Tbl_Totalen->edit();
  DataModule1->Tbl_Totalen->post();
  EXPECT_TRUE(entry::call_state().totals_current);
}

TEST_F(LossEventsTest, NewLineStartsInTheDescriptionColumnAndStateChangesReachTheStatusBar) {
  DataModule1->Tbl_Verliezen->append();
  EXPECT_EQ(screen_.without_states(), std::vector<std::string>{"column:0"});
  EXPECT_NE(std::find(screen_.log.begin(), screen_.log.end(), "state"), screen_.log.end());

  screen_.log.clear();
  DataModule1->Tbl_Verliezen->cancel();
  DataModule1->Tbl_Verliezen->close();
  EXPECT_GE(std::count(screen_.log.begin(), screen_.log.end(), "state"), 2);
}

TEST_F(LossEventsTest, EventsWithoutAWindowDoNothingOnTheScreen) {
  store::SetScreen(nullptr);
  DataModule1->Tbl_Verliezen->append();
  DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Zonder venster");
  DataModule1->Tbl_Verliezen->post();
  EXPECT_FALSE(entry::call_state().totals_current);
  EXPECT_TRUE(screen_.log.empty());
}

}  // namespace
}  // namespace store_test
