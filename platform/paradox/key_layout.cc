#include "platform/paradox/key_layout.h"

#include <cstring>

#include "platform/paradox/field_codec.h"

namespace paradox {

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

int KeyLayout::compare_parts(const uint8_t* a, const uint8_t* b, size_t n) const {
  if (plain_) {
    const int c = std::memcmp(a, b, n >= parts_.size() ? width_ : prefix_width(n));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  for (size_t i = 0; i < n && i < parts_.size(); ++i) {
    const KeyPart& p = parts_[i];
    if (p.fold_case) {
      const uint8_t* x = a + p.offset;
      const uint8_t* y = b + p.offset;
      for (int k = 0; k < p.width; ++k) {
        // Equal bytes are equal folded too; only the first difference is folded.
        if (x[k] == y[k]) continue;
        const uint8_t fx = kFold1252[x[k]], fy = kFold1252[y[k]];
        if (fx != fy) return fx < fy ? -1 : 1;
      }
    } else {
      int c = std::memcmp(a + p.offset, b + p.offset, p.width);
      if (c != 0) return c < 0 ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace paradox
