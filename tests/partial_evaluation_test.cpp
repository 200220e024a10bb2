// Tests of ReducePolynomialByConfiguration: substitution table, merging of the
// result's pending terms, ignored labels and fixed values, and an energy oracle
// on random polynomials.
#include "binary_polynomial/partial_evaluation.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "binary_polynomial/quadratic_binary_polynomial.h"

namespace oxa {
namespace {

// 3 x_1 x_2 + 2 x_1 + 5, with x_2 fixed to 0.
QuadraticBinaryPolynomial Example() {
  QuadraticBinaryPolynomial q;
  q.AddTerm(3.0, 1, 2);
  q.AddTerm(2.0, 1, 1);
  q.AddConstantTerm(5.0);
  q.SetFixedVar(2, false);
  return q;
}

// Each case reduces the same Example polynomial; the stored fixed value x_2 = 0 is never applied.
// For example, {x_1 = 1} turns 3 x_1 x_2 into the linear term 3 x_2 under key (2, 2), and adds 2
// to the constant, giving 7.
TEST(ReducePolynomialByConfiguration, SubstitutionTable) {
  struct Case {
    std::map<uint32_t, bool> configuration;
    std::map<std::pair<uint32_t, uint32_t>, double> terms;
    double constant;
  };
  const std::vector<Case> cases = {
      {{{1, true}}, {{{2, 2}, 3.0}}, 7.0},
      {{{1, false}}, {}, 5.0},
      {{}, {{{1, 1}, 2.0}, {{1, 2}, 3.0}}, 5.0},
      {{{2, true}}, {{{1, 1}, 5.0}}, 5.0},
      {{{1, true}, {2, true}}, {}, 10.0},
      {{{1, true}, {2, false}}, {}, 7.0},
      {{{7, true}, {9, false}}, {{{1, 1}, 2.0}, {{1, 2}, 3.0}}, 5.0},  // no variables named
  };
  // A fresh copy per case, so that any change the call makes to q cannot carry into the next case.
  for (const Case& c : cases) {
    QuadraticBinaryPolynomial q = Example();
    const auto reduced = ReducePolynomialByConfiguration(q, c.configuration);
    ASSERT_NE(reduced, nullptr);
    // The reduced polynomial takes none of the given polynomial's fixed values.
    EXPECT_TRUE(reduced->GetFixedVariables().empty());
    const std::map<std::pair<uint32_t, uint32_t>, double> terms(reduced->cbegin(),
                                                                 reduced->cend());
    EXPECT_EQ(terms, c.terms);
    EXPECT_EQ(reduced->GetConstantTerm(), c.constant);
    // The given polynomial keeps its terms, constant and fixed values.
    EXPECT_EQ(q.GetCoefficient(1, 2), 3.0);
    EXPECT_EQ(q.GetConstantTerm(), 5.0);
    EXPECT_EQ(q.GetFixedVariables().size(), 1u);
  }
}

// Fixing x_2 = 1 turns x_1 x_2 into a second term under key (1, 1); it adds to the existing 1 x_1,
// giving one term of coefficient 2 on the single variable 1.
TEST(ReducePolynomialByConfiguration, TermsOfOneKeyAddUpWhenRead) {
  QuadraticBinaryPolynomial q;
  q.AddTerm(1.0, 1, 2);
  q.AddTerm(1.0, 1, 1);
  const auto reduced = ReducePolynomialByConfiguration(q, {{2, true}});
  EXPECT_EQ(reduced->GetNumTerms(), 1u);
  EXPECT_EQ(reduced->GetCoefficient(1, 1), 2.0);
  EXPECT_EQ(reduced->GetVarList(), (std::vector<uint32_t>{1}));
}

TEST(ReducePolynomialByConfiguration, MergesPendingTermsOfTheGivenPolynomial) {
  QuadraticBinaryPolynomial q;
  q.AddTerm(4.0, 3, 3);
  q.AddTerm(1.0, 3, 4);
  // (3, 4) and (4, 3) are one pair.
  q.AddTerm(-1.0, 4, 3);  // cancels once merged
  const auto reduced = ReducePolynomialByConfiguration(q, {});
  EXPECT_EQ(reduced->GetNumTerms(), 1u);
  EXPECT_EQ(reduced->GetCoefficient(3, 3), 4.0);
  // The given polynomial's own pending terms are merged as well, so it also counts one term after
  // the call.
  EXPECT_EQ(q.GetNumTerms(), 1u);
}

// For every completion of the unassigned variables, the reduced polynomial has
// the energy of the whole polynomial under the joined configuration.
TEST(ReducePolynomialByConfiguration, EnergyOracleOnRandomPolynomials) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    QuadraticBinaryPolynomial q;
    const uint32_t labels = 1 + rng() % 7;
    const int terms = 1 + static_cast<int>(rng() % 12);
    for (int t = 0; t < terms; ++t) {
      q.AddTerm(static_cast<double>(static_cast<int>(rng() % 11) - 5), rng() % labels,
                rng() % labels);
    }
    q.AddConstantTerm(static_cast<double>(rng() % 7));
    const std::vector<uint32_t> variables = q.GetVarList();
    std::map<uint32_t, bool> partial;
    std::vector<uint32_t> free;
    for (const uint32_t v : variables) {
      if (rng() % 2 == 0) {
        partial[v] = rng() % 2 == 0;
      } else {
        free.push_back(v);
      }
    }
    // Labels stay below 7, so 100 names no variable and must be ignored.
    partial[100] = true;  // not a variable
    const auto reduced = ReducePolynomialByConfiguration(q, partial);
    const std::vector<uint32_t> kept = reduced->GetVarList();
    // With at most 7 free variables, there are at most 128 completions.
    for (uint32_t mask = 0; mask < (1u << free.size()); ++mask) {
      std::map<uint32_t, bool> full(partial);
      // q itself never saw label 100, so it is dropped before the full evaluation.
      full.erase(100);
      std::map<uint32_t, bool> reduced_configuration;
      for (size_t k = 0; k < free.size(); ++k) full[free[k]] = (mask >> k) & 1u;
      // The reduced polynomial is given only the variables it still holds. at() throws if it keeps
      // a variable that the full configuration lacks.
      for (const uint32_t v : kept) reduced_configuration[v] = full.at(v);
      ASSERT_EQ(reduced->Evaluate(reduced_configuration), q.Evaluate(full)) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace oxa
