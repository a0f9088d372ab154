#pragma once
// Names and colours that the loss window shares with the host product.
//
// The window's size and place live in the current user's registry below
// ProductRegistryKey + WindowInfoKey, written by the host and only read here
// (see registry_procs.h). Colours are Windows colour references, 0x00BBGGRR:
// blue in the third byte, red in the lowest.
#include <cstdint>
#include <string>

namespace support {

// Starts at the root key (leading backslash) and ends ready for a subkey.
inline constexpr const char* ProductRegistryKey = "\\Software\\Zentra\\Z2009\\";
inline constexpr const char* WindowInfoKey = "WindowInfo";

// The key of the window values: the two halves with nothing between them,
// \Software\Zentra\Z2009\WindowInfo.
inline std::string WindowInfoKeyPath() { return std::string(ProductRegistryKey) + WindowInfoKey; }

// The five window values below ProductRegistryKey + WindowInfoKey.
inline constexpr const char* LeftValueName = "Left";
inline constexpr const char* TopValueName = "Top";
inline constexpr const char* WidthValueName = "Width";
inline constexpr const char* HeightValueName = "Height";
inline constexpr const char* TabHeightValueName = "TabHeight";

// Page tab height when the registry holds none.
inline constexpr int DefaultTabHeight = 30;

// Loss grid: the current row and its focused cell while the lines are browsed.
inline constexpr uint32_t ColorGridRowBrowse = 0x00A87200;
inline constexpr uint32_t ColorGridCellBrowse = 0x00775100;

// Toolbar at the window's creation, and as banner for each declarant.
inline constexpr uint32_t ColorToolBar = 0x00A8A8A8;
inline constexpr uint32_t ColorBannerBelastingplichtige = 0x000000FF;
inline constexpr uint32_t ColorBannerPartner = 0x0000BF00;

// Main menu painting.
inline constexpr uint32_t ColorMenuIconBack = 0x00C08000;
inline constexpr uint32_t ColorMenuSelect = 0x00FFE3AA;
inline constexpr uint32_t ColorMenuChecked = 0x000080FF;
inline constexpr uint32_t ColorMenuBack = 0x00FFFFFF;

}  // namespace support
