#pragma once
// A test aid of the library, off unless the environment asks for it. With
// VERLIEZEN_TEST_DISK_FULL naming a file, the library's tables meet a full
// disk while that file exists: every write to their files fails as the
// system fails it when no room is left (os::Error::NoSpace), and once the
// file is gone there is room again. A test flips the state with the window
// open. The named file is only looked at, never opened, made or written, and
// the setting can do nothing but make writes fail.
namespace entry {

constexpr const char* kDiskFullVariable = "VERLIEZEN_TEST_DISK_FULL";

// At load: puts the switch in place when the variable names a file. It stays
// until the library is unloaded, as files opened through it may be closed
// in the unload's last steps.
void install_disk_full_setting();

}  // namespace entry
