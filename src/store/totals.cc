#include "src/store/totals.h"

#include <exception>

#include "platform/data/dataset.h"
#include "platform/data/dataset_state.h"
#include "platform/data/data_source.h"
#include "platform/data/query.h"
#include "platform/data/table.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/declarant_view.h"
#include "src/store/engine_messages.h"
#include "src/store/save_changes.h"
#include "src/store/screen.h"

namespace store {

namespace {

int reported_save_failures = 0;

// Line 1 of the totals statement. The totals-table name (" B_Totalen.db " or
// " P_Totalen.db ") brings the blanks on either side of it.
std::string TotalsStatementLine1(const std::string& totals_table) {
  return std::string("UPDATE") + totals_table + "SET VERLIEZEN = (SELECT SUM (Bedrag) FROM " + "\"" +
         "Verliezen.db" + "\"";
}

const char* const kTotalsStatementLine2 = "WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD";

// Builds, binds and runs the statement. The table name comes from the call
// state's fixed names; the values travel as parameters.
void RunTotalsStatement(data::Query& query, const entry::CallState& state) {
  query.sql().clear();
  query.sql().add(TotalsStatementLine1(state.totals_table));
  query.sql().add(kTotalsStatementLine2);
  query.param_by_name("IDD").set_int(state.belastingplichtige_id);
  query.param_by_name("IDNR").set_text(std::to_string(state.declarant));
  query.exec_sql();
}

void SetProgress(int max, int position) {
  if (Screen* screen = ActiveScreen()) {
    screen->SetProgressMax(max);
    screen->SetProgressPosition(position);
  }
}

bool CommitsTables(const ControlInfo& control) {
  switch (control.kind) {
    case ControlKind::DataGrid:
    case ControlKind::DataEdit:
    case ControlKind::DataLookupComboBox:
      return true;
    default:
      return false;
  }
}

}  // namespace

void RecomputeTotals() {
  entry::CallState& state = entry::call_state();
  if (state.totals_current) return;
  // A refused view stands on no belastingplichtige: nothing to count or store.
  if (DeclarantViewRefused()) return;

  SetProgress(1, 0);
  bool stored = false;
  try {
    RunTotalsStatement(*DataModule1->Qry_Totalen, state);
    if (Screen* screen = ActiveScreen()) screen->StepProgress();
    stored = true;
  } catch (const std::exception& e) {
    if (IsSilentAbort(e)) throw;
    ++reported_save_failures;
    ShowSystemMessageBox(std::string("DB-Fout verliezen ") + "\n\r" + UserMessage(e));
  }

  if (Screen* screen = ActiveScreen()) screen->SetProgressPosition(0);
  // The page "Overzicht" shows what is stored.
  DataModule1->Tbl_Totalen->refresh();
  if (stored) state.totals_current = true;
}

std::string CommitControlDataset(const ControlInfo* control) {
  if (control == nullptr || !CommitsTables(*control)) return "";
  if (control->data_source == nullptr || control->data_source->dataset() == nullptr) return "";
  data::DataSet& dataset = *control->data_source->dataset();
  // A refused view has its tables closed and nothing of its own to commit.
  if (DeclarantViewRefused()) return "";

  try {
    // Entering edit mode on a table without rows would start a new row and
    // store it holding only what the master link and the events fill in.
    if (dataset.active() && !data::is_editing(dataset.state()) && dataset.is_empty()) return "";
    if (!data::is_editing(dataset.state())) dataset.edit();
    if (!data::is_editing(dataset.state())) return "";
    dataset.post();
    SaveChanges(dataset);
    std::string name = dataset.name();
    dataset.refresh();
    return name;
  } catch (const std::exception& e) {
    if (IsSilentAbort(e)) throw;
    ++reported_save_failures;
    ShowWarningDialog(std::string("Fout: ") + "\n" + UserMessage(e));
    return "";
  }
}

int ReportedSaveFailures() { return reported_save_failures; }

void CommitAndRecompute(const ControlInfo* control) {
  if (CommitControlDataset(control) == "Tbl_Verliezen") RecomputeTotals();
}

}  // namespace store
