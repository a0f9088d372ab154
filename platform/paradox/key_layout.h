#pragma once
// How the key of a record is compared: the leading fields of the record, each
// compared byte by byte (the field encodings sort that way), alpha fields of a
// case-insensitive index after folding Windows-1252 letters to upper case.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/paradox/file_header.h"

namespace paradox {

struct KeyPart {
  int offset = 0;
  int width = 0;
  bool fold_case = false;
};

class KeyLayout {
 public:
  KeyLayout() = default;
  // The first key_fields fields of the file; alpha fields among the first
  // fold_fields of them are compared without regard to case.
  KeyLayout(const std::vector<FieldDesc>& fields, int key_fields, int fold_fields = 0);

  size_t parts() const { return parts_.size(); }
  int width() const { return width_; }            // bytes of the whole key
  int prefix_width(size_t n) const;               // bytes of the first n parts
  // <0, 0, >0 as a sorts before, with or after b on their first n parts.
  int compare(const uint8_t* a, const uint8_t* b, size_t n) const {
    // A whole key of at most eight bytes that compares as one run of bytes
    // (a number key, the usual primary key) compares as one number.
    if (plain_ && width_ <= 8 && n >= parts_.size()) {
      uint64_t x = 0, y = 0;
      for (int i = 0; i < width_; ++i) {
        x = (x << 8) | a[i];
        y = (y << 8) | b[i];
      }
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    return compare_parts(a, b, n);
  }
  int compare(const uint8_t* a, const uint8_t* b) const { return compare(a, b, parts_.size()); }

 private:
  int compare_parts(const uint8_t* a, const uint8_t* b, size_t n) const;

  std::vector<KeyPart> parts_;
  int width_ = 0;
  bool plain_ = true;  // unfolded parts side by side from offset 0
};

// The upper-case counterpart of every Windows-1252 byte, worked out at
// compile time: a key comparison folds each byte with one table look-up.
constexpr std::array<uint8_t, 256> fold_1252_table() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    int u = c;
    if (c >= 'a' && c <= 'z') u = c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) u = c - 32;
    if (c == 0x9A) u = 0x8A;
    if (c == 0x9C) u = 0x8C;
    if (c == 0x9E) u = 0x8E;
    if (c == 0xFF) u = 0x9F;
    t[c] = static_cast<uint8_t>(u);
  }
  return t;
}
inline constexpr std::array<uint8_t, 256> kFold1252 = fold_1252_table();

// Upper-case counterpart of a Windows-1252 byte.
inline uint8_t fold_1252(uint8_t c) { return kFold1252[c]; }

}  // namespace paradox
