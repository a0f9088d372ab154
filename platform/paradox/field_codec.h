#pragma once
// Encodings of Paradox field values inside a record.
//
// Numbers are stored high byte first with the sign bit flipped, so that an
// all-zero field is blank and byte order equals numeric order: a short 1 is
// 80 01, a long -1 is 7F FF FF FF. Doubles (number, money, timestamp) flip
// the sign bit of a positive value and every bit of a negative one. Alpha
// fields are Windows-1252 bytes padded with zeros. Logical is 80 (false) or
// 81 (true). Blank is all zeros for every type.
#include <cstdint>
#include <cstring>
#include <string>

namespace paradox {

// Field type codes as they stand in the field descriptors of a header.
enum FieldCode : uint8_t {
  kAlpha = 0x01,
  kDate = 0x02,
  kShort = 0x03,
  kLong = 0x04,
  kMoney = 0x05,
  kNumber = 0x06,
  kLogical = 0x09,
  kMemo = 0x0C,
  kBlob = 0x0D,
  kFmtMemo = 0x0E,
  kOle = 0x0F,
  kGraphic = 0x10,
  kTime = 0x14,
  kTimestamp = 0x15,
  kAutoInc = 0x16,
  kBcd = 0x17,
  kBytes = 0x18,
};

// True for a type code this library knows (and so can size).
bool is_known_field_code(uint8_t code);
// Bytes the field takes in a record: its descriptor size, except BCD (17).
// Returns 0 when the code/size pair is impossible (e.g. a long of size 3).
inline int field_width(uint8_t code, uint8_t size) {
  switch (code) {
    case kShort: return size == 2 ? 2 : 0;
    case kLong: case kDate: case kTime: case kAutoInc: return size == 4 ? 4 : 0;
    case kMoney: case kNumber: case kTimestamp: return size == 8 ? 8 : 0;
    case kLogical: return size == 1 ? 1 : 0;
    case kBcd: return size <= 32 ? 17 : 0;
    case kMemo: case kBlob: case kFmtMemo: case kOle: case kGraphic: return size >= 10 ? size : 0;
    default: return size;  // alpha, bytes and codes we carry without knowing them
  }
}

inline bool is_blank(const uint8_t* p, int width) {
  for (int i = 0; i < width; ++i)
    if (p[i] != 0) return false;
  return true;
}

void encode_short(int16_t v, uint8_t* out);
inline int16_t decode_short(const uint8_t* in) {
  return static_cast<int16_t>(((static_cast<unsigned>(in[0]) << 8) | in[1]) ^ 0x8000u);
}
void encode_long(int32_t v, uint8_t* out);
inline int32_t decode_long(const uint8_t* in) {
  const uint32_t v = (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
  return static_cast<int32_t>(v ^ 0x80000000u);
}
void encode_double(double v, uint8_t* out);
inline double decode_double(const uint8_t* in) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | in[i];
  const uint64_t sign = 1ull << 63;
  bits = (bits & sign) ? (bits ^ sign) : ~bits;
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}
void encode_logical(bool v, uint8_t* out);
bool decode_logical(const uint8_t* in);
// Writes text padded with zeros; returns false (writing nothing) when it is
// longer than width.
bool encode_alpha(const std::string& text, uint8_t* out, int width);
// The text up to the first zero byte.
std::string decode_alpha(const uint8_t* in, int width);

}  // namespace paradox
