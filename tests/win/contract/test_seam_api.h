#pragma once
// What Verliezen_test.dll adds to the real library: its window seam records
// what a call did at each step instead of showing a window, and these extra
// exports let the contract test read the record and steer the seam. The real
// Verliezen.dll has none of them.

#include <cstdint>

extern "C" {

// The call state as one step of a call saw it.
struct VzTestState {
  int32_t declarant;
  int32_t belastingplichtige_id;
  uint32_t host_window;
  int32_t pinned_left;
  int32_t pinned_top;
  int32_t totals_current;
  int32_t window_set;
};

struct VzTestRecord {
  int32_t starts, creates, shows;
  VzTestState at_create;   // as create_loss_window found it
  VzTestState at_show;     // as show_loss_window found it
  uint16_t control_word_at_show;  // x87 control word inside the call
  int32_t failures;        // report_failure calls
  char last_failure[256];
};

enum VzTestPhase : int32_t { kVzCreate = 1, kVzShow = 2, kVzStop = 3 };
enum VzTestThrow : int32_t { kVzThrowNothing = 0, kVzThrowStd = 1, kVzThrowOther = 2 };

// Called by the seam at each phase, from inside the call (or the unload).
typedef void (*VzTestHook)(void* context, int32_t phase);

typedef void (*VzTestGetRecordFn)(VzTestRecord* out);
typedef void (*VzTestGetStateFn)(VzTestState* out);
typedef void (*VzTestSetHookFn)(VzTestHook hook, void* context);
typedef void (*VzTestSetDeclarantFn)(int32_t declarant);
typedef void (*VzTestThrowAtFn)(int32_t phase, int32_t kind);
typedef void (*VzTestResetFn)(void);
}
