#pragma once
// Starting the durability worker program (worker.cc) from a test under Wine.
#include <string>
#include <vector>

namespace durabilitytest {

// Starts one worker per argument list, lets them all go at the same moment
// (the workers wait for a named event, whose name is added as the last
// argument), and returns their exit codes, -1 for one that did not end
// within four minutes (it is then ended).
std::vector<long> run_workers_together(const std::vector<std::string>& argument_lists);

// Runs one worker to its end; its exit code, or -1 as above.
long run_worker(const std::string& arguments);

// A whole positive number from the environment, or fallback.
int env_or(const char* name, int fallback);

// A path as one argument of a command line.
std::string quoted(const std::string& s);

}  // namespace durabilitytest
