#pragma once
// Forces the library's own number and date formats to fixed Dutch values:
// short date "dd-mm-yy", long date "dd-mm-yyyy", decimal separator ',',
// thousands separator '.', date separator '-', time separator ':' and the
// euro sign (byte 0x80 in Windows-1252) as currency string.
//
// Only base::format_settings() changes, the settings that this library's
// conversions read; the host's and the user's Windows settings stay as they
// are. The window calls this first thing when it is created.
namespace support {

void SetRegionalFormats();

}  // namespace support
