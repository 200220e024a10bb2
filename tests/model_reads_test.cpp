// Tests of reads between single changes: the quadratic polynomial and the Ising
// model keep counts and indexes so that a read costs what changed since the last
// one. Their results must be those of the plain algorithms: the quadratic
// polynomial is compared bit for bit with a transcription of its store that
// sweeps the whole map at every merge and scans every key for a label's last
// term, built with a read after every step and in one batch; the Ising model's
// kept variable count with a count of its maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binary_polynomial/ising_model.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "quadratic_binary_polynomial_reference.h"

namespace oxa {
namespace {

using Reference = oxa_reference::QuadraticStore;

constexpr double kEpsilon = 2.220446049250313e-16;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// --- Quadratic polynomial ---------------------------------------------------

enum class Kind {
  kAdd,
  kSet,
  kRemoveTerm,
  kRemoveVar,
  kMultiply,
  kFix,
  kUnfix,
  kSquare,
  kSumSelf,
  kClear,
  // Reads: their results are compared.
  kHasTerm,
  kCoefficient,
  kNumTerms,
  kNumVars,
  kVarList,
  kDegree,
};

struct Step {
  Kind kind;
  double value = 0.0;
  uint32_t a = 0;
  uint32_t b = 0;
};

Step Add(double c, uint32_t a, uint32_t b) { return {Kind::kAdd, c, a, b}; }
Step Set(double c, uint32_t a, uint32_t b) { return {Kind::kSet, c, a, b}; }
Step RemoveTerm(uint32_t a, uint32_t b) { return {Kind::kRemoveTerm, 0.0, a, b}; }
Step RemoveVar(uint32_t v) { return {Kind::kRemoveVar, 0.0, v, v}; }
Step Multiply(double factor) { return {Kind::kMultiply, factor}; }
Step Fix(uint32_t v, bool value) { return {Kind::kFix, value ? 1.0 : 0.0, v, v}; }
Step Unfix(uint32_t v) { return {Kind::kUnfix, 0.0, v, v}; }
Step Read(Kind kind, uint32_t a = 0, uint32_t b = 0) { return {kind, 0.0, a, b}; }
Step Square() { return {Kind::kSquare}; }

// Fixing and squaring: false where the step is refused (the library throws,
// the transcription says so).
bool FixVariable(QuadraticBinaryPolynomial& p, uint32_t v, bool value) {
  try {
    p.SetFixedVar(v, value);
  } catch (const std::invalid_argument&) {
    return false;
  }
  return true;
}
bool FixVariable(Reference& r, uint32_t v, bool value) { return r.SetFixedVar(v, value); }
bool SquareIt(QuadraticBinaryPolynomial& p) {
  try {
    p.Square();
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}
bool SquareIt(Reference& r) { return r.Square(); }

// The result of a step as numbers compared bit for bit (empty for a write; a
// refused write gives {-1}).
template <typename Model>
std::vector<double> Apply(Model& m, const Step& s) {
  switch (s.kind) {
    case Kind::kAdd: m.AddTerm(s.value, s.a, s.b); return {};
    case Kind::kSet: m.SetCoefficient(s.value, s.a, s.b); return {};
    case Kind::kRemoveTerm: m.RemoveTerm(s.a, s.b); return {};
    case Kind::kRemoveVar: m.RemoveVar(s.a); return {};
    case Kind::kMultiply: m.Multiply(s.value); return {};
    case Kind::kFix:
      return FixVariable(m, s.a, s.value != 0.0) ? std::vector<double>{} : std::vector<double>{-1};
    case Kind::kUnfix: m.RemoveFixedVar(s.a); return {};
    case Kind::kSquare: return SquareIt(m) ? std::vector<double>{} : std::vector<double>{-1};
    case Kind::kSumSelf: m.Sum(m); return {};
    case Kind::kClear: m.Clear(); return {};
    case Kind::kHasTerm: return {m.HasTerm(s.a, s.b) ? 1.0 : 0.0};
    case Kind::kCoefficient: return {m.GetCoefficient(s.a, s.b)};
    case Kind::kNumTerms: return {static_cast<double>(m.GetNumTerms())};
    case Kind::kNumVars: return {static_cast<double>(m.GetNumVars())};
    case Kind::kVarList: {
      const auto labels = m.GetVarList();
      return std::vector<double>(labels.begin(), labels.end());
    }
    case Kind::kDegree: return {static_cast<double>(m.GetDegree())};
  }
  return {};
}

std::vector<uint64_t> AllBits(const std::vector<double>& values) {
  std::vector<uint64_t> bits;
  for (const double value : values) bits.push_back(Bits(value));
  return bits;
}

// The fixed values in the order a walk of the table lists them, which is the
// order of fixed_vars and of a saved file.
using FixedInOrder = std::vector<std::pair<uint32_t, bool>>;

FixedInOrder InOrder(const std::unordered_map<uint32_t, bool>& fixed) {
  return FixedInOrder(fixed.begin(), fixed.end());
}

// What a reader sees of a polynomial: the fixed values and the constant before
// any merge, then the counts, variables, degree and merged terms.
struct Snapshot {
  FixedInOrder fixed_before_merge;
  uint64_t constant = 0;
  size_t num_terms = 0;
  std::vector<uint32_t> variables;
  int degree = 0;
  std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint64_t>> terms;  // key, value bits
  FixedInOrder fixed;

  bool operator==(const Snapshot& o) const {
    return fixed_before_merge == o.fixed_before_merge && constant == o.constant &&
           num_terms == o.num_terms && variables == o.variables && degree == o.degree &&
           terms == o.terms && fixed == o.fixed;
  }
};

std::string Describe(const Snapshot& s) {
  std::string text = "terms:";
  for (const auto& [key, bits] : s.terms) {
    text += " (" + std::to_string(key.first) + "," + std::to_string(key.second) + ")";
  }
  text += " variables:";
  for (const uint32_t v : s.variables) text += " " + std::to_string(v);
  text += " fixed:" + std::to_string(s.fixed.size()) + " degree:" + std::to_string(s.degree);
  return text;
}

using TermBits = std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint64_t>>;

TermBits MergedTermBits(QuadraticBinaryPolynomial& p) {
  TermBits terms;
  for (auto it = p.cbegin(); it != p.cend(); ++it) terms.emplace_back(it->first, Bits(it->second));
  return terms;
}

TermBits MergedTermBits(Reference& r) {
  r.FlushBuffer();
  TermBits terms;
  for (const auto& [key, value] : r.terms()) terms.emplace_back(key, Bits(value));
  return terms;
}

template <typename Model>
Snapshot Take(Model& m) {
  Snapshot s;
  s.fixed_before_merge = InOrder(m.GetFixedVariables());
  s.constant = Bits(m.GetConstantTerm());
  s.num_terms = m.GetNumTerms();
  s.variables = m.GetVarList();
  s.degree = m.GetDegree();
  s.terms = MergedTermBits(m);
  s.fixed = InOrder(m.GetFixedVariables());
  return s;
}

// How the polynomial starts before a case's steps.
enum class Start {
  kEmpty,
  // A chain of 200 terms on labels far from the case's, and enough removals of
  // absent terms that the neighbour lists are kept from the start.
  kWithLists,
};

void Prepare(Start start, QuadraticBinaryPolynomial& p, Reference& r) {
  if (start == Start::kEmpty) return;
  for (uint32_t k = 0; k < 200; ++k) {
    p.AddTerm(1.0 + k, 1000 + k, 1001 + k);
    r.AddTerm(1.0 + k, 1000 + k, 1001 + k);
  }
  for (int k = 0; k < 6; ++k) {
    p.RemoveTerm(5000, 5001);
    r.RemoveTerm(5000, 5001);
  }
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  // The polynomial built with a read after every step equals the one built in
  // one batch (true for adds; not where Multiply's zeros meet a merge).
  bool same_both_ways;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"adds",
       {Add(1, 0, 1), Add(2, 1, 2), Add(0.5, 0, 0), Add(1, 1, 0), Add(3, 2, 3), Add(1, 3, 3),
        Add(0.25, 3, 0)},
       true},
      {"cancelling adds",
       {Add(1, 0, 1), Add(2, 1, 2), Add(-1, 1, 0), Add(1, 2, 3), Add(-2, 2, 1), Add(5, 4, 4),
        Add(-5, 4, 4), Add(1, 3, 3), Add(-1, 2, 3)},
       true},
      {"cancelling adds of a hub's terms",
       {Add(1, 9, 1), Add(1, 9, 2), Add(1, 9, 3), Add(1, 0, 9), Add(-1, 9, 1), Add(-1, 9, 3),
        Add(-1, 2, 9), Add(-1, 0, 9)},
       true},
      {"multiply zeros, then reads without pending terms",
       {Add(1e-10, 0, 0), Add(1e-10, 0, 1), Add(1, 2, 3), Read(Kind::kNumTerms), Multiply(1e-10),
        Read(Kind::kHasTerm, 0, 0), Read(Kind::kHasTerm, 1, 0), Read(Kind::kNumTerms),
        Read(Kind::kDegree), Read(Kind::kVarList), Read(Kind::kCoefficient, 0, 1)},
       false},
      {"multiply zeros, then a merge with pending terms",
       {Add(1e-10, 0, 0), Add(1e-10, 0, 1), Add(1, 2, 3), Fix(0, true), Read(Kind::kNumTerms),
        Multiply(1e-10), Add(1, 5, 5), Read(Kind::kNumTerms), Read(Kind::kVarList),
        Read(Kind::kDegree)},
       false},
      {"multiply zeros, a new product, then a pending term",
       {Add(1e-10, 0, 1), Add(1e-20, 2, 2), Add(1, 3, 4), Read(Kind::kNumTerms), Multiply(1e-10),
        Multiply(1e10), Multiply(1e-7), Set(2, 0, 1), Read(Kind::kDegree), Add(1, 6, 6),
        Read(Kind::kVarList)},
       false},
      {"multiply zeros, then removals",
       {Add(1e-10, 0, 1), Add(1e-10, 1, 1), Add(1, 1, 2), Read(Kind::kNumTerms), Multiply(1e-10),
        RemoveTerm(1, 2), Read(Kind::kVarList), RemoveVar(0), Read(Kind::kNumTerms),
        Add(1, 7, 7), Read(Kind::kVarList)},
       false},
      {"a pending term multiplied to zero",
       {Add(1, 0, 0), Read(Kind::kNumTerms), Add(1e-10, 1, 2), Multiply(1e-10),
        Read(Kind::kVarList), Read(Kind::kNumTerms)},
       false},
      {"a fixed variable whose last term cancels",
       {Add(1, 4, 5), Fix(5, true), Add(1, 3, 5), Add(-1, 4, 5), Read(Kind::kNumVars),
        Add(-1, 3, 5), Fix(4, false), Read(Kind::kNumVars), Fix(5, false)},
       false},
      {"a fixed variable whose last term is removed",
       {Add(1, 4, 5), Add(1, 5, 6), Fix(5, true), Fix(6, true), RemoveTerm(6, 5),
        Read(Kind::kVarList), RemoveTerm(5, 4), Read(Kind::kVarList), Fix(5, true)},
       false},
      {"remove_var of a hub",
       {Add(1, 0, 5), Add(1, 1, 5), Add(1, 5, 5), Add(1, 5, 8), Add(1, 5, 9), Add(1, 1, 2),
        Add(1, 8, 8), Fix(0, true), Fix(1, true), Fix(8, false), Fix(9, true), RemoveVar(5),
        Read(Kind::kVarList), Read(Kind::kDegree), RemoveVar(5), RemoveVar(42)},
       false},
      {"remove_var with its terms still pending",
       {Add(1, 0, 1), Add(1, 1, 2), Read(Kind::kNumTerms), Add(2, 2, 3), Add(1, 3, 3),
        Add(-1, 0, 1), RemoveVar(2), Read(Kind::kVarList), RemoveVar(3), Read(Kind::kNumTerms)},
       false},
      {"degree and counts after removals",
       {Add(1, 0, 1), Add(1, 1, 1), Add(2, 2, 3), Read(Kind::kDegree), RemoveTerm(0, 1),
        Read(Kind::kDegree), Read(Kind::kNumVars), RemoveTerm(2, 3), Read(Kind::kDegree),
        Read(Kind::kNumTerms), RemoveVar(1), Read(Kind::kDegree), Set(3, 4, 5), Read(Kind::kDegree),
        Set(0.0, 5, 4), Read(Kind::kDegree), Read(Kind::kVarList)},
       false},
      {"square, sum with itself and clear",
       {Add(1, 0, 0), Add(2, 1, 1), Add(-1, 2, 2), Fix(1, true), Square(), Read(Kind::kDegree),
        Read(Kind::kVarList), Add(1e-10, 3, 3), Square(), Read(Kind::kNumTerms), Square(),
        Step{Kind::kSumSelf}, Read(Kind::kCoefficient, 0, 1), Step{Kind::kClear},
        Read(Kind::kDegree), Add(1, 2, 3), Read(Kind::kDegree)},
       false},
      // The square keeps the polynomial's own table of fixed values, emptied,
      // so values fixed afterwards are listed in the order that table gives.
      {"values fixed after a square", [] {
         std::vector<Step> steps;
         for (uint32_t v = 0; v < 14; ++v) steps.push_back(Add(1, v, v));
         for (uint32_t v = 0; v < 14; ++v) steps.push_back(Fix(v, true));
         steps.push_back(Square());
         for (const uint32_t v : {0u, 1u, 13u}) steps.push_back(Fix(v, true));
         return steps;
       }(),
       false},
  };
  return cases;
}

void ExpectSameSnapshot(QuadraticBinaryPolynomial& p, Reference& r, const std::string& where) {
  const Snapshot mine = Take(p);
  const Snapshot reference = Take(r);
  EXPECT_TRUE(mine == reference) << where << "\n  " << Describe(mine) << "\n  "
                                 << Describe(reference);
}

// Runs the case's steps on both; interleaved, everything is read after each step.
void RunCase(const Case& c, Start start, bool interleaved, QuadraticBinaryPolynomial& p, Reference& r) {
  Prepare(start, p, r);
  for (size_t k = 0; k < c.steps.size(); ++k) {
    EXPECT_EQ(AllBits(Apply(p, c.steps[k])), AllBits(Apply(r, c.steps[k]))) << "step " << k;
    if (interleaved) ExpectSameSnapshot(p, r, "after step " + std::to_string(k));
  }
  ExpectSameSnapshot(p, r, "at the end");
}

class InterleavedAndBatch : public ::testing::TestWithParam<std::tuple<size_t, Start>> {};

TEST_P(InterleavedAndBatch, MatchTheStoreAsStated) {
  const Case& c = Cases()[std::get<0>(GetParam())];
  const Start start = std::get<1>(GetParam());
  SCOPED_TRACE(c.name);
  QuadraticBinaryPolynomial interleaved;
  Reference interleaved_reference;
  RunCase(c, start, true, interleaved, interleaved_reference);
  QuadraticBinaryPolynomial batch;
  Reference batch_reference;
  RunCase(c, start, false, batch, batch_reference);
  if (c.same_both_ways) {
    EXPECT_TRUE(Take(interleaved) == Take(batch));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterleavedAndBatch,
    ::testing::Combine(::testing::Range<size_t>(0, Cases().size()),
                       ::testing::Values(Start::kEmpty, Start::kWithLists)),
    [](const ::testing::TestParamInfo<std::tuple<size_t, Start>>& info) {
      std::string name = Cases()[std::get<0>(info.param)].name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name + (std::get<1>(info.param) == Start::kEmpty ? "_empty" : "_with_lists");
    });

// Long random runs over few labels (many collisions, cancellations and lost
// last terms) and over more (large enough maps that the neighbour lists are
// built, go out of date and are built again), with copies and moves on the way.
TEST(QuadraticRandomRun, EveryReadMatchesTheStoreAsStated) {
  const std::vector<double> coefficients = {1.0, -1.0, 2.0, -2.0, 0.5, 1e-10, -1e-10, kEpsilon,
                                            3.0, -3.0, 1e-20};
  const std::vector<double> factors = {2.0, 0.5, -1.0, 1e-10, 1e10, 1e-7};
  for (const uint32_t labels : {6u, 40u, 300u}) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("labels " + std::to_string(labels) + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      const auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
      const auto label = [&]() { return static_cast<uint32_t>(pick(labels)); };
      QuadraticBinaryPolynomial p;
      Reference r;
      for (int k = 0; k < 6000 && !::testing::Test::HasFailure(); ++k) {
        Step s;
        const size_t roll = pick(100);
        if (roll < 45) {
          s = Add(coefficients[pick(coefficients.size())], label(), label());
        } else if (roll < 50) {
          s = Set(coefficients[pick(coefficients.size())], label(), label());
        } else if (roll < 57) {
          s = RemoveTerm(label(), label());
        } else if (roll < 60) {
          s = RemoveVar(label());
        } else if (roll < 61) {
          s = Multiply(factors[pick(factors.size())]);
        } else if (roll < 65) {
          s = Fix(label(), pick(2) == 0);
        } else if (roll < 66) {
          s = Unfix(label());
        } else {
          const Kind reads[] = {Kind::kHasTerm, Kind::kCoefficient, Kind::kNumTerms,
                                Kind::kNumVars, Kind::kDegree,      Kind::kVarList};
          s = Read(reads[pick(6)], label(), label());
        }
        EXPECT_EQ(AllBits(Apply(p, s)), AllBits(Apply(r, s))) << "step " << k;
        EXPECT_EQ(InOrder(p.GetFixedVariables()), InOrder(r.GetFixedVariables())) << "step " << k;
        if (k % 500 == 499) {
          QuadraticBinaryPolynomial copy(p);  // the copy goes on with the lists as they are
          p = std::move(copy);
          QuadraticBinaryPolynomial moved(std::move(p));
          p = moved;
        }
      }
      EXPECT_TRUE(Take(p) == Take(r));
    }
  }
}

TEST(QuadraticMoves, TheSourceIsEmptyAndUsable) {
  QuadraticBinaryPolynomial source;
  for (uint32_t k = 0; k < 100; ++k) source.AddTerm(1.0, k, k + 1);
  for (int k = 0; k < 6; ++k) source.RemoveTerm(500, 501);  // the lists are kept
  source.SetConstantTerm(3.0);
  QuadraticBinaryPolynomial target(std::move(source));
  EXPECT_EQ(source.GetDegree(), 0);
  EXPECT_EQ(source.GetNumVars(), 0u);
  EXPECT_EQ(source.GetConstantTerm(), 3.0);
  source.AddTerm(1.0, 7, 7);
  EXPECT_EQ(source.GetDegree(), 1);
  source.RemoveVar(7);
  EXPECT_EQ(source.GetNumVars(), 0u);

  QuadraticBinaryPolynomial assigned;
  assigned = std::move(target);
  EXPECT_EQ(target.GetDegree(), 0);
  EXPECT_EQ(assigned.GetDegree(), 2);
  assigned.RemoveVar(50);
  EXPECT_EQ(assigned.GetNumVars(), 100u);
  EXPECT_FALSE(assigned.HasTerm(49, 50));
}

// A value written through a mutable iterator that counts as zero is swept at the
// next merge with pending terms, as the zeros that Multiply leaves.
TEST(QuadraticIterators, AZeroWrittenThroughAnIteratorIsSweptAtTheNextMerge) {
  QuadraticBinaryPolynomial p;
  p.AddTerm(1.0, 0, 1);
  p.AddTerm(1.0, 2, 2);
  p.begin()->second = 0.0;
  EXPECT_TRUE(p.HasTerm(0, 1));
  p.AddTerm(1.0, 3, 3);
  EXPECT_FALSE(p.HasTerm(0, 1));
  EXPECT_EQ(p.GetVarList(), (std::vector<uint32_t>{2, 3}));
}

// --- Ising model --------------------------------------------------------------

uint32_t CountedVariables(const IsingModel& m) {
  std::vector<uint32_t> labels;
  for (const auto& [label, value] : m.GetHTerms()) labels.push_back(label);
  for (const auto& [key, value] : m.GetJTerms()) {
    labels.push_back(key.first);
    labels.push_back(key.second);
  }
  std::sort(labels.begin(), labels.end());
  return static_cast<uint32_t>(std::unique(labels.begin(), labels.end()) - labels.begin());
}

struct IsingStep {
  enum Kind { kField, kCoupling, kSum, kSumSelf, kSetJ, kSetH, kScale, kFit } kind;
  double value = 0.0;
  uint32_t a = 0;
  uint32_t b = 0;
};

void ApplyIsing(IsingModel& m, const IsingStep& s) {
  switch (s.kind) {
    case IsingStep::kField: m.AddTerm(s.value, s.a); break;
    case IsingStep::kCoupling: m.AddTerm(s.value, s.a, s.b); break;
    case IsingStep::kSum: {
      IsingModel other;
      other.AddTerm(s.value, s.a, s.b);
      other.AddTerm(s.value, s.b);
      other.AddTerm(s.value, s.a + 1, s.b + 2);
      m.Sum(other);
      break;
    }
    case IsingStep::kSumSelf: m.Sum(m); break;
    case IsingStep::kSetJ: m.SetJTerms(IsingModel::JTerms{{{s.a, s.b}, s.value}}); break;
    case IsingStep::kSetH: m.SetHTerms(IsingModel::HTerms{{s.a, s.value}, {s.b, 0.0}}); break;
    case IsingStep::kScale: m.MultiplyScalar(s.value); break;
    case IsingStep::kFit: m.FitIntoRange(s.value, s.value); break;
  }
}

TEST(IsingVarCount, KeptCountMatchesACountOfTheMaps) {
  const std::vector<IsingStep> steps = {
      {IsingStep::kField, 1.0, 5},        {IsingStep::kCoupling, 1.0, 5, 7},
      {IsingStep::kCoupling, 0.0, 8, 9},  {IsingStep::kCoupling, -1.0, 7, 5},
      {IsingStep::kCoupling, 1.0, 3, 3},  {IsingStep::kField, 2.0, 7},
      {IsingStep::kCoupling, 1.0, 9, 2},  {IsingStep::kCoupling, 1.0, 2, 4},
      {IsingStep::kField, 1.0, 4},        {IsingStep::kSum, 1.0, 4, 11},
      {IsingStep::kSumSelf},              {IsingStep::kCoupling, 1.0, 4294967295u, 0},
      {IsingStep::kField, 1.0, 4294967295u}, {IsingStep::kScale, 0.0},
      {IsingStep::kFit, 2.0},             {IsingStep::kSetJ, 1.0, 20, 21},
      {IsingStep::kCoupling, 1.0, 21, 22}, {IsingStep::kSetH, 1.0, 21, 30},
      {IsingStep::kCoupling, 1.0, 30, 20}, {IsingStep::kSum, 1.0, 29, 30},
  };
  // Read after every step, read only at the end, and read every third step
  // (the count known, then forgotten by a replaced map, then counted again).
  for (const size_t every : {size_t{1}, steps.size(), size_t{3}}) {
    IsingModel m;
    for (size_t k = 0; k < steps.size(); ++k) {
      ApplyIsing(m, steps[k]);
      if ((k + 1) % every == 0) {
        EXPECT_EQ(m.GetVarCount(), CountedVariables(m)) << "step " << k;
      }
    }
    EXPECT_EQ(m.GetVarCount(), CountedVariables(m));
  }
}

TEST(IsingVarCount, RandomRunAgainstACountOfTheMaps) {
  std::mt19937 rng(7);
  IsingModel m;
  for (int k = 0; k < 4000 && !::testing::Test::HasFailure(); ++k) {
    const auto label = static_cast<uint32_t>(rng() % 200);
    const auto other = static_cast<uint32_t>(rng() % 200);
    const int roll = static_cast<int>(rng() % 100);
    if (roll < 45) {
      m.AddTerm(1.0, label, other);
    } else if (roll < 80) {
      m.AddTerm(1.0, label);
    } else if (roll < 95) {
      ApplyIsing(m, {IsingStep::kSum, 1.0, label, other});
    } else if (roll < 97) {
      IsingModel copy(m);
      m = std::move(copy);
    } else if (roll < 98) {
      m.SetHTerms(IsingModel::HTerms{{label, 1.0}});
    } else {
      m.SetJTerms(IsingModel::JTerms{{{std::min(label, other), std::max(label, other) + 1}, 1.0}});
    }
    EXPECT_EQ(m.GetVarCount(), CountedVariables(m)) << "step " << k;
  }
}

TEST(IsingVarCount, MovedFromModelIsEmpty) {
  IsingModel source;
  source.AddTerm(1.0, 1, 2);
  EXPECT_EQ(source.GetVarCount(), 2u);
  EXPECT_EQ(source.GetVarCount(), 2u);  // kept from the second reading on
  IsingModel target(std::move(source));
  EXPECT_EQ(source.GetVarCount(), 0u);
  EXPECT_EQ(target.GetVarCount(), 2u);
  source.AddTerm(1.0, 3);
  EXPECT_EQ(source.GetVarCount(), 1u);
  IsingModel assigned;
  assigned = std::move(target);
  EXPECT_EQ(target.GetVarCount(), 0u);
  EXPECT_EQ(assigned.GetVarCount(), 2u);
}

}  // namespace
}  // namespace oxa
