#pragma once
// GetVerliezen as an ordinary stdcall function. The host calls the exported
// register-convention thunk (register_thunk.S), which hands its registers and
// stack arguments on to this function in declaration order.
//
// Shows the loss window of `declarant` (1 belastingplichtige, 2 fiscal
// partner) for the belastingplichtige with ID `id`, hiding `host` meanwhile
// and holding the window at the Left and Top of `*rect`; returns once the
// window is closed and writes the declarant that was current then to `*last`.
// The rectangle is copied first and never written. Nothing is thrown: any
// failure is shown to the user and *last is still written.

#include <windows.h>

#include <cstdint>

extern "C" void __stdcall get_verliezen(int32_t declarant, int32_t id, HWND host,
                                        const RECT* rect, int32_t* last);
