// The version resources of the shipped files, read back the way Explorer's
// Details page reads them: GetFileVersionInfo and VerQueryValue.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Shipped {
  const char* path;
  const char* original_name;
  DWORD file_type;
};

const Shipped kShipped[] = {
    {VZ_SHIPPED_DLL, "Verliezen.dll", VFT_DLL},
    {VZ_HOST_EXE, "host.exe", VFT_APP},
    {VZ_LOSSDB_EXE, "lossdb.exe", VFT_APP},
};

std::vector<char> version_block(const char* path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  std::vector<char> block(size);
  if (size == 0 || !GetFileVersionInfoA(path, 0, size, block.data())) block.clear();
  return block;
}

// A string of the first language the resource lists.
std::string string_value(std::vector<char>& block, const std::string& name) {
  struct Translation {
    WORD language, code_page;
  }* translations = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                      &length) ||
      length < sizeof(Translation))
    return "<no translation>";
  char key[64];
  wsprintfA(key, "\\StringFileInfo\\%04x%04x\\", translations[0].language, translations[0].code_page);
  char* value = nullptr;
  if (!VerQueryValueA(block.data(), (key + name).c_str(), reinterpret_cast<void**>(&value), &length))
    return "<missing>";
  return std::string(value);
}

TEST(VersionResource, EveryShippedFileCarriesTheProjectVersion) {
  for (const Shipped& s : kShipped) {
    SCOPED_TRACE(s.path);
    std::vector<char> block = version_block(s.path);
    ASSERT_FALSE(block.empty()) << "no version resource, error " << GetLastError();

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(VZ_VERSION_MINOR, VZ_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, VZ_VERSION_PATCH));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, s.file_type);

    EXPECT_EQ(string_value(block, "FileVersion"), VZ_VERSION);
    EXPECT_EQ(string_value(block, "ProductVersion"), VZ_VERSION);
    EXPECT_EQ(string_value(block, "OriginalFilename"), s.original_name);
    EXPECT_EQ(string_value(block, "ProductName"), "Verliezen");
    EXPECT_GT(string_value(block, "FileDescription").size(), 10u);
  }
}

}  // namespace
