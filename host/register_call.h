#pragma once
// Calls GetVerliezen the way a Delphi host calls a register-convention
// procedure: Declarant in EAX, BelastingplichtigeID in EDX, HostWindow in ECX,
// then the address of the rectangle and the address of LastDeclarant pushed
// in that order. Before the call EBX, ESI, EDI and EBP hold the sentinels
// below; the report says what they held afterwards and how far ESP moved
// across the call (0 when the callee removed exactly its 8 bytes). The stack
// is put right again whatever the callee did, so a broken callee shows up in
// the report instead of crashing the caller.

#include <cstdint>

namespace host {

struct Rect {
  int32_t left, top, right, bottom;
};

struct RegisterCallReport {
  uint32_t ebx, esi, edi, ebp;
  int32_t esp_delta;
};

inline constexpr uint32_t kSentinelEbx = 0xB0B1B2B3;
inline constexpr uint32_t kSentinelEsi = 0x5151A5A5;
inline constexpr uint32_t kSentinelEdi = 0xD1D2D3D4;
inline constexpr uint32_t kSentinelEbp = 0xEB9E0B9E;

// Whether the callee kept every register and popped exactly its arguments.
bool kept_contract(const RegisterCallReport& report);

RegisterCallReport call_register_convention(const void* procedure, int32_t declarant, int32_t id,
                                            uint32_t host_window, const Rect* rect,
                                            int32_t* last_declarant);

}  // namespace host
