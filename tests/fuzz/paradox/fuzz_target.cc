// libFuzzer's entry point for the Paradox readers (clang -fsanitize=fuzzer).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/paradox/paradox_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz::run_paradox_input(data, size); }
