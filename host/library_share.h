#pragma once
// host.exe --timing: the library's own share of each wait (see
// platform/os/work_timing.h). Before the first call the host names a file in
// VZ_TIMING_FILE; the library appends there, at the end of each call, the
// pieces of its work with their times on the performance counter and the
// system calls they made. The host gives each piece to the step (the
// window, a switch, the close) in whose time it began.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// One wait of a call, on the performance counter.
struct Step {
  std::string name;  // "window", "switch1", "close"
  int64_t begin = 0;
  int64_t end = 0;
};

struct Piece {
  std::string what;
  int64_t begin = 0;
  int64_t end = 0;
  // open close read write lock unlock sync other window
  std::vector<uint32_t> calls;
  double system_us = 0;  // inside the file system's calls
  double window_us = 0;  // inside the calls that have a window drawn again
};

// The pieces in the library's lines ("work", or "part" for the finer parts
// of a piece); ticks_per_second from its clock line (0 when there was none).
std::vector<Piece> parse_pieces(const std::string& text, double& ticks_per_second, const char* head = "work");

// What the library did in one step.
// The share is the pieces' time without the time inside the window calls
// (the system's drawing); calls outside any piece count with their time
// inside the file system.
struct StepShare {
  std::string step;
  double share_ms = 0;
  double system_ms = 0;  // of it inside the file system's calls
  double window_ms = 0;  // left out: inside the window calls the pieces made
  std::vector<uint32_t> calls = std::vector<uint32_t>(9, 0);
  std::string pieces;  // "open-view:25.1,loose:0.3", each piece's share
};

// Each piece goes to the step it began in (its end may lie beyond: a paint
// ends a step while the library may still be at work).
std::vector<StepShare> share_of_steps(const std::vector<Step>& steps, const std::vector<Piece>& pieces,
                                      double ticks_per_second);

// The file the host names, made empty; and its text, read once a call returned.
std::string start_share_file();
std::string take_share_file(const std::string& file);

}  // namespace host
