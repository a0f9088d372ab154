#include "src/store/declarant_view.h"

#include <exception>
#include <optional>
#include <string>

#include "platform/base/errors.h"
#include "platform/data/dataset_state.h"
#include "platform/data/table.h"
#include "platform/engine/database.h"
#include "platform/engine/directory_files.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/engine_messages.h"
#include "src/store/save_changes.h"
#include "src/store/screen.h"
#include "src/store/totals.h"

namespace store {

namespace {

bool view_complete = false;
bool view_refused = false;

// " B_Totalen.db " / " P_Totalen.db ": placed straight after "UPDATE" in the
// totals statement, so it brings its own blanks. Other declarants leave the
// name as it was.
void SetTotalsTableName(int declarant) {
  if (declarant == 1) entry::call_state().totals_table = " B_Totalen.db ";
  if (declarant == 2) entry::call_state().totals_table = " P_Totalen.db ";
}

void SetLossFilter(data::Table& losses, int declarant) {
  if (declarant == 1) losses.set_filter("Aangever = 1");
  if (declarant == 2) losses.set_filter("Aangever = 2");
}

// The totals table a view works on: anything but 1 counts as the partner.
const char* TotalsTableFor(int declarant) { return declarant == 1 ? "B_Totalen" : "P_Totalen"; }

// Setting the index, also the same one again, catches up with a master that
// moved without telling (its controls disabled); the same source and fields
// given again after it would only look at the master's row once more.
void LinkToBelastingplichtige(data::Table& table, const char* index_name) {
  table.set_index_name(index_name);
  if (table.master_source() != DataModule1->DtSrc_Belastingplichtige)
    table.set_master_source(DataModule1->DtSrc_Belastingplichtige);
  if (table.master_fields() != "ID") table.set_master_fields("ID");
}

// Opens the view's tables; false when the call's ID matches no record, which
// has then been reported. The belastingplichtige is located first, so that a
// totals table still linked from an earlier opening shows that
// belastingplichtige's rows while its row is made sure of.
bool OpenTables(TDataModule1& dm, const entry::CallState& state) {
  // The four tables lie in one directory: it is listed once for all of them.
  engine::ListingScope one_listing;
  // And each table is locked for reading once for the whole opening, not at
  // every step; the locks go before any message is shown.
  std::optional<engine::OneReadLockPerTable> one_lock_each(std::in_place);
  // The loss grid sees the lines once they are filtered and linked to the
  // belastingplichtige: before that, every step would have it count and draw
  // rows of the whole table.
  data::ControlsDisabled losses_settling(*dm.Tbl_Verliezen);
  dm.Tbl_Belastingplichtige->open();
  if (!dm.Tbl_Belastingplichtige->find_key(engine::Value(state.belastingplichtige_id))) {
    one_lock_each.reset();
    ShowErrorDialog("Kan record niet vinden");
    return false;
  }

  // Linked and filtered before it opens, as every later opening finds it:
  // the opening then looks once for the first line among one
  // belastingplichtige's lines of the declarant, never through the whole
  // table, and never again for a filter set after it (the first opening of a
  // library load and a switch of declarant would otherwise look two or
  // three times).
  LinkToBelastingplichtige(*dm.Tbl_Verliezen, "Index_Verliezen");
  SetLossFilter(*dm.Tbl_Verliezen, state.declarant);
  dm.Tbl_Verliezen->set_filtered(true);
  dm.Tbl_Verliezen->open();

  dm.Tbl_Totalen->set_table_name(TotalsTableFor(state.declarant));
  dm.Tbl_Totalen->open();
  EnsureTotalsRow(*dm.Tbl_Totalen, state.belastingplichtige_id);
  dm.Tbl_Totalen->refresh();

  // Under the name the last closing gave it; the declarant's table is chosen
  // only when the view closes.
  dm.Tbl_EindTotaal->open();

  LinkToBelastingplichtige(*dm.Tbl_Verliezen, "Index_Verliezen");
  LinkToBelastingplichtige(*dm.Tbl_Totalen, "Index_Totalen");
  LinkToBelastingplichtige(*dm.Tbl_EindTotaal, "Index_Totalen");
  losses_settling.end();
  return true;
}

// Writes the total of Tbl_Totalen into the declarant's totals row through
// Tbl_EindTotaal. The value passes as currency, four decimals unchanged; an
// empty total, or no totals row, is stored as 0. The row is written even when
// the value did not change; a missing row is created through the master link.
void StoreTotal(TDataModule1& dm, int declarant) {
  data::Table& final_totals = *dm.Tbl_EindTotaal;
  final_totals.close();
  if (declarant == 1) final_totals.set_table_name("B_Totalen");
  if (declarant == 2) final_totals.set_table_name("P_Totalen");
  final_totals.open();
  if (!data::is_editing(final_totals.state())) final_totals.edit();
  dm.Tbl_EindTotaalVERLIEZEN->set_currency(dm.Tbl_TotalenVERLIEZEN->as_currency());
  final_totals.post();
  SaveChanges(final_totals);
}

void CloseIfOpen(data::Table& table) {
  if (table.active()) table.close();
}

void CloseViewTables(TDataModule1& dm) {
  CloseIfOpen(*dm.Tbl_Verliezen);
  CloseIfOpen(*dm.Tbl_Totalen);
  CloseIfOpen(*dm.Tbl_EindTotaal);
  CloseIfOpen(*dm.Tbl_Belastingplichtige);
}

// A view that does not stand on the call's belastingplichtige, after a failed
// opening or for an ID that matches no record, shows and takes nothing: an
// open loss table there would show the lines of every belastingplichtige, or
// of the first record, and let the user change them. Its tables are closed at
// once; closing them changes no file.
void RefuseView(TDataModule1& dm) {
  view_refused = true;
  try {
    CloseViewTables(dm);
  } catch (const std::exception& e) {
    if (IsSilentAbort(e)) throw;
  }
}

}  // namespace

void OpenDeclarantView() {
  const entry::CallState& state = entry::call_state();
  view_complete = false;
  view_refused = false;
  SetTotalsTableName(state.declarant);
  try {
    view_complete = OpenTables(*DataModule1, state);
  } catch (const std::exception& e) {
    if (IsSilentAbort(e)) throw;
    ShowErrorDialog(std::string("Fout bij openen tabellen ") + "\n\r" + UserMessage(e));
  }
  if (!view_complete) RefuseView(*DataModule1);
}

void EnsureTotalsRow(data::Table& table, int32_t id) {
  try {
    table.set_index_name("INDEX_Totalen");
    table.open();
    if (table.find_key(engine::Value(id))) return;
    table.append();
    table.field_by_name("ID")->set_int(id);
    table.post();
    SaveChanges(table);
    table.refresh();
  } catch (const std::exception& e) {
    if (IsSilentAbort(e)) throw;
    ShowErrorDialog(std::string("Fout: Fill ") + "\n" + UserMessage(e));
  }
}

void CloseDeclarantView() {
  TDataModule1& dm = *DataModule1;
  // The closing's statement and the storing of the total look up the same
  // tables again within a moment: their files are looked for once.
  engine::ListingScope one_look;
  // Settle a pending loss line: written when a field changed, dropped when not.
  // A table that a failed opening never opened has nothing to settle.
  if (dm.Tbl_Verliezen->active()) dm.Tbl_Verliezen->refresh();
  PostPendingEdits();

  // Only a view that opened completely stands on the belastingplichtige's
  // rows; storing a total for a half-open one would overwrite the stored
  // total with whatever Tbl_Totalen happens to show.
  if (view_complete) {
    // Whichever route closes the view, the lines are counted before the
    // total is stored, also when the flag says the totals are current (the
    // statement then changes nothing): every line is saved when it is
    // posted, so a host that died after a post left the lines on disk and
    // the total behind, and this heals it.
    entry::call_state().totals_current = false;
    RecomputeTotals();
    // The statement failed and said so: the total Tbl_Totalen shows is the
    // old one, and storing it would hand the host a wrong total. The closing
    // ends here, the view stays open, and a later closing tries again.
    if (!entry::call_state().totals_current) throw base::Abort();
    StoreTotal(dm, entry::call_state().declarant);
  }

  view_complete = false;
  CloseViewTables(dm);
}

void PostPendingEdits() {
  TDataModule1& dm = *DataModule1;
  for (data::Table* table : {dm.Tbl_Verliezen, dm.Tbl_Totalen, dm.Tbl_EindTotaal}) {
    if (data::is_editing(table->state())) PostSaveAndRefresh(*table);
  }
}

bool DeclarantViewComplete() { return view_complete; }

bool DeclarantViewRefused() { return view_refused; }

}  // namespace store
