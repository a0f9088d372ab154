#pragma once
// How the key of a record is compared: the leading fields of the record, each
// compared byte by byte (the field encodings sort that way), alpha fields of a
// case-insensitive index after folding Windows-1252 letters to upper case.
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

// Upper-case counterpart of a Windows-1252 byte.
uint8_t fold_1252(uint8_t c);

}  // namespace paradox
