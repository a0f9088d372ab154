#include "src/window/hoofd_screen.h"

#include "platform/ui/db_grid.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/status_bar.h"
#include "src/store/data_module.h"
#include "src/window/hoofd.h"

namespace window {

void HoofdScreen::ShowErrorDialog(const std::string& text) {
  ui::message_dialog(text, ui::DialogType::error, MB_OK);
}

void HoofdScreen::ShowWarningDialog(const std::string& text) {
  ui::message_dialog(text, ui::DialogType::warning, MB_OK);
}

void HoofdScreen::ShowSystemMessageBox(const std::string& text) {
  // A null caption gives the system's default title.
  MessageBoxA(window_.handle(), text.c_str(), nullptr, MB_OK);
}

void HoofdScreen::SetProgressMax(int max) {
  if (window_.ProgressBar_Verliezen) window_.ProgressBar_Verliezen->set_max(max);
}

void HoofdScreen::SetProgressPosition(int position) {
  if (window_.ProgressBar_Verliezen) window_.ProgressBar_Verliezen->set_position(position);
}

void HoofdScreen::StepProgress() {
  if (window_.ProgressBar_Verliezen) window_.ProgressBar_Verliezen->step_it();
}

void HoofdScreen::SetLossGridColumn(int column) {
  if (window_.DBGrid_Verliezen) window_.DBGrid_Verliezen->set_selected_index(column);
}

void HoofdScreen::ShowDatasetState() {
  if (!window_.StatusBar_Verliezen || !store::DataModule1) return;
  window_.ShowDatasetState(*window_.StatusBar_Verliezen, *store::DataModule1->Tbl_Verliezen);
}

}  // namespace window
