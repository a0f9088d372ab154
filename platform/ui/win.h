#pragma once
// The one place that pulls in the Win32 headers for this layer, with the
// settings every file of it shares: "A" functions, Windows-1252 text.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#undef UNICODE
#undef _UNICODE
#include <windows.h>
#include <commctrl.h>
