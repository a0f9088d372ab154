#pragma once
// The stand-in host's command line:
//   host.exe --db DIR --id N [--declarant N] [--rect LEFT TOP RIGHT BOTTOM]
//            [--calls N] [--timing] [--pause-between-calls FILE]
// --db and --id are required; the declarant defaults to 1, the rectangle
// to 100 100 740 580 and the number of calls in one load of the library to
// 1 (at least 1). --timing prints after each call how long the user waited
// for the window, each declarant switch and the close (see call_timing.h).
// --pause-between-calls FILE: after each call but the last, host.exe makes
// FILE and waits until it is removed (a test does something to the world
// between two calls in one load of the library, e.g. restarts the server).
// Numbers are decimal 32-bit signed integers; the
// declarant is passed on unchecked, as a real host would.

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct HostArguments {
  std::string database_directory;
  int32_t belastingplichtige_id = 0;
  int32_t declarant = 1;
  int32_t left = 100, top = 100, right = 740, bottom = 580;
  int32_t calls = 1;
  bool timing = false;
  std::string pause_file;  // empty: no pause
};

// Parses the arguments after the program name. Throws std::invalid_argument
// with a message that names the offending argument.
HostArguments parse_host_arguments(const std::vector<std::string>& args);

// The usage text printed with every argument error.
const char* host_usage();

}  // namespace host
