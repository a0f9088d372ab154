// The loss window's commands: menu items, toolbar buttons, keys, page
// changes, the declarant switch and the focus redirection of the overview.
#include "platform/base/errors.h"
#include "platform/data/dataset_state.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/os/work_timing.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/page_control.h"
#include "platform/ui/status_bar.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/declarant_view.h"
#include "src/store/save_changes.h"
#include "src/store/screen.h"
#include "src/store/totals.h"
#include "src/support/calculator_launcher.h"
#include "src/support/help_launcher.h"
#include "src/window/control_info.h"
#include "src/window/hoofd.h"

namespace {

data::Table& LossTable() { return *store::DataModule1->Tbl_Verliezen; }

}  // namespace

// CommitAndRecompute for a command that saves: when the commit or the totals
// statement failed, the user has been told, and the command ends here rather
// than close the view on a total that was not counted.
void TFrm_Hoofd::CommitAndRecomputeOrStop() {
  const int failures = store::ReportedSaveFailures();
  store::ControlInfo info = ActiveControlInfo();
  store::CommitAndRecompute(&info);
  if (store::ReportedSaveFailures() != failures) throw base::Abort();
}

namespace {

}  // namespace

store::ControlInfo TFrm_Hoofd::ActiveControlInfo() const { return window::ControlInfoOf(active_control()); }

void TFrm_Hoofd::FormKeyDown(WORD& key, ui::Shift shift) {
  (void)shift;
  switch (key) {
    case VK_F1:
      support::OpenHelpFile();
      break;
    case VK_UP:
      PostMessageA(handle(), WM_NEXTDLGCTL, 1, 0);
      break;
    case VK_NEXT:
      PageControl1->select_next_page(true);
      break;
    case VK_PRIOR:
      PageControl1->select_next_page(false);
      break;
    default:
      break;
  }
  // The key goes on unchanged to the focused control.
}

void TFrm_Hoofd::PageControl1Changing(bool& allow) {
  allow = true;
  NoEmptyRecord(DBGrid_Verliezen);
  store::PostPendingEdits();
  if (PageControl1->active_page_index() == 0) store::RecomputeTotals();
}

void TFrm_Hoofd::PageControl1Change() {
  store::PostPendingEdits();
  int page = PageControl1->active_page_index();
  if (page == 0) {
    set_caption("Nog te verrekenen verliezen uit Box I");
    DBGrid_Verliezen->set_focus();
  } else if (page == 1) {
    set_caption("Overzicht");
    PageControl1->set_focus();
    if (DBEdit1->text().empty()) DBEdit1->set_text("0");
  }
}

void TFrm_Hoofd::SwitchDeclarant(int declarant) {
  {
    os::TimedWork work("switch-view");
    NoEmptyRecord(DBGrid_Verliezen);
    CommitAndRecomputeOrStop();
    store::CloseDeclarantView();
    entry::call_state().declarant = declarant;
    store::OpenDeclarantView();
  }
  ShowDeclarantBanner();
  // The name and role panels are painted from the call state; have them
  // painted again for the new declarant.
  StatusBar_Verliezen->invalidate();
  StatusBar_Overzicht->invalidate();
  PageControl1Change();
}

void TFrm_Hoofd::SpeedButtonWisselManClick() { SwitchDeclarant(1); }

void TFrm_Hoofd::SpeedButtonWisselVrouwClick() { SwitchDeclarant(2); }

void TFrm_Hoofd::Nieuw1Click() {
  if (PageControl1->active_page_index() != 0 || !store::DataModule1) return;
  data::Table& table = LossTable();
  // A refused view has its loss table closed: no line to add to.
  if (!table.active() || data::is_editing(table.state())) return;
  table.append();
}

void TFrm_Hoofd::SpeedButton2Click() {
  if (PageControl1->active_page_index() != 0 || !store::DataModule1) return;
  data::Table& table = LossTable();
  if (!table.active() || table.record_count() == 0) return;
  table.remove();
  store::SaveChanges(table);
  table.refresh();
}

void TFrm_Hoofd::Afsluiten1Click() {
  {
    os::TimedWork work("recompute");
    NoEmptyRecord(DBGrid_Verliezen);
    store::PostPendingEdits();
    CommitAndRecomputeOrStop();
  }
  close();
}

void TFrm_Hoofd::Help1Click() { support::OpenHelpFile(); }

void TFrm_Hoofd::SpeedButton4Click() { support::StartCalculator("VezuVedo"); }

void TFrm_Hoofd::SpeedButton1Click() { support::StartCalculator("Calculator"); }

void TFrm_Hoofd::Panel2Enter() { PageControl1->set_focus(); }

void TFrm_Hoofd::DBEdit1Enter() { PageControl1->set_focus(); }

void TFrm_Hoofd::Memo_VerliezenEnter() {}
