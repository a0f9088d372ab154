#pragma once
// The error codes the file layer's base::DbErrors carry, so that the engine
// and the window can tell a damaged table from one that cannot be written or
// a full disk without reading the message. The engine publishes the same
// numbers (engine/dbi.h).
#include <string>

#include "platform/os/file_system.h"

namespace paradox {

constexpr int kErrDamaged = 0x2101;         // not a Paradox file, or a damaged one
constexpr int kErrReadError = 0x2201;       // a file could not be read
constexpr int kErrWriteError = 0x2202;      // a file could not be written
constexpr int kErrDiskFull = 0x2203;        // no room left on the disk
constexpr int kErrKeyViolation = 0x2601;    // a record with this key exists
constexpr int kErrIndexOutOfDate = 0x2711;  // an index does not match its table's records

// The code for a failed write: a full disk when the system said so.
inline int write_error_code(os::Error error) { return error == os::Error::NoSpace ? kErrDiskFull : kErrWriteError; }

// What the system said, for the end of a message: " (disk full)".
inline std::string os_reason(os::Error error) { return std::string(" (") + os::describe(error) + ")"; }

}  // namespace paradox
