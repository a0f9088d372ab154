#pragma once
// The help tests point the shell's association for .chm at a stand-in viewer
// that notes what it was asked to open. Wine reads file associations from the
// machine's classes, so the association is changed there for the test's
// lifetime and the old one put back after.
#include <string>

namespace support_test {

// The folder of the running test program, ending in a backslash.
std::string ProgramFolderOfTest();

class HelpViewerAssociation {
 public:
  // `class_name` is the file class the test registers (one per test program,
  // so two programs never remove each other's); `viewer` the viewer's path.
  HelpViewerAssociation(const std::string& class_name, const std::string& viewer);
  ~HelpViewerAssociation();
  HelpViewerAssociation(const HelpViewerAssociation&) = delete;
  HelpViewerAssociation& operator=(const HelpViewerAssociation&) = delete;

 private:
  std::string class_name_;
  std::string old_association_;
};

}  // namespace support_test
