#include "src/entry/get_verliezen.h"

#include <exception>
#include <string>

#include "platform/os/work_timing.h"
#include "src/entry/call_state.h"
#include "src/entry/fpu_guard.h"
#include "src/entry/window_seam.h"

namespace {

// Runs one step of the call; whatever it throws is shown to the user and
// swallowed, because nothing may cross back into the host. Returns whether
// the step completed.
template <typename Step>
bool run_guarded(const char* what, Step step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    entry::report_failure(std::string("Fout bij ") + what + "\n" + e.what());
  } catch (...) {
    entry::report_failure(std::string("Fout bij ") + what);
  }
  return false;
}

void store_call_arguments(int32_t declarant, int32_t id, HWND host, const RECT& rect) {
  entry::CallState& state = entry::call_state();
  state.belastingplichtige_id = id;
  state.declarant = declarant;
  state.host_window = reinterpret_cast<uintptr_t>(host);
  state.pinned_left = rect.left;
  state.pinned_top = rect.top;
}

}  // namespace

// The host only promises a 4-byte aligned stack; realign for our own code.
extern "C" __attribute__((force_align_arg_pointer)) void __stdcall get_verliezen(
    int32_t declarant, int32_t id, HWND host, const RECT* rect, int32_t* last) {
  // A call made while one is running (from a host timer or message handler
  // that the modal loop dispatches) would replace the running call's state
  // and release its window under it. It returns at once and changes nothing,
  // LastDeclarant included.
  static bool call_running = false;
  if (call_running) return;
  struct Running {
    Running() { call_running = true; }
    ~Running() { call_running = false; }
  } running;

  // The rectangle is the caller's; take our copy before anything else runs.
  RECT pinned{};
  if (rect != nullptr) pinned = *rect;

  entry::FpuGuard fpu;
  // Only when host.exe --timing asked for it; see work_timing.h.
  os::start_call_timing();
  bool created = run_guarded("openen venster", [] { entry::create_loss_window(); });
  // Stored even when the window failed, so LastDeclarant hands back this
  // call's declarant rather than an earlier one.
  store_call_arguments(declarant, id, host, pinned);
  if (created) run_guarded("tonen venster", [] { entry::show_loss_window(); });

  if (last != nullptr) *last = entry::call_state().declarant;
  os::end_call_timing();
}
