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
// Beside each wait it prints the library's own share of it: the time of its
// own work and the system calls it made (library_share.h).
#include <string>
#include <vector>

#include "host/library_share.h"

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
  // "-" for what did not happen. Then "share call=N" with the library's share
  // of the same waits, and per wait "share-calls call=N step=S" with the
  // pieces of its work and the system calls they made.
  void print(int call);

 private:
  struct Figures {
    double window_ms = -1;
    std::vector<double> switch_ms;
    double close_ms = -1;
    std::vector<Step> steps;  // on the performance counter
  };
  void print_share(int call);
  Figures figures_;
  std::string share_file_;
};

}  // namespace host
