#pragma once
// host.exe --timing: how long a user of the host waits in one call of
// GetVerliezen, measured on the host's own thread from the messages it takes
// from its queue (a hook on them; the library's message loop is the one
// that runs while the window is open):
//   window    from the call until the loss grid has been painted the first
//             time (the window shows the lines)
//   switch    from a click (the button released) until the grid has been
//             painted again, once per click
//   close     from F12 pressed until the call returns
// A paint counts as done when the first message after it is taken: the hook
// posts one when it sees the grid's WM_PAINT go out.
#include <vector>

namespace host {

class CallTiming {
 public:
  CallTiming();   // hooks this thread's queue
  ~CallTiming();  // unhooks it
  CallTiming(const CallTiming&) = delete;
  CallTiming& operator=(const CallTiming&) = delete;

  void call_begins();
  void call_returned();
  // "timing call=N window-ms=W switch-ms=S1,S2 close-ms=C" on standard output;
  // "-" for what did not happen.
  void print(int call) const;

 private:
  struct Figures {
    double window_ms = -1;
    std::vector<double> switch_ms;
    double close_ms = -1;
  };
  Figures figures_;
};

}  // namespace host
