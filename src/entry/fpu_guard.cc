#include "src/entry/fpu_guard.h"

namespace entry {

FpuGuard::FpuGuard() {
  asm volatile("fnstcw %0" : "=m"(saved_));
  uint16_t cw = kLibraryControlWord;
  asm volatile("fnclex\n\tfldcw %0" : : "m"(cw));
}

FpuGuard::~FpuGuard() {
  // Pending flags would fault at the host's next FPU instruction once its
  // unmasked control word is back.
  asm volatile("fnclex\n\tfldcw %0" : : "m"(saved_));
}

}  // namespace entry
