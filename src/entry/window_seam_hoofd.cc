// The seam as the loss window layer fills it: the application object and
// DataModule1 for the load, and one TFrm_Hoofd per call that is released as
// soon as its call returns, so that any number of calls leaves no window,
// hook or memory behind.
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/errors.h"
#include "platform/engine/database.h"
#include "platform/os/work_timing.h"
#include "platform/ui/application.h"
#include "src/entry/call_state.h"
#include "src/entry/window_seam.h"
#include "src/store/data_module.h"
#include "src/window/hoofd.h"

namespace entry {
namespace {

ui::Application* application = nullptr;

// Releases the call state's window, if any (a call whose show never ran).
void ReleaseWindow() {
  CallState& state = call_state();
  TFrm_Hoofd* window = state.window;
  state.window = nullptr;
  delete window;
}

}  // namespace

void start_application() {
  if (application) return;
  application = new ui::Application();
  // The entry point creates DataModule1 with the application object as its
  // owner; made here too when it has not, so a load never lacks it.
  if (!store::DataModule1) store::CreateDataModule1(application);
}

base::Component* application_object() { return application; }

void create_loss_window() {
  if (!application) throw base::Exception("Verliezen: de bibliotheek is niet gestart");
  ReleaseWindow();
  // The window's creation steps (FormCreate) run only once it is the call
  // state's window, so that what they reach through the call state is it.
  os::TimedWork work("create-window");
  TFrm_Hoofd* window;
  {
    os::TimedPart part("construct");
    window = new TFrm_Hoofd(application);
  }
  call_state().window = window;
  window->notify_created();
}

void show_loss_window() {
  TFrm_Hoofd* window = call_state().window;
  if (!window) throw base::Exception("Verliezen: er is geen venster om te tonen");
  struct Release {
    ~Release() { ReleaseWindow(); }
  } release;
  // Shown where the call pins it; FormCreate ran before this call's
  // position was stored.
  window->set_bounds(call_state().pinned_left, call_state().pinned_top, window->width(), window->height());
  // Switching declarant closes and opens the same tables; they stay open
  // while the window is shown and are let go before the host goes on.
  std::optional<engine::KeepTablesOpen> tables_of_this_call(std::in_place);
  window->show_modal();
  os::TimedWork work("let-go-tables");
  tables_of_this_call.reset();
}

void stop_application() {
  ReleaseWindow();
  if (!application) {
    store::DestroyDataModule1();
    return;
  }
  // Windows first, so that no control still shows a data source that goes
  // with the data module; then the data module, which closes its tables.
  std::vector<TFrm_Hoofd*> windows;
  for (base::Component* c : application->components())
    if (auto* w = dynamic_cast<TFrm_Hoofd*>(c)) windows.push_back(w);
  for (TFrm_Hoofd* w : windows) delete w;
  store::DestroyDataModule1();
  delete application;
  application = nullptr;
}

void report_failure(const std::string& message) {
  HWND owner = nullptr;
  if (TFrm_Hoofd* window = call_state().window) owner = window->handle();
  MessageBoxA(owner, message.c_str(), "Verliezen", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace entry
