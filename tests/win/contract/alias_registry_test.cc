// host.exe registers the alias where the engine looks it up: a directory
// written by the stand-in host comes back from the engine's own resolution.
#include "host/alias_registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/alias.h"

namespace {

// An alias of its own, so the test leaves ZENTRA09 alone.
constexpr const char* kAlias = "VZ_HOST_ALIAS_TEST";

class AliasRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, host::kAliasesKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, kAlias);
      RegCloseKey(key);
    }
  }
};

TEST_F(AliasRegistryTest, EngineResolvesWhatTheHostWrote) {
  const std::string directories[] = {"Z:\\tmp\\db", "C:\\Program Files\\Zentra 2009\\Data",
                                     "Z:\\tmp\\overwritten"};
  for (const std::string& dir : directories) {
    SCOPED_TRACE(dir);
    host::write_alias(kAlias, dir);
    std::optional<std::string> found = engine::resolve_alias(kAlias);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, dir);
  }
}

TEST_F(AliasRegistryTest, ValueIsAPlainString) {
  host::write_alias(kAlias, "Z:\\tmp\\db");
  char data[MAX_PATH] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, host::kAliasesKey, kAlias, RRF_RT_ANY, &type, data, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(data, "Z:\\tmp\\db");
  EXPECT_EQ(size, sizeof "Z:\\tmp\\db") << "stored with exactly one terminating zero";
}

}  // namespace
