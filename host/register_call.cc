#include "host/register_call.h"

// The call itself is written in assembly: C++ cannot load EBP with a
// sentinel and still reach its own locals, so everything the call needs is
// parked in statics first. One call at a time, which is all a host does.
extern "C" {
struct VzCallFrame {
  const void* procedure;     //  0
  int32_t declarant;         //  4
  int32_t id;                //  8
  uint32_t host_window;      // 12
  const void* rect;          // 16
  int32_t* last;             // 20
  uint32_t esp_before;       // 24
  uint32_t ebx, esi, edi, ebp;  // 28, 32, 36, 40
  uint32_t esp_after;        // 44
  uint32_t saved_ebx, saved_esi, saved_edi, saved_ebp;  // 48..60
};
VzCallFrame vz_call_frame;
void vz_register_call(void);
}

asm(R"(
        .text
        .globl  _vz_register_call
_vz_register_call:
        movl    %ebx, _vz_call_frame+48
        movl    %esi, _vz_call_frame+52
        movl    %edi, _vz_call_frame+56
        movl    %ebp, _vz_call_frame+60
        movl    %esp, _vz_call_frame+24
        pushl   _vz_call_frame+16          # address of the rectangle
        pushl   _vz_call_frame+20          # address of LastDeclarant
        movl    _vz_call_frame+4, %eax
        movl    _vz_call_frame+8, %edx
        movl    _vz_call_frame+12, %ecx
        movl    $0xB0B1B2B3, %ebx
        movl    $0x5151A5A5, %esi
        movl    $0xD1D2D3D4, %edi
        movl    $0xEB9E0B9E, %ebp
        call    *_vz_call_frame+0
        movl    %esp, _vz_call_frame+44
        movl    %ebx, _vz_call_frame+28
        movl    %esi, _vz_call_frame+32
        movl    %edi, _vz_call_frame+36
        movl    %ebp, _vz_call_frame+40
        movl    _vz_call_frame+24, %esp
        movl    _vz_call_frame+48, %ebx
        movl    _vz_call_frame+52, %esi
        movl    _vz_call_frame+56, %edi
        movl    _vz_call_frame+60, %ebp
        ret
)");

namespace host {

static_assert(kSentinelEbx == 0xB0B1B2B3 && kSentinelEsi == 0x5151A5A5 &&
                  kSentinelEdi == 0xD1D2D3D4 && kSentinelEbp == 0xEB9E0B9E,
              "the sentinels are also spelled out in the assembly above");

bool kept_contract(const RegisterCallReport& r) {
  return r.ebx == kSentinelEbx && r.esi == kSentinelEsi && r.edi == kSentinelEdi &&
         r.ebp == kSentinelEbp && r.esp_delta == 0;
}

RegisterCallReport call_register_convention(const void* procedure, int32_t declarant, int32_t id,
                                            uint32_t host_window, const Rect* rect,
                                            int32_t* last_declarant) {
  vz_call_frame = VzCallFrame{};
  vz_call_frame.procedure = procedure;
  vz_call_frame.declarant = declarant;
  vz_call_frame.id = id;
  vz_call_frame.host_window = host_window;
  vz_call_frame.rect = rect;
  vz_call_frame.last = last_declarant;
  asm volatile("call _vz_register_call" : : : "eax", "ecx", "edx", "memory", "cc");
  RegisterCallReport report;
  report.ebx = vz_call_frame.ebx;
  report.esi = vz_call_frame.esi;
  report.edi = vz_call_frame.edi;
  report.ebp = vz_call_frame.ebp;
  report.esp_delta = static_cast<int32_t>(vz_call_frame.esp_after - vz_call_frame.esp_before);
  return report;
}

}  // namespace host
