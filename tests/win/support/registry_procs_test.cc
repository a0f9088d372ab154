#include "src/support/registry_procs.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "src/support/window_settings.h"

namespace {

using support::ReadRegInteger;

// A key of its own below HKEY_CURRENT_USER for each test, removed afterwards.
class RegistryProcsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    subkey_ = "Software\\Zentra\\SupportTest" + std::to_string(GetCurrentProcessId());
    RegDeleteTreeA(HKEY_CURRENT_USER, subkey_.c_str());
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, subkey_.c_str()); }

  // The path as the window builds it: starting at the root.
  std::string Path() const { return "\\" + subkey_; }

  void Write(const std::string& name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subkey_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void WriteInteger(const std::string& name, int32_t v) { Write(name, REG_DWORD, &v, sizeof v); }
  void WriteString(const std::string& name, const std::string& s) {
    Write(name, REG_SZ, s.c_str(), static_cast<DWORD>(s.size() + 1));
  }

  // The message of the error ReadRegInteger raises for "Left", or "" if none.
  std::string ErrorReadingLeft() {
    try {
      ReadRegInteger(Path(), "Left", 0);
    } catch (const base::Exception& e) {
      return e.what();
    }
    return "";
  }

  std::string subkey_;
};

TEST_F(RegistryProcsTest, MissingKeyGivesTheDefaults) {
  support::WindowSettings v = support::ReadWindowSettings(Path(), 1280, 1024);
  EXPECT_EQ(v.left, 0);
  EXPECT_EQ(v.top, 0);
  EXPECT_EQ(v.width, 1280);
  EXPECT_EQ(v.height, 1024);
  EXPECT_EQ(v.tab_height, 30);
}

TEST_F(RegistryProcsTest, KeyWithOnlyWidth) {
  WriteInteger("Width", 800);
  support::WindowSettings v = support::ReadWindowSettings(Path(), 1280, 1024);
  EXPECT_EQ(v.width, 800);
  EXPECT_EQ(v.left, 0);
  EXPECT_EQ(v.top, 0);
  EXPECT_EQ(v.height, 1024);
  EXPECT_EQ(v.tab_height, 30);
}

TEST_F(RegistryProcsTest, AllFiveValues) {
  WriteInteger("Left", 10);
  WriteInteger("Top", 20);
  WriteInteger("Width", 1000);
  WriteInteger("Height", 700);
  WriteInteger("TabHeight", 24);
  support::WindowSettings v = support::ReadWindowSettings(Path(), 1280, 1024);
  EXPECT_EQ(v.left, 10);
  EXPECT_EQ(v.top, 20);
  EXPECT_EQ(v.width, 1000);
  EXPECT_EQ(v.height, 700);
  EXPECT_EQ(v.tab_height, 24);
}

TEST_F(RegistryProcsTest, IntegersReadBackWhole) {
  const int32_t values[] = {0, 1, -1, -32768, 65536, 2147483647, -2147483647 - 1};
  for (int32_t value : values) {
    WriteInteger("Left", value);
    EXPECT_EQ(ReadRegInteger(Path(), "Left", 99), value);
  }
}

TEST_F(RegistryProcsTest, PathWithoutLeadingBackslashReachesTheSameKey) {
  WriteInteger("Top", 120);
  EXPECT_EQ(ReadRegInteger(subkey_, "Top", 0), 120);
  EXPECT_EQ(ReadRegInteger(Path(), "Top", 0), 120);
}

// Values that are no 32-bit integer: the error names the value and tells
// whether the data fitted in four bytes.
TEST_F(RegistryProcsTest, ValueOfAnotherKind) {
  const std::string invalid = "Invalid data type for 'Left'";
  const std::string failed = "Failed to get data for 'Left'";
  struct Case {
    DWORD type;
    std::vector<BYTE> data;
    std::string error;
  };
  const Case cases[] = {
      {REG_SZ, {'a', 'b', 'c', 0}, invalid},   // three characters and the zero fit
      {REG_SZ, {0}, invalid},                  // an empty string
      {REG_SZ, {'1', '2', '3', '4', 0}, failed},
      {REG_EXPAND_SZ, {'a', 'b', 0}, invalid},
      {REG_BINARY, {1, 2, 3, 4}, invalid},
      {REG_BINARY, {1, 2, 3, 4, 5}, failed},
      {REG_BINARY, {}, invalid},
      {REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, failed},
  };
  for (const Case& c : cases) {
    Write("Left", c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
    EXPECT_EQ(ErrorReadingLeft(), c.error) << "type " << c.type << ", " << c.data.size() << " bytes";
  }
}

// The other values of a key with a bad "Left" still read normally: the key
// was closed on the way out of the failed read.
TEST_F(RegistryProcsTest, FailedReadLeavesLaterReadsWorking) {
  WriteString("Left", "abc");
  WriteInteger("Height", 600);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ErrorReadingLeft(), "Invalid data type for 'Left'");
    EXPECT_EQ(ReadRegInteger(Path(), "Height", 0), 600);
  }
}

// Gives the key a DACL that lets everyone read it and no one write it, as a
// host installed by an administrator may leave WindowInfo for its users.
// Puts full access back before the key is removed.
class ReadOnlyKey {
 public:
  explicit ReadOnlyKey(const std::string& subkey) : subkey_(subkey) { ok_ = Set(KEY_READ); }
  ~ReadOnlyKey() { Set(KEY_ALL_ACCESS); }
  bool ok() const { return ok_; }

 private:
  bool Set(DWORD access) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey_.c_str(), 0, READ_CONTROL | WRITE_DAC, &key) != ERROR_SUCCESS)
      return false;
    EXPLICIT_ACCESSA entry = {};
    entry.grfAccessPermissions = access;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = const_cast<char*>("EVERYONE");
    PACL acl = nullptr;
    bool done = SetEntriesInAclA(1, &entry, nullptr, &acl) == ERROR_SUCCESS &&
                SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
    if (acl) LocalFree(acl);
    RegCloseKey(key);
    return done;
  }

  std::string subkey_;
  bool ok_ = false;
};

// A WindowInfo key the user may read but not write still gives its values:
// the key is opened for reading only.
TEST_F(RegistryProcsTest, KeyTheUserMayReadButNotWriteStillGivesItsValues) {
  WriteInteger("Width", 900);
  WriteInteger("TabHeight", 26);
  ReadOnlyKey read_only(subkey_);
  ASSERT_TRUE(read_only.ok());
  // The key really refuses writing: opening it for all access is denied.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, subkey_.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);

  EXPECT_EQ(ReadRegInteger(Path(), "Width", 0), 900);
  support::WindowSettings v = support::ReadWindowSettings(Path(), 1280, 1024);
  EXPECT_EQ(v.width, 900);
  EXPECT_EQ(v.tab_height, 26);
  EXPECT_EQ(v.height, 1024);
}

}  // namespace
