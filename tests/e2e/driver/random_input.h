#pragma once
// A seeded random user for the end-to-end driver: a list of steps (keys,
// typed descriptions and amounts, waste-bin and declarant clicks) that a
// person might press while working in the loss window. The same seed gives
// the same steps, so a session that went wrong can be played again.
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// count steps in the driver's own step language ("key:DOWN", "type:250",
// "toolbar:4", ...). No step closes the window, asks a question (Ctrl+Delete)
// or starts another program (the calculator buttons).
std::vector<std::string> random_steps(uint32_t seed, int count);

}  // namespace e2e
