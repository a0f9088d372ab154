#include "src/entry/call_state.h"

namespace entry {

CallState& call_state() {
  // A function-local object, so that module start-up code running before
  // this file's statics still finds the state constructed.
  static CallState state;
  return state;
}

void reset_call_state() { call_state() = CallState{}; }

}  // namespace entry
