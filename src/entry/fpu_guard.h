#pragma once
// Keeps the host's x87 control word away from the library. Delphi hosts run
// with overflow, zero-divide and invalid-operation exceptions unmasked; our
// code expects them masked (NaN compares, infinities). The guard installs the
// usual control word for the time the library runs and, on the way out,
// clears any exception flags we raised and puts the host's word back.

#include <cstdint>

namespace entry {

class FpuGuard {
 public:
  // Control word our code runs with: all exceptions masked, 64-bit
  // precision, round to nearest.
  static constexpr uint16_t kLibraryControlWord = 0x037F;

  FpuGuard();
  ~FpuGuard();
  FpuGuard(const FpuGuard&) = delete;
  FpuGuard& operator=(const FpuGuard&) = delete;

 private:
  uint16_t saved_;
};

}  // namespace entry
