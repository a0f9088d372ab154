#pragma once
// A fresh directory for one test, removed with everything in it afterwards.
#include <string>

namespace enginetest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace enginetest
