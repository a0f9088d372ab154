// What the host finds after a session of the store, read with pxlib, an
// independent Paradox reader: the totals of both declarants and the lines.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/data/table.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/declarant_view.h"
#include "src/store/screen.h"
#include "src/store/totals.h"
#include "tests/native/pxlib_peer/pxlib_table.h"
#include "tests/native/store/store_fixture.h"

namespace store_test {
namespace {

using store::DataModule1;

// VERLIEZEN of the row with this ID, as pxlib reads it; NaN when the row is
// missing, -1 when VERLIEZEN is empty.
double TotalInPxlib(const std::string& path, long id) {
  pxpeer::PxTable table = pxpeer::read_with_pxlib(path);
  int id_field = -1, total_field = -1;
  for (size_t i = 0; i < table.fields.size(); ++i) {
    if (table.fields[i].name == "ID") id_field = static_cast<int>(i);
    if (table.fields[i].name == "VERLIEZEN") total_field = static_cast<int>(i);
  }
  for (const auto& row : table.rows) {
    if (!row[id_field].null && row[id_field].lval == id) return row[total_field].null ? -1 : row[total_field].dval;
  }
  return std::nan("");
}

TEST_F(StoreTest, HostReadsBothDeclarantsTotalsAfterASessionWithASwitch) {
  AddBelastingplichtige(7, "Zeven", "J");
  AddLoss(7, "Eigen", 1200.5, "1");
  Call(1, 7);
  store::OpenDeclarantView();

  // Declarant 1: a second line, committed through the grid.
  DataModule1->Tbl_Verliezen->append();
  DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Tweede");
  DataModule1->Tbl_VerliezenBEDRAG->set_float(300);
  store::ControlInfo grid{store::ControlKind::DataGrid, DataModule1->DtSrc_Verliezen};
  store::CommitAndRecompute(&grid);
  store::CloseDeclarantView();

  // Declarant 2: one line, left pending in the grid when the view closes.
  entry::call_state().declarant = 2;
  store::OpenDeclarantView();
  DataModule1->Tbl_Verliezen->append();
  DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Partner");
  DataModule1->Tbl_VerliezenBEDRAG->set_float(99.25);
  store::CloseDeclarantView();
  EXPECT_TRUE(screen_.messages().empty());

  const std::filesystem::path dir(dir_);
  EXPECT_DOUBLE_EQ(TotalInPxlib((dir / "B_Totalen.db").string(), 7), 1500.5);
  EXPECT_DOUBLE_EQ(TotalInPxlib((dir / "P_Totalen.db").string(), 7), 99.25);
  pxpeer::PxTable lines = pxpeer::read_with_pxlib((dir / "Verliezen.db").string());
  EXPECT_EQ(lines.rows.size(), 3u);
}

}  // namespace
}  // namespace store_test
