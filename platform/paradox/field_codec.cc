#include "platform/paradox/field_codec.h"

#include <cstring>

namespace paradox {

bool is_known_field_code(uint8_t code) {
  switch (code) {
    case kAlpha: case kDate: case kShort: case kLong: case kMoney: case kNumber:
    case kLogical: case kMemo: case kBlob: case kFmtMemo: case kOle: case kGraphic:
    case kTime: case kTimestamp: case kAutoInc: case kBcd: case kBytes:
      return true;
    default:
      return false;
  }
}

static void put_be(uint64_t v, uint8_t* out, int n) {
  for (int i = n - 1; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

void encode_short(int16_t v, uint8_t* out) { put_be(static_cast<uint16_t>(v) ^ 0x8000u, out, 2); }
void encode_long(int32_t v, uint8_t* out) { put_be(static_cast<uint32_t>(v) ^ 0x80000000u, out, 4); }

void encode_double(double v, uint8_t* out) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  const uint64_t sign = 1ull << 63;
  bits = (bits & sign) ? ~bits : (bits ^ sign);
  put_be(bits, out, 8);
}

void encode_logical(bool v, uint8_t* out) { out[0] = v ? 0x81 : 0x80; }
bool decode_logical(const uint8_t* in) { return in[0] == 0x81; }

bool encode_alpha(const std::string& text, uint8_t* out, int width) {
  if (static_cast<int>(text.size()) > width) return false;
  std::memset(out, 0, width);
  std::memcpy(out, text.data(), text.size());
  return true;
}

std::string decode_alpha(const uint8_t* in, int width) {
  int n = 0;
  while (n < width && in[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(in), n);
}

}  // namespace paradox
