// The totals recomputation and the commit of the focused control's table.
#include <gtest/gtest.h>

#include "platform/data/data_source.h"
#include "platform/data/table.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/declarant_view.h"
#include "src/store/screen.h"
#include "src/store/totals.h"
#include "tests/native/store/store_fixture.h"

namespace store_test {
namespace {

using store::ControlInfo;
using store::ControlKind;
using store::DataModule1;

void CloseTables() {
  DataModule1->Tbl_Verliezen->close();
  DataModule1->Tbl_Totalen->close();
  DataModule1->Tbl_EindTotaal->close();
  DataModule1->Tbl_Belastingplichtige->close();
}

// Belastingplichtige 7 with a partner line of 1000 and 2500 and an own line
// of 400; belastingplichtige 3 with a partner line of 50. The stored totals
// are deliberately stale.
class TotalsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    AddBelastingplichtige(7, "Zeven", "J");
    AddBelastingplichtige(3, "Drie", "J");
    AddLoss(7, "Partner een", 1000, "2");
    AddLoss(7, "Eigen", 400, "1");
    AddLoss(7, "Partner twee", 2500, "2");
    AddLoss(3, "Ander", 50, "2");
    AddTotal("B_Totalen.db", 7, 1.0);
    AddTotal("P_Totalen.db", 7, 2.0);
    AddTotal("P_Totalen.db", 3, 3.0);
  }

  void OpenView(int declarant) {
    Call(declarant, 7);
    store::OpenDeclarantView();
    ASSERT_TRUE(screen_.messages().empty());
    screen_.log.clear();
  }

  ControlInfo Grid() { return {ControlKind::DataGrid, DataModule1->DtSrc_Verliezen}; }
  ControlInfo Total() { return {ControlKind::DataEdit, DataModule1->DtSrc_Totalen}; }
};

TEST_F(TotalsTest, StatementSumsTheDeclarantsLinesIntoItsOwnRowOnly) {
  OpenView(2);
  entry::call_state().totals_current = false;
  store::RecomputeTotals();
  EXPECT_TRUE(screen_.messages().empty());
  EXPECT_TRUE(entry::call_state().totals_current);
  EXPECT_EQ(screen_.without_states(), (std::vector<std::string>{"max:1", "position:0", "step", "position:0"}));
  // Tbl_Totalen shows what was stored.
  EXPECT_EQ(DataModule1->Tbl_TotalenVERLIEZEN->as_float(), 3500.0);
  CloseTables();
  EXPECT_EQ(StoredTotal("P_Totalen.db", 7), 3500.0);
  EXPECT_EQ(StoredTotal("B_Totalen.db", 7), 1.0);
  EXPECT_EQ(StoredTotal("P_Totalen.db", 3), 3.0);
}

TEST_F(TotalsTest, StatementTextAndParametersFollowTheDeclarant) {
  struct Case {
    int declarant;
    const char* line1;
    const char* idnr;
  };
  const Case cases[] = {
      {1, "UPDATE B_Totalen.db SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\"", "1"},
      {2, "UPDATE P_Totalen.db SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\"", "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declarant);
    OpenView(c.declarant);
    entry::call_state().totals_current = false;
    store::RecomputeTotals();
    const auto& sql = DataModule1->Qry_Totalen->sql();
    ASSERT_EQ(sql.count(), 2);
    EXPECT_EQ(sql[0], c.line1);
    EXPECT_EQ(sql[1], "WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD");
    auto& query = *DataModule1->Qry_Totalen;
    EXPECT_EQ(query.param_by_name("IDD").value(), engine::Value(7));
    EXPECT_EQ(query.param_by_name("IDNR").value(), engine::Value(c.idnr));
    entry::call_state().totals_current = true;
    store::CloseDeclarantView();
  }
}

TEST_F(TotalsTest, NothingRunsWhileTheTotalsAreCurrent) {
  OpenView(2);
  DataModule1->Qry_Totalen->sql().add("-- vorige opdracht");
  entry::call_state().totals_current = true;
  store::RecomputeTotals();
  EXPECT_TRUE(screen_.log.empty());
  EXPECT_EQ(DataModule1->Qry_Totalen->sql().count(), 1);
  EXPECT_EQ(DataModule1->Tbl_TotalenVERLIEZEN->as_float(), 2.0);
  CloseTables();
  EXPECT_EQ(StoredTotal("P_Totalen.db", 7), 2.0);
}

TEST_F(TotalsTest, DeclarantWithoutLinesGetsAnEmptyTotalWhichTheClosingStoresAsZero) {
  OpenView(2);
  while (!DataModule1->Tbl_Verliezen->is_empty()) DataModule1->Tbl_Verliezen->remove();
  store::RecomputeTotals();
  EXPECT_TRUE(DataModule1->Tbl_TotalenVERLIEZEN->is_null());
  EXPECT_EQ(StoredTotal("P_Totalen.db", 7), std::nullopt);
  store::CloseDeclarantView();
  EXPECT_EQ(StoredTotal("P_Totalen.db", 7), 0.0);
  EXPECT_EQ(StoredTotal("P_Totalen.db", 3), 3.0);
}

TEST_F(TotalsTest, MissingTotalsRowIsNeitherChangedNorAppended) {
  OpenView(1);
  entry::call_state().belastingplichtige_id = 3;  // no row of 3 in B_Totalen
  entry::call_state().totals_current = false;
  store::RecomputeTotals();
  EXPECT_TRUE(screen_.messages().empty());
  EXPECT_TRUE(entry::call_state().totals_current);
  CloseTables();
  EXPECT_EQ(TotalsRows("B_Totalen.db", 3), 0);
  EXPECT_EQ(StoredTotal("B_Totalen.db", 7), 1.0);
}

// A failing statement is reported, resets the bar and refreshes the total,
// but leaves the flag cleared so the next command tries again.
TEST_F(TotalsTest, FailingStatementIsReportedAndTriedAgainNextTime) {
  OpenView(2);
  entry::call_state().totals_table = " X_Totalen.db ";
  entry::call_state().totals_current = false;
  store::RecomputeTotals();
  auto log = screen_.without_states();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "max:1");
  EXPECT_EQ(log[1], "position:0");
  const std::string prefix = "box:DB-Fout verliezen \n\r";
  EXPECT_EQ(log[2].rfind(prefix, 0), 0u) << log[2];
  EXPECT_GT(log[2].size(), prefix.size());
  EXPECT_EQ(log[3], "position:0");
  EXPECT_FALSE(entry::call_state().totals_current);

  screen_.log.clear();
  entry::call_state().totals_table = " P_Totalen.db ";
  store::RecomputeTotals();
  EXPECT_TRUE(screen_.messages().empty());
  EXPECT_TRUE(entry::call_state().totals_current);
  EXPECT_EQ(DataModule1->Tbl_TotalenVERLIEZEN->as_float(), 3500.0);
  store::CloseDeclarantView();
}

TEST_F(TotalsTest, RefreshAfterTheStatementFailsOnAClosedTotalsTableAndKeepsTheFlag) {
  OpenView(2);
  DataModule1->Tbl_Totalen->close();
  entry::call_state().totals_current = false;
  EXPECT_ANY_THROW(store::RecomputeTotals());
  EXPECT_FALSE(entry::call_state().totals_current);
  CloseTables();
}

TEST_F(TotalsTest, OnlyExactlyDataAwareControlsWithATableAreCommitted) {
  OpenView(2);
  data::DataSource no_dataset(nullptr, "DtSrc_Leeg");
  struct Case {
    const char* control;
    std::optional<ControlInfo> info;
  };
  const Case cases[] = {
      {"no control", std::nullopt},
      {"page control", ControlInfo{ControlKind::Other, nullptr}},
      {"derived grid", ControlInfo{ControlKind::DerivedDataAware, DataModule1->DtSrc_Verliezen}},
      {"grid without data source", ControlInfo{ControlKind::DataGrid, nullptr}},
      {"edit box whose source has no table", ControlInfo{ControlKind::DataEdit, &no_dataset}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    entry::call_state().totals_current = true;
    const ControlInfo* info = c.info ? &*c.info : nullptr;
    EXPECT_EQ(store::CommitControlDataset(info), "");
    store::CommitAndRecompute(info);
    EXPECT_TRUE(entry::call_state().totals_current);
    EXPECT_EQ(DataModule1->Tbl_Verliezen->state(), data::DataSetState::Browse);
    EXPECT_TRUE(screen_.without_states().empty());
  }
  store::CloseDeclarantView();
}

TEST_F(TotalsTest, CommittingTheGridPostsTheLineAndRecomputes) {
  OpenView(2);
  DataModule1->Tbl_Verliezen->last();
  DataModule1->Tbl_Verliezen->edit();
  DataModule1->Tbl_VerliezenBEDRAG->set_float(3000);
  ControlInfo grid = Grid();
  store::CommitAndRecompute(&grid);
  EXPECT_EQ(DataModule1->Tbl_Verliezen->state(), data::DataSetState::Browse);
  EXPECT_TRUE(screen_.messages().empty());
  EXPECT_EQ(DataModule1->Tbl_TotalenVERLIEZEN->as_float(), 4000.0);
  EXPECT_EQ(StoredTotal("P_Totalen.db", 7), 4000.0);

  // An unchanged grid is committed as well: its row is rewritten and the
  // flag cleared, so the recomputation always runs.
  entry::call_state().totals_current = true;
  screen_.log.clear();
  EXPECT_EQ(store::CommitControlDataset(&grid), "Tbl_Verliezen");
  EXPECT_FALSE(entry::call_state().totals_current);
  store::CloseDeclarantView();
}

TEST_F(TotalsTest, CommittingTheTotalPostsTotalenWithoutRecomputing) {
  OpenView(2);
  entry::call_state().totals_current = false;
  ControlInfo total = Total();
  EXPECT_EQ(store::CommitControlDataset(&total), "Tbl_Totalen");
  screen_.log.clear();
  store::CommitAndRecompute(&total);
  EXPECT_TRUE(screen_.without_states().empty());
  EXPECT_FALSE(entry::call_state().totals_current);
  EXPECT_EQ(DataModule1->Tbl_Totalen->state(), data::DataSetState::Browse);
  store::CloseDeclarantView();
}

TEST_F(TotalsTest, CommittingAnEmptyLossListStoresNoLine) {
  Call(1, 3);  // belastingplichtige 3 has no lines of its own
  store::OpenDeclarantView();
  ASSERT_EQ(DataModule1->Tbl_Verliezen->record_count(), 0);
  entry::call_state().totals_current = true;
  screen_.log.clear();
  ControlInfo grid = Grid();
  EXPECT_EQ(store::CommitControlDataset(&grid), "");
  store::CommitAndRecompute(&grid);
  EXPECT_TRUE(screen_.without_states().empty());
  EXPECT_EQ(DataModule1->Tbl_Verliezen->state(), data::DataSetState::Browse);
  store::CloseDeclarantView();
  EXPECT_EQ(StoredLines().size(), 4u);
}

TEST_F(TotalsTest, CommittingANewLineInAnEmptyListStoresIt) {
  Call(1, 3);
  store::OpenDeclarantView();
  DataModule1->Tbl_Verliezen->append();
  DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Eerste regel");
  DataModule1->Tbl_VerliezenBEDRAG->set_float(75);
  ControlInfo grid = Grid();
  store::CommitAndRecompute(&grid);
  EXPECT_EQ(DataModule1->Tbl_TotalenVERLIEZEN->as_float(), 75.0);
  store::CloseDeclarantView();
  EXPECT_EQ(StoredLines().size(), 5u);
  EXPECT_EQ(StoredTotal("B_Totalen.db", 3), 75.0);
}

TEST_F(TotalsTest, FailingCommitIsReportedAsAWarningAndRecomputesNothing) {
  OpenView(2);
  DataModule1->Tbl_Verliezen->close();
  entry::call_state().totals_current = false;
  ControlInfo grid = Grid();
  EXPECT_EQ(store::CommitControlDataset(&grid), "");
  auto messages = screen_.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("warning:Fout: \n", 0), 0u) << messages[0];
  EXPECT_GT(messages[0].size(), std::string("warning:Fout: \n").size());

  screen_.log.clear();
  store::CommitAndRecompute(&grid);
  EXPECT_EQ(screen_.without_states().size(), 1u);  // the warning, no progress
  store::CloseDeclarantView();
}

// Whichever route ends the view and whichever control has the focus, the
// total stored for the outgoing declarant is the sum of its lines, the line
// being typed included.
TEST_F(TotalsTest, StoredTotalMatchesTheLinesWhateverHasTheFocus) {
  // The declarant switch and a system command commit the focused control;
  // "Afsluiten" posts pending edits first; a bare closing does neither.
  enum class Route { Commit, PostAndCommit, CloseOnly };
  struct Case {
    const char* focus;
    std::optional<ControlKind> kind;
    bool on_grid;
  };
  const Case focuses[] = {{"nothing", std::nullopt, false},
                          {"page control", ControlKind::Other, false},
                          {"total", ControlKind::DataEdit, false},
                          {"grid", ControlKind::DataGrid, true}};
  const Route routes[] = {Route::Commit, Route::PostAndCommit, Route::CloseOnly};
  int amount = 100;
  for (Route route : routes) {
    for (const auto& f : focuses) {
      SCOPED_TRACE(std::string(f.focus) + " route " + std::to_string(static_cast<int>(route)));
      Call(2, 7);
      store::OpenDeclarantView();
      double expected = 0;
      for (const auto& line : StoredLines()) {
        if (line.id == 7 && line.aangever == "2") expected += line.bedrag;
      }
      DataModule1->Tbl_Verliezen->append();
      DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Regel " + std::to_string(amount));
      DataModule1->Tbl_VerliezenBEDRAG->set_float(amount);
      expected += amount;
      ++amount;

      std::optional<ControlInfo> control;
      if (f.kind) {
        control = ControlInfo{*f.kind, nullptr};
        if (*f.kind == ControlKind::DataGrid) control->data_source = DataModule1->DtSrc_Verliezen;
        if (*f.kind == ControlKind::DataEdit) control->data_source = DataModule1->DtSrc_Totalen;
      }
      const ControlInfo* active = control ? &*control : nullptr;
      switch (route) {
        case Route::Commit:
          store::CommitAndRecompute(active);
          break;
        case Route::PostAndCommit:
          store::PostPendingEdits();
          store::CommitAndRecompute(active);
          break;
        case Route::CloseOnly:
          break;
      }
      store::CloseDeclarantView();
      EXPECT_TRUE(screen_.messages().empty());
      EXPECT_EQ(StoredTotal("P_Totalen.db", 7), expected);
      EXPECT_EQ(StoredTotal("B_Totalen.db", 7), 1.0);
      screen_.log.clear();
    }
  }
}

}  // namespace
}  // namespace store_test
