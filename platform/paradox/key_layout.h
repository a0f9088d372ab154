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
  // bytes of the first n parts
  int prefix_width(size_t n) const {
    if (n == 0) return 0;
    const KeyPart& p = parts_[n < parts_.size() ? n - 1 : parts_.size() - 1];
    return p.offset + p.width;
  }
  // The width of the whole key when it compares as one big-endian number
  // (plain parts of at most eight bytes in all), 0 otherwise: a search for
  // one key turns it into that number once.
  int number_width() const { return plain_ && width_ <= 8 ? width_ : 0; }
  // <0, 0, >0 as a sorts before, with or after b on their first n parts.
  int compare(const uint8_t* a, const uint8_t* b, size_t n) const {
    // Parts that compare as one run of bytes of at most eight (a number
    // key, the usual primary key, or the number field a secondary index
    // starts with) compare as one number, read at once.
    if (plain_) {
      const int w = n >= parts_.size() ? width_ : prefix_width(n);
      if (w <= 8) {
        const uint64_t x = big_endian(a, w), y = big_endian(b, w);
        return x < y ? -1 : (x > y ? 1 : 0);
      }
    }
    return compare_parts(a, b, n);
  }
  int compare(const uint8_t* a, const uint8_t* b) const { return compare(a, b, parts_.size()); }

  // The first w (at most 8) bytes as one big-endian number.
  static uint64_t big_endian(const uint8_t* p, int w) {
    switch (w) {
      case 2: return (uint64_t{p[0]} << 8) | p[1];
      case 4: return (uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) | p[3];
      case 8: {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
        return v;
      }
      default: {
        uint64_t v = 0;
        for (int i = 0; i < w; ++i) v = (v << 8) | p[i];
        return v;
      }
    }
  }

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
