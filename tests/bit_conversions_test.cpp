// Tests of the bit-exact conversions: known images, round trips of every kind
// of pattern (NaN payloads, signed zeros, subnormals), and the 80-bit layout of
// long double.
#include "support/bit_conversions.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace oxa {
namespace {

using util::DoubleToLongBits;
using util::FloatToIntBits;
using util::Int128BitsToLongDouble;
using util::IntBitsToFloat;
using util::LongBitsToDouble;
using util::LongDoubleToInt128Bits;

TEST(BitConversionsTest, DoubleImages) {
  EXPECT_EQ(DoubleToLongBits(1.0), 0x3FF0000000000000ULL);
  EXPECT_EQ(DoubleToLongBits(-0.0), 0x8000000000000000ULL);
  EXPECT_EQ(DoubleToLongBits(0.0), 0ULL);
  EXPECT_EQ(DoubleToLongBits(std::numeric_limits<double>::infinity()), 0x7FF0000000000000ULL);
  EXPECT_EQ(LongBitsToDouble(0x3FF0000000000000ULL), 1.0);
  EXPECT_EQ(LongBitsToDouble(1ULL), std::numeric_limits<double>::denorm_min());
  EXPECT_TRUE(std::signbit(LongBitsToDouble(0x8000000000000000ULL)));

  // Every pattern comes back unchanged, quiet and signalling NaN payloads too.
  for (const unsigned long long bits :
       {0x0ULL, 0x1ULL, 0x8000000000000001ULL, 0x7FF0000000000001ULL, 0x7FF4000000000000ULL,
        0x7FF8000000000000ULL, 0xFFF8DEADBEEF0001ULL, 0x7FFFFFFFFFFFFFFFULL,
        0x000FFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL, 0x400921FB54442D18ULL}) {
    EXPECT_EQ(DoubleToLongBits(LongBitsToDouble(bits)), bits) << std::hex << bits;
  }
}

TEST(BitConversionsTest, FloatImages) {
  EXPECT_EQ(FloatToIntBits(1.0f), 0x3F800000u);
  EXPECT_EQ(FloatToIntBits(-0.0f), 0x80000000u);
  EXPECT_EQ(IntBitsToFloat(0x3F800000u), 1.0f);
  // The image 1 is the smallest subnormal, not the number one.
  EXPECT_EQ(IntBitsToFloat(1u), std::numeric_limits<float>::denorm_min());
  for (const unsigned int bits :
       {0x0u, 0x1u, 0x7F800001u, 0x7FC00000u, 0xFFC0BEEFu, 0x80000001u, 0xFFFFFFFFu}) {
    EXPECT_EQ(FloatToIntBits(IntBitsToFloat(bits)), bits) << std::hex << bits;
  }
}

#if LDBL_MANT_DIG == 64
__int128 Image(unsigned long long high, unsigned long long low) {
  return static_cast<__int128>((static_cast<unsigned __int128>(high) << 64) | low);
}

TEST(BitConversionsTest, LongDoubleImagesUseLow80Bits) {
  const __int128 one = Image(0x3FFF, 0x8000000000000000ULL);
  EXPECT_TRUE(LongDoubleToInt128Bits(1.0L) == one);
  EXPECT_TRUE(LongDoubleToInt128Bits(-2.0L) == Image(0xC000, 0x8000000000000000ULL));
  EXPECT_TRUE(LongDoubleToInt128Bits(0.0L) == 0);
  EXPECT_EQ(Int128BitsToLongDouble(one), 1.0L);

  // Bits 80 to 127 are ignored.
  EXPECT_EQ(Int128BitsToLongDouble(Image(0xFFFFFFFFFFFF3FFFULL, 0x8000000000000000ULL)), 1.0L);
  EXPECT_EQ(Int128BitsToLongDouble(Image(0x0000000000013FFFULL, 0x8000000000000000ULL)), 1.0L);

  // Round trips leave the 80 bits as they were, and the padding zero.
  for (const long double value : {1.0L, -0.0L, 3.141592653589793238L, LDBL_MIN / 4, LDBL_MAX}) {
    const __int128 bits = LongDoubleToInt128Bits(value);
    EXPECT_TRUE((static_cast<unsigned __int128>(bits) >> 80) == 0);
    EXPECT_TRUE(LongDoubleToInt128Bits(Int128BitsToLongDouble(bits)) == bits);
  }
}
#endif

}  // namespace
}  // namespace oxa
