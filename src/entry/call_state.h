#pragma once
// The call state: the library's globals that carry one call of GetVerliezen
// from the entry point to the loss window, the declarant view and the totals
// recomputation, and carry the final declarant back to the host.
//
// All fields start at zero or empty when the library is loaded, except
// totals_current, which starts true. No call resets them: each call of
// GetVerliezen overwrites the fields it sets (window, belastingplichtige_id,
// declarant, host_window, pinned_left, pinned_top) and leaves the others as
// the previous call left them. Everything runs on the host's thread; a call
// made while one is running returns at once (GetVerliezen), so calls never
// overlap.
//
// This header is portable (no Windows headers) so that the store layer and
// its native tests can read and write the same state the DLL uses.

#include <cstdint>
#include <string>

class TFrm_Hoofd;

namespace entry {

struct CallState {
  // Frm_Hoofd: the loss window of the current call; after the call, of the
  // last call. Set as soon as the window object exists, before its creation
  // steps run.
  TFrm_Hoofd* window = nullptr;

  // ID of the belastingplichtige's record in Belplichtige.db.
  int32_t belastingplichtige_id = 0;

  // 1 = belastingplichtige, 2 = fiscal partner. The declarant buttons of the
  // window change it during a call; GetVerliezen hands it back at the end.
  int32_t declarant = 0;

  // The host's window handle (an HWND), hidden while the loss window is up.
  uintptr_t host_window = 0;

  // " B_Totalen.db " or " P_Totalen.db ", one blank on either side, set when
  // the declarant view opens and placed straight after "UPDATE" in the
  // totals statement.
  std::string totals_table;

  // Left and Top of the host rectangle: the loss window is held there.
  int32_t pinned_left = 0;
  int32_t pinned_top = 0;

  // True while the declarant's stored total agrees with its loss lines.
  // Cleared by every change to a loss line, set by the recomputation.
  bool totals_current = true;
};

// The one call state of this load of the library.
CallState& call_state();

// Puts every field back to its value at load. Used by unload and by tests
// that need a clean start; a call of GetVerliezen never does this.
void reset_call_state();

}  // namespace entry
