// Bit-exact conversions between floating-point values and integers of the same
// width. Nothing is converted numerically: signed zeros, infinities, NaN
// payloads and subnormals pass through bit for bit.
#pragma once

#include <cstdint>

namespace oxa {
namespace util {

// The 64-bit IEEE-754 image of a double, and back.
uint64_t DoubleToLongBits(double value);
double LongBitsToDouble(unsigned long long bits);

// The 32-bit IEEE-754 image of a float, and back.
uint32_t FloatToIntBits(float value);
float IntBitsToFloat(unsigned int bits);

// The 80-bit x87 extended image of a long double in the low 80 bits (bits 80
// to 127 zero), and back from the low 80 bits, ignoring the rest. An invalid
// 80-bit pattern is loaded unchanged. Where long double has another format,
// its bytes (at most 16) are carried instead.
__int128 LongDoubleToInt128Bits(long double value);
long double Int128BitsToLongDouble(__int128 bits);

}  // namespace util
}  // namespace oxa
