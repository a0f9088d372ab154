#pragma once
// pxlib's C header, which declares its functions without C linkage guards.
extern "C" {
#include <paradox.h>
}
