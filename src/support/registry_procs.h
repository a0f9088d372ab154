#pragma once
// Reads the window's settings that the host product keeps in the current
// user's registry (see constants.h for the key and the value names).
#include <string>

namespace support {

// Reads the 32-bit integer `value_name` of the key `key_path` below
// HKEY_CURRENT_USER and returns it, or `default_value` when the key or the
// value is missing or the key cannot be opened. A leading backslash of
// key_path (the key starts at the root) is dropped, so "\Software\X" and
// "Software\X" name the same key. The key is opened for reading only, so a
// user without write access still gets the stored values; it is opened and
// closed on every call, on every path out.
//
// A value that is no 32-bit integer throws ui::RegistryError (a
// base::Exception): data that does not fit in four bytes "Failed to get data
// for '<value_name>'", data of another registry type that fits "Invalid data
// type for '<value_name>'".
int ReadRegInteger(const std::string& key_path, const std::string& value_name, int default_value);

}  // namespace support
