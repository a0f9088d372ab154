// GetVerliezen, the library's export, in the host's register convention:
//   EAX = Declarant, EDX = BelastingplichtigeID, ECX = HostWindow,
//   [ESP+4] = address of LastDeclarant, [ESP+8] = address of the rectangle.
// The callee removes the two stack arguments (ret $8) and keeps EBX, ESI,
// EDI and EBP. The thunk pushes everything in stdcall order for
// get_verliezen(declarant, id, host, rect, last), which keeps those four
// registers itself and pops its own 20 bytes.

        .text
        .globl  _GetVerliezen
        .def    _GetVerliezen; .scl 2; .type 32; .endef
_GetVerliezen:
        pushl   4(%esp)                 // last   (ESP is taken before the push)
        pushl   12(%esp)                // rect, now 12 above ESP
        pushl   %ecx                    // host window
        pushl   %edx                    // belastingplichtige ID
        pushl   %eax                    // declarant
        call    _get_verliezen@20
        ret     $8
