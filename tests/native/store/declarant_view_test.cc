// Opening and closing the declarant view on real tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/data/table.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/declarant_view.h"
#include "src/store/totals.h"
#include "tests/native/store/store_fixture.h"

#include "tests/native/store/file_bytes.h"

namespace store_test {
namespace {

using store::DataModule1;

// The amounts Tbl_Verliezen shows, in order.
std::vector<double> VisibleAmounts() {
  std::vector<double> amounts;
  data::Table& losses = *DataModule1->Tbl_Verliezen;
  for (losses.first(); !losses.eof(); losses.next()) amounts.push_back(DataModule1->Tbl_VerliezenBEDRAG->as_float());
  return amounts;
}

using store_test::ExpectUnchanged;
using store_test::FileBytes;
using store_test::FilesOf;

bool AllClosed() {
  return !DataModule1->Tbl_Belastingplichtige->active() && !DataModule1->Tbl_Verliezen->active() &&
         !DataModule1->Tbl_Totalen->active() && !DataModule1->Tbl_EindTotaal->active();
}

// Two belastingplichtigen, 3 first in the file, 7 the one of the call, each
// with lines of both declarants.
class ViewTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    AddBelastingplichtige(3, "Drie", "N");
    AddBelastingplichtige(7, "Zeven", "J");
    AddLoss(3, "Van drie", 30, "1");
    AddLoss(7, "Eerste", 1000, "1");
    AddLoss(7, "Partner", 400, "2");
    AddLoss(7, "Tweede", 2500, "1");
    AddTotal("B_Totalen.db", 3, 30.0);
    AddTotal("B_Totalen.db", 7, 3500.0);
    AddTotal("P_Totalen.db", 3);
    AddTotal("P_Totalen.db", 7, 400.0);
  }
};

TEST_F(ViewTest, OpensOnTheCallsBelastingplichtigeAndDeclarant) {
  struct Case {
    int declarant;
    const char* totals_name;
    const char* totals_table;
    std::vector<double> amounts;
    double total;
  };
  const Case cases[] = {{1, " B_Totalen.db ", "B_Totalen", {1000, 2500}, 3500},
                        {2, " P_Totalen.db ", "P_Totalen", {400}, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declarant);
    Call(c.declarant, 7);
    store::OpenDeclarantView();
    EXPECT_TRUE(screen_.messages().empty());
    EXPECT_TRUE(store::DeclarantViewComplete());
    EXPECT_EQ(entry::call_state().totals_table, c.totals_name);
    EXPECT_EQ(DataModule1->Tbl_BelastingplichtigeID->as_int(), 7);
    EXPECT_EQ(DataModule1->Tbl_BelastingplichtigeFISCAAL_PARTNER->as_text(), "J");
    EXPECT_EQ(DataModule1->Tbl_Totalen->table_name(), c.totals_table);
    EXPECT_EQ(VisibleAmounts(), c.amounts);
    EXPECT_EQ(DataModule1->Tbl_TotalenID->as_int(), 7);
    EXPECT_EQ(DataModule1->Tbl_TotalenVERLIEZEN->as_float(), c.total);
    EXPECT_EQ(DataModule1->Tbl_Totalen->record_count(), 1);
    store::CloseDeclarantView();
    EXPECT_TRUE(AllClosed());
    // The closing pointed the final totals view at the declarant's table.
    EXPECT_EQ(DataModule1->Tbl_EindTotaal->table_name(), c.totals_table);
  }
  EXPECT_EQ(TotalsRows("B_Totalen.db", 7), 1);
  EXPECT_EQ(TotalsRows("P_Totalen.db", 7), 1);
}

TEST_F(ViewTest, MissingTotalsRowIsAppendedOnceHoldingOnlyTheId) {
  AddBelastingplichtige(9, "Negen");
  Call(2, 9);
  store::OpenDeclarantView();
  EXPECT_TRUE(screen_.messages().empty());
  EXPECT_EQ(DataModule1->Tbl_TotalenID->as_int(), 9);
  EXPECT_TRUE(DataModule1->Tbl_TotalenVERLIEZEN->is_null());
  EXPECT_EQ(TotalsRows("P_Totalen.db", 9), 1);
  EXPECT_EQ(StoredTotal("P_Totalen.db", 9), std::nullopt);
  EXPECT_EQ(TotalsRows("B_Totalen.db", 9), 0);
  store::CloseDeclarantView();

  store::OpenDeclarantView();
  store::CloseDeclarantView();
  EXPECT_EQ(TotalsRows("P_Totalen.db", 9), 1);
  EXPECT_TRUE(AllClosed());
}

// The totals row made at opening belongs to the call's belastingplichtige,
// also when another record comes first in Belplichtige.db and also when the
// totals table is still linked from an earlier opening.
TEST_F(ViewTest, TotalsRowIsMadeForTheCallsBelastingplichtigeNotTheFirstRecord) {
  AddBelastingplichtige(11, "Elf");
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    Call(1, 11);
    store::OpenDeclarantView();
    EXPECT_TRUE(screen_.messages().empty());
    EXPECT_EQ(DataModule1->Tbl_TotalenID->as_int(), 11);
    store::CloseDeclarantView();
  }
  EXPECT_EQ(TotalsRows("B_Totalen.db", 11), 1);
  EXPECT_EQ(TotalsRows("B_Totalen.db", 3), 1);
  EXPECT_EQ(StoredTotal("B_Totalen.db", 3), 30.0);
  EXPECT_EQ(StoredTotal("B_Totalen.db", 11), 0.0);
}

// A view that does not stand on the call's belastingplichtige shows and
// stores nothing: not the first record's lines, not a totals row for it.
TEST_F(ViewTest, UnknownBelastingplichtigeIsReportedOnceAndTheViewIsRefused) {
  AddBelastingplichtige(1, "Een, zonder totalen");  // first in the file
  const FileBytes before = FilesOf(dir_);
  Call(1, 99);
  store::OpenDeclarantView();
  EXPECT_EQ(screen_.messages(), std::vector<std::string>{"error:Kan record niet vinden"});
  EXPECT_FALSE(store::DeclarantViewComplete());
  EXPECT_TRUE(store::DeclarantViewRefused());
  EXPECT_TRUE(AllClosed()) << "no lines are shown";
  entry::call_state().totals_current = false;
  store::CloseDeclarantView();
  EXPECT_TRUE(AllClosed());
  ExpectUnchanged(before, FilesOf(dir_));
  EXPECT_EQ(TotalsRows("B_Totalen.db", 99), 0);
  EXPECT_EQ(TotalsRows("B_Totalen.db", 1), 0);
  // The next opening, for a known ID, is an ordinary one.
  Call(1, 7);
  store::OpenDeclarantView();
  EXPECT_TRUE(store::DeclarantViewComplete());
  EXPECT_FALSE(store::DeclarantViewRefused());
  EXPECT_EQ(VisibleAmounts(), (std::vector<double>{1000, 2500}));
  store::CloseDeclarantView();
}

TEST_F(ViewTest, SwitchingDeclarantShowsThePartnersLinesAndTotals) {
  Call(1, 7);
  store::OpenDeclarantView();
  store::CloseDeclarantView();
  entry::call_state().declarant = 2;
  store::OpenDeclarantView();
  EXPECT_EQ(entry::call_state().totals_table, " P_Totalen.db ");
  EXPECT_EQ(DataModule1->Tbl_Verliezen->filter(), "Aangever = 2");
  EXPECT_EQ(VisibleAmounts(), std::vector<double>{400});
  EXPECT_EQ(DataModule1->Tbl_Totalen->table_name(), "P_Totalen");
  // The final view still names the table of the last closing until this view closes.
  EXPECT_EQ(DataModule1->Tbl_EindTotaal->table_name(), "B_Totalen");
  store::CloseDeclarantView();
  EXPECT_EQ(DataModule1->Tbl_EindTotaal->table_name(), "P_Totalen");
  EXPECT_EQ(StoredTotal("P_Totalen.db", 7), 400.0);
  EXPECT_EQ(StoredTotal("B_Totalen.db", 7), 3500.0);
}

// The closing counts the lines and stores their sum as currency: four
// decimals kept, not rounded to whole units; no lines (an empty sum) is
// stored as 0.
TEST_F(ViewTest, ClosingStoresTheTotalWithItsFourDecimalsAndAnEmptyTotalAsZero) {
  struct Case {
    std::optional<double> line;
    double stored;
  };
  const Case cases[] = {{12345.6789, 12345.6789}, {std::nullopt, 0.0}, {-250.5, -250.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Call(2, 3);  // 3 has no partner lines; P_Totalen row 3 starts empty
    store::OpenDeclarantView();
    data::Table& losses = *DataModule1->Tbl_Verliezen;
    while (!losses.is_empty()) losses.remove();  // the line of the case before
    if (c.line) {
      losses.append();
      DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Met decimalen");
      DataModule1->Tbl_VerliezenBEDRAG->set_float(*c.line);
      losses.post();
    }
    store::CloseDeclarantView();
    EXPECT_EQ(StoredTotal("P_Totalen.db", 3), c.stored);
  }
}

// A host that died after a post left the line on disk and its total behind;
// the next call's closing heals the total although nothing changed in it and
// the flag says the totals are current. When they are current, the closing
// changes nothing but the stored total's own row.
TEST_F(ViewTest, ClosingHealsAStaleTotalAlsoWhenTheFlagSaysTheTotalsAreCurrent) {
  AddLoss(7, "Voor de crash", 800, "1");  // B_Totalen row 7 still holds 3500
  Call(1, 7);
  ASSERT_TRUE(entry::call_state().totals_current);
  store::OpenDeclarantView();
  store::CloseDeclarantView();
  EXPECT_EQ(StoredTotal("B_Totalen.db", 7), 4300.0);
  EXPECT_EQ(StoredTotal("B_Totalen.db", 3), 30.0);
  EXPECT_EQ(StoredTotal("P_Totalen.db", 7), 400.0);
  EXPECT_TRUE(screen_.messages().empty());
}

TEST_F(ViewTest, ClosingRecreatesAMissingTotalsRowThroughTheMasterLink) {
  Call(2, 7);
  store::OpenDeclarantView();
  DataModule1->Tbl_Totalen->remove();
  ASSERT_EQ(TotalsRows("P_Totalen.db", 7), 0);
  store::CloseDeclarantView();
  EXPECT_TRUE(AllClosed());
  EXPECT_EQ(TotalsRows("P_Totalen.db", 7), 1);
  EXPECT_EQ(StoredTotal("P_Totalen.db", 7), 0.0);
  EXPECT_EQ(StoredTotal("P_Totalen.db", 3), std::nullopt);
}

TEST_F(ViewTest, ClosingDropsAnUnchangedNewLineAndKeepsAChangedOne) {
  Call(1, 7);
  store::OpenDeclarantView();
  DataModule1->Tbl_Verliezen->append();
  store::CloseDeclarantView();
  EXPECT_EQ(StoredLines().size(), 4u);

  store::OpenDeclarantView();
  DataModule1->Tbl_Verliezen->append();
  DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Nog niet geboekt");
  DataModule1->Tbl_VerliezenBEDRAG->set_float(600);
  store::CloseDeclarantView();
  auto lines = StoredLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.back().omschrijving, "Nog niet geboekt");
  EXPECT_EQ(lines.back().id, 7);
  EXPECT_EQ(lines.back().aangever, "1");
  // The line that the closing itself wrote is counted in the stored total.
  EXPECT_EQ(StoredTotal("B_Totalen.db", 7), 4100.0);
  EXPECT_TRUE(AllClosed());
}

TEST_F(ViewTest, PostPendingEditsWritesEachPendingTableAndLeavesTheOthers) {
  Call(1, 7);
  store::OpenDeclarantView();
  DataModule1->Tbl_Verliezen->edit();
  DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Bijgewerkt");
  DataModule1->Tbl_Totalen->edit();
  DataModule1->Tbl_TotalenVERLIEZEN->set_float(1.25);
  store::PostPendingEdits();
  EXPECT_EQ(DataModule1->Tbl_Verliezen->state(), data::DataSetState::Browse);
  EXPECT_EQ(DataModule1->Tbl_Totalen->state(), data::DataSetState::Browse);
  EXPECT_EQ(DataModule1->Tbl_EindTotaal->state(), data::DataSetState::Browse);
  // Written to the files, where another reader sees them at once.
  EXPECT_EQ(StoredLines()[1].omschrijving, "Bijgewerkt");
  EXPECT_EQ(StoredTotal("B_Totalen.db", 7), 1.25);
  store::CloseDeclarantView();
}

TEST_F(ViewTest, FailedOpeningIsReportedAndTheNextClosingClosesWhatIsOpenWithoutStoring) {
  std::filesystem::remove(std::filesystem::path(dir_) / "Verliezen.db");
  Call(2, 7);
  store::OpenDeclarantView();
  auto messages = screen_.messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string prefix = "error:Fout bij openen tabellen \n\r";
  EXPECT_EQ(messages[0].rfind(prefix, 0), 0u) << messages[0];
  EXPECT_GT(messages[0].size(), prefix.size());
  EXPECT_FALSE(store::DeclarantViewComplete());
  EXPECT_TRUE(store::DeclarantViewRefused());
  EXPECT_EQ(entry::call_state().totals_table, " P_Totalen.db ");
  // What the opening got open is closed again: nothing to show or change.
  EXPECT_TRUE(AllClosed());

  const FileBytes before = FilesOf(dir_);
  entry::call_state().totals_current = false;
  EXPECT_NO_THROW(store::RecomputeTotals());
  EXPECT_NO_THROW(store::CloseDeclarantView());
  EXPECT_TRUE(AllClosed());
  ExpectUnchanged(before, FilesOf(dir_));
  EXPECT_EQ(StoredTotal("P_Totalen.db", 7), 400.0);
  EXPECT_EQ(screen_.messages().size(), 1u);
}

// An opening that fails after the loss table is open (a damaged totals
// table) leaves no loss table open on every belastingplichtige's lines.
TEST_F(ViewTest, OpeningThatFailsAfterTheLossTableLeavesNothingOpen) {
  {
    std::ofstream damaged(std::filesystem::path(dir_) / "B_Totalen.db", std::ios::binary | std::ios::trunc);
    damaged << "geen tabel";
  }
  const FileBytes before = FilesOf(dir_);
  Call(1, 7);
  store::OpenDeclarantView();
  auto messages = screen_.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("error:Fout bij openen tabellen \n\r", 0), 0u) << messages[0];
  EXPECT_TRUE(store::DeclarantViewRefused());
  EXPECT_TRUE(AllClosed());
  entry::call_state().totals_current = false;
  store::CloseDeclarantView();
  ExpectUnchanged(before, FilesOf(dir_));
}

TEST_F(ViewTest, FailingTotalsRowIsReportedAndTheOpeningGoesOn) {
  // A totals table without its ID index: the row cannot be searched for, and
  // later the link on that index cannot be made either.
  std::filesystem::remove(std::filesystem::path(dir_) / "P_Totalen.db");
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("P_Totalen.", 0) == 0) std::filesystem::remove(entry.path());
  }
  {
    engine::TableSchema plain;
    plain.fields = {{"ID", engine::FieldType::Long, 4}, {"VERLIEZEN", engine::FieldType::Money, 8}};
    engine::Database::open_directory(dir_)->create_table("P_Totalen.db", plain);
  }
  Call(2, 7);
  store::OpenDeclarantView();
  auto messages = screen_.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].rfind("error:Fout: Fill \n", 0), 0u) << messages[0];
  EXPECT_GT(messages[0].size(), std::string("error:Fout: Fill \n").size());
  // The opening went on after the row and failed later, on the link.
  EXPECT_EQ(messages[1].rfind("error:Fout bij openen tabellen \n\r", 0), 0u) << messages[1];
  store::CloseDeclarantView();
  EXPECT_TRUE(AllClosed());
}

}  // namespace
}  // namespace store_test
