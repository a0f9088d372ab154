#include "src/support/regional_formats.h"

#include "platform/base/format_settings.h"

namespace support {

void SetRegionalFormats() {
  base::FormatSettings& fs = base::format_settings();
  fs.short_date_format = "dd-mm-yy";
  fs.long_date_format = "dd-mm-yyyy";
  fs.decimal_separator = ',';
  fs.thousand_separator = '.';
  fs.date_separator = '-';
  fs.time_separator = ':';
  fs.currency_string = "\x80";  // the euro sign in Windows-1252
}

}  // namespace support
