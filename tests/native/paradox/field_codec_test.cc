// Field encodings: the bytes of known values, round trips, and the property
// the indexes rely on: byte order of encodings equals the order of values.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "platform/paradox/field_codec.h"

namespace paradox {
namespace {

using B = std::vector<uint8_t>;

B enc_short(int16_t v) { B b(2); encode_short(v, b.data()); return b; }
B enc_long(int32_t v) { B b(4); encode_long(v, b.data()); return b; }
B enc_double(double v) { B b(8); encode_double(v, b.data()); return b; }

TEST(FieldCodec, KnownBytes) {
  struct Case { B got; B want; };
  const Case cases[] = {
      {enc_short(1), {0x80, 0x01}},
      {enc_short(256), {0x81, 0x00}},
      {enc_short(-1), {0x7F, 0xFF}},
      {enc_short(0), {0x80, 0x00}},
      {enc_long(1), {0x80, 0x00, 0x00, 0x01}},
      {enc_long(-1), {0x7F, 0xFF, 0xFF, 0xFF}},
      {enc_long(728783), {0x80, 0x0B, 0x1E, 0xCF}},  // 4 May 1996 as a Paradox date
      {enc_double(0.0), {0x80, 0, 0, 0, 0, 0, 0, 0}},
      {enc_double(1.0), {0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
      {enc_double(100.5), {0xC0, 0x59, 0x20, 0, 0, 0, 0, 0}},
      {enc_double(-1.0), {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  uint8_t l[1];
  encode_logical(true, l);
  EXPECT_EQ(l[0], 0x81);
  encode_logical(false, l);
  EXPECT_EQ(l[0], 0x80);
}

TEST(FieldCodec, RoundTrips) {
  for (int16_t v : {int16_t(0), int16_t(1), int16_t(-1), int16_t(32767), int16_t(-32767)})
    EXPECT_EQ(decode_short(enc_short(v).data()), v);
  for (int32_t v : {0, 1, -1, 2147483647, -2147483647, 123456789})
    EXPECT_EQ(decode_long(enc_long(v).data()), v);
  for (double v : {0.0, 1.0, -1.0, 12345.6789, -0.0001, 1e300, -1e-300, 63113904000000.0})
    EXPECT_EQ(decode_double(enc_double(v).data()), v);
  uint8_t a[5];
  EXPECT_TRUE(encode_alpha("abc", a, 5));
  EXPECT_EQ(B(a, a + 5), (B{'a', 'b', 'c', 0, 0}));
  EXPECT_EQ(decode_alpha(a, 5), "abc");
  EXPECT_TRUE(encode_alpha("abcde", a, 5));
  EXPECT_EQ(decode_alpha(a, 5), "abcde");
  EXPECT_FALSE(encode_alpha("abcdef", a, 5));
  EXPECT_EQ(decode_alpha(a, 5), "abcde") << "a refused value leaves the field alone";
}

TEST(FieldCodec, EncodingsSortLikeTheirValues) {
  const std::vector<double> doubles = {-1e300, -5.5, -1.0, -1e-9, 0.0, 1e-9, 1.0, 2.5, 1e300};
  for (size_t i = 1; i < doubles.size(); ++i)
    EXPECT_LT(std::memcmp(enc_double(doubles[i - 1]).data(), enc_double(doubles[i]).data(), 8), 0) << doubles[i];
  const std::vector<int32_t> longs = {-2147483647, -70000, -1, 0, 1, 255, 256, 70000, 2147483647};
  for (size_t i = 1; i < longs.size(); ++i)
    EXPECT_LT(std::memcmp(enc_long(longs[i - 1]).data(), enc_long(longs[i]).data(), 4), 0) << longs[i];
  // Blank (all zero) sorts before every value.
  const B blank(8, 0);
  EXPECT_LT(std::memcmp(blank.data(), enc_double(-1e300).data(), 8), 0);
}

TEST(FieldCodec, WidthsOfDescriptors) {
  struct Case { uint8_t code, size; int width; };
  const Case cases[] = {
      {kAlpha, 70, 70}, {kShort, 2, 2}, {kLong, 4, 4}, {kMoney, 8, 8}, {kDate, 4, 4},
      {kBcd, 2, 17},    {kMemo, 11, 11}, {kBlob, 10, 10}, {kBytes, 16, 16}, {kAutoInc, 4, 4},
      {kLong, 3, 0},    {kMoney, 4, 0},  {kMemo, 5, 0},   {kBcd, 40, 0},   {kLogical, 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(field_width(c.code, c.size), c.width) << int(c.code) << "/" << int(c.size);
}

}  // namespace
}  // namespace paradox
