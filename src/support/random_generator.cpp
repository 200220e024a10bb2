// Draws of RandomGenerator, the adapter, the seed source and Shuffle.
#include "support/random_generator.h"

#include <random>
#include <sstream>
#include <string>

#include "support/error_helpers.h"

namespace oxa {
namespace {

// The engine's multiplier and increment, used again by MixRandomSeed.
constexpr uint64_t kMultiplier = 6364136223846793005ULL;
constexpr uint64_t kIncrement = 1442695040888963407ULL;

// The text goes through InvalidArgument, which keeps at most 256 characters of it, stops at a NUL,
// and appends " in <operation>".
std::string TooLowMessage(const char* operation, int max_exclusive) {
  std::ostringstream message;
  // Set before the first insertion, so running out of memory here throws std::bad_alloc instead of
  // returning a message cut short.
  util::RaiseStreamFailures(message);
  message << "RandomGenerator::" << operation << ": max_exclusive too low: " << max_exclusive
          << std::endl;
  return message.str();
}

}  // namespace

// Delegates, so a default generator and RandomGenerator(s) draw the same sequence when
// CreateRandomSeed() returns s.
RandomGenerator::RandomGenerator() : RandomGenerator(CreateRandomSeed()) {}

RandomGenerator::RandomGenerator(unsigned long long seed) : seed_(seed), engine_(seed) {}

void RandomGenerator::SetSeed(unsigned long long seed) {
  seed_ = seed;
  engine_.seed(seed_);
}

uint32_t RandomGenerator::BoundedDraw(uint32_t width) {
  // In unsigned arithmetic 0 - width is 2^32 - width, so threshold equals 2^32 mod width. For
  // width 3 that is 1: only output 0 is redrawn, leaving 4294967295 values, an exact multiple of
  // 3. For width 1 the threshold is 0 and the result is always 0. A width of 0 would divide by
  // zero, so every caller checks its bounds first.
  const uint32_t threshold = (0u - width) % width;
  for (;;) {
    const uint32_t r = engine_();
    if (r >= threshold) return r % width;
  }
}

// Each call uses one engine output but reads only its lowest bit.
bool RandomGenerator::GetBinaryUniform() { return (engine_() & 1u) == 0; }

void RandomGenerator::GetBinaryVector(size_t count, std::vector<bool>& out) {
  out.clear();
  if (count == 0) return;
  out.reserve(count);
  uint32_t word = 0;
  for (size_t k = 0; k < count; ++k) {
    const unsigned bit = static_cast<unsigned>(k % 32);
    // A fresh output is taken every 32 values, so a count of 33 uses two outputs.
    if (bit == 0) word = engine_();
    out.push_back(((word >> bit) & 1u) == 0);
  }
}

int RandomGenerator::GetIntUniform(int max_exclusive) {
  if (max_exclusive <= 0) {
    util::InvalidArgument(TooLowMessage("GetIntUniform", max_exclusive), "GetIntUniform");
  }
  return static_cast<int>(BoundedDraw(static_cast<uint32_t>(max_exclusive)));
}

void RandomGenerator::GetIntVector(size_t count, int max_exclusive, std::vector<int>& out) {
  if (max_exclusive <= 0) {
    util::InvalidArgument(TooLowMessage("GetIntVector", max_exclusive), "GetIntVector");
  }
  out.clear();
  if (count == 0) return;
  out.reserve(count);
  const uint32_t width = static_cast<uint32_t>(max_exclusive);
  for (size_t k = 0; k < count; ++k) out.push_back(static_cast<int>(BoundedDraw(width)));
}

int RandomGenerator::GetIntUniform(int min, int max) {
  if (min >= max) {
    util::InvalidArgument("RandomGenerator::GetIntUniform: min exceeds max", "GetIntUniform");
  }
  // The width is taken unsigned: max - min in int overflows once it passes
  // INT_MAX. Up to INT_MAX this is the one-argument draw plus min.
  const uint32_t width = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
  // With min = -5 and max = 3, the width is 3 - 4294967291 modulo 2^32, which is 8. The draw plus
  // 4294967291 wraps modulo 2^32, and after the cast to int the result lies in [-5, 3).
  return static_cast<int>(BoundedDraw(width) + static_cast<uint32_t>(min));
}

void RandomGenerator::GetIntVector(size_t count, int min, int max, std::vector<int>& out) {
  if (min >= max) {
    util::InvalidArgument("RandomGenerator::GetIntVector: min exceeds max", "GetIntVector");
  }
  out.clear();
  if (count == 0) return;
  out.reserve(count);
  const uint32_t width = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
  for (size_t k = 0; k < count; ++k) {
    out.push_back(static_cast<int>(BoundedDraw(width) + static_cast<uint32_t>(min)));
  }
}

uint32_t RandomGenerator::GetUnsignedIntUniform(unsigned int min, unsigned int max) {
  if (min >= max) {
    util::InvalidArgument("RandomGenerator::GetUnsignedIntUniform: min exceeds max",
                          "GetUnsignedIntUniform");
  }
  // Because min < max has been checked, max - min cannot wrap.
  return BoundedDraw(max - min) + min;
}

// The largest output is 2^32 - 1, so the result stays below 1.
double RandomGenerator::GetDoubleUniform() { return engine_() * factor; }

void RandomGenerator::GetDoubleVector(size_t count, std::vector<double>& out) {
  out.clear();
  if (count == 0) return;
  out.reserve(count);
  for (size_t k = 0; k < count; ++k) out.push_back(engine_() * factor);
}

double RandomGenerator::GetDoubleUniform(double min, double max) {
  if (min >= max) {
    util::InvalidArgument("RandomGenerator::GetDoubleUniform: min exceeds max",
                          "GetDoubleUniform");
  }
  const double scale = (max - min) / 4294967296.0;
  return engine_() * scale + min;
}

void RandomGenerator::GetDoubleVector(size_t count, double min, double max,
                                      std::vector<double>& out) {
  if (min >= max) {
    util::InvalidArgument("RandomGenerator::GetDoubleVector: min exceeds max", "GetDoubleVector");
  }
  out.clear();
  if (count == 0) return;
  out.reserve(count);
  // The divisor is exactly 2^32, the same scale as the single draw. A vector therefore equals
  // repeated single draws from the same state.
  const double scale = (max - min) / (4294967295.0 + 1.0);
  for (size_t k = 0; k < count; ++k) out.push_back(engine_() * scale + min);
}

double RandomGenerator::GetDoublePositiveUniform() {
  double value = GetDoubleUniform();
  while (value <= epsilon) value = GetDoubleUniform();
  return value;
}

void RandomGenerator::GetDoublePositiveVector(size_t count, std::vector<double>& out) {
  out.clear();
  if (count == 0) return;
  out.reserve(count);
  for (size_t k = 0; k < count; ++k) out.push_back(GetDoublePositiveUniform());
}

UniformRandomBitGenerator::UniformRandomBitGenerator(RandomGenerator& generator)
    : generator_(generator) {}

UniformRandomBitGenerator::result_type UniformRandomBitGenerator::operator()() {
  // The width here is 2^31, so BoundedDraw's threshold is 0. No output is ever redrawn, and the
  // result is the low 31 bits.
  return generator_.GetUnsignedIntUniform(min(), max() + 1u);
}

uint64_t CreateRandomSeed() {
  // One device per thread, made on the thread's first call. A device that
  // fails to open throws here and is opened again at the next call.
  thread_local std::random_device device("/dev/urandom");
  // std::random_device returns an unsigned int, which is cut to 32 bits before it is widened.
  return static_cast<uint64_t>(static_cast<uint32_t>(device()));
}

uint64_t MixRandomSeed(unsigned long long a, unsigned long long b) {
  uint64_t x = a;
  uint64_t y = b;
  y *= kMultiplier;
  y ^= y >> 17;
  y *= kMultiplier;
  x ^= y;
  // For a = b = 0, y and x stay 0 and the result is kIncrement.
  return x * kMultiplier + kIncrement;
}

void Shuffle(std::vector<uint32_t>& order, UniformRandomBitGenerator& generator) {
  const size_t n = order.size();
  if (n < 2) return;
  // bits is the fewest with 2^bits >= range; range only shrinks, so bits
  // only shrinks too.
  unsigned bits = 0;
  while ((uint64_t{1} << bits) < n) ++bits;
  // For n = 5, bits starts at 3. The range then runs 5, 4, 3, 2 with masks 7, 3, 3, 1, and masked
  // draws at or above the range are drawn again.
  for (size_t i = 0; i + 1 < n; ++i) {
    const uint64_t range = n - i;
    while (bits > 0 && (uint64_t{1} << (bits - 1)) >= range) --bits;
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    uint64_t j = generator() & mask;
    while (j >= range) j = generator() & mask;
    // j = 0 leaves the element in place. Any other j swaps in an element from the part not yet
    // placed, and each of the range positions is equally likely.
    if (j != 0) std::swap(order[i], order[i + j]);
  }
}

}  // namespace oxa
