// Tests of QuadraticBinaryPolynomial: the term store with its pending buffer and
// merge, fixed variables, scaling, degree, square, sum, equality, evaluation,
// iteration, the text form and the JSON export.
#include "binary_polynomial/quadratic_binary_polynomial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <locale>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace oxa {
namespace {

using Polynomial = QuadraticBinaryPolynomial;
using Key = std::pair<uint32_t, uint32_t>;

// The double epsilon written out: coefficients with a magnitude up to it count as zero.
constexpr double kEpsilon = 2.220446049250313e-16;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::vector<uint32_t> Vars(std::initializer_list<uint32_t> labels) { return labels; }

// Copies every stored entry, in key order, through the const iterators.
std::map<Key, double> MergedTerms(Polynomial& p) { return std::map<Key, double>(p.cbegin(), p.cend()); }

// 3 + 2 x_0 - x_1 + 1.5 x_0 x_1, the running example of the text form.
Polynomial ExamplePolynomial() {
  // AddTerm(1.5, 1, 0) is stored under the key (0, 1); the linear terms use the keys (0, 0) and
  // (1, 1).
  Polynomial p;
  p.AddTerm(1.5, 1, 0);
  p.AddTerm(-1.0, 1, 1);
  p.AddTerm(2.0, 0, 0);
  p.AddConstantTerm(3.0);
  return p;
}

// Catches any std::exception; the library's messages end with " in " and the name of the throwing
// method.
std::string ExpectThrowMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  ADD_FAILURE() << "no exception";
  return "";
}

// --- Term store ---------------------------------------------------------------

TEST(QuadraticBinaryPolynomialTerm, OrdersItsLabels) {
  // The constructor puts the smaller label first: (9, 4) becomes i_ 4 and j_ 9.
  const Polynomial::Term term(2.5, 9, 4);
  EXPECT_EQ(term.coefficient_, 2.5);
  EXPECT_EQ(term.i_, 4u);
  EXPECT_EQ(term.j_, 9u);
}

TEST(QuadraticBinaryPolynomialStore, ZeroCoefficientRegistersNoVariable) {
  // Both signs of epsilon and of zero are dropped before any label is registered, so fixing label
  // 1 throws and nothing is counted.
  for (const double zero : {kEpsilon, -kEpsilon, 0.0, -0.0}) {
    Polynomial p;
    p.AddTerm(zero, 1, 2);
    p.AddTerm(Polynomial::Term(zero, 3, 3));
    EXPECT_THROW(p.SetFixedVar(1, true), std::invalid_argument) << zero;
    EXPECT_EQ(p.GetNumVars(), 0u);
    EXPECT_EQ(p.GetNumTerms(), 0u);
  }
  Polynomial p;
  // The next double above kEpsilon.
  p.AddTerm(2.2204460492503136e-16, 1, 2);  // just above the bound
  EXPECT_TRUE(p.HasTerm(1, 2));
}

TEST(QuadraticBinaryPolynomialStore, LabelsAreAnUnorderedPair) {
  Polynomial p;
  p.AddTerm(1.5, 7, 3);
  EXPECT_EQ(p.GetCoefficient(3, 7), 1.5);
  EXPECT_EQ(p.GetCoefficient(7, 3), 1.5);
  EXPECT_TRUE(p.HasTerm(7, 3));
  EXPECT_EQ(p.GetVarList(), Vars({3, 7}));
  EXPECT_EQ(p.GetCoefficient(3, 3), 0.0);
  EXPECT_FALSE(p.HasTerm(3, 3));
}

TEST(QuadraticBinaryPolynomialStore, CancellingTermsLeaveNoTermAndNoVariable) {
  Polynomial p;
  p.AddTerm(2, 1, 2);
  p.AddTerm(-2, 2, 1);
  EXPECT_EQ(p.GetNumTerms(), 0u);
  EXPECT_EQ(p.GetNumVars(), 0u);
  EXPECT_FALSE(p.HasTerm(1, 2));

  // The pair cancels at the merge and takes label 2 with it; label 1 stays through its linear
  // term.
  Polynomial q;
  q.AddTerm(2, 1, 2);
  q.AddTerm(-2, 2, 1);
  q.AddTerm(1, 1, 1);
  EXPECT_EQ(q.GetVarList(), Vars({1}));
  EXPECT_EQ(q.GetNumTerms(), 1u);
}

TEST(QuadraticBinaryPolynomialStore, MergeAccumulatesEachKeyInTheOrderOfAddition) {
  // In this order the ones are absorbed by 1e16 and the sum cancels to zero; any
  // other order would leave 2.
  Polynomial p;
  p.AddTerm(1e16, 0, 1);
  p.AddTerm(1, 5, 5);
  p.AddTerm(1, 0, 1);
  p.AddTerm(1, 1, 0);
  p.AddTerm(-1e16, 0, 1);
  EXPECT_FALSE(p.HasTerm(0, 1));
  EXPECT_EQ(p.GetVarList(), Vars({5}));

  // Onto a merged value, pending terms are added in their order as well.
  p.AddTerm(1e16, 2, 3);
  p.FlushBuffer();
  p.AddTerm(1, 2, 3);
  p.AddTerm(1, 2, 3);
  p.AddTerm(-1e16, 2, 3);
  EXPECT_FALSE(p.HasTerm(2, 3));
}

// GetFixedVariables does not merge, so label 5 is still fixed after the cancelling term.
// GetNumVars does merge: the sweep finds the pair at zero, and label 5 leaves with its fixed
// value.
TEST(QuadraticBinaryPolynomialStore, FixedValueOfASweptVariableStaysUntilAMerge) {
  Polynomial p;
  p.AddTerm(1, 4, 5);
  p.SetFixedVar(5, true);  // pending label counts as a variable
  p.AddTerm(-1, 4, 5);
  EXPECT_EQ(p.GetFixedVariables().count(5), 1u);
  EXPECT_EQ(p.GetNumVars(), 0u);
  EXPECT_TRUE(p.GetFixedVariables().empty());
}

// A failed SetFixedVar changes neither the fixed values nor the labels, and a second call for the
// same label replaces its value.
TEST(QuadraticBinaryPolynomialStore, SetFixedVarFailsForUnknownLabelAndKeepsLastValue) {
  Polynomial p;
  p.AddTerm(1, 1, 2);
  const std::string message = ExpectThrowMessage([&] { p.SetFixedVar(9, false); });
  EXPECT_EQ(message, "Cannot fix variable which is not used in polynomial. in SetFixedVar");
  EXPECT_TRUE(p.GetFixedVariables().empty());
  EXPECT_EQ(p.GetVarList(), Vars({1, 2}));

  p.SetFixedVar(1, true);
  p.SetFixedVar(1, false);
  EXPECT_EQ(p.GetFixedVariables().at(1), false);
  p.SetFixedVar(2, true);
  p.RemoveFixedVar(1);
  p.RemoveFixedVar(7);  // not fixed: nothing happens
  EXPECT_EQ(p.GetFixedVariables().size(), 1u);
  p.ClearFixedVars();
  EXPECT_TRUE(p.GetFixedVariables().empty());
  // ClearFixedVars leaves the term (1, 2) in place.
  EXPECT_EQ(p.GetNumTerms(), 1u);
}

TEST(QuadraticBinaryPolynomialStore, MultiplyByFactorsNearOneOrZero) {
  // 1.0000000000000002 and 0.9999999999999998 lie one epsilon from 1, so the polynomial stays
  // exactly equal, which tolerance 0 checks.
  for (const double near_one : {1.0, 1.0000000000000002, 0.9999999999999998}) {
    Polynomial p = ExamplePolynomial();
    p.Multiply(near_one);
    Polynomial expected = ExamplePolynomial();
    EXPECT_TRUE(p.Equals(expected, 0.0)) << near_one;
  }

  Polynomial p = ExamplePolynomial();
  p.SetFixedVar(0, true);
  // A factor within epsilon of zero clears the terms, labels, fixed values and constant.
  p.Multiply(kEpsilon);
  EXPECT_EQ(p.GetNumTerms(), 0u);
  EXPECT_EQ(p.GetNumVars(), 0u);
  EXPECT_TRUE(p.GetFixedVariables().empty());
  EXPECT_EQ(p.GetConstantTerm(), 0.0);

  Polynomial q = ExamplePolynomial();
  q.SetFixedVar(1, false);
  // Minus one negates every value, the constant included, and keeps the fixed value.
  q.Multiply(-1);
  EXPECT_EQ(q.GetConstantTerm(), -3.0);
  EXPECT_EQ(q.GetCoefficient(0, 0), -2.0);
  EXPECT_EQ(q.GetCoefficient(1, 1), 1.0);
  EXPECT_EQ(q.GetCoefficient(0, 1), -1.5);
  EXPECT_EQ(q.GetFixedVariables().size(), 1u);
}

// Multiply leaves zero values in the merged map: they are reported and counted
// until a merge that has pending terms sweeps them.
class MultiplyLeavesZero : public ::testing::Test {
 protected:
  // The flush before Multiply matters: the same term left pending would be scaled inside the
  // buffer and swept at the next merge.
  void SetUp() override {
    p_.AddTerm(1e-10, 0, 0);
    p_.FlushBuffer();
    p_.Multiply(1e-10);
  }
  Polynomial p_;
};

TEST_F(MultiplyLeavesZero, ZeroStaysUntilAMergeWithPendingTerms) {
  EXPECT_TRUE(p_.HasTerm(0, 0));
  EXPECT_EQ(p_.GetNumTerms(), 1u);
  EXPECT_EQ(p_.GetCoefficient(0, 0), 1e-10 * 1e-10);
  EXPECT_EQ(p_.GetDegree(), 1);

  // The new pending term makes the next merge sweep, so (5, 5) replaces (0, 0): the count stays 1
  // and only label 5 remains.
  p_.AddTerm(1, 5, 5);
  EXPECT_EQ(p_.GetNumTerms(), 1u);
  EXPECT_EQ(p_.GetVarList(), Vars({5}));
}

TEST_F(MultiplyLeavesZero, TextFormSkipsItButCountsIt) {
  p_.SetConstantTerm(0.0);
  // The header counts the zeroed entry and its label, but the body skips that entry and the zero
  // constant, so nothing follows the newline.
  EXPECT_EQ(p_.ToString(true), "[degree = 1, var_count = 1, term_count = 1, var_frequency =  (0,1)]\n");
  // Not exactly 0.0, so the JSON export still writes it, with every digit it needs.
  EXPECT_EQ(p_.ExportJson(),
            "{ \"terms\" : [{\"coefficient\": 1.0000000000000001e-20, \"polynomials\": [0]}] }");
}

// Uses its own polynomial rather than p_. The zeroed pair is not swept, so the degree stays 2 and
// Square throws.
TEST_F(MultiplyLeavesZero, SquareOfAZeroedQuadraticTermStillFails) {
  Polynomial p;
  p.AddTerm(1e-10, 0, 1);
  p.FlushBuffer();
  p.Multiply(1e-10);
  EXPECT_THROW(p.Square(), std::runtime_error);
}

// Here the term is still pending when it is scaled, so the merge for GetVarList sweeps the 1e-20,
// and labels 2 and 3 leave.
TEST(QuadraticBinaryPolynomialStore, PendingTermScaledToZeroIsSweptAtTheNextMerge) {
  Polynomial p;
  p.AddTerm(1e-10, 2, 3);
  p.AddTerm(1.0, 4, 4);
  p.Multiply(1e-10);
  EXPECT_EQ(p.GetVarList(), Vars({4}));
  EXPECT_FALSE(p.HasTerm(2, 3));
}

TEST(QuadraticBinaryPolynomialStore, ConstantCountsAsATermAboveTheBound) {
  Polynomial p;
  p.SetConstantTerm(5);
  EXPECT_EQ(p.GetNumTerms(), 1u);
  EXPECT_EQ(p.GetNumVars(), 0u);
  // Neither a value within the bound nor NaN counts as a term.
  for (const double small : {1e-17, kEpsilon, kNaN}) {
    p.SetConstantTerm(small);
    EXPECT_EQ(p.GetNumTerms(), 0u) << small;
  }
  p.SetConstantTerm(1);
  p.AddConstantTerm(2.5);
  EXPECT_EQ(p.GetConstantTerm(), 3.5);
}

TEST(QuadraticBinaryPolynomialStore, RemoveTerm) {
  Polynomial p;
  p.AddTerm(1, 1, 2);
  p.AddTerm(1, 2, 2);
  // Labels in either order name the same term; label 1 had no other term and leaves.
  p.RemoveTerm(2, 1);
  EXPECT_FALSE(p.HasTerm(1, 2));
  EXPECT_EQ(p.GetVarList(), Vars({2}));

  p.AddTerm(3, 7, 7);  // pending: merged by the removal of an absent term
  p.RemoveTerm(8, 9);
  EXPECT_EQ(p.GetVarList(), Vars({2, 7}));
  EXPECT_EQ(p.GetCoefficient(7, 7), 3.0);

  p.SetFixedVar(2, true);
  // Removing the last term of label 2 takes its fixed value with it.
  p.RemoveTerm(2, 2);
  EXPECT_EQ(p.GetVarList(), Vars({7}));
  EXPECT_TRUE(p.GetFixedVariables().empty());
}

TEST(QuadraticBinaryPolynomialStore, RemoveVarOfALabelThatIsNoVariableDoesNotMerge) {
  Polynomial p;
  p.AddTerm(1, 4, 5);
  p.SetFixedVar(5, true);
  p.AddTerm(-1, 4, 5);
  p.RemoveVar(9);
  // Still pending: the fixed value of 5 would have gone with a merge.
  EXPECT_EQ(p.GetFixedVariables().count(5), 1u);
}

// Removing label 0 drops (0, 0), (0, 1) and (0, 2). Label 2 then has no term and goes with its
// fixed value, while label 1 keeps (1, 1) and its fixed value.
TEST(QuadraticBinaryPolynomialStore, RemoveVarKeepsNeighboursThatStillHaveTerms) {
  Polynomial p;
  p.AddTerm(1, 0, 0);
  p.AddTerm(2, 0, 1);
  p.AddTerm(3, 1, 1);
  p.AddTerm(4, 2, 0);
  p.SetFixedVar(1, true);
  p.SetFixedVar(2, false);
  p.SetFixedVar(0, false);
  p.RemoveVar(0);
  EXPECT_EQ(MergedTerms(p), (std::map<Key, double>{{{1, 1}, 3.0}}));
  EXPECT_EQ(p.GetVarList(), Vars({1}));
  EXPECT_EQ(p.GetFixedVariables(), (std::unordered_map<uint32_t, bool>{{1, true}}));
}

// Every term names label 0, so the terms, labels and fixed values are cleared together, while the
// constant 3 remains and still counts as a term.
TEST(QuadraticBinaryPolynomialStore, RemoveVarOfEveryTermKeepsTheConstant) {
  Polynomial p;
  p.AddTerm(1, 0, 1);
  p.SetFixedVar(1, true);
  p.SetConstantTerm(3);
  p.RemoveVar(0);
  EXPECT_EQ(p.GetNumVars(), 0u);
  EXPECT_TRUE(p.GetFixedVariables().empty());
  EXPECT_EQ(p.GetNumTerms(), 1u);
  EXPECT_EQ(p.GetConstantTerm(), 3.0);
}

TEST(QuadraticBinaryPolynomialStore, SetCoefficient) {
  Polynomial p;
  p.SetCoefficient(4, 8, 9);
  EXPECT_EQ(p.GetVarList(), Vars({8, 9}));
  EXPECT_EQ(p.GetCoefficient(9, 8), 4.0);
  p.SetFixedVar(8, true);

  // Neither label has another term, so both leave and label 8 loses its fixed value.
  p.SetCoefficient(0.0, 9, 8);  // a zero removes the term
  EXPECT_FALSE(p.HasTerm(8, 9));
  EXPECT_EQ(p.GetNumVars(), 0u);
  EXPECT_TRUE(p.GetFixedVariables().empty());

  Polynomial q;
  q.AddTerm(1, 0, 1);
  q.SetCoefficient(5, 1, 0);  // replaces the pending contribution too
  EXPECT_EQ(q.GetCoefficient(0, 1), 5.0);
}

// NaN never compares within the bound, so it is stored and survives the sweep that removes (2, 2).
TEST(QuadraticBinaryPolynomialStore, NaNIsStoredAndNeverSwept) {
  Polynomial p;
  p.AddTerm(kNaN, 1, 1);
  p.AddTerm(1, 2, 2);
  p.AddTerm(-1, 2, 2);
  EXPECT_TRUE(std::isnan(p.GetCoefficient(1, 1)));
  EXPECT_EQ(p.GetVarList(), Vars({1}));
  p.SetCoefficient(kNaN, 3, 4);
  EXPECT_TRUE(p.HasTerm(3, 4));
}

// The copy carries the merged 1 and the pending 2 of key (0, 1), which sum to 3 when read. Later
// changes to the copy leave the source's labels and fixed values as they were.
TEST(QuadraticBinaryPolynomialStore, CopiesAreIndependentAndKeepPendingTerms) {
  Polynomial source;
  source.AddTerm(1, 0, 1);
  source.FlushBuffer();
  source.AddTerm(2, 0, 1);  // pending
  source.AddConstantTerm(4);
  source.SetFixedVar(1, true);

  Polynomial copy(source);
  EXPECT_EQ(copy.GetCoefficient(0, 1), 3.0);
  EXPECT_EQ(copy.GetConstantTerm(), 4.0);
  EXPECT_EQ(copy.GetFixedVariables(), source.GetFixedVariables());
  copy.AddTerm(5, 2, 2);
  copy.SetFixedVar(0, false);
  EXPECT_EQ(source.GetVarList(), Vars({0, 1}));
  EXPECT_EQ(source.GetFixedVariables().size(), 1u);

  Polynomial assigned;
  assigned = source;
  EXPECT_TRUE(assigned.Equals(source, 0.0));

  Polynomial moved(std::move(assigned));
  EXPECT_EQ(moved.GetCoefficient(0, 1), 3.0);
  EXPECT_EQ(moved.GetFixedVariables().size(), 1u);
  Polynomial move_assigned;
  move_assigned = std::move(moved);
  EXPECT_EQ(move_assigned.GetConstantTerm(), 4.0);
}

TEST(QuadraticBinaryPolynomialStore, ClearEmptiesEverything) {
  Polynomial p = ExamplePolynomial();
  p.SetFixedVar(0, true);
  p.AddTerm(1, 5, 6);
  p.Clear();
  EXPECT_EQ(p.GetNumTerms(), 0u);
  EXPECT_EQ(p.GetNumVars(), 0u);
  EXPECT_TRUE(p.GetFixedVariables().empty());
  EXPECT_EQ(p.GetConstantTerm(), 0.0);
}

TEST(QuadraticBinaryPolynomialStore, MergeOfManyCancellingTermsUnregistersTheirLabels) {
  // Half of the terms cancel in one merge: the labels of the swept half leave,
  // those of the other half stay.
  Polynomial p;
  constexpr uint32_t kCount = 20000;
  // Each term joins k and k + 1. The second loop cancels the terms of even k, which leaves (1, 2),
  // (3, 4), ..., (19999, 20000).
  for (uint32_t k = 0; k < kCount; ++k) p.AddTerm(1.0, k, k + 1);
  for (uint32_t k = 0; k < kCount; k += 2) p.AddTerm(-1.0, k, k + 1);
  p.FlushBuffer();
  EXPECT_EQ(p.GetNumTerms(), kCount / 2);
  EXPECT_EQ(p.GetNumVars(), kCount);  // the odd k and k + 1 cover every label but 0
  // Removing (1, 2) leaves labels 1 and 2 with no term: 20000 - 2.
  p.SetCoefficient(0.0, 1, 2);
  EXPECT_EQ(p.GetNumVars(), kCount - 2);
}

// --- Degree, square, sum, equality, evaluation ------------------------------------

TEST(QuadraticBinaryPolynomialDegree, ByKindOfTerm) {
  Polynomial p;
  p.SetConstantTerm(4);
  EXPECT_EQ(p.GetDegree(), 0);
  p.AddTerm(1, 3, 3);
  EXPECT_EQ(p.GetDegree(), 1);
  p.AddTerm(1, 3, 4);
  EXPECT_EQ(p.GetDegree(), 2);
}

TEST(QuadraticBinaryPolynomialSquare, ConstantAlone) {
  Polynomial p;
  p.SetConstantTerm(-3);
  p.Square();
  EXPECT_EQ(p.GetConstantTerm(), 9.0);
  EXPECT_EQ(p.GetNumVars(), 0u);
}

// With x² = x, (1 + 2 x_0 + 3 x_1)² gives x_0 the value 4 + 2·1·2 = 8, x_1 the value 9 + 2·1·3 =
// 15, the pair 2·2·3 = 12 and the constant 1. The fixed value of label 0 is dropped.
TEST(QuadraticBinaryPolynomialSquare, LinearPolynomialDropsFixedValues) {
  Polynomial p;
  p.AddTerm(2, 0, 0);
  p.AddTerm(3, 1, 1);
  p.AddConstantTerm(1);
  p.SetFixedVar(0, true);
  p.Square();
  EXPECT_TRUE(p.GetFixedVariables().empty());
  EXPECT_EQ(p.GetConstantTerm(), 1.0);
  EXPECT_EQ(MergedTerms(p), (std::map<Key, double>{{{0, 0}, 8.0}, {{0, 1}, 12.0}, {{1, 1}, 15.0}}));
}

TEST(QuadraticBinaryPolynomialSquare, TinySquaresAndTinyConstants) {
  Polynomial p;
  // The square 1e-18 falls within the bound, so no term is kept and label 0 leaves.
  p.AddTerm(1e-9, 0, 0);
  p.Square();
  EXPECT_EQ(p.GetNumVars(), 0u);
  EXPECT_EQ(p.GetConstantTerm(), 0.0);

  // A constant below the bound adds no cross terms, yet it is squared.
  Polynomial q;
  q.AddTerm(2, 0, 0);
  q.SetConstantTerm(1e-17);
  q.Square();
  EXPECT_EQ(q.GetCoefficient(0, 0), 4.0);
  EXPECT_EQ(q.GetConstantTerm(), 1e-17 * 1e-17);
}

// Squaring a pair term would give a degree above 2, so the call throws, and the terms, constant
// and fixed value stay exactly as they were.
TEST(QuadraticBinaryPolynomialSquare, DegreeTwoFailsAndKeepsTheTerms) {
  Polynomial p = ExamplePolynomial();
  p.SetFixedVar(1, true);
  const std::string message = ExpectThrowMessage([&] { p.Square(); });
  EXPECT_EQ(message,
            "The multiplication will result in a polynomial with degree > 2, convert to "
            "BinaryPolynomial and multiply in Square");
  Polynomial expected = ExamplePolynomial();
  EXPECT_TRUE(p.Equals(expected, 0.0));
  EXPECT_EQ(p.GetFixedVariables().size(), 1u);
}

// Sum adds other's merged and pending terms and its constant. (0, 0) becomes 1 + 2 = 3, (9, 9)
// comes from the pending term, and the fixed value of label 1 is not taken over.
TEST(QuadraticBinaryPolynomialSum, AddsTermsAndConstantButNoFixedValues) {
  Polynomial p;
  p.AddTerm(1, 0, 0);
  Polynomial other = ExamplePolynomial();
  other.SetFixedVar(1, true);
  other.AddTerm(1, 9, 9);  // pending in other
  p.Sum(other);
  EXPECT_TRUE(p.GetFixedVariables().empty());
  EXPECT_EQ(p.GetCoefficient(0, 0), 3.0);
  EXPECT_EQ(p.GetCoefficient(9, 9), 1.0);
  EXPECT_EQ(p.GetConstantTerm(), 3.0);
}

TEST(QuadraticBinaryPolynomialSum, WithItselfDoublesEvenWithManyPendingTerms) {
  // Many pending terms make the appends reallocate the buffer being read.
  Polynomial p;
  constexpr uint32_t kCount = 5000;
  for (uint32_t k = 0; k < kCount; ++k) p.AddTerm(1.0 + k, k, k + 1);
  p.FlushBuffer();
  for (uint32_t k = 0; k < kCount; ++k) p.AddTerm(0.5, k, k);
  p.SetConstantTerm(-2);
  // Doubling is exact, so each pair holds 2(1 + k) and each linear term holds 1.0. The count is
  // 5000 pairs, 5000 linear terms and the constant.
  p.Sum(p);
  EXPECT_EQ(p.GetConstantTerm(), -4.0);
  EXPECT_EQ(p.GetNumTerms(), 2 * kCount + 1);
  for (uint32_t k = 0; k < kCount; ++k) {
    ASSERT_EQ(p.GetCoefficient(k, k + 1), 2.0 * (1.0 + k));
    ASSERT_EQ(p.GetCoefficient(k, k), 1.0);
  }
}

TEST(QuadraticBinaryPolynomialEquals, Tolerances) {
  struct Case {
    double constant_a;
    double constant_b;
    double epsilon;
    bool equal;
  };
  // A constant difference of 1e-10 passes with tolerance 1e-9 and fails with 0, while equal
  // constants pass even with 0.
  const Case cases[] = {
      {1.0, 1.0 + 1e-10, 1e-9, true},
      {1.0, 1.0 + 1e-10, 0.0, false},
      {1.0, 1.0, 0.0, true},
      {kNaN, 1.0, 1e-9, true},  // a NaN difference does not count as more than epsilon
  };
  for (const Case& c : cases) {
    Polynomial a = ExamplePolynomial();
    Polynomial b = ExamplePolynomial();
    a.SetConstantTerm(c.constant_a);
    b.SetConstantTerm(c.constant_b);
    EXPECT_EQ(a.Equals(b, c.epsilon), c.equal) << c.constant_a << " " << c.constant_b;
  }
  Polynomial a = ExamplePolynomial();
  Polynomial b = ExamplePolynomial();
  EXPECT_TRUE(a.Equals(b));  // default tolerance
}

TEST(QuadraticBinaryPolynomialEquals, DifferentConstantsDoNotMerge) {
  Polynomial a;
  a.AddTerm(1, 0, 1);
  Polynomial b;
  b.SetConstantTerm(1);
  b.AddTerm(1, 0, 1);
  // The constants 0 and 1 differ, and that alone makes the result false.
  EXPECT_FALSE(a.Equals(b));
  // a is still pending: a later cancelling term cancels against it at the merge.
  a.AddTerm(-1, 0, 1);
  EXPECT_EQ(a.GetNumVars(), 0u);
}

TEST(QuadraticBinaryPolynomialEquals, KeysCountsAndNaN) {
  Polynomial a;
  a.AddTerm(1, 0, 1);
  Polynomial b;
  b.AddTerm(1, 0, 2);
  EXPECT_FALSE(a.Equals(b));  // same counts, different keys

  Polynomial c;
  c.AddTerm(1, 0, 1);
  c.AddTerm(1, 1, 1);
  // a holds one entry and c holds two.
  EXPECT_FALSE(a.Equals(c));

  Polynomial n;
  n.AddTerm(kNaN, 0, 0);
  // NaN is not within any tolerance of itself, so a polynomial holding NaN is unequal to itself.
  EXPECT_FALSE(n.Equals(n));

  // Fixed values are not compared.
  Polynomial d;
  d.AddTerm(1, 0, 1);
  d.SetFixedVar(0, true);
  EXPECT_TRUE(a.Equals(d));
}

TEST(QuadraticBinaryPolynomialEvaluate, EnergyOfConfigurations) {
  Polynomial p = ExamplePolynomial();
  // 3 + 2 - 1 + 1.5 = 5.5 with both variables set, 3 + 2 = 5 with only x_0, and the constant 3
  // with neither.
  EXPECT_EQ(p.Evaluate({{0, true}, {1, true}}), 5.5);
  EXPECT_EQ(p.Evaluate({{0, true}, {1, false}}), 5.0);
  EXPECT_EQ(p.Evaluate({{0, false}, {1, false}}), 3.0);
  p.SetFixedVar(0, false);  // fixed values play no part
  EXPECT_EQ(p.Evaluate({{0, true}, {1, true}}), 5.5);

  // A pending and a merged term with the same key both count.
  Polynomial q;
  q.AddTerm(1, 2, 2);
  q.FlushBuffer();
  q.AddTerm(2, 2, 2);
  // The merged 1 and the pending 2 give 3.
  EXPECT_EQ(q.Evaluate({{2, true}}), 3.0);

  Polynomial constant;
  constant.SetConstantTerm(7);
  // With no variables, an empty configuration is complete.
  EXPECT_EQ(constant.Evaluate({}), 7.0);
}

TEST(QuadraticBinaryPolynomialEvaluate, ConfigurationMustNameExactlyTheVariables) {
  // Evaluate wants exactly the variable labels as keys: a missing label, an extra one, or both
  // make it throw.
  const std::vector<std::map<uint32_t, bool>> bad = {
      {{0, true}},                         // missing variable
      {{0, true}, {1, true}, {2, true}},   // an additional key
      {{0, true}, {2, true}},              // both at once
  };
  for (const auto& configuration : bad) {
    Polynomial p = ExamplePolynomial();
    EXPECT_EQ(ExpectThrowMessage([&] { p.Evaluate(configuration); }),
              "The configuration must contain mappings for all variables! in Evaluate");
  }
}

TEST(QuadraticBinaryPolynomialIterators, WalkMergedTermsInKeyOrder) {
  Polynomial p = ExamplePolynomial();
  const std::vector<Key> ascending = {{0, 0}, {0, 1}, {1, 1}};
  std::vector<Key> seen;
  // Iteration follows the map's key order, so (0, 1) comes before (1, 1), unlike the text form,
  // which lists linear terms before pairs.
  for (auto it = p.begin(); it != p.end(); ++it) seen.push_back(it->first);
  EXPECT_EQ(seen, ascending);

  p.AddTerm(1, 5, 5);  // each call merges first
  seen.clear();
  for (auto it = p.crbegin(); it != p.crend(); ++it) seen.push_back(it->first);
  EXPECT_EQ(seen, (std::vector<Key>{{5, 5}, {1, 1}, {0, 1}, {0, 0}}));
  seen.clear();
  for (auto it = p.rbegin(); it != p.rend(); ++it) seen.push_back(it->first);
  EXPECT_EQ(seen.size(), 4u);
  // Writing through a mutable iterator changes the stored coefficient.
  p.begin()->second = 10.0;  // mutable iterators reach the stored value
  EXPECT_EQ(p.GetCoefficient(0, 0), 10.0);
}

// --- Text form and JSON -------------------------------------------------------------

TEST(QuadraticBinaryPolynomialText, GoldenStrings) {
  Polynomial empty;
  EXPECT_EQ(empty.ToString(), "0");
  // The header lists the degree, the label count, the term count and each label's number of
  // entries. An empty polynomial prints an empty frequency list and the body 0.
  EXPECT_EQ(empty.ToString(true), "[degree = 0, var_count = 0, term_count = 0, var_frequency = ]\n0");
  EXPECT_EQ(empty.ExportJson(), "{ \"terms\" : [] }");

  Polynomial p = ExamplePolynomial();
  EXPECT_EQ(p.ToString(), "3 + 2 x_0 - x_1 + 1.5 x_0 x_1");
  // term_count 3 leaves the constant out, and the frequency counts entries per label: label 0
  // appears in (0, 0) and in (0, 1). JSON writes the constant without a label list, then the
  // linear terms, then the pairs.
  EXPECT_EQ(p.ToString(true),
            "[degree = 2, var_count = 2, term_count = 3, var_frequency =  (0,2) (1,2)]\n"
            "3 + 2 x_0 - x_1 + 1.5 x_0 x_1");
  EXPECT_EQ(p.ExportJson(),
            "{ \"terms\" : [{\"coefficient\": 3}, {\"coefficient\": 2, \"polynomials\": [0]}, "
            "{\"coefficient\": -1, \"polynomials\": [1]}, {\"coefficient\": 1.5, \"polynomials\": [0, 1]}] }");
}

TEST(QuadraticBinaryPolynomialText, ItemsAndNumberFormat) {
  struct Case {
    std::vector<Polynomial::Term> terms;
    double constant;
    const char* text;
  };
  // Coefficients print with six significant digits (1234567 as 1.23457e+06, 1.0000001 as 1), and a
  // coefficient of ±1 prints only its sign. A leading negative item starts with "- ". A constant
  // alone prints as a plain number ("-7"), even within the bound, while among other items a
  // constant of 1e-17 is left out.
  const Case cases[] = {
      {{{2, 3, 2}, {4, 4, 4}}, -7, "- 7 + 4 x_4 + 2 x_2 x_3"},
      {{{-1, 1, 1}, {0.5, 2, 2}}, 0, "- x_1 + 0.5 x_2"},
      {{{1234567, 0, 0}}, 0, "1.23457e+06 x_0"},
      {{{1.0000001, 0, 0}}, 0, "1 x_0"},
      {{{0.00001, 0, 0}}, 0.5, "0.5 + 1e-05 x_0"},
      {{{1, 4294967295u, 4294967295u}}, 0, "x_4294967295"},
      {{{-1, 0, 4294967295u}}, 1e-17, "- x_0 x_4294967295"},
      {{}, -7, "-7"},
      {{}, -2.5, "-2.5"},
      {{}, 1e-17, "1e-17"},
  };
  for (const Case& c : cases) {
    Polynomial p;
    for (const auto& term : c.terms) p.AddTerm(term);
    p.SetConstantTerm(c.constant);
    EXPECT_EQ(p.ToString(), c.text);
  }
}

TEST(QuadraticBinaryPolynomialText, HeaderCountsEveryMergedEntry) {
  Polynomial p;
  p.AddTerm(1, 2, 7);
  p.AddTerm(1, 7, 7);
  p.AddTerm(1, 7, 9);
  p.SetConstantTerm(4);
  // Label 7 appears in (2, 7), (7, 7) and (7, 9), hence (7,3).
  EXPECT_EQ(p.ToString(true),
            "[degree = 2, var_count = 3, term_count = 3, var_frequency =  (2,1) (7,3) (9,1)]\n"
            "4 + x_7 + x_2 x_7 + x_7 x_9");
}

TEST(QuadraticBinaryPolynomialText, EveryItemLeftOutGivesAnEmptyBody) {
  Polynomial p;
  p.AddTerm(1e-10, 0, 1);
  p.FlushBuffer();
  p.Multiply(1e-10);
  // The map still holds the zeroed pair, so the result is not the "0" of an empty polynomial.
  // Skipping that pair and the zero constant leaves an empty string.
  EXPECT_EQ(p.ToString(), "");
}

TEST(QuadraticBinaryPolynomialJson, ConstantAndExactNumbers) {
  Polynomial p;
  p.SetConstantTerm(-7);
  EXPECT_EQ(p.ExportJson(), "{ \"terms\" : [{\"coefficient\": -7}] }");
  p.SetConstantTerm(kEpsilon);
  // A constant within the bound is not written.
  EXPECT_EQ(p.ExportJson(), "{ \"terms\" : [] }");

  // Numbers keep every digit a double needs; the fixed values are not written.
  Polynomial q;
  q.AddTerm(1234567, 0, 0);
  q.AddTerm(0.1, 0, 2);
  q.AddTerm(-1.0 / 3.0, 2, 2);
  q.SetFixedVar(2, true);
  // Numbers keep the shortest digits that round-trip: 1234567 in full, -1/3 with 16 digits, 0.1 as
  // 0.1. The linear terms come before the pair.
  EXPECT_EQ(q.ExportJson(),
            "{ \"terms\" : [{\"coefficient\": 1234567, \"polynomials\": [0]}, "
            "{\"coefficient\": -0.3333333333333333, \"polynomials\": [2]}, "
            "{\"coefficient\": 0.1, \"polynomials\": [0, 2]}] }");
}

TEST(QuadraticBinaryPolynomialJson, RefusesValuesThatAreNotFinite) {
  const std::string message = "Cannot export a value that is not a finite number. in ExportJson";
  // NaN and both infinities make ExportJson throw, whether they sit in a term or in the constant.
  for (const double bad : {kNaN, kInf, -kInf}) {
    Polynomial term;
    term.AddTerm(bad, 1, 2);
    EXPECT_EQ(ExpectThrowMessage([&] { term.ExportJson(); }), message) << bad;
    Polynomial constant;
    constant.SetConstantTerm(bad);
    EXPECT_EQ(ExpectThrowMessage([&] { constant.ExportJson(); }), message) << bad;
  }
}

// A global C++ locale with a decimal comma and grouped thousands, as a host
// program may set; restored when the test ends.
class GroupingLocale : public ::testing::Test {
 protected:
  // A decimal comma, '.' between thousands, and groups of three digits.
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The locale built from the facet owns it. std::locale::global returns the previous global
  // locale, which TearDown puts back.
  void SetUp() override { previous_ = std::locale::global(std::locale(std::locale::classic(), new CommaPunct)); }
  void TearDown() override { std::locale::global(previous_); }
  std::locale previous_;
};

TEST_F(GroupingLocale, TextAndJsonDoNotDependOnIt) {
  Polynomial p;
  p.AddTerm(1.5, 1234, 1234);
  p.AddTerm(2, 1234, 56789);
  p.SetConstantTerm(1000);
  // Under this locale 1000, the labels 1234 and 56789, and 1.5 could print with separators or a
  // comma. The expected strings hold none.
  EXPECT_EQ(p.ToString(true),
            "[degree = 2, var_count = 2, term_count = 2, var_frequency =  (1234,2) (56789,1)]\n"
            "1000 + 1.5 x_1234 + 2 x_1234 x_56789");
  EXPECT_EQ(p.ExportJson(),
            "{ \"terms\" : [{\"coefficient\": 1000}, {\"coefficient\": 1.5, \"polynomials\": [1234]}, "
            "{\"coefficient\": 2, \"polynomials\": [1234, 56789]}] }");
}

}  // namespace
}  // namespace oxa
