// Tests of RandomGenerator, its adapter, Shuffle and the seed helpers: the
// check values that pin the engine and the shuffle order, the number of engine
// outputs each draw uses, and the argument errors.
#include "support/random_generator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace oxa {
namespace {

// The next raw engine output: the unit draw is output * 2^-32, exactly.
uint32_t RawOutput(RandomGenerator& generator) {
  return static_cast<uint32_t>(generator.GetDoubleUniform() * 4294967296.0);
}

// A generator seeded like `seed` and advanced by `outputs` engine outputs.
RandomGenerator Advanced(unsigned long long seed, int outputs) {
  RandomGenerator generator(seed);
  for (int k = 0; k < outputs; ++k) RawOutput(generator);
  return generator;
}

// The engine written out from its definition, to compare against for seeds
// other than the published check values.
class ReferenceEngine {
 public:
  explicit ReferenceEngine(uint64_t seed) : state_((seed + kC) * kM + kC) {}
  uint32_t Next() {
    const uint64_t x = state_;
    state_ = x * kM + kC;
    const uint32_t value = static_cast<uint32_t>((x ^ (x >> 18)) >> 27);
    const unsigned rotate = static_cast<unsigned>(x >> 59);
    return (value >> rotate) | (value << ((32 - rotate) & 31));
  }

 private:
  static constexpr uint64_t kM = 6364136223846793005ULL;
  static constexpr uint64_t kC = 1442695040888963407ULL;
  uint64_t state_;
};

// The seed that starts the engine in `state`: seeding sets the state to
// (s + C) * M + C, and M is odd, so it has an inverse modulo 2^64.
unsigned long long SeedForState(uint64_t state) {
  const uint64_t m = 6364136223846793005ULL;
  const uint64_t c = 1442695040888963407ULL;
  uint64_t inverse = m;  // correct in 3 low bits; each step doubles that
  for (int k = 0; k < 5; ++k) inverse *= 2 - m * inverse;
  return (state - c) * inverse - c;
}

TEST(RandomGeneratorTest, EngineCheckValuesForSeed42) {
  RandomGenerator generator(42);
  EXPECT_EQ(RawOutput(generator), 0xc2f57bd6u);
  EXPECT_EQ(RawOutput(generator), 0x6b07c4a9u);
  EXPECT_EQ(RawOutput(generator), 0x72b7b29bu);

  RandomGenerator first_draw(42);
  EXPECT_EQ(first_draw.GetDoubleUniform(), 0xc2f57bd6u * 2.3283064365386963e-10);
}

TEST(RandomGeneratorTest, EngineFollowsItsDefinitionForManySeeds) {
  for (const unsigned long long seed :
       {0ULL, 1ULL, 42ULL, 4294967295ULL, 0x8000000000000000ULL, ~0ULL}) {
    RandomGenerator generator(seed);
    ReferenceEngine reference(seed);
    for (int k = 0; k < 64; ++k) {
      ASSERT_EQ(RawOutput(generator), reference.Next()) << "seed " << seed << " output " << k;
    }
  }
}

TEST(RandomGeneratorTest, DrawCheckValuesForSeed42) {
  RandomGenerator binary(42);
  std::vector<bool> bits;
  for (int k = 0; k < 5; ++k) bits.push_back(binary.GetBinaryUniform());
  EXPECT_EQ(bits, (std::vector<bool>{true, false, false, false, false}));

  RandomGenerator ints(42);
  std::vector<int> values;
  for (int k = 0; k < 5; ++k) values.push_back(ints.GetIntUniform(10));
  EXPECT_EQ(values, (std::vector<int>{6, 9, 5, 5, 7}));

  RandomGenerator vector_twin(42);
  std::vector<int> vector_values;
  vector_twin.GetIntVector(5, 10, vector_values);
  EXPECT_EQ(vector_values, values);
}

TEST(UniformRandomBitGeneratorTest, DrawsLow31BitsOfOneOutputEach) {
  static_assert(UniformRandomBitGenerator::min() == 0);
  static_assert(UniformRandomBitGenerator::max() == 2147483647u);
  RandomGenerator generator(42);
  UniformRandomBitGenerator adapter(generator);
  EXPECT_EQ(adapter(), 0x42f57bd6u);
  EXPECT_EQ(adapter(), 0x6b07c4a9u);
  EXPECT_EQ(adapter(), 0x72b7b29bu);
  // The adapter advances the generator it is bound to, one output per draw.
  RandomGenerator twin = Advanced(42, 3);
  EXPECT_EQ(RawOutput(generator), RawOutput(twin));
}

TEST(ShuffleTest, CheckOrderForSeed42) {
  RandomGenerator generator(42);
  UniformRandomBitGenerator adapter(generator);
  std::vector<uint32_t> order{0, 1, 2, 3, 4};
  Shuffle(order, adapter);
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 4, 3, 2, 0}));
}

TEST(ShuffleTest, FewerThanTwoElementsDrawNothing) {
  for (const std::vector<uint32_t>& start : {std::vector<uint32_t>{}, std::vector<uint32_t>{7}}) {
    RandomGenerator generator(42);
    UniformRandomBitGenerator adapter(generator);
    std::vector<uint32_t> order = start;
    Shuffle(order, adapter);
    EXPECT_EQ(order, start);
    EXPECT_EQ(RawOutput(generator), 0xc2f57bd6u);
  }
}

TEST(ShuffleTest, LargeOrderStaysAPermutationAndRepeatsPerSeed) {
  std::vector<uint32_t> labels(20000);
  std::iota(labels.begin(), labels.end(), 0u);

  RandomGenerator generator(7);
  UniformRandomBitGenerator adapter(generator);
  std::vector<uint32_t> first = labels;
  Shuffle(first, adapter);
  std::vector<uint32_t> second = first;
  Shuffle(second, adapter);  // continues the same sequence
  EXPECT_NE(first, labels);
  EXPECT_NE(second, first);
  std::vector<uint32_t> sorted = second;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, labels);

  RandomGenerator again(7);
  UniformRandomBitGenerator again_adapter(again);
  std::vector<uint32_t> repeat = labels;
  Shuffle(repeat, again_adapter);
  EXPECT_EQ(repeat, first);
}

TEST(RandomGeneratorTest, OutputsUsedPerDraw) {
  // Each case draws once from a generator seeded with 42; the next raw output
  // must then be the one that follows `outputs` outputs.
  struct Case {
    const char* name;
    void (*draw)(RandomGenerator&);
    int outputs;
  };
  const Case cases[] = {
      {"GetIntUniform(1)", [](RandomGenerator& g) { EXPECT_EQ(g.GetIntUniform(1), 0); }, 1},
      {"GetBinaryVector(32)",
       [](RandomGenerator& g) {
         std::vector<bool> out;
         g.GetBinaryVector(32, out);
       },
       1},
      {"GetBinaryVector(33)",
       [](RandomGenerator& g) {
         std::vector<bool> out;
         g.GetBinaryVector(33, out);
       },
       2},
      {"GetIntVector(0, 10)",
       [](RandomGenerator& g) {
         std::vector<int> out{1, 2};
         g.GetIntVector(0, 10, out);
         EXPECT_TRUE(out.empty());
       },
       0},
      {"GetDoubleVector(4)",
       [](RandomGenerator& g) {
         std::vector<double> out;
         g.GetDoubleVector(4, out);
       },
       4},
      {"GetUnsignedIntUniform(0, 2^31)",
       [](RandomGenerator& g) { EXPECT_EQ(g.GetUnsignedIntUniform(0, 2147483648u), 0x42f57bd6u); },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RandomGenerator generator(42);
    c.draw(generator);
    RandomGenerator twin = Advanced(42, c.outputs);
    EXPECT_EQ(RawOutput(generator), RawOutput(twin));
  }
}

TEST(RandomGeneratorTest, BinaryVectorReadsBitsOfEachWord) {
  RandomGenerator generator(42);
  std::vector<bool> out{true};
  generator.GetBinaryVector(33, out);
  ASSERT_EQ(out.size(), 33u);
  RandomGenerator twin(42);
  const uint32_t first = RawOutput(twin);
  const uint32_t second = RawOutput(twin);
  for (unsigned k = 0; k < 32; ++k) EXPECT_EQ(out[k], ((first >> k) & 1u) == 0) << k;
  EXPECT_EQ(out[32], (second & 1u) == 0);
}

TEST(RandomGeneratorTest, BoundedDrawRedrawsOutputsBelowThreshold) {
  // Width 2^31 + 1 has the threshold 2^32 mod w = 2^31 - 1: about half the
  // outputs are redrawn. Of seed 42's outputs the first is accepted and the
  // second and third are not.
  const uint32_t width = 2147483649u;
  const uint32_t threshold = 2147483647u;
  ReferenceEngine reference(42);
  std::vector<uint32_t> expected;
  int redrawn = 0;
  while (expected.size() < 8) {
    const uint32_t r = reference.Next();
    if (r >= threshold) {
      expected.push_back(r % width + 5);
    } else {
      ++redrawn;
    }
  }
  EXPECT_GE(redrawn, 2);
  RandomGenerator generator(42);
  for (const uint32_t value : expected) {
    EXPECT_EQ(generator.GetUnsignedIntUniform(5, 5 + width), value);
  }
}

// An output of 0 is a legal unit draw, but the positive draw and the bounded
// draw over 2^32 - 1 (threshold 1) must skip it; an output of 1 gives the
// smallest positive draw, 2^-32, at once.
TEST(RandomGeneratorTest, ZeroOutputIsRedrawnWhereItIsExcluded) {
  const unsigned long long zero_first = SeedForState(0);
  RandomGenerator raw(zero_first);
  ASSERT_EQ(RawOutput(raw), 0u);
  const uint32_t second = RawOutput(raw);

  RandomGenerator unit(zero_first);
  EXPECT_EQ(unit.GetDoubleUniform(), 0.0);

  RandomGenerator positive(zero_first);
  EXPECT_EQ(positive.GetDoublePositiveUniform(), second * 2.3283064365386963e-10);
  EXPECT_EQ(RawOutput(positive), RawOutput(raw));

  RandomGenerator positives(zero_first);
  std::vector<double> out;
  positives.GetDoublePositiveVector(1, out);
  EXPECT_EQ(out, (std::vector<double>{second * 2.3283064365386963e-10}));

  RandomGenerator widest(zero_first);
  EXPECT_EQ(widest.GetUnsignedIntUniform(0, 4294967295u), second % 4294967295u);

  RandomGenerator one_first(SeedForState(uint64_t{1} << 27));
  RandomGenerator one_twin(SeedForState(uint64_t{1} << 27));
  ASSERT_EQ(RawOutput(one_twin), 1u);
  EXPECT_EQ(one_first.GetDoublePositiveUniform(), 2.3283064365386963e-10);
  EXPECT_EQ(RawOutput(one_first), RawOutput(one_twin));
}

TEST(RandomGeneratorTest, IntRangeDraws) {
  // Narrow ranges: the one-argument draw over the width, plus min.
  RandomGenerator ranged(42);
  RandomGenerator plain(42);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(ranged.GetIntUniform(-3, 7), plain.GetIntUniform(10) - 3);

  // The full int range: width 2^32 - 1 must not overflow, and the scalar form
  // agrees with the vector form draw for draw.
  RandomGenerator scalar(42);
  RandomGenerator vector(42);
  std::vector<int> out;
  vector.GetIntVector(1000, INT_MIN, INT_MAX, out);
  bool negative = false;
  bool positive = false;
  for (const int value : out) {
    EXPECT_EQ(scalar.GetIntUniform(INT_MIN, INT_MAX), value);
    EXPECT_NE(value, INT_MAX);
    negative = negative || value < -1000000000;
    positive = positive || value > 1000000000;
  }
  EXPECT_TRUE(negative);
  EXPECT_TRUE(positive);

  RandomGenerator unsigned_draw(42);
  const uint32_t value = unsigned_draw.GetUnsignedIntUniform(4000000000u, 4000000010u);
  EXPECT_EQ(value, 4000000006u);  // first output of seed 42 is accepted, mod 10 is 6
}

TEST(RandomGeneratorTest, DoubleDraws) {
  const double min = -3.5;
  const double max = 7.25;
  const double scale = (max - min) / 4294967296.0;

  RandomGenerator ranged(42);
  RandomGenerator twin(42);
  for (int k = 0; k < 5; ++k) {
    const double expected = RawOutput(twin) * scale + min;
    EXPECT_EQ(ranged.GetDoubleUniform(min, max), expected);
  }

  RandomGenerator scalar(42);
  RandomGenerator vector(42);
  std::vector<double> out;
  vector.GetDoubleVector(5, min, max, out);
  ASSERT_EQ(out.size(), 5u);
  for (const double value : out) EXPECT_EQ(scalar.GetDoubleUniform(min, max), value);

  RandomGenerator positive(42);
  RandomGenerator positive_twin(42);
  std::vector<double> positives;
  positive.GetDoublePositiveVector(3, positives);
  for (const double value : positives) {
    EXPECT_GT(value, 0.0);
    EXPECT_EQ(value, positive_twin.GetDoublePositiveUniform());
  }

  // A NaN bound is not rejected; every value drawn with it is NaN.
  RandomGenerator nan_draw(42);
  EXPECT_TRUE(std::isnan(nan_draw.GetDoubleUniform(std::nan(""), 1.0)));
  std::vector<double> nan_values;
  nan_draw.GetDoubleVector(2, 0.0, std::nan(""), nan_values);
  ASSERT_EQ(nan_values.size(), 2u);
  EXPECT_TRUE(std::isnan(nan_values[0]) && std::isnan(nan_values[1]));
}

TEST(RandomGeneratorTest, BadArgumentsThrowAndDrawNothing) {
  struct Case {
    const char* expected;
    void (*call)(RandomGenerator&, std::vector<int>&, std::vector<double>&);
  };
  const Case cases[] = {
      {"RandomGenerator::GetIntUniform: max_exclusive too low: 0\n in GetIntUniform",
       [](RandomGenerator& g, std::vector<int>&, std::vector<double>&) { g.GetIntUniform(0); }},
      {"RandomGenerator::GetIntUniform: max_exclusive too low: -5\n in GetIntUniform",
       [](RandomGenerator& g, std::vector<int>&, std::vector<double>&) { g.GetIntUniform(-5); }},
      {"RandomGenerator::GetIntVector: max_exclusive too low: 0\n in GetIntVector",
       [](RandomGenerator& g, std::vector<int>& out, std::vector<double>&) {
         g.GetIntVector(3, 0, out);
       }},
      {"RandomGenerator::GetIntUniform: min exceeds max in GetIntUniform",
       [](RandomGenerator& g, std::vector<int>&, std::vector<double>&) { g.GetIntUniform(4, 4); }},
      {"RandomGenerator::GetIntVector: min exceeds max in GetIntVector",
       [](RandomGenerator& g, std::vector<int>& out, std::vector<double>&) {
         g.GetIntVector(3, 5, -5, out);
       }},
      {"RandomGenerator::GetUnsignedIntUniform: min exceeds max in GetUnsignedIntUniform",
       [](RandomGenerator& g, std::vector<int>&, std::vector<double>&) {
         g.GetUnsignedIntUniform(5, 5);
       }},
      {"RandomGenerator::GetDoubleUniform: min exceeds max in GetDoubleUniform",
       [](RandomGenerator& g, std::vector<int>&, std::vector<double>&) {
         g.GetDoubleUniform(1.0, 1.0);
       }},
      {"RandomGenerator::GetDoubleVector: min exceeds max in GetDoubleVector",
       [](RandomGenerator& g, std::vector<int>&, std::vector<double>& out) {
         g.GetDoubleVector(3, 2.0, 1.0, out);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    RandomGenerator generator(42);
    std::vector<int> ints{9, 8};
    std::vector<double> doubles{0.5};
    try {
      c.call(generator, ints, doubles);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.expected);
    }
    EXPECT_EQ(ints, (std::vector<int>{9, 8}));
    EXPECT_EQ(doubles, (std::vector<double>{0.5}));
    EXPECT_EQ(RawOutput(generator), 0xc2f57bd6u);
  }
}

TEST(RandomGeneratorTest, ReseedingAndCopiesRepeatTheSequence) {
  RandomGenerator generator(42);
  for (int k = 0; k < 7; ++k) RawOutput(generator);
  RandomGenerator copy = generator;
  const uint32_t after_seven = RawOutput(generator);
  EXPECT_EQ(RawOutput(copy), after_seven);
  EXPECT_EQ(RawOutput(copy), RawOutput(generator));

  generator.SetSeed(1234);
  RandomGenerator fresh(1234);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(RawOutput(generator), RawOutput(fresh));
}

TEST(RandomSeedTest, CreateRandomSeedFitsIn32BitsInEveryThread) {
  for (int k = 0; k < 100; ++k) EXPECT_LT(CreateRandomSeed(), 1ULL << 32);
  uint64_t from_thread = 1ULL << 40;
  std::thread worker([&from_thread] { from_thread = CreateRandomSeed(); });
  worker.join();
  EXPECT_LT(from_thread, 1ULL << 32);
  // A default-constructed generator draws from such a seed without failing.
  RandomGenerator unseeded;
  EXPECT_LT(unseeded.GetIntUniform(10), 10);
}

TEST(RandomSeedTest, MixRandomSeedCheckValues) {
  EXPECT_EQ(MixRandomSeed(0, 0), 0x14057b7ef767814fULL);
  EXPECT_EQ(MixRandomSeed(1, 2), 0x84507863cb4aa389ULL);
}

}  // namespace
}  // namespace oxa
