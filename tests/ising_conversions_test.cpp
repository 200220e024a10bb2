// Tests of IsingFromQBP and QBPFromIsing: worked cases, energies kept on every
// configuration, round trips, and bit-for-bit agreement with a pair-by-pair
// reference walk that visits every pair of labels with a look-up each.
#include "binary_polynomial/ising_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binary_polynomial/ising_model.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"

namespace oxa {
namespace {

using JTerms = IsingModel::JTerms;
using HTerms = IsingModel::HTerms;
using TermMap = QuadraticBinaryPolynomial::TermMap;

// Copies the double's bytes into an integer, so comparisons see 0.0 and -0.0 as different and a
// NaN as equal to a NaN with the same bit pattern.
uint64_t Bits(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The merged terms of a polynomial as a map (merges its pending terms).
TermMap MergedTerms(QuadraticBinaryPolynomial& q) { return TermMap(q.cbegin(), q.cend()); }

// Bit-for-bit equality of two maps of doubles (NaN and -0.0 included).
template <typename Map>
::testing::AssertionResult SameBits(const Map& expected, const Map& actual) {
  // The size check comes first so that the walk below never steps past the end of expected.
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure()
           << "sizes " << expected.size() << " and " << actual.size();
  }
  // Entries are paired by position, so both maps must list their keys in the same order.
  auto e = expected.begin();
  for (auto a = actual.begin(); a != actual.end(); ++a, ++e) {
    if (e->first != a->first || Bits(e->second) != Bits(a->second)) {
      return ::testing::AssertionFailure() << "entries differ: " << e->second << " and "
                                           << a->second;
    }
  }
  return ::testing::AssertionSuccess();
}

// ------------------------------------------------------------ reference walks

// The conversion to a polynomial as a walk over every pair of labels.
std::unique_ptr<QuadraticBinaryPolynomial> ReferenceQBPFromIsing(const IsingModel& model) {
  // With s = 2x - 1, a field h becomes 2h x - h and a coupling J becomes 4J x_a x_b - 2J x_a - 2J
  // x_b + J. That gives the constant, the linear and the quadratic terms built below.
  auto q = std::make_unique<QuadraticBinaryPolynomial>();
  double c = model.GetConstantTerm();
  std::unordered_map<uint32_t, double> s;
  std::set<uint32_t> labels;
  for (const auto& [k, h] : model.GetHTerms()) {
    labels.insert(k);
    // Results are compared bit for bit with the tested conversion, so the order of these additions
    // matters: fields first, then couplings.
    c = c - h;
  }
  for (const auto& [key, j] : model.GetJTerms()) {
    labels.insert(key.first);
    labels.insert(key.second);
    c = c + j;
    // s[a] collects half of every coupling that touches a, so 4·s[a] below is twice the sum of
    // those couplings.
    s[key.first] = s[key.first] + j / 2.0;
    s[key.second] = j / 2.0 + s[key.second];
  }
  q->SetConstantTerm(c);
  // The labels come out of a std::set in ascending order, so each pair below has a < v[l].
  // GetCoefficient with two equal labels throws, so a pair must never repeat a label.
  const std::vector<uint32_t> v(labels.begin(), labels.end());
  for (size_t k = 0; k < v.size(); ++k) {
    const uint32_t a = v[k];
    for (size_t l = k + 1; l < v.size(); ++l) {
      // One look-up per pair of labels, so the walk is quadratic in the number of labels even when
      // there are few couplings.
      const double j = model.GetCoefficient(a, v[l]);
      // A -0.0 coupling also fails this test and adds no term, while a NaN passes and is added.
      if (j != 0.0) {
        q->AddTerm(j * 4.0, a, v[l]);
      }
    }
    const double h = model.GetCoefficient(a);
    // Worked case: a coupling J = 1 on (1, 2) with constant 3 gives s[1] = s[2] = 0.5, so lin = 0
    // - 2 = -2 for each label and c = 3 + 1 = 4. This matches the FieldAndCoupling test.
    const double lin = (h + h) - 4.0 * s[a];
    if (lin != 0.0) {
      q->AddTerm(lin, a, a);
    }
  }
  return q;
}

// The conversion to an Ising model as a walk over every pair of labels.
std::unique_ptr<IsingModel> ReferenceIsingFromQBP(QuadraticBinaryPolynomial& q) {
  auto model = std::make_unique<IsingModel>();
  // Keys (v[i], v[j]) with i < j are accepted by SetJTerms only when v[i] < v[j].
  const std::vector<uint32_t> v = q.GetVarList();
  const size_t n = v.size();
  double total = 0.0;
  double diagonal = 0.0;
  std::map<uint32_t, double> s;
  JTerms j_terms;
  HTerms h_terms;
  // With x = (s + 1)/2, an off-diagonal w gives w/4 to the coupling, to each field and to the
  // constant. A diagonal w gives w/2 to the field and w/2 to the constant.
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i; j < n; ++j) {
      const double w = q.GetCoefficient(v[i], v[j]);
      total = total + w;
      // s is indexed by position in v, not by label. For i == j both lines add to the same entry,
      // so a diagonal w adds w in all, and the field w/2 comes out of the halving below.
      s[i] = s[i] + w * 0.5;
      s[j] = w * 0.5 + s[j];
      if (i == j) {
        diagonal = w + diagonal;
      } else if (w != 0.0) {
        j_terms[{v[i], v[j]}] = 0.25 * w;
      }
    }
  }
  for (size_t k = 0; k < n; ++k) {
    if (s[k] != 0.0) {
      h_terms[v[k]] = s[k] * 0.5;
    }
  }
  model->SetJTerms(j_terms);
  model->SetHTerms(h_terms);
  // total already holds the diagonal once, so diagonal·0.25 + total·0.25 gives diagonal/2 +
  // off-diagonal/4. For x_1 x_2 alone this is 0 + 0.25. For x_1 alone it is 0.25 + 0.25 = 0.5.
  model->SetConstantTerm((q.GetConstantTerm() + diagonal * 0.25) + total * 0.25);
  return model;
}

// ------------------------------------------------------------ random models

// Labels spread over the whole unsigned range, so that their order is tested too.
std::vector<uint32_t> RandomLabels(std::mt19937& rng, size_t n) {
  std::uniform_int_distribution<uint32_t> any;
  // Both ends of the range are always present, so even n < 2 yields two labels.
  std::set<uint32_t> labels{0u, 4294967295u};
  while (labels.size() < n) {
    // One draw in four spans the whole range and the rest fall below 1000, so repeats happen and
    // the set drops them.
    labels.insert(any(rng) % 4 == 0 ? any(rng) : any(rng) % 1000);
  }
  return std::vector<uint32_t>(labels.begin(), labels.end());
}

// Values of varied magnitude and sign, so that the order of additions shows in
// the last bits; some zeros of either sign and values the polynomial drops.
double RandomValue(std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  // Each special case has a chance of 1 in 10 and the plain range has 6 in 10.
  switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0:
      return 0.0;
    case 1:
      return -0.0;
    case 2:
      // These values are of the size that the TinyResultsAreDroppedByThePolynomial case shows the
      // polynomial dropping.
      return unit(rng) * 1e-17;
    case 3:
      return unit(rng) * 1e6;
    default:
      return unit(rng) * 10.0;
  }
}

// Each field and each ordered pair is kept with probability density. The labels are ascending, so
// every key has first < second, as SetJTerms requires.
IsingModel RandomIsing(std::mt19937& rng, size_t n, double density) {
  const std::vector<uint32_t> labels = RandomLabels(rng, n);
  std::bernoulli_distribution pick(density);
  JTerms j;
  HTerms h;
  for (size_t a = 0; a < labels.size(); ++a) {
    if (pick(rng)) {
      h[labels[a]] = RandomValue(rng);
    }
    for (size_t b = a + 1; b < labels.size(); ++b) {
      if (pick(rng)) {
        j[{labels[a], labels[b]}] = RandomValue(rng);
      }
    }
  }
  IsingModel model;
  model.SetJTerms(j);
  model.SetHTerms(h);
  model.SetConstantTerm(RandomValue(rng));
  return model;
}

// Some terms merged, some still pending, some added twice.
QuadraticBinaryPolynomial RandomQBP(std::mt19937& rng, size_t n, double density) {
  const std::vector<uint32_t> labels = RandomLabels(rng, n);
  std::bernoulli_distribution pick(density);
  QuadraticBinaryPolynomial q;
  // Round 0 is merged by FlushBuffer, and round 1 stays pending. A pair picked in both rounds ends
  // up as one merged term plus a pending one.
  for (int round = 0; round < 2; ++round) {
    for (size_t a = 0; a < labels.size(); ++a) {
      for (size_t b = a; b < labels.size(); ++b) {
        if (pick(rng)) {
          // Passing labels[b] first, with b >= a, gives the larger label first. Pairs with b == a
          // are linear terms.
          q.AddTerm(RandomValue(rng), labels[b], labels[a]);
        }
      }
    }
    if (round == 0) {
      q.FlushBuffer();
    }
  }
  q.SetConstantTerm(RandomValue(rng));
  return q;
}

// ------------------------------------------------------------ energies

double IsingEnergy(const IsingModel& model, const std::map<uint32_t, int>& spins) {
  double energy = model.GetConstantTerm();
  for (const auto& [k, h] : model.GetHTerms()) {
    // at() throws for a label that has no spin, so the spins must cover every label of the model.
    energy += h * spins.at(k);
  }
  for (const auto& [key, j] : model.GetJTerms()) {
    energy += j * spins.at(key.first) * spins.at(key.second);
  }
  return energy;
}

double PolynomialEnergy(QuadraticBinaryPolynomial& q, const std::map<uint32_t, int>& spins) {
  double energy = q.GetConstantTerm();
  for (auto it = q.cbegin(); it != q.cend(); ++it) {
    // A diagonal entry (i, i) counts when x_i = 1, which is the binary rule x² = x.
    if (spins.at(it->first.first) == 1 && spins.at(it->first.second) == 1) {
      energy += it->second;
    }
  }
  return energy;
}

// Compares both energies on every spin assignment of the given labels.
void ExpectSameEnergies(const IsingModel& model, QuadraticBinaryPolynomial& q,
                        const std::vector<uint32_t>& labels) {
  // The cap keeps the loop at 4096 configurations or fewer and keeps the shift in range.
  ASSERT_LE(labels.size(), 12u);
  for (uint32_t mask = 0; mask < (1u << labels.size()); ++mask) {
    std::map<uint32_t, int> spins;
    for (size_t k = 0; k < labels.size(); ++k) {
      spins[labels[k]] = (mask >> k) & 1u ? 1 : -1;  // x = 1 is s = +1
    }
    const double ising = IsingEnergy(model, spins);
    // The tolerance is relative, so large coefficients such as 1e6 still compare with a sensible
    // margin.
    ASSERT_NEAR(PolynomialEnergy(q, spins), ising, 1e-9 * (1.0 + std::fabs(ising)))
        << "configuration " << mask;
  }
}

// Labels of zero entries count too, because the maps hold them.
std::vector<uint32_t> IsingLabels(const IsingModel& model) {
  std::set<uint32_t> labels;
  for (const auto& [k, h] : model.GetHTerms()) labels.insert(k);
  for (const auto& [key, j] : model.GetJTerms()) {
    labels.insert(key.first);
    labels.insert(key.second);
  }
  return std::vector<uint32_t>(labels.begin(), labels.end());
}

// ------------------------------------------------------------ worked cases

TEST(QBPFromIsing, EmptyModelKeepsTheConstant) {
  IsingModel model;
  model.SetConstantTerm(2.5);
  auto q = QBPFromIsing(model);
  EXPECT_TRUE(MergedTerms(*q).empty());
  EXPECT_TRUE(q->GetVarList().empty());
  EXPECT_EQ(q->GetConstantTerm(), 2.5);
  EXPECT_TRUE(q->GetFixedVariables().empty());
}

TEST(QBPFromIsing, FieldAndCoupling) {
  IsingModel field;
  field.AddTerm(1.0, 1);
  field.SetConstantTerm(3.0);
  // h = 1 gives 2x_1 - 1, so the linear term is 2 and the constant is 3 - 1 = 2.
  auto q = QBPFromIsing(field);
  EXPECT_EQ(MergedTerms(*q), (TermMap{{{1, 1}, 2.0}}));
  EXPECT_EQ(q->GetConstantTerm(), 2.0);

  IsingModel coupling;
  coupling.AddTerm(1.0, 2, 1);
  coupling.SetConstantTerm(3.0);
  // J = 1 gives 4x_1x_2 - 2x_1 - 2x_2 + 1, so the constant becomes 3 + 1 = 4.
  q = QBPFromIsing(coupling);
  EXPECT_EQ(MergedTerms(*q), (TermMap{{{1, 1}, -2.0}, {{1, 2}, 4.0}, {{2, 2}, -2.0}}));
  EXPECT_EQ(q->GetConstantTerm(), 4.0);
}

// Zero entries add nothing: a label with only a zero field is no variable,
// and one whose terms cancel leaves no linear term.
TEST(QBPFromIsing, ZeroEntriesAddNothing) {
  IsingModel model;
  model.SetHTerms(HTerms{{5, 0.0}, {1, 1.0}});
  model.SetJTerms(JTerms{{{1, 2}, 1.0}, {{3, 4}, -0.0}});
  auto q = QBPFromIsing(model);
  // x_1: 2·1 - 2·1 = 0; x_2: -2.
  EXPECT_EQ(MergedTerms(*q), (TermMap{{{1, 2}, 4.0}, {{2, 2}, -2.0}}));
  // Label 1 stays a variable through its coupling, while labels 3, 4 and 5 had only zeros and do
  // not appear.
  EXPECT_EQ(q->GetVarList(), (std::vector<uint32_t>{1, 2}));
}

TEST(QBPFromIsing, TinyResultsAreDroppedByThePolynomial) {
  IsingModel model;
  model.AddTerm(1e-17, 1, 2);
  // The coupling yields 4e-17 and -2e-17 terms, which the polynomial drops, while the constant
  // 1e-17 is kept.
  auto q = QBPFromIsing(model);
  EXPECT_TRUE(MergedTerms(*q).empty());
  EXPECT_EQ(q->GetConstantTerm(), 1e-17);
}

TEST(IsingFromQBP, EmptyPolynomialKeepsTheConstant) {
  QuadraticBinaryPolynomial q;
  q.SetConstantTerm(-1.5);
  auto model = IsingFromQBP(q);
  EXPECT_TRUE(model->GetJTerms().empty());
  EXPECT_TRUE(model->GetHTerms().empty());
  EXPECT_EQ(model->GetConstantTerm(), -1.5);
}

TEST(IsingFromQBP, WorkedCases) {
  struct Case {
    const char* name;
    std::vector<std::tuple<double, uint32_t, uint32_t>> terms;
    JTerms j;
    HTerms h;
    double constant;
  };
  // All the values are binary fractions, so exact equality is safe. In the third case h_1 = 2/2 -
  // 1/4 - 1/4 = 0.5 and the constant is 1 - 2/4 = 0.5.
  const Case cases[] = {
      {"x_1", {{1.0, 1, 1}}, {}, {{1, 0.5}}, 0.5},
      {"x_1 x_2", {{1.0, 1, 2}}, {{{1, 2}, 0.25}}, {{1, 0.25}, {2, 0.25}}, 0.25},
      {"2 x_1 - x_1 x_2 - x_1 x_3",
       {{2.0, 1, 1}, {-1.0, 2, 1}, {-1.0, 1, 3}},
       {{{1, 2}, -0.25}, {{1, 3}, -0.25}},
       {{1, 0.5}, {2, -0.25}, {3, -0.25}},
       0.5},
      // h_1 comes out exactly 0 and gets no entry; the coupling stays.
      {"-0.5 x_1 + x_1 x_2", {{-0.5, 1, 1}, {1.0, 1, 2}}, {{{1, 2}, 0.25}}, {{2, 0.25}}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuadraticBinaryPolynomial q;
    for (const auto& [w, i, j] : c.terms) q.AddTerm(w, i, j);
    auto model = IsingFromQBP(q);
    EXPECT_EQ(model->GetJTerms(), c.j);
    EXPECT_EQ(model->GetHTerms(), c.h);
    EXPECT_EQ(model->GetConstantTerm(), c.constant);
  }
}

TEST(IsingFromQBP, FixedValuesAreIgnored) {
  QuadraticBinaryPolynomial q;
  q.AddTerm(2.0, 1, 1);
  q.AddTerm(-3.0, 1, 2);
  const auto free_model = IsingFromQBP(q);
  // Fixing variables must not change the converted model.
  q.SetFixedVar(1, true);
  q.SetFixedVar(2, false);
  EXPECT_EQ(*IsingFromQBP(q), *free_model);
}

// Reading merges the pending terms and changes the polynomial in no other way.
TEST(IsingFromQBP, LeavesThePolynomialAsItWas) {
  QuadraticBinaryPolynomial q;
  // The terms on (3, 1) and (1, 3) merge into one entry (1, 3) with value 3.
  q.AddTerm(1.0, 3, 1);
  q.AddTerm(2.0, 1, 3);
  q.AddTerm(-1.0, 2, 2);
  q.SetConstantTerm(4.0);
  q.SetFixedVar(2, true);
  // The returned model is discarded; only the effect on q is checked.
  IsingFromQBP(q);
  EXPECT_EQ(MergedTerms(q), (TermMap{{{1, 3}, 3.0}, {{2, 2}, -1.0}}));
  EXPECT_EQ(q.GetConstantTerm(), 4.0);
  EXPECT_EQ(q.GetFixedVariables().size(), 1u);
}

// ------------------------------------------------------------ energies and round trips

class IsingConversionsRandom : public ::testing::Test {
 protected:
  // A fixed seed makes every random case repeat from run to run.
  std::mt19937 rng_{20261214u};
};

TEST_F(IsingConversionsRandom, QBPFromIsingKeepsEnergies) {
  for (int round = 0; round < 20; ++round) {
    // 2 + round % 9 keeps the count at 10 labels or fewer, well under the cap of 12 in
    // ExpectSameEnergies.
    const IsingModel model = RandomIsing(rng_, 2 + round % 9, 0.6);
    auto q = QBPFromIsing(model);
    ExpectSameEnergies(model, *q, IsingLabels(model));
  }
}

TEST_F(IsingConversionsRandom, IsingFromQBPKeepsEnergies) {
  for (int round = 0; round < 20; ++round) {
    QuadraticBinaryPolynomial q = RandomQBP(rng_, 2 + round % 9, 0.4);
    auto model = IsingFromQBP(q);
    ExpectSameEnergies(*model, q, q.GetVarList());
  }
}

// Up to rounding, less the entries that held 0.0.
TEST_F(IsingConversionsRandom, RoundTripGivesTheModelBack) {
  for (int round = 0; round < 20; ++round) {
    IsingModel model = RandomIsing(rng_, 10, 0.5);
    auto q = QBPFromIsing(model);
    auto back = IsingFromQBP(*q);
    EXPECT_NEAR(back->GetConstantTerm(), model.GetConstantTerm(), 1e-6);
    for (const auto& [key, j] : model.GetJTerms()) {
      // A coupling survives the round trip only if its 4J term was kept. Zero couplings and
      // 1e-17-scale ones lose their entry.
      EXPECT_NEAR(back->GetCoefficient(key.first, key.second), j, 1e-9) << key.first;
      EXPECT_EQ(back->HasTerm(key.first, key.second), std::fabs(j) > 1e-16);
    }
    // Fields are checked in both directions because zero fields vanish on the way back.
    for (const auto& [k, h] : back->GetHTerms()) {
      EXPECT_NEAR(h, model.GetCoefficient(k), 1e-6);
    }
    for (const auto& [k, h] : model.GetHTerms()) {
      EXPECT_NEAR(back->GetCoefficient(k), h, 1e-6);
    }
  }
}

// ------------------------------------------------------------ reference walks

TEST_F(IsingConversionsRandom, QBPFromIsingMatchesThePairWalk) {
  for (int round = 0; round < 30; ++round) {
    // With up to 60 labels the energies cannot be enumerated, so agreement is checked bit for bit
    // against the pair walk instead.
    const size_t n = 2 + static_cast<size_t>(round) * 2;
    const IsingModel model = RandomIsing(rng_, n, round % 3 == 0 ? 0.9 : 0.15);
    auto fast = QBPFromIsing(model);
    auto slow = ReferenceQBPFromIsing(model);
    EXPECT_EQ(Bits(fast->GetConstantTerm()), Bits(slow->GetConstantTerm()));
    EXPECT_TRUE(SameBits(MergedTerms(*slow), MergedTerms(*fast)));
    EXPECT_EQ(fast->GetVarList(), slow->GetVarList());
  }
}

TEST_F(IsingConversionsRandom, IsingFromQBPMatchesThePairWalk) {
  for (int round = 0; round < 30; ++round) {
    const size_t n = 2 + static_cast<size_t>(round) * 2;
    QuadraticBinaryPolynomial q = RandomQBP(rng_, n, round % 3 == 0 ? 0.9 : 0.1);
    auto fast = IsingFromQBP(q);
    auto slow = ReferenceIsingFromQBP(q);
    EXPECT_EQ(Bits(fast->GetConstantTerm()), Bits(slow->GetConstantTerm()));
    EXPECT_TRUE(SameBits(slow->GetJTerms(), fast->GetJTerms()));
    EXPECT_TRUE(SameBits(slow->GetHTerms(), fast->GetHTerms()));
  }
}

// Values that stress the walk: NaN and infinities, and merged entries that
// hold -0.0 or a value too small to count (scaling does not sweep them).
TEST(IsingConversionsPairWalk, SpecialValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  QuadraticBinaryPolynomial q;
  q.AddTerm(3e-16, 1, 2);
  q.AddTerm(-3e-16, 2, 2);
  q.AddTerm(0.4, 5, 6);
  q.AddTerm(1e250, 3, 3);
  q.AddTerm(nan, 3, 7);
  q.AddTerm(inf, 4, 9);
  q.AddTerm(-2e300, 9, 9);
  q.SetConstantTerm(1.0);
  // Terms are merged before scaling so that the scaling acts on stored entries.
  q.FlushBuffer();
  // Scaled by 1e-315 in all: +-3e-16 underflow to 0.0 and -0.0, 0.4 becomes subnormal.
  for (int k = 0; k < 21; ++k) {
    q.Multiply(1e-15);
  }
  // These asserts confirm the setup: the zeros are still stored entries, and 0.4 did not underflow
  // to zero.
  ASSERT_EQ(Bits(q.GetCoefficient(2, 2)), Bits(-0.0));
  ASSERT_EQ(Bits(q.GetCoefficient(1, 2)), Bits(0.0));
  ASSERT_TRUE(q.HasTerm(1, 2));
  ASSERT_NE(q.GetCoefficient(5, 6), 0.0);
  auto fast = IsingFromQBP(q);
  auto slow = ReferenceIsingFromQBP(q);
  EXPECT_EQ(Bits(fast->GetConstantTerm()), Bits(slow->GetConstantTerm()));
  EXPECT_TRUE(SameBits(slow->GetJTerms(), fast->GetJTerms()));
  EXPECT_TRUE(SameBits(slow->GetHTerms(), fast->GetHTerms()));
  EXPECT_FALSE(fast->HasTerm(1, 2));  // a coupling of exactly 0.0 gets no entry

  IsingModel model;
  // These entries cover a NaN coupling, a -0.0 coupling, an infinity and the largest label.
  model.SetJTerms(JTerms{{{1, 2}, nan}, {{2, 5}, -0.0}, {{3, 4}, inf}, {{4, 4294967295u}, 1.0}});
  model.SetHTerms(HTerms{{0, -inf}, {5, 0.0}, {7, 1e-300}});
  auto fast_q = QBPFromIsing(model);
  auto slow_q = ReferenceQBPFromIsing(model);
  EXPECT_EQ(Bits(fast_q->GetConstantTerm()), Bits(slow_q->GetConstantTerm()));
  EXPECT_TRUE(SameBits(MergedTerms(*slow_q), MergedTerms(*fast_q)));
}

}  // namespace
}  // namespace oxa
