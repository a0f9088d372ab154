// The window seam of Verliezen_test.dll: each step records the call state it
// finds, calls the test's hook and, on request, throws, so the contract test
// can watch a call from inside without a window.
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "src/entry/call_state.h"
#include "src/entry/window_seam.h"
#include "tests/win/contract/test_seam_api.h"

namespace {

VzTestRecord record;
VzTestHook hook = nullptr;
void* hook_context = nullptr;
int32_t throw_phase = 0;
int32_t throw_kind = kVzThrowNothing;
char window_stand_in;  // its address stands in for a TFrm_Hoofd

VzTestState snapshot() {
  const entry::CallState& s = entry::call_state();
  return VzTestState{s.declarant,  s.belastingplichtige_id, static_cast<uint32_t>(s.host_window),
                     s.pinned_left, s.pinned_top,           s.totals_current ? 1 : 0,
                     s.window != nullptr ? 1 : 0};
}

void run_phase(int32_t phase) {
  if (hook != nullptr) hook(hook_context, phase);
  if (phase != throw_phase) return;
  if (throw_kind == kVzThrowStd) throw std::runtime_error("kapot in fase " + std::to_string(phase));
  if (throw_kind == kVzThrowOther) throw phase;
}

}  // namespace

namespace entry {

void start_application() { ++record.starts; }

void create_loss_window() {
  ++record.creates;
  record.at_create = snapshot();
  call_state().window = reinterpret_cast<TFrm_Hoofd*>(&window_stand_in);
  run_phase(kVzCreate);
}

void show_loss_window() {
  ++record.shows;
  record.at_show = snapshot();
  asm volatile("fnstcw %0" : "=m"(record.control_word_at_show));
  run_phase(kVzShow);
}

void stop_application() { run_phase(kVzStop); }

void report_failure(const std::string& message) {
  ++record.failures;
  std::snprintf(record.last_failure, sizeof record.last_failure, "%s", message.c_str());
}

}  // namespace entry

extern "C" {

void VzTestGetRecord(VzTestRecord* out) { *out = record; }
void VzTestGetState(VzTestState* out) { *out = snapshot(); }
void VzTestSetHook(VzTestHook h, void* context) {
  hook = h;
  hook_context = context;
}
void VzTestSetDeclarant(int32_t declarant) { entry::call_state().declarant = declarant; }
void VzTestThrowAt(int32_t phase, int32_t kind) {
  throw_phase = phase;
  throw_kind = kind;
}
void VzTestReset() {
  int32_t starts = record.starts;
  record = VzTestRecord{};
  record.starts = starts;
  hook = nullptr;
  hook_context = nullptr;
  throw_phase = 0;
  throw_kind = kVzThrowNothing;
}
}
