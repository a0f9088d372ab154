#pragma once
// Registry: access to one key of the registry at a time, below a root key.
//
// open_key opens a path below the root key (a leading backslash is dropped;
// without one the path is taken from the open key, or from the root when no
// key is open) and creates it only when asked. The access asked for is full
// access unless read_only is set. read_integer reads a REG_DWORD value; data
// that does not fit in four bytes (or a missing value) raises RegistryError
// "Failed to get data for '<name>'", data of another type that fits raises
// "Invalid data type for '<name>'". The key is closed by close() and by the
// destructor.
#include <string>

#include "platform/base/errors.h"
#include "platform/ui/win.h"

namespace ui {

class RegistryError : public base::Exception {
 public:
  using base::Exception::Exception;
};

class Registry {
 public:
  explicit Registry(HKEY root = HKEY_CURRENT_USER, bool read_only = false);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  HKEY root_key() const { return root_; }
  void set_root_key(HKEY root);
  bool read_only() const { return read_only_; }
  void set_read_only(bool read_only) { read_only_ = read_only; }

  // True when the key could be opened (or created).
  bool open_key(const std::string& path, bool can_create = false);
  bool key_open() const { return key_ != nullptr; }
  bool value_exists(const std::string& name) const;
  int read_integer(const std::string& name) const;
  void close_key();

 private:
  HKEY root_;
  bool read_only_;
  HKEY key_ = nullptr;
};

}  // namespace ui
