// How keys compare: folded alpha parts of a case-insensitive index, plain
// parts byte by byte, and the first n parts only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A key of number fields (ID, NR: a secondary index's entry) compares as one
// run of bytes, whole or on its first part.
TEST(KeyLayout, NumberKeysCompareByValueWholeAndOnTheirFirstPart) {
  std::vector<FieldDesc> fields(3);
  const uint8_t codes[] = {kLong, kLong, kShort};
  for (int i = 0; i < 3; ++i) {
    fields[i].code = codes[i];
    fields[i].size = fields[i].width = i < 2 ? 4 : 2;
    fields[i].offset = i * 4;
  }
  struct Case {
    int32_t id_a, nr_a, id_b, nr_b;
  };
  const Case cases[] = {{1, 1, 1, 1},     {1, 2, 1, 1},         {2, 1, 1, 9},       {-1, 5, 1, 5},
                        {-300, 0, -2, 0}, {256, 0, 255, 70000}, {65536, 1, 65535, 2}, {0x7FFFFFFF, 0, -0x7FFFFFFF, 0}};
  for (int key_fields : {2, 3}) {
    const KeyLayout layout(fields, key_fields);
    for (const Case& c : cases) {
      Bytes a(10, 0), b(10, 0);
      encode_long(c.id_a, a.data());
      encode_long(c.nr_a, a.data() + 4);
      encode_long(c.id_b, b.data());
      encode_long(c.nr_b, b.data() + 4);
      SCOPED_TRACE(std::to_string(c.id_a) + "," + std::to_string(c.nr_a) + " / " + std::to_string(c.id_b) + "," +
                   std::to_string(c.nr_b));
      const int by_id = c.id_a < c.id_b ? -1 : (c.id_a > c.id_b ? 1 : 0);
      const int whole = by_id != 0 ? by_id : (c.nr_a < c.nr_b ? -1 : (c.nr_a > c.nr_b ? 1 : 0));
      EXPECT_EQ(sign(layout.compare(a.data(), b.data(), 1)), by_id);
      EXPECT_EQ(sign(layout.compare(a.data(), b.data(), 2)), whole);
      EXPECT_EQ(sign(layout.compare(a.data(), b.data())), whole);
      EXPECT_EQ(sign(layout.compare(b.data(), a.data(), 1)), -by_id);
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
