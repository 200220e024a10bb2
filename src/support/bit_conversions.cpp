// Bit-exact float/integer conversions, done by copying bytes.
#include "support/bit_conversions.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace oxa {
namespace util {
namespace {

static_assert(sizeof(double) == sizeof(uint64_t), "double must be 64 bits");
static_assert(sizeof(float) == sizeof(uint32_t), "float must be 32 bits");

// Bytes of a long double that carry its value: the 10 of the x87 extended
// format (the rest is padding), or the whole object elsewhere.
#if LDBL_MANT_DIG == 64
constexpr size_t kLongDoubleBytes = 10;
#else
constexpr size_t kLongDoubleBytes = std::min(sizeof(long double), sizeof(__int128));
#endif

}  // namespace

uint64_t DoubleToLongBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double LongBitsToDouble(unsigned long long bits) {
  const uint64_t image = bits;
  double value;
  std::memcpy(&value, &image, sizeof value);
  return value;
}

uint32_t FloatToIntBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float IntBitsToFloat(unsigned int bits) {
  const uint32_t image = bits;
  float value;
  std::memcpy(&value, &image, sizeof value);
  return value;
}

// Both directions rely on a little-endian layout: the low bytes of the integer
// hold the low bytes of the value.
__int128 LongDoubleToInt128Bits(long double value) {
  unsigned __int128 bits = 0;
  std::memcpy(&bits, &value, kLongDoubleBytes);
  return static_cast<__int128>(bits);
}

long double Int128BitsToLongDouble(__int128 bits) {
  const unsigned __int128 image = static_cast<unsigned __int128>(bits);
  long double value = 0.0L;
  std::memcpy(&value, &image, kLongDoubleBytes);
  return value;
}

}  // namespace util
}  // namespace oxa
