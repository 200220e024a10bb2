// Tests of the preprocessor: options and statistics, the run driver and its
// shuffled orders, the reduction rules and updates on hand-made working states,
// a brute-force oracle on small random polynomials, and bit-for-bit agreement
// with the direct implementation in preprocessor_reference.h.
#include "binary_polynomial/preprocessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "preprocessor_reference.h"
#include "support/random_generator.h"

namespace oxa {
namespace {

using Data = Preprocessor::PreprocessorData;
using FixedMap = std::map<uint32_t, bool>;

FixedMap Sorted(const std::unordered_map<uint32_t, bool>& fixed) {
  return FixedMap(fixed.begin(), fixed.end());
}

// The fixed values in the order a walk over their table gives.
std::vector<std::pair<uint32_t, bool>> Walk(const std::unordered_map<uint32_t, bool>& fixed) {
  return {fixed.begin(), fixed.end()};
}

// A compact form from a full matrix, labelled 0..n-1: the working state reads it
// as the (already negated) form of a run.
CompactQBP FormOf(std::vector<std::vector<double>> matrix) {
  std::vector<uint32_t> labels(matrix.size());
  std::iota(labels.begin(), labels.end(), 0u);
  return CompactQBP(std::move(matrix), 0.0, std::move(labels), {});
}

std::vector<uint32_t> Identity(size_t n) {
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  return order;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The same bits, except that zeros of either sign and NaNs of any payload count
// as equal: the library leaves out the additions of zero couplings, which can
// change only the sign of a zero, and no comparison or non-zero sum tells the
// signs of zeros (or the payloads of NaNs) apart.
bool SameValue(double a, double b) {
  return SameBits(a, b) || (a == 0.0 && b == 0.0) || (std::isnan(a) && std::isnan(b));
}

void ExpectSameBits(const std::vector<double>& library, const std::vector<double>& reference,
                    const char* what) {
  ASSERT_EQ(library.size(), reference.size()) << what;
  for (size_t k = 0; k < library.size(); ++k) {
    EXPECT_TRUE(SameValue(library[k], reference[k]))
        << what << "[" << k << "]: " << library[k] << " vs " << reference[k];
  }
}

// ---------------------------------------------------------------------------
// Random small polynomials and the brute-force oracle

struct RandomQubo {
  std::vector<std::tuple<double, uint32_t, uint32_t>> terms;  // non-zero, loose labels
  std::vector<uint32_t> labels;                                // labels of the variables
  FixedMap prefixed;                                           // fixed before Process
  double constant = 0.0;

  QuadraticBinaryPolynomial Build() const {
    QuadraticBinaryPolynomial q;
    for (const auto& [c, i, j] : terms) q.AddTerm(c, i, j);
    q.AddConstantTerm(constant);
    for (const auto& [label, value] : prefixed) q.SetFixedVar(label, value);
    return q;
  }

  double Energy(const FixedMap& x) const {
    double energy = constant;
    for (const auto& [c, i, j] : terms) {
      if (x.at(i) && x.at(j)) energy += c;
    }
    return energy;
  }

  // Every minimum over the configurations that keep the fixed values.
  std::vector<FixedMap> Minima() const {
    std::vector<FixedMap> minima;
    double best = std::numeric_limits<double>::infinity();
    const size_t n = labels.size();
    for (uint32_t bits = 0; bits < (1u << n); ++bits) {
      FixedMap x;
      bool allowed = true;
      for (size_t k = 0; k < n; ++k) {
        const bool value = (bits >> k) & 1u;
        const auto it = prefixed.find(labels[k]);
        if (it != prefixed.end() && it->second != value) allowed = false;
        x[labels[k]] = value;
      }
      if (!allowed) continue;
      const double energy = Energy(x);
      if (energy < best) {
        best = energy;
        minima.clear();
      }
      if (energy == best) minima.push_back(x);
    }
    return minima;
  }
};

// Up to max_vars variables with small integer coefficients, so that ties are
// common; labels are spread out so that loose and compact labels differ.
RandomQubo MakeQubo(std::mt19937_64& rng, uint32_t max_vars, int max_coefficient,
                    bool with_prefixed) {
  RandomQubo qubo;
  const uint32_t n = 1 + static_cast<uint32_t>(rng() % max_vars);
  std::uniform_int_distribution<int> coefficient(-max_coefficient, max_coefficient);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double density = 0.2 + 0.8 * unit(rng);
  std::map<uint32_t, bool> used;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = i; j < n; ++j) {
      if (unit(rng) > density) continue;
      const int c = coefficient(rng);
      if (c == 0) continue;
      qubo.terms.emplace_back(c, 3 * i + 1, 3 * j + 1);
      used[3 * i + 1] = used[3 * j + 1] = true;
    }
  }
  if (qubo.terms.empty()) {
    qubo.terms.emplace_back(1.0, 1, 1);
    used[1] = true;
  }
  for (const auto& entry : used) qubo.labels.push_back(entry.first);
  if (with_prefixed) {
    for (const uint32_t label : qubo.labels) {
      if (rng() % 6 == 0) qubo.prefixed[label] = rng() % 2 == 0;
    }
  }
  qubo.constant = coefficient(rng);
  return qubo;
}

// The values that Process added or changed, by label.
FixedMap NewFixings(const RandomQubo& qubo, const QuadraticBinaryPolynomial& q) {
  FixedMap fixings;
  for (const auto& [label, value] : q.GetFixedVariables()) {
    if (qubo.prefixed.count(label) == 0) fixings[label] = value;
  }
  return fixings;
}

// ---------------------------------------------------------------------------
// Options and statistics

TEST(PreprocessorOptions, DefaultsSettersAndNeverRunStatistics) {
  Preprocessor preprocessor;
  EXPECT_TRUE(preprocessor.GetOnlyUniqueReductions());
  EXPECT_EQ(preprocessor.GetNumShuffles(), 2);
  EXPECT_EQ(preprocessor.GetRandomSeed(), 0u);
  EXPECT_EQ(preprocessor.GetLoopCount(), -1);
  EXPECT_EQ(preprocessor.GetNumVarsFixed(), -1);
  EXPECT_EQ(preprocessor.GetLastRandomSeed(), 0u);

  preprocessor.SetOnlyUniqueReductions(false);
  preprocessor.SetNumShuffles(5);
  preprocessor.SetRandomSeed(18446744073709551615ULL);
  EXPECT_FALSE(preprocessor.GetOnlyUniqueReductions());
  EXPECT_EQ(preprocessor.GetNumShuffles(), 5);
  EXPECT_EQ(preprocessor.GetRandomSeed(), 18446744073709551615ULL);
}

TEST(PreprocessorOptions, NumShufflesBelowOneThrowsAndKeepsTheOldValue) {
  for (const int bad : {0, -5, std::numeric_limits<int>::min()}) {
    Preprocessor preprocessor;
    try {
      preprocessor.SetNumShuffles(bad);
      ADD_FAILURE() << "no exception for " << bad;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "Number of shuffles cannot be less than 1. in SetNumShuffles");
    }
    EXPECT_EQ(preprocessor.GetNumShuffles(), 2);
  }
}

// ---------------------------------------------------------------------------
// Process

TEST(PreprocessorProcess, PolynomialWithoutTermsFailsAfterRecordingSeedAndPassCount) {
  QuadraticBinaryPolynomial with_term;
  with_term.AddTerm(1.0, 0, 0);
  for (const uint64_t seed : {uint64_t{7}, uint64_t{0}}) {
    Preprocessor preprocessor;
    preprocessor.SetRandomSeed(seed);
    preprocessor.Process(with_term);  // leaves counts to be kept or reset below
    const int fixed_before = preprocessor.GetNumVarsFixed();

    QuadraticBinaryPolynomial constant_only;
    constant_only.AddConstantTerm(4.0);
    try {
      preprocessor.Process(constant_only);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "QUBO is degree zero.");
    }
    EXPECT_EQ(preprocessor.GetLoopCount(), 0);
    EXPECT_EQ(preprocessor.GetNumVarsFixed(), fixed_before);
    if (seed != 0) {
      EXPECT_EQ(preprocessor.GetLastRandomSeed(), seed);
    }
    EXPECT_LT(preprocessor.GetLastRandomSeed(), uint64_t{1} << 32);
    EXPECT_TRUE(constant_only.GetFixedVariables().empty());
  }
  QuadraticBinaryPolynomial empty;
  EXPECT_THROW(Preprocess(empty), std::invalid_argument);
}

TEST(PreprocessorProcess, ForcedValuesAreFixedForEverySeed) {
  // 2 x_0 - 3 x_1 + x_0 x_1: x_0 = 0 and x_1 = 1 in the only minimum.
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    QuadraticBinaryPolynomial q;
    q.AddTerm(2.0, 0, 0);
    q.AddTerm(-3.0, 1, 1);
    q.AddTerm(1.0, 0, 1);
    const std::string before = q.ToString();
    Preprocessor preprocessor;
    preprocessor.SetRandomSeed(seed);
    preprocessor.Process(q);
    EXPECT_EQ(Sorted(q.GetFixedVariables()), (FixedMap{{0, false}, {1, true}}));
    EXPECT_EQ(preprocessor.GetLoopCount(), 2);  // one pass in each of two runs
    EXPECT_EQ(preprocessor.GetNumVarsFixed(), 2);
    EXPECT_EQ(preprocessor.GetLastRandomSeed(), seed);
    EXPECT_EQ(q.ToString(), before);  // the terms are not changed
  }
  QuadraticBinaryPolynomial q;
  q.AddTerm(2.0, 0, 0);
  q.AddTerm(-3.0, 1, 1);
  q.AddTerm(1.0, 0, 1);
  Preprocess(q);
  EXPECT_EQ(Sorted(q.GetFixedVariables()), (FixedMap{{0, false}, {1, true}}));
}

TEST(PreprocessorProcess, NumberOfRunsFollowsNumShuffles) {
  for (const int runs : {1, 2, 3, 7}) {
    QuadraticBinaryPolynomial q;
    q.AddTerm(2.0, 0, 0);
    q.AddTerm(-3.0, 1, 1);
    q.AddTerm(1.0, 0, 1);
    Preprocessor preprocessor;
    preprocessor.SetNumShuffles(runs);
    preprocessor.SetRandomSeed(3);
    preprocessor.Process(q);
    EXPECT_EQ(preprocessor.GetLoopCount(), runs);
  }
}

TEST(PreprocessorProcess, TieIsBrokenOnlyWithoutUniqueReductions) {
  // x_0 x_1 has three minima; position 0 of the last run goes to 0, the other
  // position to 1.
  for (uint64_t seed = 1; seed <= 16; ++seed) {
    QuadraticBinaryPolynomial q;
    q.AddTerm(1.0, 0, 1);
    Preprocessor preprocessor;
    preprocessor.SetRandomSeed(seed);
    preprocessor.Process(q);
    EXPECT_TRUE(q.GetFixedVariables().empty());
    EXPECT_EQ(preprocessor.GetNumVarsFixed(), 0);

    const auto reference = oxa_reference::Process(q, false, 2, seed);
    preprocessor.SetOnlyUniqueReductions(false);
    preprocessor.Process(q);
    const uint32_t first = reference.orders.back()[0];
    EXPECT_EQ(Sorted(q.GetFixedVariables()), (FixedMap{{first, false}, {1 - first, true}}));
    EXPECT_EQ(preprocessor.GetNumVarsFixed(), 2);
  }
}

TEST(PreprocessorProcess, PolynomialWithEveryVariableFixedMakesOnePassPerRun) {
  QuadraticBinaryPolynomial q;
  q.AddTerm(2.0, 3, 3);
  q.AddTerm(1.0, 3, 5);
  q.AddConstantTerm(1.0);
  q.SetFixedVar(3, true);
  q.SetFixedVar(5, false);
  Preprocessor preprocessor;
  preprocessor.SetNumShuffles(3);
  preprocessor.Process(q);
  EXPECT_EQ(preprocessor.GetLoopCount(), 3);
  EXPECT_EQ(preprocessor.GetNumVarsFixed(), 2);
  EXPECT_EQ(Sorted(q.GetFixedVariables()), (FixedMap{{3, true}, {5, false}}));
}

TEST(PreprocessorProcess, SameSeedGivesSameResultAndSeedZeroDrawsAFreshOne) {
  std::mt19937_64 rng(11);
  const RandomQubo qubo = MakeQubo(rng, 9, 3, false);
  for (const bool unique : {true, false}) {
    QuadraticBinaryPolynomial first = qubo.Build();
    QuadraticBinaryPolynomial second = qubo.Build();
    Preprocessor a;
    Preprocessor b;
    for (Preprocessor* p : {&a, &b}) {
      p->SetOnlyUniqueReductions(unique);
      p->SetRandomSeed(99);
    }
    a.Process(first);
    b.Process(second);
    EXPECT_EQ(Sorted(first.GetFixedVariables()), Sorted(second.GetFixedVariables()));
    EXPECT_EQ(a.GetLoopCount(), b.GetLoopCount());
    EXPECT_EQ(a.GetNumVarsFixed(), b.GetNumVarsFixed());
  }
  // Fresh seeds are 32-bit values; ten equal draws in a row would be a fault.
  Preprocessor fresh;
  std::vector<uint64_t> seeds;
  for (int k = 0; k < 10; ++k) {
    QuadraticBinaryPolynomial q = qubo.Build();
    fresh.Process(q);
    EXPECT_LT(fresh.GetLastRandomSeed(), uint64_t{1} << 32);
    EXPECT_EQ(fresh.GetRandomSeed(), 0u);
    seeds.push_back(fresh.GetLastRandomSeed());
  }
  EXPECT_NE(std::count(seeds.begin(), seeds.end(), seeds[0]), 10);
}

TEST(PreprocessorProcess, EarlierFixedValuesStayAndAreCounted) {
  // 2 x_0 - 3 x_1 + x_0 x_1 + x_1 x_4 - x_4 with x_4 fixed to 1 beforehand.
  QuadraticBinaryPolynomial q;
  q.AddTerm(2.0, 0, 0);
  q.AddTerm(-3.0, 1, 1);
  q.AddTerm(1.0, 0, 1);
  q.AddTerm(1.0, 1, 4);
  q.AddTerm(-1.0, 4, 4);
  q.SetFixedVar(4, true);
  Preprocessor preprocessor;
  preprocessor.SetRandomSeed(5);
  preprocessor.Process(q);
  EXPECT_EQ(Sorted(q.GetFixedVariables()), (FixedMap{{0, false}, {1, true}, {4, true}}));
  EXPECT_EQ(preprocessor.GetNumVarsFixed(), 3);
}

// ---------------------------------------------------------------------------
// Shuffled orders: one seed gives one order, everywhere

struct ShuffleCase {
  uint64_t seed;
  uint32_t n;
  std::vector<uint32_t> after_first_run;
  std::vector<uint32_t> after_second_run;
};

const std::vector<ShuffleCase>& ShuffleTable() {
  static const std::vector<ShuffleCase> table = {
      {1ULL, 1, {0}, {0}},
      {1ULL, 2, {1, 0}, {1, 0}},
      {1ULL, 3, {2, 1, 0}, {0, 1, 2}},
      {1ULL, 5, {4, 0, 1, 3, 2}, {3, 0, 1, 4, 2}},
      {1ULL, 8, {7, 0, 6, 2, 3, 5, 1, 4}, {1, 3, 6, 4, 7, 5, 0, 2}},
      {1ULL, 13, {6, 4, 1, 3, 9, 11, 2, 7, 12, 5, 10, 0, 8}, {3, 2, 5, 12, 10, 1, 7, 11, 8, 9, 4, 0, 6}},
      {7ULL, 2, {1, 0}, {1, 0}},
      {7ULL, 3, {0, 1, 2}, {0, 1, 2}},
      {7ULL, 5, {4, 3, 2, 1, 0}, {1, 3, 2, 4, 0}},
      {7ULL, 8, {7, 5, 4, 3, 2, 1, 6, 0}, {2, 3, 4, 1, 6, 5, 0, 7}},
      {7ULL, 13, {7, 11, 10, 0, 8, 9, 4, 3, 2, 1, 6, 12, 5}, {5, 4, 1, 8, 10, 11, 9, 2, 7, 0, 3, 6, 12}},
      {42ULL, 2, {0, 1}, {1, 0}},
      {42ULL, 3, {2, 0, 1}, {0, 2, 1}},
      {42ULL, 5, {1, 4, 3, 2, 0}, {0, 1, 3, 4, 2}},
      {42ULL, 8, {6, 2, 5, 0, 1, 7, 3, 4}, {4, 2, 6, 1, 7, 0, 3, 5}},
      {42ULL, 13, {6, 10, 5, 2, 11, 3, 4, 8, 9, 7, 12, 1, 0}, {1, 6, 4, 5, 9, 3, 2, 12, 10, 8, 0, 7, 11}},
      {123456789ULL, 2, {0, 1}, {0, 1}},
      {123456789ULL, 3, {2, 1, 0}, {1, 0, 2}},
      {123456789ULL, 5, {2, 3, 1, 4, 0}, {4, 2, 0, 3, 1}},
      {123456789ULL, 8, {2, 3, 1, 6, 7, 4, 0, 5}, {0, 4, 2, 5, 1, 7, 6, 3}},
      {123456789ULL, 13, {10, 11, 3, 9, 8, 12, 0, 1, 6, 4, 7, 5, 2}, {8, 2, 9, 6, 12, 11, 0, 4, 1, 5, 3, 7, 10}},
      {4294967295ULL, 3, {2, 1, 0}, {1, 2, 0}},
      {4294967295ULL, 5, {2, 1, 3, 0, 4}, {4, 0, 3, 2, 1}},
      {4294967295ULL, 8, {2, 1, 3, 7, 6, 5, 0, 4}, {1, 5, 4, 3, 2, 0, 6, 7}},
      {4294967295ULL, 13, {2, 1, 3, 11, 5, 6, 10, 12, 7, 4, 0, 9, 8}, {12, 5, 2, 7, 10, 1, 4, 9, 3, 6, 11, 0, 8}},
      {9223372036854775813ULL, 2, {0, 1}, {0, 1}},
      {9223372036854775813ULL, 5, {0, 3, 2, 4, 1}, {1, 3, 2, 0, 4}},
      {9223372036854775813ULL, 13, {0, 3, 6, 10, 11, 9, 7, 12, 2, 8, 1, 5, 4}, {10, 12, 7, 8, 4, 0, 2, 1, 9, 3, 5, 11, 6}},
  };
  return table;
}

TEST(PreprocessorShuffle, OneGeneratorShufflesTheOrderTheLastRunLeft) {
  for (const ShuffleCase& entry : ShuffleTable()) {
    SCOPED_TRACE("seed " + std::to_string(entry.seed) + ", n " + std::to_string(entry.n));
    RandomGenerator generator(entry.seed);
    UniformRandomBitGenerator bits(generator);
    std::vector<uint32_t> order = Identity(entry.n);
    Shuffle(order, bits);
    EXPECT_EQ(order, entry.after_first_run);
    Shuffle(order, bits);
    EXPECT_EQ(order, entry.after_second_run);
  }
  // The library's shuffle against the rule as stated, on more sizes (the
  // widths of the draws change at powers of two).
  for (const uint64_t seed : {uint64_t{1}, uint64_t{42}, uint64_t{4294967295u},
                              uint64_t{9223372036854775813u}}) {
    for (const uint32_t n : {0u, 1u, 2u, 3u, 4u, 5u, 9u, 16u, 17u, 100u, 1025u, 4097u}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", n " + std::to_string(n));
      RandomGenerator library_generator(seed);
      UniformRandomBitGenerator library_bits(library_generator);
      RandomGenerator reference_generator(seed);
      UniformRandomBitGenerator reference_bits(reference_generator);
      std::vector<uint32_t> library = Identity(n);
      std::vector<uint32_t> reference = Identity(n);
      for (int run = 0; run < 3; ++run) {
        Shuffle(library, library_bits);
        oxa_reference::ShuffleOrder(reference, reference_bits);
        ASSERT_EQ(library, reference) << "run " << run;
      }
      // Both consumed the same number of draws.
      EXPECT_EQ(library_bits(), reference_bits());
    }
  }
}

TEST(PreprocessorShuffle, ProcessUsesTheOrderOfEachRun) {
  // sum of x_a x_b over all pairs: without unique reductions every run fixes
  // the variable at its last position to 1 and all others to 0, so the label
  // fixed to 1 tells the last position of the last run.
  for (const ShuffleCase& entry : ShuffleTable()) {
    if (entry.n < 2) continue;
    SCOPED_TRACE("seed " + std::to_string(entry.seed) + ", n " + std::to_string(entry.n));
    for (const int runs : {1, 2}) {
      QuadraticBinaryPolynomial q;
      for (uint32_t a = 0; a < entry.n; ++a) {
        for (uint32_t b = a + 1; b < entry.n; ++b) q.AddTerm(1.0, 10 + a, 10 + b);
      }
      Preprocessor preprocessor;
      preprocessor.SetOnlyUniqueReductions(false);
      preprocessor.SetNumShuffles(runs);
      preprocessor.SetRandomSeed(entry.seed);
      preprocessor.Process(q);
      const std::vector<uint32_t>& order = runs == 1 ? entry.after_first_run : entry.after_second_run;
      FixedMap expected;
      for (uint32_t k = 0; k < entry.n; ++k) expected[10 + k] = false;
      expected[10 + order.back()] = true;
      EXPECT_EQ(Sorted(q.GetFixedVariables()), expected) << runs << " run(s)";
    }
  }
}

// ---------------------------------------------------------------------------
// Working state of a run

TEST(PreprocessorData, ReadsTheFormInRunOrderAndSumsTheCouplings) {
  // Cells by compact label; position p holds compact label order[p].
  CompactQBP form = FormOf({{1.0, -2.0, 0.5, 0.0},
                            {-2.0, 3.0, 0.0, -1.0},
                            {0.5, 0.0, -4.0, 2.0},
                            {0.0, -1.0, 2.0, 5.0}});
  const std::vector<uint32_t> order = {2, 0, 3, 1};
  const Data data(form, order);
  EXPECT_EQ(data.shuffle(0), 2u);
  EXPECT_EQ(data.shuffle(3), 1u);
  EXPECT_THROW(data.shuffle(4), std::out_of_range);
  EXPECT_EQ(data.GetCoupling(0, 2), 2.0);   // compact 2 and 3
  EXPECT_EQ(data.GetCoupling(3, 1), -2.0);  // compact 1 and 0
  EXPECT_EQ(data.GetLinear(), (std::vector<double>{-4.0, 1.0, 5.0, 3.0}));
  EXPECT_EQ(data.GetPositiveSums(), (std::vector<double>{2.5, 0.5, 2.0, 0.0}));
  EXPECT_EQ(data.GetNegativeSums(), (std::vector<double>{0.0, -2.0, -1.0, -3.0}));
  EXPECT_EQ(data.GetActive(), (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(data.GetUnfixed(), (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(data.GetOnlyUniqueReductions());
  EXPECT_EQ(data.GetFixedCount(), 0);
  EXPECT_TRUE(data.GetFixed().empty());
  EXPECT_THROW(Data(form, {0, 1, 2}), std::invalid_argument);
  EXPECT_THROW(Data(form, {0, 1, 1, 3}), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Rules

TEST(PreprocessorRules, SingleVariableRuleAndItsTies) {
  struct Case {
    std::vector<std::vector<double>> matrix;
    bool only_unique;
    int expected;  // -1 not fixed, else the value of position 0
  };
  const std::vector<Case> cases = {
      // l + N exactly 0 fixes to 1 only when ties are accepted.
      {{{2.0, -2.0}, {-2.0, 0.0}}, false, 1},
      {{{2.0, -2.0}, {-2.0, 0.0}}, true, -1},
      {{{2.5, -2.0}, {-2.0, 0.0}}, true, 1},
      // l + P exactly 0 fixes to 0 only when ties are accepted.
      {{{-3.0, 3.0}, {3.0, 0.0}}, false, 0},
      {{{-3.0, 3.0}, {3.0, 0.0}}, true, -1},
      {{{-3.5, 3.0}, {3.0, 0.0}}, true, 0},
      // No linear coefficient and no couplings: the test for 1 comes first.
      {{{0.0, 0.0}, {0.0, 0.0}}, false, 1},
      {{{0.0, 0.0}, {0.0, 0.0}}, true, -1},
      // Bounds on both sides: neither test holds.
      {{{1.0, -2.0}, {-2.0, 0.0}}, false, -1},
      // The unique threshold is the smallest normal double: a subnormal bound
      // stays below it, the threshold itself reaches it.
      {{{1e-310, 0.0}, {0.0, 0.0}}, true, -1},
      {{{-1e-310, 0.0}, {0.0, 0.0}}, true, -1},
      {{{0x1p-1022, 0.0}, {0.0, 0.0}}, true, 1},
      {{{-0x1p-1022, 0.0}, {0.0, 0.0}}, true, 0},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE("case " + std::to_string(k));
    CompactQBP form = FormOf(cases[k].matrix);
    Data data(form, Identity(2));
    data.SetOnlyUniqueReductions(cases[k].only_unique);
    const bool fixed = Preprocessor::ApplySingleVarRules(data, 0);
    EXPECT_EQ(fixed, cases[k].expected >= 0);
    if (fixed) {
      EXPECT_EQ(data.GetFixed().at(0), cases[k].expected == 1);
      EXPECT_EQ(data.GetFixedCount(), 1);
    } else {
      EXPECT_TRUE(data.GetFixed().empty());
    }
  }
}

TEST(PreprocessorRules, PairRuleTestsItsCasesInOrder) {
  struct Case {
    double li, lj, c;
    bool only_unique;
    int fixed_i, fixed_j;  // -1 when the rule does not fire
  };
  // Two positions only, so P and N are the coupling itself.
  const std::vector<Case> cases = {
      {-1.0, -1.0, 1.0, false, 0, 0},  // c >= 0, both at 0: ((-1 - 1 - 1) + 1) + 1 <= 0
      {1.0, 1.0, 0.0, false, 1, 1},    // c = 0 counts as c >= 0; both at 0 fails, both at 1 holds
      {0.0, 0.0, 0.0, false, 0, 0},    // a tie: both at 0 is tested first
      {0.0, 0.0, 0.0, true, -1, -1},   // and decides nothing with unique reductions
      {2.0, -3.0, -1.0, false, 1, 0},  // c < 0: i at 1, j at 0 first
      {-3.0, 2.0, -1.0, false, 0, 1},  // then i at 0, j at 1
      {0.0, 0.0, -1.0, false, 1, 0},   // tie: i at 1, j at 0 wins
      {0.0, 0.0, -1.0, true, -1, -1},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE("case " + std::to_string(k));
    const Case& entry = cases[k];
    CompactQBP form = FormOf({{entry.li, entry.c}, {entry.c, entry.lj}});
    Data data(form, Identity(2));
    data.SetOnlyUniqueReductions(entry.only_unique);
    const bool fired = Preprocessor::ApplyPairVarRules(data, 0, 1);
    EXPECT_EQ(fired, entry.fixed_i >= 0);
    if (fired) {
      EXPECT_EQ(Sorted(data.GetFixed()), (FixedMap{{0, entry.fixed_i == 1}, {1, entry.fixed_j == 1}}));
      EXPECT_EQ(data.GetFixedCount(), 2);
    } else {
      EXPECT_TRUE(data.GetFixed().empty());
    }
  }
  {
    // The bound for both at 0 is summed left to right: (((-2^54 + 0) - 0) +
    // 2^54) + 1 is 1 and decides nothing, while adding the two positive sums
    // first would lose the 1 and fix both positions to 0.
    CompactQBP form = FormOf({{-0x1p54, 0.0, 0x1p54, 0.0},
                              {0.0, 0.0, 0.0, 1.0},
                              {0x1p54, 0.0, 0.0, 0.0},
                              {0.0, 1.0, 0.0, 0.0}});
    Data data(form, Identity(4));
    data.SetOnlyUniqueReductions(false);
    EXPECT_FALSE(Preprocessor::ApplyPairVarRules(data, 0, 1));
    EXPECT_TRUE(data.GetFixed().empty());
  }
  // A NaN coupling never fires.
  CompactQBP form = FormOf({{0.0, std::nan("")}, {std::nan(""), 0.0}});
  Data data(form, Identity(2));
  data.SetOnlyUniqueReductions(false);
  EXPECT_FALSE(Preprocessor::ApplyPairVarRules(data, 0, 1));
  EXPECT_FALSE(Preprocessor::ApplyImplicationRules(data, 0, 1));
}

TEST(PreprocessorRules, ImplicationRuleNeverFiresWithoutCoupling) {
  for (const bool unique : {true, false}) {
    CompactQBP form = FormOf({{0.0, 0.0, 1.0}, {0.0, 0.0, -1.0}, {1.0, -1.0, 0.0}});
    Data data(form, Identity(3));
    data.SetOnlyUniqueReductions(unique);
    EXPECT_FALSE(Preprocessor::ApplyImplicationRules(data, 1, 0));
    EXPECT_EQ(data.GetActive().size(), 3u);
  }
}

// Positions 0 (kept, i), 1 (merged, j) and 2, 3 (neighbours u).
std::vector<std::vector<double>> MergeMatrix(double c) {
  return {{1.0, c, 2.0, -0.5},
          {c, -1.5, -3.0, 1.25},
          {2.0, -3.0, 0.5, 0.0},
          {-0.5, 1.25, 0.0, -2.0}};
}

TEST(PreprocessorRules, EqualityMergeAddsCouplingsAndPassesFixedValuesOn) {
  // x_1 = x_0 when c = 10 dominates: A and B hold through the second tests.
  CompactQBP form = FormOf(MergeMatrix(10.0));
  Data data(form, Identity(4));
  ASSERT_TRUE(Preprocessor::ApplyImplicationRules(data, 0, 1));
  EXPECT_EQ(data.GetEqualityPairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
  EXPECT_TRUE(data.GetComplementPairs().empty());
  EXPECT_EQ(data.GetActive(), (std::vector<uint32_t>{0, 2, 3}));
  EXPECT_FALSE(data.GetUnfixed()[1]);
  EXPECT_TRUE(data.GetFixed().empty());  // a merge fixes nothing
  // Couplings of i with u become a + b in both halves.
  EXPECT_EQ(data.GetCoupling(0, 2), -1.0);
  EXPECT_EQ(data.GetCoupling(2, 0), -1.0);
  EXPECT_EQ(data.GetCoupling(0, 3), 0.75);
  EXPECT_EQ(data.GetCoupling(3, 0), 0.75);
  EXPECT_EQ(data.GetLinear()[0], (-1.5 + 10.0) + 1.0);
  EXPECT_EQ(data.GetPositiveSums()[0], 0.75);
  EXPECT_EQ(data.GetNegativeSums()[0], -1.0);
  EXPECT_EQ(data.GetLinear()[2], 0.5);  // neighbours keep their linear terms
  EXPECT_EQ(data.GetNegativeSums()[2], -1.0);
  EXPECT_EQ(data.GetPositiveSums()[3], 0.75);

  for (const bool value : {false, true}) {
    Preprocessor::SetFixed(data, 0, value);
    EXPECT_EQ(data.GetFixed().at(1), value);
  }
  EXPECT_EQ(data.GetFixedCount(), 4);  // each call reached both positions
}

TEST(PreprocessorRules, ComplementMergeSubtractsCouplingsAndFlipsFixedValues) {
  CompactQBP form = FormOf(MergeMatrix(-10.0));
  Data data(form, Identity(4));
  ASSERT_TRUE(Preprocessor::ApplyImplicationRules(data, 0, 1));
  EXPECT_EQ(data.GetComplementPairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
  EXPECT_EQ(data.GetActive(), (std::vector<uint32_t>{0, 2, 3}));
  // Couplings a - b, and u's linear term grows by b.
  EXPECT_EQ(data.GetCoupling(0, 2), 5.0);
  EXPECT_EQ(data.GetCoupling(2, 0), 5.0);
  EXPECT_EQ(data.GetCoupling(0, 3), -1.75);
  EXPECT_EQ(data.GetLinear()[0], 1.0 - -1.5);
  EXPECT_EQ(data.GetLinear()[2], -3.0 + 0.5);
  EXPECT_EQ(data.GetLinear()[3], 1.25 + -2.0);
  EXPECT_EQ(data.GetPositiveSums()[0], 5.0);
  EXPECT_EQ(data.GetNegativeSums()[0], -1.75);
  EXPECT_EQ(data.GetPositiveSums()[2], 5.0);
  EXPECT_EQ(data.GetNegativeSums()[2], 0.0);
  EXPECT_EQ(data.GetNegativeSums()[3], -1.75);

  Preprocessor::SetFixed(data, 0, true);
  EXPECT_EQ(Sorted(data.GetFixed()), (FixedMap{{0, true}, {1, false}}));
  Preprocessor::SetFixed(data, 0, false);
  EXPECT_EQ(Sorted(data.GetFixed()), (FixedMap{{0, false}, {1, true}}));
}

TEST(PreprocessorRules, LongMergeChainPassesTheValueDownEveryLink) {
  // A path whose links alternate between equal (even k) and complementary
  // (odd k): merging k into k + 1 for every k builds one chain as deep as the
  // run, and the linear terms stay small enough for every merge to hold.
  const uint32_t n = 1500;
  std::vector<std::vector<double>> matrix(n, std::vector<double>(n, 0.0));
  for (uint32_t k = 0; k + 1 < n; ++k) {
    const double c = k % 2 == 1 ? -1.0 : 1.0;
    matrix[k][k + 1] = matrix[k + 1][k] = c;
  }
  CompactQBP form = FormOf(std::move(matrix));
  Data data(form, Identity(n));
  data.SetOnlyUniqueReductions(false);
  for (uint32_t k = 0; k + 1 < n; ++k) {
    ASSERT_TRUE(Preprocessor::ApplyImplicationRules(data, k + 1, k)) << k;
  }
  ASSERT_EQ(data.GetActive(), (std::vector<uint32_t>{n - 1}));
  Preprocessor::SetFixed(data, n - 1, true);
  EXPECT_EQ(data.GetFixedCount(), static_cast<int>(n));
  ASSERT_EQ(data.GetFixed().size(), n);
  bool value = true;  // the value of position k + 1 while walking down
  for (uint32_t k = n - 1; k-- > 0;) {
    if (k % 2 == 1) value = !value;
    EXPECT_EQ(data.GetFixed().at(k), value) << k;
  }
}

TEST(PreprocessorRules, DropUpdatesTheNeighboursOfAFixedPosition) {
  for (const bool value : {false, true}) {
    CompactQBP form = FormOf(MergeMatrix(4.0));
    Data data(form, Identity(4));
    Preprocessor::SetFixed(data, 0, value);
    Preprocessor::UpdateCoeffsForDrop(data, 0);
    EXPECT_EQ(data.GetActive(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_FALSE(data.GetUnfixed()[0]);
    // A position fixed to 0 leaves its neighbours' linear terms alone; at 1
    // its couplings become their linear terms.
    const std::vector<double> linear = value ? std::vector<double>{1.0, 2.5, 2.5, -2.5}
                                             : std::vector<double>{1.0, -1.5, 0.5, -2.0};
    EXPECT_EQ(data.GetLinear(), linear);
    EXPECT_EQ(data.GetPositiveSums(), (std::vector<double>{6.0, 1.25, 0.0, 1.25}));
    EXPECT_EQ(data.GetNegativeSums(), (std::vector<double>{-0.5, -3.0, -3.0, 0.0}));
  }
}

TEST(PreprocessorRules, DropOfAnUnfixedPositionOnlyWritesANotice) {
  CompactQBP form = FormOf(MergeMatrix(4.0));
  Data data(form, Identity(4));
  const std::vector<double> linear = data.GetLinear();
  testing::internal::CaptureStderr();
  Preprocessor::UpdateCoeffsForDrop(data, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Updating for drop of unfixed variable 2!\n");
  EXPECT_EQ(data.GetActive().size(), 4u);
  EXPECT_EQ(data.GetLinear(), linear);
}

// ---------------------------------------------------------------------------
// Brute-force oracle

TEST(PreprocessorOracle, UniqueReductionsFixOnlyValuesOfEveryMinimum) {
  std::mt19937_64 rng(20260101);
  int fixed_total = 0;
  for (int trial = 0; trial < 2500; ++trial) {
    const RandomQubo qubo = MakeQubo(rng, 9, 3, trial % 2 == 1);
    const std::vector<FixedMap> minima = qubo.Minima();
    for (const uint64_t seed : {uint64_t{1} + trial, uint64_t{0x9e3779b9u} ^ trial}) {
      QuadraticBinaryPolynomial q = qubo.Build();
      Preprocessor preprocessor;
      preprocessor.SetRandomSeed(seed);
      preprocessor.Process(q);
      for (const auto& [label, value] : qubo.prefixed) EXPECT_EQ(q.GetFixedVariables().at(label), value);
      for (const auto& [label, value] : NewFixings(qubo, q)) {
        ++fixed_total;
        for (const FixedMap& minimum : minima) {
          ASSERT_EQ(minimum.at(label), value)
              << "trial " << trial << " seed " << seed << " label " << label;
        }
      }
    }
  }
  EXPECT_GT(fixed_total, 1000);  // the oracle saw real work
}

TEST(PreprocessorOracle, TieBreakingFixingsOfARunAgreeWithSomeMinimum) {
  std::mt19937_64 rng(777);
  int fixed_total = 0;
  for (int trial = 0; trial < 2500; ++trial) {
    const RandomQubo qubo = MakeQubo(rng, 9, 2, trial % 2 == 1);
    const std::vector<FixedMap> minima = qubo.Minima();
    for (const uint64_t seed : {uint64_t{3} + trial, uint64_t{12345} * (trial + 1)}) {
      QuadraticBinaryPolynomial q = qubo.Build();
      Preprocessor preprocessor;
      preprocessor.SetOnlyUniqueReductions(false);
      preprocessor.SetNumShuffles(1);  // later runs overwrite, so judge one run
      preprocessor.SetRandomSeed(seed);
      preprocessor.Process(q);
      const FixedMap fixings = NewFixings(qubo, q);
      fixed_total += static_cast<int>(fixings.size());
      bool agrees = false;
      for (const FixedMap& minimum : minima) {
        bool all = true;
        for (const auto& [label, value] : fixings) all = all && minimum.at(label) == value;
        agrees = agrees || all;
      }
      ASSERT_TRUE(agrees) << "trial " << trial << " seed " << seed;
    }
  }
  EXPECT_GT(fixed_total, 5000);
}

// ---------------------------------------------------------------------------
// Bit-for-bit agreement with the direct implementation

// Coefficients of one of three kinds on up to max_vars variables: small
// integers (ties), reals, or small values mixed with values so large that
// adding them loses the small ones; with the last kind the rules' bounds often
// come out near zero, where the order of a sum decides the comparison.
QuadraticBinaryPolynomial RandomPolynomial(std::mt19937_64& rng, uint32_t max_vars) {
  QuadraticBinaryPolynomial q;
  const uint32_t n = 2 + static_cast<uint32_t>(rng() % (max_vars - 1));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_real_distribution<double> real(-3.0, 3.0);
  const double density = 0.1 + 0.9 * unit(rng);
  const int kind = static_cast<int>(rng() % 3);
  const auto draw = [&]() {
    static constexpr double kMagnitudes[] = {0.5, 1.0, 3.0, 0x1p54, 0x1.8p53};
    switch (kind) {
      case 0:
        return static_cast<double>(static_cast<int>(rng() % 7) - 3);
      case 1:
        return real(rng);
      default:
        return (rng() % 2 == 0 ? 1.0 : -1.0) * kMagnitudes[rng() % 5];
    }
  };
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = i; j < n; ++j) {
      if (unit(rng) > density) continue;
      q.AddTerm(draw(), 2 * i, 2 * j);
      // Now and then a second term of the same pair.
      if (rng() % 8 == 0) q.AddTerm(kind == 0 ? real(rng) : draw(), 2 * i, 2 * j);
    }
  }
  q.AddTerm(1.0, 0, 2 * n);
  if (rng() % 4 == 0) q.FlushBuffer();  // merged terms as well as pending ones
  if (rng() % 3 == 0) q.SetFixedVar(2 * n, rng() % 2 == 0);
  return q;
}

TEST(PreprocessorBitIdentity, ProcessMatchesTheDirectImplementation) {
  std::mt19937_64 rng(4242);
  for (int trial = 0; trial < 400; ++trial) {
    const QuadraticBinaryPolynomial source = RandomPolynomial(rng, 30);
    const bool unique = trial % 2 == 0;
    const int runs = 1 + trial % 3;
    const uint64_t seed = rng();
    const auto reference = oxa_reference::Process(source, unique, runs, seed);
    QuadraticBinaryPolynomial q = source;
    Preprocessor preprocessor;
    preprocessor.SetOnlyUniqueReductions(unique);
    preprocessor.SetNumShuffles(runs);
    preprocessor.SetRandomSeed(seed);
    preprocessor.Process(q);
    EXPECT_EQ(Sorted(q.GetFixedVariables()), reference.fixed) << "trial " << trial;
    EXPECT_EQ(Walk(q.GetFixedVariables()), reference.walk) << "trial " << trial;
    EXPECT_EQ(preprocessor.GetLoopCount(), reference.loop_count) << "trial " << trial;
    EXPECT_EQ(preprocessor.GetNumVarsFixed(), reference.num_vars_fixed) << "trial " << trial;
  }
}

// The whole state of a run, the sums compared bit for bit.
void ExpectSameState(const Data& lib, const oxa_reference::Data& ref) {
  ExpectSameBits(lib.GetLinear(), ref.linear, "linear");
  ExpectSameBits(lib.GetPositiveSums(), ref.positive_sums, "positive");
  ExpectSameBits(lib.GetNegativeSums(), ref.negative_sums, "negative");
  EXPECT_EQ(lib.GetActive(), ref.active);
  EXPECT_EQ(lib.GetUnfixed(), ref.unfixed);
  EXPECT_EQ(Sorted(lib.GetFixed()), Sorted(ref.fixed));
  EXPECT_EQ(lib.GetEqualityPairs(), ref.equality_pairs);
  EXPECT_EQ(lib.GetComplementPairs(), ref.complement_pairs);
  // The couplings that a rule or an update can still read: those between
  // positions in play (the diagonal is read once, into the linear terms).
  const uint32_t n = static_cast<uint32_t>(ref.linear.size());
  for (uint32_t p = 0; p < n; ++p) {
    for (uint32_t r = 0; r < n; ++r) {
      if (p == r || !ref.unfixed[p] || !ref.unfixed[r]) continue;
      ASSERT_TRUE(SameValue(lib.GetCoupling(p, r), ref.Cell(p, r))) << p << "," << r;
    }
  }
}

// A negated compact form of a random polynomial and a random order of it.
struct RandomRun {
  CompactQBP base;
  std::vector<uint32_t> order;
};

RandomRun MakeRun(std::mt19937_64& rng, uint32_t max_vars) {
  const QuadraticBinaryPolynomial q = RandomPolynomial(rng, max_vars);
  RandomRun run{CompactQBP(q), {}};
  run.base.Multiply(-1.0);
  run.order = Identity(run.base.GetNumCompactVars());
  RandomGenerator generator(rng());
  UniformRandomBitGenerator bits(generator);
  Shuffle(run.order, bits);
  return run;
}

TEST(PreprocessorBitIdentity, RunOfPassesMatchesTheDirectDriver) {
  std::mt19937_64 rng(31337);
  for (int trial = 0; trial < 300; ++trial) {
    RandomRun run = MakeRun(rng, 24);
    const bool unique = trial % 3 == 0;
    CompactQBP work = run.base;
    oxa_reference::Data ref(work, run.order);
    ref.only_unique_reductions = unique;
    oxa_reference::ReferenceOps ops{ref};
    const int reference_passes = oxa_reference::DrivePasses(ops);

    Data lib(run.base, run.order);
    lib.SetOnlyUniqueReductions(unique);
    EXPECT_EQ(Preprocessor::RunPasses(lib), reference_passes) << "trial " << trial;
    EXPECT_EQ(lib.GetFixedCount(), ref.fixed_count) << "trial " << trial;
    ExpectSameState(lib, ref);
    if (HasFailure()) return;
  }
}

// Runs the reference driver over both implementations at once: every rule call
// must give the same answer, and the states must agree bit for bit after
// every step.
struct LockstepOps {
  oxa_reference::Data& ref;
  Data& lib;
  int lib_count_at_pass_start = 0;
  int fixes = 0;

  uint32_t NumPositions() const { return static_cast<uint32_t>(ref.linear.size()); }
  void ResetFixedCount() {
    ref.fixed_count = 0;
    lib_count_at_pass_start = lib.GetFixedCount();
  }
  std::vector<uint32_t> Active() const { return ref.active; }
  bool Unfixed(uint32_t p) const { return ref.unfixed[p]; }
  bool Single(uint32_t p) {
    return Agree(oxa_reference::SingleVar(ref, p), Preprocessor::ApplySingleVarRules(lib, p));
  }
  bool Pair(uint32_t i, uint32_t j) {
    return Agree(oxa_reference::PairVar(ref, i, j), Preprocessor::ApplyPairVarRules(lib, i, j));
  }
  bool Implication(uint32_t i, uint32_t j) {
    return Agree(oxa_reference::Implication(ref, i, j),
                 Preprocessor::ApplyImplicationRules(lib, i, j));
  }
  void Drop(uint32_t p) {
    oxa_reference::Drop(ref, p);
    Preprocessor::UpdateCoeffsForDrop(lib, p);
    ++fixes;
    CompareSums();
  }
  void EndPass() {
    EXPECT_EQ(lib.GetFixedCount() - lib_count_at_pass_start, ref.fixed_count);
    ExpectSameState(lib, ref);
  }
  size_t FixedSize() const { return ref.fixed.size(); }
  int FixedCount() const { return ref.fixed_count; }

  bool Agree(bool reference, bool library) {
    EXPECT_EQ(library, reference);
    CompareSums();
    return reference;
  }
  void CompareSums() {
    ExpectSameBits(lib.GetLinear(), ref.linear, "linear");
    ExpectSameBits(lib.GetPositiveSums(), ref.positive_sums, "positive");
    ExpectSameBits(lib.GetNegativeSums(), ref.negative_sums, "negative");
  }
};

TEST(PreprocessorBitIdentity, RulesAndUpdatesMatchStepByStep) {
  std::mt19937_64 rng(9001);
  int fixes = 0;
  size_t equalities = 0;
  size_t complements = 0;
  for (int trial = 0; trial < 300; ++trial) {
    RandomRun run = MakeRun(rng, 24);
    CompactQBP work = run.base;
    oxa_reference::Data ref(work, run.order);
    Data lib(run.base, run.order);
    const bool unique = trial % 3 == 0;
    ref.only_unique_reductions = unique;
    lib.SetOnlyUniqueReductions(unique);
    ExpectSameBits(lib.GetLinear(), ref.linear, "linear");
    ExpectSameBits(lib.GetPositiveSums(), ref.positive_sums, "positive");
    ExpectSameBits(lib.GetNegativeSums(), ref.negative_sums, "negative");

    LockstepOps ops{ref, lib};
    oxa_reference::DrivePasses(ops);
    fixes += ops.fixes;
    equalities += ref.equality_pairs.size();
    complements += ref.complement_pairs.size();
    if (HasFatalFailure()) return;
  }
  // The random inputs must reach the merges and the drops.
  EXPECT_GT(equalities, 50u);
  EXPECT_GT(complements, 50u);
  EXPECT_GT(fixes, 1000);
}

// ---------------------------------------------------------------------------
// Inputs that stress the search of a scan: it visits only the positions where
// a rule can succeed, so these make rules succeed in the corners of its
// reasoning.

enum class StressKind {
  kCancelling,     // magnitudes around 2^53 and above next to small ones
  kSubnormal,      // values near 2^-1022, whose sums are subnormal
  kNonFinite,      // NaN and infinite couplings and linear terms
  kIntegerTies,    // small integers: exact ties at the threshold
  kMergeChain,     // a long path of couplings that merge link by link
  kCancelOnMerge,  // couplings that a merge cancels to zero
};

constexpr StressKind kStressKinds[] = {StressKind::kCancelling,  StressKind::kSubnormal,
                                       StressKind::kNonFinite,   StressKind::kIntegerTies,
                                       StressKind::kMergeChain,  StressKind::kCancelOnMerge};

const char* StressName(StressKind kind) {
  static const char* const kNames[] = {"cancelling", "subnormal", "non-finite",
                                       "integer ties", "merge chain", "cancel on merge"};
  return kNames[static_cast<int>(kind)];
}

// A run's form over n positions (already the negated form), sparse: each
// position has a few partners, so that most pairs have no coupling.
CompactQBP StressForm(std::mt19937_64& rng, StressKind kind, uint32_t n) {
  std::vector<std::vector<double>> m(n, std::vector<double>(n, 0.0));
  const auto pick = [&rng](std::initializer_list<double> values) {
    return *(values.begin() + static_cast<std::ptrdiff_t>(rng() % values.size()));
  };
  const auto sign = [&rng]() { return rng() % 2 == 0 ? 1.0 : -1.0; };
  const auto draw = [&]() -> double {
    switch (kind) {
      case StressKind::kCancelling:
        return sign() * pick({0x1p54, 0x1.8p53, 0x1p53, 0x1p60, 1.0, 2.0, 3.0, 0.5});
      case StressKind::kSubnormal:
        return sign() * pick({0x1p-1024, 0x1.8p-1023, 0x1p-1022, 0x1p-1074, 0x3p-1024, 0x1p-1023});
      case StressKind::kNonFinite: {
        const uint64_t r = rng() % 40;
        if (r == 0) return std::nan("");
        if (r == 1) return sign() * std::numeric_limits<double>::infinity();
        return static_cast<double>(static_cast<int>(rng() % 7) - 3);
      }
      case StressKind::kIntegerTies:
      case StressKind::kMergeChain:
      case StressKind::kCancelOnMerge:
        return static_cast<double>(static_cast<int>(rng() % 5) - 2);
    }
    return 0.0;
  };
  const auto couple = [&m](uint32_t i, uint32_t j, double c) {
    if (i != j) m[i][j] = m[j][i] = c;
  };
  for (uint32_t i = 0; i < n; ++i) {
    if (rng() % 4 != 0) m[i][i] = draw();
    // Few other couplings where the pairs below are to meet without one.
    const uint32_t partners =
        kind == StressKind::kCancelling ? (rng() % 4 == 0 ? 1 : 0) : static_cast<uint32_t>(rng() % 3);
    for (uint32_t k = 0; k < partners; ++k) couple(i, static_cast<uint32_t>(rng() % n), draw());
  }
  if (kind == StressKind::kCancelling) {
    // Pairs (k, k + 1) whose coupling -sX cancels their linear terms sX (up
    // to a small step), so that l + N or l + P is a tie or nearly one, at
    // magnitudes X from 1 to 2^60. Between a large and a small such position
    // without a coupling, (l_v + l_u) rounds the small values away before the
    // large ones cancel, and the pair test can succeed where the exact sum
    // would not.
    for (uint32_t k = 0; k + 1 < n; k += 2) {
      const double x = pick({0x1p54, 0x1.8p53, 0x1p55, 0x1p60, 3.0, 7.0, 11.0, 1.0});
      const double s_k = sign();
      couple(k, k + 1, -s_k * x);
      m[k][k] = s_k * x + pick({0.0, 0.0, 0.0, 1.0, -1.0});
      m[k + 1][k + 1] = s_k * x + pick({0.0, 0.0, 0.0, 1.0, -1.0});
    }
  }
  if (kind == StressKind::kMergeChain) {
    // A path with alternating signs; small linear terms let the implication
    // rule merge it link by link.
    for (uint32_t k = 0; k + 1 < n; ++k) couple(k, k + 1, k % 2 == 0 ? 4.0 : -4.0);
    for (uint32_t k = 0; k < n; ++k) m[k][k] = k % 7 == 0 ? 1.0 : 0.0;
  }
  if (kind == StressKind::kCancelOnMerge) {
    // Triples where u couples to i and j with a and -a (or a and a for a
    // complement pair): merging j into i cancels the coupling of i and u.
    for (uint32_t k = 0; k + 2 < n; k += 3) {
      const double a = pick({1.0, 2.0, 0.5});
      const double c = pick({8.0, -8.0});
      couple(k, k + 1, c);
      couple(k, k + 2, a);
      couple(k + 1, k + 2, c > 0 ? -a : a);
    }
  }
  std::vector<uint32_t> labels(n);
  std::iota(labels.begin(), labels.end(), 0u);
  return CompactQBP(std::move(m), 0.0, std::move(labels), {});
}

// The reference driver's operations, counting the pair rule's successes on
// a zero coupling: those the scan can find only through its filter.
struct CountingReferenceOps : oxa_reference::ReferenceOps {
  int zero_coupled_pairs = 0;
  bool Pair(uint32_t i, uint32_t j) {
    const double c = d.Cell(i, j);
    const bool fired = oxa_reference::PairVar(d, i, j);
    if (fired && c == 0.0) ++zero_coupled_pairs;
    return fired;
  }
};

TEST(PreprocessorBitIdentity, StressedRunsOfPassesMatchTheDirectDriver) {
  std::mt19937_64 rng(5151);
  for (const StressKind kind : kStressKinds) {
    SCOPED_TRACE(StressName(kind));
    int zero_coupled = 0;
    size_t merges = 0;
    int trials = 0;
    for (int trial = 0; trial < 120; ++trial) {
      const uint32_t n = trial % 10 == 9 ? 400 : 2 + static_cast<uint32_t>(rng() % 40);
      const CompactQBP base = StressForm(rng, kind, n);
      std::vector<uint32_t> order = Identity(n);
      if (kind != StressKind::kMergeChain || trial % 2 == 1) {
        RandomGenerator generator(rng());
        UniformRandomBitGenerator bits(generator);
        Shuffle(order, bits);
      }
      const bool unique = trial % 2 == 0;
      CompactQBP work = base;
      oxa_reference::Data ref(work, order);
      ref.only_unique_reductions = unique;
      CountingReferenceOps ops{{ref}};
      const int reference_passes = oxa_reference::DrivePasses(ops);

      Data lib(base, order);
      lib.SetOnlyUniqueReductions(unique);
      const bool failed_before = HasFailure();
      EXPECT_EQ(Preprocessor::RunPasses(lib), reference_passes) << "trial " << trial;
      EXPECT_EQ(lib.GetFixedCount(), ref.fixed_count) << "trial " << trial;
      ExpectSameState(lib, ref);
      if (!failed_before && HasFailure()) {
        ADD_FAILURE() << "trial " << trial << ", n " << n;
        return;
      }
      zero_coupled += ops.zero_coupled_pairs;
      merges += ref.equality_pairs.size() + ref.complement_pairs.size();
      ++trials;
    }
    // The inputs must reach what they are meant to stress.
    if (kind == StressKind::kCancelling || kind == StressKind::kSubnormal) {
      EXPECT_GT(zero_coupled, 20) << "zero-coupled pair successes";
    }
    if (kind == StressKind::kMergeChain || kind == StressKind::kCancelOnMerge) {
      EXPECT_GT(merges, 100u);
    }
    std::printf("[ stress   ] %s: %d runs, %d zero-coupled pair successes, %zu merges\n",
                StressName(kind), trials, zero_coupled, merges);
  }
}

TEST(PreprocessorBitIdentity, StressedRulesAndUpdatesMatchStepByStep) {
  std::mt19937_64 rng(6262);
  for (const StressKind kind : kStressKinds) {
    SCOPED_TRACE(StressName(kind));
    for (int trial = 0; trial < 40; ++trial) {
      const uint32_t n = 2 + static_cast<uint32_t>(rng() % 30);
      const CompactQBP base = StressForm(rng, kind, n);
      std::vector<uint32_t> order = Identity(n);
      RandomGenerator generator(rng());
      UniformRandomBitGenerator bits(generator);
      Shuffle(order, bits);
      CompactQBP work = base;
      oxa_reference::Data ref(work, order);
      Data lib(base, order);
      const bool unique = trial % 2 == 0;
      ref.only_unique_reductions = unique;
      lib.SetOnlyUniqueReductions(unique);
      LockstepOps ops{ref, lib};
      oxa_reference::DrivePasses(ops);
      if (HasFatalFailure()) return;
    }
  }
}

// Sparse random polynomials of a few thousand variables: the whole Process
// against the direct implementation, at sizes where it still runs quickly.
TEST(PreprocessorBitIdentity, LargeSparseProcessMatchesTheDirectImplementation) {
  std::mt19937_64 rng(8080);
  for (int trial = 0; trial < 4; ++trial) {
    const uint32_t n = trial < 2 ? 2000 : 3000;
    const bool integers = trial % 2 == 1;  // ties, or reals
    QuadraticBinaryPolynomial source;
    std::uniform_real_distribution<double> real(-1.0, 1.0);
    const auto draw = [&]() {
      return integers ? static_cast<double>(static_cast<int>(rng() % 7) - 3) : real(rng);
    };
    for (uint32_t v = 0; v < n; ++v) {
      if (rng() % 5 != 0) source.AddTerm(draw(), v, v);
    }
    for (uint32_t k = 0; k < 3 * n; ++k) {
      const uint32_t i = static_cast<uint32_t>(rng() % n);
      const uint32_t j = static_cast<uint32_t>(rng() % n);
      source.AddTerm(draw(), i, j);
    }
    if (trial == 3) source.SetFixedVar(source.GetVarList()[7], true);
    for (const bool unique : {true, false}) {
      const uint64_t seed = rng();
      const auto reference = oxa_reference::Process(source, unique, 2, seed);
      QuadraticBinaryPolynomial q = source;
      Preprocessor preprocessor;
      preprocessor.SetOnlyUniqueReductions(unique);
      preprocessor.SetRandomSeed(seed);
      preprocessor.Process(q);
      EXPECT_EQ(Sorted(q.GetFixedVariables()), reference.fixed) << "trial " << trial;
      EXPECT_EQ(Walk(q.GetFixedVariables()), reference.walk) << "trial " << trial;
      EXPECT_EQ(preprocessor.GetLoopCount(), reference.loop_count) << "trial " << trial;
      EXPECT_EQ(preprocessor.GetNumVarsFixed(), reference.num_vars_fixed) << "trial " << trial;
      EXPECT_GT(reference.num_vars_fixed, 0);
    }
  }
}

}  // namespace
}  // namespace oxa
