#include "platform/paradox/key_layout.h"

#include <cstring>

#include "platform/paradox/field_codec.h"

namespace paradox {

uint8_t fold_1252(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

KeyLayout::KeyLayout(const std::vector<FieldDesc>& fields, int key_fields, int fold_fields) {
  for (int i = 0; i < key_fields && i < static_cast<int>(fields.size()); ++i) {
    KeyPart part{fields[i].offset, fields[i].width, i < fold_fields && fields[i].code == kAlpha};
    // Parts side by side from the record's start, none folded: the key
    // compares as one run of bytes.
    plain_ = plain_ && !part.fold_case && part.offset == width_;
    parts_.push_back(part);
    width_ = part.offset + part.width;
  }
}

int KeyLayout::prefix_width(size_t n) const {
  if (n == 0) return 0;
  const KeyPart& p = parts_[n - 1];
  return p.offset + p.width;
}

int KeyLayout::compare_parts(const uint8_t* a, const uint8_t* b, size_t n) const {
  if (plain_) {
    const int c = std::memcmp(a, b, n >= parts_.size() ? width_ : prefix_width(n));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  for (size_t i = 0; i < n && i < parts_.size(); ++i) {
    const KeyPart& p = parts_[i];
    if (p.fold_case) {
      for (int k = 0; k < p.width; ++k) {
        uint8_t x = fold_1252(a[p.offset + k]), y = fold_1252(b[p.offset + k]);
        if (x != y) return x < y ? -1 : 1;
      }
    } else {
      int c = std::memcmp(a + p.offset, b + p.offset, p.width);
      if (c != 0) return c < 0 ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace paradox
