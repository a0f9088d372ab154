#pragma once
// HoofdScreen: the loss window as the store's screen (src/store/screen.h).
//
// The window registers one while it exists, so that the data module, the
// declarant view and the totals recomputation show their messages over the
// window, drive its progress bar, move its grid's column and update its
// status bar. Messages use the component layer's dialogs: "Error" and
// "Warning" with one OK button, and the plain system box owned by the window.
#include "src/store/screen.h"

class TFrm_Hoofd;

namespace window {

class HoofdScreen : public store::Screen {
 public:
  explicit HoofdScreen(TFrm_Hoofd& window) : window_(window) {}

  void ShowErrorDialog(const std::string& text) override;
  void ShowWarningDialog(const std::string& text) override;
  void ShowSystemMessageBox(const std::string& text) override;
  void SetProgressMax(int max) override;
  void SetProgressPosition(int position) override;
  void StepProgress() override;
  void SetLossGridColumn(int column) override;
  void ShowDatasetState() override;

 private:
  TFrm_Hoofd& window_;
};

}  // namespace window
