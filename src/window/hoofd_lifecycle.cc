// The loss window's creation, show and close steps, its system commands and
// moves, and the application exception hook it installs.
#include <string>

#include "platform/base/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/engine/dbi.h"
#include "platform/os/work_timing.h"
#include "platform/ui/application.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/form_sizer.h"
#include "platform/ui/menu_painter.h"
#include "platform/ui/page_control.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/toolbar.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/declarant_view.h"
#include "src/store/engine_messages.h"
#include "src/store/screen.h"
#include "src/store/totals.h"
#include "src/support/constants.h"
#include "src/support/regional_formats.h"
#include "src/support/window_settings.h"
#include "src/window/hoofd.h"

TFrm_Hoofd* TFrm_Hoofd::hook_owner_ = nullptr;

namespace {

// Posted by FormShow; handled once the window is visible.
constexpr UINT kPaintBannerMessage = WM_APP + 1;

HWND HostWindow() { return reinterpret_cast<HWND>(entry::call_state().host_window); }

// Hiding or restoring a handle of zero, or of a window that is gone, does
// nothing.
void ShowHostWindow(int command) {
  HWND host = HostWindow();
  if (host && IsWindow(host)) ShowWindow(host, command);
}

// The module that carries the "Pijl" resource: the one this code is linked
// into (Verliezen.dll, or a test program).
HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ThisModule), &module);
  return module;
}

ui::Application& App() {
  ui::Application* app = ui::Application::current();
  if (!app) throw base::Exception("Geen applicatie-object");
  return *app;
}

// The tab height is kept as a 16-bit signed number.
int AsTabHeight(int value) {
  if (value < -32768 || value > 32767)
    throw base::RangeError("TabHeight " + std::to_string(value) + " valt buiten het bereik -32768..32767");
  return value;
}

}  // namespace

void TFrm_Hoofd::FormCreate() {
  ui::Application& app = App();
  os::TimedPart part("form-create");
  {
    os::TimedPart p("regional-formats");
    support::SetRegionalFormats();
  }
  app.set_update_format_settings(false);
  GTDBForm1->set_keep_proportions(false);

  app.on_exception = [this](base::Component* sender, const std::exception& e) { ApplicationException(sender, e); };
  hook_owner_ = this;

  {
    os::TimedPart p("icon");
    app.load_icon_resource(ThisModule(), "Pijl");
    apply_icon();
  }
  {
    os::TimedPart p("net-file-dir");
    engine::set_net_file_dir(store::AliasPath(store::RuntimeAliasName));
  }
  os::TimedPart settings("window-settings");
  support::WindowSettings stored;
  {
    os::TimedPart p("registry");
    stored = support::ReadWindowSettings(support::WindowInfoKeyPath(), ui::Application::screen_width(),
                                         ui::Application::screen_height());
  }
  set_left(stored.left);
  set_top(stored.top);
  set_width(stored.width);
  set_height(stored.height);
  PageControl1->set_tab_height(AsTabHeight(stored.tab_height));

  ToolBar->set_color(support::ColorToolBar);

  XPMenu1->set_icon_back_color(support::ColorMenuIconBack);
  XPMenu1->set_selection_color(support::ColorMenuSelect);
  XPMenu1->set_checked_color(support::ColorMenuChecked);
  XPMenu1->set_menu_color(support::ColorMenuBack);
}

void TFrm_Hoofd::FormShow() {
  ShowHostWindow(SW_HIDE);
  PageControl1->set_active_page(0);
  {
    os::TimedWork work("open-view");
    store::OpenDeclarantView();
  }
  ShowDeclarantBanner();
  PostMessageA(handle(), kPaintBannerMessage, 0, 0);
  data::Field* partner = store::DataModule1 ? store::DataModule1->Tbl_BelastingplichtigeFISCAAL_PARTNER : nullptr;
  bool has_partner = partner && store::DataModule1->Tbl_Belastingplichtige->active() && partner->as_text() == "J";
  SpeedButtonWisselVrouw->set_enabled(has_partner);
}

void TFrm_Hoofd::FormClose(ui::CloseAction& action) {
  // A failure here goes to the caller, which refuses the close: the window
  // stays open with the host hidden and the user can try again.
  {
    os::TimedWork work("close-view");
    store::CloseDeclarantView();
  }
  ShowHostWindow(SW_RESTORE);
  (void)action;  // hidden, as a modal window is
}

void TFrm_Hoofd::WMSysCommand(ui::Message& m) {
  NoEmptyRecord(DBGrid_Verliezen);
  CommitAndRecomputeOrStop();
  default_message(m);
}

void TFrm_Hoofd::WMMove(ui::Message& m) {
  default_message(m);
  const entry::CallState& state = entry::call_state();
  if (left() != state.pinned_left) set_left(state.pinned_left);
  if (top() != state.pinned_top) set_top(state.pinned_top);
}

void TFrm_Hoofd::ApplicationException(base::Component* sender, const std::exception& e) {
  (void)sender;
  TFrm_Hoofd* window = Frm_Hoofd();
  bool handled = window ? window->RecoverFromInputError(e) : false;
  // An engine failure reaches the user in plain Dutch (engine_messages.cc).
  if (!handled) App().show_exception(base::Exception(store::UserMessage(e)));
}

void TFrm_Hoofd::handle_message(ui::Message& m) {
  if (m.msg == kPaintBannerMessage) {
    if (visible()) ShowDeclarantBanner();
    return;
  }
  ui::Form::handle_message(m);
}
