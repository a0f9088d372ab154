#pragma once
// The library's own share of a call, for host.exe --timing: how long each
// piece of the library's work took (opening the view, closing it, counting
// the totals, letting the tables go) and which system calls it made, as
// distinct from the time the system spends creating and drawing windows.
//
// Off unless the host asks for it: at the start of a call the entry looks
// once for the environment variable VZ_TIMING_FILE; only when it names a file
// are the pieces recorded, and at the end of the call they are appended to
// that file, one line each. When off, every timing point is one test of a
// flag, and nothing is written.
//
// A line: "work what=W begin=T end=T open=N close=N read=N write=N lock=N unlock=N
// sync=N other=N window=N system-us=U window-us=U", the times in the ticks of the system's
// monotonic clock (on Windows the performance counter, the one the host
// reads), preceded once per call by "work-clock ticks-per-second=F". Only
// the outermost piece is recorded when pieces nest. System calls made
// outside any piece (the grid reading rows while it paints, say) are
// gathered as "loose", from the first such call to the last, and recorded
// when the next piece begins or the call ends.
//
// Finer parts of a piece (the window's construction taken apart: its menu,
// its pages, its settings read) are recorded beside the pieces as "part"
// lines of the same form; they may nest and overlap the pieces, and the host
// reports them apart, so they never add to the share.
#include <cstdint>
#include <string>
#include <vector>

namespace os {

// The file system's calls, and "window": the calls that have the system draw
// a window again (a scroll bar set, a control invalidated), which are the
// system's work done at the library's request.
enum class SystemCall { open, close, read, write, lock, unlock, sync, other, window };
constexpr int kSystemCallKinds = 9;

struct SystemCallCounts {
  uint32_t calls[kSystemCallKinds] = {};
  uint64_t file_ticks = 0;    // spent inside the file system's calls
  uint64_t window_ticks = 0;  // spent inside the window calls
  uint32_t total() const;
};

struct WorkPiece {
  std::string what;
  uint64_t begin = 0;
  uint64_t end = 0;
  SystemCallCounts counts;
};

// The system's monotonic clock.
uint64_t clock_ticks();
uint64_t clock_ticks_per_second();

namespace timing_detail {
extern bool on;
enum class OpenCall { none, window, file };
extern OpenCall open_call;         // the outermost timed call under way
extern uint64_t nested_file_ticks;  // inside file calls made inside it
// The file VZ_TIMING_FILE names, empty when it is not set (each system's own).
std::string asked_file();
}  // namespace timing_detail
inline bool timing_on() { return timing_detail::on; }

// Turns timing on for this call when the host asked for it (see above);
// returns whether it is on.
bool start_call_timing();
// Appends the call's pieces to the host's file and turns timing off.
void end_call_timing();

// The same without the environment, for tests: on, off, and what was
// recorded so far (the loose calls included).
void start_timing();
std::vector<WorkPiece> take_recorded();
std::vector<WorkPiece> take_recorded_parts();
// Writes pieces (and parts) as the lines above to a file; false when it cannot.
bool append_pieces(const std::string& file, const std::vector<WorkPiece>& pieces,
                   const std::vector<WorkPiece>& parts = {});

// One piece of the library's work, from construction to destruction.
class TimedWork {
 public:
  explicit TimedWork(const char* what) {
    if (timing_on()) begin(what);
  }
  ~TimedWork() {
    if (active_) end();
  }
  TimedWork(const TimedWork&) = delete;
  TimedWork& operator=(const TimedWork&) = delete;

 private:
  void begin(const char* what);
  void end();
  bool active_ = false;
};

// A finer part of the library's work, from construction to destruction,
// with the system calls made in it (counted in the pieces as well).
class TimedPart {
 public:
  explicit TimedPart(const char* what) {
    if (timing_on()) begin(what);
  }
  ~TimedPart() {
    if (active_) end();
  }
  TimedPart(const TimedPart&) = delete;
  TimedPart& operator=(const TimedPart&) = delete;

 private:
  void begin(const char* what);
  void end();
  bool active_ = false;
  size_t index_ = 0;
};

// Counts one system call and the time inside it. A call made inside a
// window call (the library's handlers run while a window is created or
// painted, and may read rows or set a scroll bar) is counted as its own when
// it is a file call, and its time taken out of the window call's; a window
// call inside a window call, or anything inside a file call, is the outer
// one's.
class TimedSystemCall {
 public:
  explicit TimedSystemCall(SystemCall kind) : kind_(kind) {
    if (timing_on()) begin();
  }
  ~TimedSystemCall() {
    if (since_ != 0) end();
  }
  TimedSystemCall(const TimedSystemCall&) = delete;
  TimedSystemCall& operator=(const TimedSystemCall&) = delete;

 private:
  void begin();
  void end();
  SystemCall kind_;
  uint64_t since_ = 0;
  bool inside_window_call_ = false;
};

}  // namespace os
