#pragma once
// The narrow interface through which the store reaches the loss window.
//
// The store (data module, declarant view, totals) shows messages, drives the
// progress bar of the page "Verliezen", moves the loss grid to its first column
// and updates the status bar, but it knows nothing of windows: the loss window
// implements Screen and registers itself with SetScreen() for as long as it
// exists. Tests register a recorder instead. With no screen registered the
// store still does its work and simply shows nothing.
#include <string>

namespace data {
class DataSource;
}

namespace store {

class Screen {
 public:
  virtual ~Screen() = default;

  // The component library's error message dialog: title "Error", one button "OK".
  virtual void ShowErrorDialog(const std::string& text) = 0;
  // The component library's warning message dialog: title "Warning", one button "OK".
  virtual void ShowWarningDialog(const std::string& text) = 0;
  // A plain system message box owned by the loss window: the system's default
  // title, no icon, one OK button.
  virtual void ShowSystemMessageBox(const std::string& text) = 0;

  // ProgressBar_Verliezen on the status bar of the page "Verliezen".
  virtual void SetProgressMax(int max) = 0;
  virtual void SetProgressPosition(int position) = 0;
  // Advances the bar by its step (1).
  virtual void StepProgress() = 0;

  // Makes column `column` the current column of the loss grid DBGrid_Verliezen.
  virtual void SetLossGridColumn(int column) = 0;
  // Shows the state of Tbl_Verliezen on StatusBar_Verliezen.
  virtual void ShowDatasetState() = 0;
};

// The screen the store talks to, or null when no loss window exists.
Screen* ActiveScreen();
// Registers the screen (null to unregister). A window that goes away must
// unregister itself if it is the one registered.
void SetScreen(Screen* screen);

// The three messages of the store, shown on the active screen when there is
// one and dropped otherwise.
void ShowErrorDialog(const std::string& text);
void ShowWarningDialog(const std::string& text);
void ShowSystemMessageBox(const std::string& text);

// What CommitControlDataset needs to know of a window control: its exact kind
// and the data source it shows (null when it has none).
enum class ControlKind {
  DataGrid,              // exactly the data-aware grid
  DataEdit,              // exactly the data-aware edit box
  DataLookupComboBox,    // exactly the data-aware lookup combo box
  DerivedDataAware,      // a kind derived from one of the three above
  Other,                 // any other control (page control, panel, memo, ...)
};

struct ControlInfo {
  ControlKind kind = ControlKind::Other;
  data::DataSource* data_source = nullptr;
};

}  // namespace store
