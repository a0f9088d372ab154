// The registry object against the current user's registry of the Wine
// prefix: opening without creating, existence tests, and the two errors of
// an integer read, each naming the value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/registry.h"

namespace {

const char kKey[] = "Software\\VzUiTest\\WindowInfo";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\VzUiTest");
    HKEY k;
    RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    DWORD width = 800;
    RegSetValueExA(k, "Width", 0, REG_DWORD, reinterpret_cast<BYTE*>(&width), 4);
    RegSetValueExA(k, "Short", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 4);
    RegSetValueExA(k, "Long", 0, REG_SZ, reinterpret_cast<const BYTE*>("abcd"), 5);
    BYTE bytes[6] = {1, 2, 3, 4, 5, 6};
    RegSetValueExA(k, "Bytes", 0, REG_BINARY, bytes, 6);
    RegSetValueExA(k, "Four", 0, REG_BINARY, bytes, 4);
    RegCloseKey(k);
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\VzUiTest"); }
};

TEST_F(RegistryTest, OpensExistingKeysOnlyWithOrWithoutLeadingBackslash) {
  ui::Registry reg;
  EXPECT_FALSE(reg.open_key("\\Software\\VzUiTest\\Missing"));
  HKEY k;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VzUiTest\\Missing", 0, KEY_READ, &k), ERROR_SUCCESS)
      << "opening must not create the key";
  EXPECT_TRUE(reg.open_key(std::string("\\") + kKey));
  EXPECT_TRUE(reg.value_exists("Width"));
  EXPECT_FALSE(reg.value_exists("Left"));
  EXPECT_EQ(reg.read_integer("Width"), 800);
  ui::Registry relative;
  EXPECT_TRUE(relative.open_key(kKey));
  EXPECT_EQ(relative.read_integer("Width"), 800);
  ui::Registry read_only(HKEY_CURRENT_USER, true);
  EXPECT_TRUE(read_only.open_key(kKey));
  EXPECT_EQ(read_only.read_integer("Width"), 800);
  reg.close_key();
  EXPECT_FALSE(reg.value_exists("Width"));
}

TEST_F(RegistryTest, IntegerReadOfOtherDataNamesTheValue) {
  struct Case {
    const char* value;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"Short", "Invalid data type for 'Short'"},   // a string that fits in four bytes
      {"Four", "Invalid data type for 'Four'"},     // four bytes of binary data
      {"Long", "Failed to get data for 'Long'"},    // a longer string
      {"Bytes", "Failed to get data for 'Bytes'"},  // six bytes
      {"Left", "Failed to get data for 'Left'"},    // no such value
  };
  ui::Registry reg;
  ASSERT_TRUE(reg.open_key(kKey));
  for (const Case& c : cases) {
    try {
      reg.read_integer(c.value);
      ADD_FAILURE() << c.value << " read without error";
    } catch (const ui::RegistryError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
