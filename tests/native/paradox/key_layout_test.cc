// How keys compare: folded alpha parts of a case-insensitive index, plain
// parts byte by byte, and the first n parts only.
#include <gtest/gtest.h>

#include <string>

#include "platform/paradox/field_codec.h"
#include "platform/paradox/key_layout.h"

namespace paradox {
namespace {

// Key: NAAM (A8, folded when fold is set) then NR (short).
KeyLayout naam_nr(bool fold) {
  std::vector<FieldDesc> fields(2);
  fields[0].code = kAlpha;
  fields[0].size = 8;
  fields[0].width = 8;
  fields[0].offset = 0;
  fields[1].code = kShort;
  fields[1].size = 2;
  fields[1].width = 2;
  fields[1].offset = 8;
  return KeyLayout(fields, 2, fold ? 1 : 0);
}

Bytes key(const std::string& naam, int16_t nr) {
  Bytes k(10, 0);
  for (size_t i = 0; i < naam.size() && i < 8; ++i) k[i] = static_cast<uint8_t>(naam[i]);
  encode_short(nr, k.data() + 8);
  return k;
}

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

TEST(KeyLayout, FoldedAlphaPartsCompareWithoutRegardToCaseAndPlainOnesByTheirBytes) {
  struct Case {
    const char* a;
    const char* b;
    int folded;  // the sign of compare(a, b) on a case-insensitive index
    int plain;   // the same on a case-sensitive one
  };
  const Case cases[] = {
      {"jansen", "JANSEN", 0, 1},
      {"Jansen", "Janssen", -1, -1},
      {"abc", "ABD", -1, 1},
      {"\xE9t\xE9", "\xC9T\xC9", 0, 1},  // é, É
      {"\xFF", "\x9F", 0, 1},            // ÿ, Ÿ
      {"\x9A\x9C\x9E", "\x8A\x8C\x8E", 0, 1},  // š œ ž against Š Œ Ž
      {"\xF7", "\xD7", 1, 1},            // ÷ and × are no letters: not folded
      {"a", "a\x01", -1, -1},            // a shorter name sorts first
      {"{", "[", 1, 1},                  // no letters either
      {"z", "\xE0", -1, -1},             // à after z, folded or not
  };
  const KeyLayout folded = naam_nr(true), plain = naam_nr(false);
  for (const Case& c : cases) {
    const Bytes a = key(c.a, 1), b = key(c.b, 1);
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(sign(folded.compare(a.data(), b.data())), c.folded);
    EXPECT_EQ(sign(folded.compare(b.data(), a.data())), -c.folded);
    EXPECT_EQ(sign(plain.compare(a.data(), b.data())), c.plain);
    // Names that fold alike order by the next part.
    if (c.folded == 0) {
      const Bytes a2 = key(c.a, 2);
      EXPECT_EQ(sign(folded.compare(a2.data(), b.data())), 1);
      EXPECT_EQ(folded.compare(a2.data(), b.data(), 1), 0);
    }
  }
}

TEST(KeyLayout, FoldingLeavesEveryByteButLowerCaseLettersAsItIs) {
  for (int c = 0; c < 256; ++c) {
    const uint8_t u = fold_1252(static_cast<uint8_t>(c));
    const bool lower = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || c == 0x9A || c == 0x9C ||
                       c == 0x9E || c == 0xFF;
    if (!lower) {
      EXPECT_EQ(u, c) << c;
    } else {
      EXPECT_NE(u, c) << c;
      EXPECT_EQ(fold_1252(u), u) << c;  // an upper-case letter stays
    }
  }
}

}  // namespace
}  // namespace paradox
