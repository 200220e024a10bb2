// Seeded pseudo-random numbers: RandomGenerator (a PCG32 one-stream engine and
// the draws built on it), the UniformRandomBitGenerator adapter, the per-thread
// seed source CreateRandomSeed, MixRandomSeed, and Shuffle.
//
// One seed must give the same sequence, and the same shuffled order, on every
// build: the engine, its seeding, the bounded draw and the way Shuffle turns
// adapter draws into positions are all fixed here and do not depend on the
// standard library's distributions or algorithms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <pcg_random.hpp>

namespace oxa {

class RandomGenerator {
 public:
  // Scale of the unit draws: 2^-32.
  static constexpr double factor = 2.3283064365386963e-10;
  // Draws at or below this (2^-52) are redrawn by the positive draws.
  static constexpr double epsilon = 2.220446049250313e-16;

  // Seeds from CreateRandomSeed().
  RandomGenerator();
  explicit RandomGenerator(unsigned long long seed);

  // Restarts the sequence: the draws that follow equal those of a new
  // RandomGenerator(seed).
  void SetSeed(unsigned long long seed);

  // True when the lowest bit of one output is 0.
  bool GetBinaryUniform();
  // Uses every bit of each output: value k is true when bit (k mod 32) of the
  // current word is 0.
  void GetBinaryVector(size_t count, std::vector<bool>& out);

  // Uniform in [0, max_exclusive); throws std::invalid_argument unless
  // max_exclusive > 0.
  int GetIntUniform(int max_exclusive);
  void GetIntVector(size_t count, int max_exclusive, std::vector<int>& out);
  // Uniform in [min, max); throws std::invalid_argument unless min < max.
  int GetIntUniform(int min, int max);
  void GetIntVector(size_t count, int min, int max, std::vector<int>& out);
  // Uniform in [min, max); throws std::invalid_argument unless min < max.
  uint32_t GetUnsignedIntUniform(unsigned int min, unsigned int max);

  // Uniform in [0, 1): one output times 2^-32.
  double GetDoubleUniform();
  void GetDoubleVector(size_t count, std::vector<double>& out);
  // Uniform in [min, max); throws std::invalid_argument when min >= max (a NaN
  // bound is not rejected and yields NaN).
  double GetDoubleUniform(double min, double max);
  void GetDoubleVector(size_t count, double min, double max, std::vector<double>& out);
  // Uniform in (0, 1): the unit draw repeated while it is at most epsilon.
  double GetDoublePositiveUniform();
  void GetDoublePositiveVector(size_t count, std::vector<double>& out);

 private:
  // Debiased modulo over a width 1 <= width <= 2^32 - 1: outputs below
  // 2^32 mod width are redrawn, the value is output mod width.
  uint32_t BoundedDraw(uint32_t width);

  uint64_t seed_;
  pcg32_oneseq engine_;
};

// Presents a RandomGenerator as a standard uniform random bit generator over
// [0, 2^31 - 1]: each call uses exactly one engine output and returns its low
// 31 bits. The generator must outlive the adapter.
class UniformRandomBitGenerator {
 public:
  using result_type = uint32_t;

  explicit UniformRandomBitGenerator(RandomGenerator& generator);

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return 2147483647; }

  result_type operator()();

 private:
  RandomGenerator& generator_;
};

// A fresh seed: one 32-bit value of the calling thread's random device on
// "/dev/urandom", zero-extended. The device's own errors pass to the caller.
uint64_t CreateRandomSeed();

// Combines two 64-bit values into one seed with the engine's constants.
uint64_t MixRandomSeed(unsigned long long a, unsigned long long b);

// Shuffles in place. For i = 0 to n - 2: with R = n - i and b the fewest bits
// with 2^b >= R, adapter draws are cut to their low b bits until one, j, is
// below R; when j is not 0 the elements at i and i + j swap. Nothing is drawn
// for fewer than two elements.
void Shuffle(std::vector<uint32_t>& order, UniformRandomBitGenerator& generator);

}  // namespace oxa
