/* verliezen.h: Verliezen.dll for C and C++ hosts (32-bit x86, GNU-compatible
 * compilers: mingw-w64 gcc, clang for mingw or MSVC targets).
 *
 * GetVerliezen(Declarant, BelastingplichtigeID, HostWindow, HostRect,
 * LastDeclarant) shows the modal window "Nog te verrekenen verliezen uit
 * box I" for one declarant (1 belastingplichtige, 2 fiscal partner) of the
 * belastingplichtige whose ID field in Belplichtige.db is
 * BelastingplichtigeID, and returns when the user closes it, with the total
 * stored in VERLIEZEN of B_Totalen or P_Totalen and every table closed.
 * *LastDeclarant then holds the declarant shown last. The host window is
 * hidden while the loss window is open; Left and Top of the rectangle pin the
 * window's top-left corner (the rectangle is copied first and never
 * written). The tables are found through the alias ZENTRA09, a string value
 * under HKEY_CURRENT_USER\Software\Zentra\Database\Aliases. Nothing is thrown
 * across the call and the host's x87 control word is kept.
 *
 * The export uses Delphi's register convention: Declarant in EAX,
 * BelastingplichtigeID in EDX, HostWindow in ECX; on the stack, just above
 * the return address, the address of LastDeclarant and above it the address
 * of the rectangle; the callee removes those 8 bytes and keeps EBX, ESI, EDI
 * and EBP. C has no name for that convention, so calls go through
 * call_get_verliezen below, a small thunk in plain cdecl:
 *
 *   HMODULE dll = LoadLibraryA(VERLIEZEN_DLL);
 *   GetVerliezenProc get = (GetVerliezenProc)GetProcAddress(dll, "GetVerliezen");
 *   VerliezenRect rect = {10, 20, 800, 600};
 *   int32_t last = 0;
 *   call_get_verliezen(get, 1, 7, host_window, &rect, &last);
 *   FreeLibrary(dll);
 *
 * Linked against the import library instead (libverliezen.dll.a for mingw,
 * verliezen.lib for MSVC-style linkers), pass VERLIEZEN_STATIC_PROC, the
 * imported GetVerliezen, in place of the looked-up address. */
#ifndef VERLIEZEN_H
#define VERLIEZEN_H

#include <stdint.h>
#include <windows.h>

#if !defined(__i386__) && !defined(_M_IX86)
#error "Verliezen.dll is a 32-bit x86 library: build the host for i386 (e.g. i686-w64-mingw32)"
#endif

#define VERLIEZEN_DLL "Verliezen.dll"
#define VERLIEZEN_BELASTINGPLICHTIGE 1
#define VERLIEZEN_FISCAAL_PARTNER 2

#ifdef __cplusplus
extern "C" {
#endif

/* The host's rectangle, as Windows' RECT: Left, Top, Right, Bottom. */
typedef struct VerliezenRect {
  int32_t left, top, right, bottom;
} VerliezenRect;

/* The type to cast GetProcAddress's result to. The export's convention has
 * no C spelling, so this type only carries the address: never call it
 * directly, hand it to call_get_verliezen. */
typedef void (*GetVerliezenProc)(void);

/* The export through the import library, declared with the same stand-in
 * type only to take its address: VERLIEZEN_STATIC_PROC. */
__declspec(dllimport) void GetVerliezen(void);
#define VERLIEZEN_STATIC_PROC (&GetVerliezen)

/* Calls get_verliezen in the register convention and returns when the
 * window has closed. Every argument is passed on unchecked. */
void call_get_verliezen(GetVerliezenProc get_verliezen, int32_t declarant,
                        int32_t belastingplichtige_id, HWND host_window,
                        const VerliezenRect* host_rect, int32_t* last_declarant);

/* The thunk, emitted in every file that includes this header, in a section
 * the linker keeps once (COMDAT, "discard duplicates"). It keeps EBX for the
 * procedure's address; the callee keeps EBX, ESI, EDI and EBP itself. */
__asm__(
    ".section .text$call_get_verliezen,\"xr\"\n"
    ".linkonce discard\n"
    ".globl _call_get_verliezen\n"
    "_call_get_verliezen:\n"
    "  pushl %ebx\n"
    "  movl  8(%esp), %ebx\n"   /* get_verliezen */
    "  pushl 24(%esp)\n"        /* the rectangle's address, deepest */
    "  pushl 32(%esp)\n"        /* LastDeclarant's address, just above the return address */
    "  movl  20(%esp), %eax\n"  /* declarant */
    "  movl  24(%esp), %edx\n"  /* belastingplichtige_id */
    "  movl  28(%esp), %ecx\n"  /* host_window */
    "  call  *%ebx\n"           /* the callee removes the two addresses */
    "  popl  %ebx\n"
    "  ret\n"
    ".text\n");

#ifdef __cplusplus
}
#endif

#endif /* VERLIEZEN_H */
