// Tests of the split into connected sub-polynomials: worked examples, errors,
// what the given polynomial keeps, and a comparison with a walk over the rows
// of the dense compact form on random polynomials.
#include "binary_polynomial/connected_sub_polynomials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"

namespace oxa {
namespace {

using Terms = std::map<std::pair<uint32_t, uint32_t>, double>;

// Copies the entries that cbegin and cend visit into an ordered map keyed by the (i, j) pair, so
// parts are compared by key order and not by the order the polynomial iterates in.
Terms MergedTerms(QuadraticBinaryPolynomial& q) { return Terms(q.cbegin(), q.cend()); }

// The split as a breadth-first walk over the full rows of the dense form.
std::vector<QuadraticBinaryPolynomial> DenseSplit(QuadraticBinaryPolynomial& polynomial) {
  // The compact form numbers the used variables 0 to n-1, and CompactToLoose maps an index back to
  // its label; a polynomial that only has a constant makes the random test expect
  // std::invalid_argument from this path.
  const CompactQBP form(polynomial);
  const uint32_t n = static_cast<uint32_t>(form.GetNumCompactVars());
  std::vector<QuadraticBinaryPolynomial> parts;
  if (n == 0) return parts;
  // Flushes the input so that its pending terms are merged; the random test later compares this
  // input with the one the real split was given.
  polynomial.FlushBuffer();
  std::vector<bool> visited(n, false);
  // The walk starts at compact index 0, so parts come out ordered by their lowest compact index.
  std::deque<uint32_t> queue{0};
  QuadraticBinaryPolynomial current;
  while (true) {
    while (!queue.empty()) {
      const uint32_t u = queue.front();
      queue.pop_front();
      // An index can be queued from several neighbours before it is reached, so repeat visits are
      // skipped here.
      if (visited[u]) continue;
      visited[u] = true;
      for (uint32_t k = 0; k < n; ++k) {
        const double c = form.GetCompactCoefficient(u, k);
        // A zero entry, such as one from two cancelling terms, neither adds a term nor joins two
        // variables; NaN is not equal to zero, so a NaN entry still joins them.
        if (c == 0.0) continue;
        // Only entries with k >= u are added, so each pair is taken from the row of its smaller
        // index and the diagonal is added once.
        if (k >= u) current.AddTerm(c, form.CompactToLoose(u), form.CompactToLoose(k));
        // Neighbours come from every column, including k < u, so a link is followed from either
        // end.
        if (k != u && !visited[k]) queue.push_back(k);
      }
    }
    parts.push_back(current);
    current = QuadraticBinaryPolynomial();
    // Finds the smallest unvisited index to seed the next part; for example, with n = 3, after the
    // part {0, 2} the walk restarts at 1.
    uint32_t next = 0;
    while (next < n && visited[next]) ++next;
    if (next == n) return parts;
    queue.push_back(next);
  }
}

// Bit-for-bit equality of two coefficient maps (NaN equal to NaN).
void ExpectSameBits(const Terms& expected, const Terms& actual, const std::string& where) {
  // Sizes are asserted first, so the lockstep walk never runs e past the end of expected; memcmp
  // tells -0.0 from 0.0 and counts NaN equal to NaN.
  ASSERT_EQ(expected.size(), actual.size()) << where;
  auto e = expected.begin();
  for (auto a = actual.begin(); a != actual.end(); ++a, ++e) {
    EXPECT_EQ(e->first, a->first) << where;
    EXPECT_EQ(std::memcmp(&e->second, &a->second, sizeof(double)), 0)
        << where << ": " << e->second << " vs " << a->second;
  }
}

TEST(GetConnectedSubPolynomials, WorkedExamples) {
  struct Case {
    std::vector<std::tuple<double, uint32_t, uint32_t>> terms;
    double constant;
    std::map<uint32_t, bool> fixed;
    std::vector<Terms> parts;
  };
  // Fixing x_2 true folds x_1x_2 and x_2x_3 into linear x_1 and x_3, and fixing it false drops
  // both terms, leaving two parts without terms; when every variable is fixed there are no parts,
  // and the constant 2.0 never appears in a part.
  const std::vector<Case> cases = {
      {{{1.0, 1, 2}, {1.0, 3, 3}}, 0.0, {}, {{{{1, 2}, 1.0}}, {{{3, 3}, 1.0}}}},
      {{{1.0, 5, 9}, {1.0, 1, 1}}, 2.0, {}, {{{{1, 1}, 1.0}}, {{{5, 9}, 1.0}}}},
      {{{1.0, 1, 2}, {1.0, 2, 3}}, 0.0, {{2, true}}, {{{{1, 1}, 1.0}}, {{{3, 3}, 1.0}}}},
      {{{1.0, 1, 2}, {1.0, 2, 3}}, 0.0, {{2, false}}, {{}, {}}},
      {{{1.0, 1, 2}, {1.0, 2, 3}}, 0.0, {{1, true}, {2, true}, {3, false}}, {}},
      {{{1.0, 1, 2}, {1.0, 2, 3}, {1.0, 3, 4}},
       0.0,
       {},
       {{{{1, 2}, 1.0}, {{2, 3}, 1.0}, {{3, 4}, 1.0}}}},
      // Two pending terms that cancel leave no coupling between x_1 and x_2.
      {{{2.0, 1, 2}, {-2.0, 1, 2}, {1.0, 1, 1}}, 0.0, {}, {{{{1, 1}, 1.0}}, {}}},
  };
  for (size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    QuadraticBinaryPolynomial q;
    for (const auto& [coefficient, i, j] : c.terms) q.AddTerm(coefficient, i, j);
    q.AddConstantTerm(c.constant);
    for (const auto& [label, value] : c.fixed) q.SetFixedVar(label, value);
    std::vector<QuadraticBinaryPolynomial> parts = GetConnectedSubPolynomials(q);
    ASSERT_EQ(parts.size(), c.parts.size()) << "case " << index;
    for (size_t p = 0; p < parts.size(); ++p) {
      EXPECT_EQ(MergedTerms(parts[p]), c.parts[p]) << "case " << index << " part " << p;
      // No part carries the constant or the fixed values of the polynomial it came from.
      EXPECT_EQ(parts[p].GetConstantTerm(), 0.0);
      EXPECT_TRUE(parts[p].GetFixedVariables().empty());
    }
  }
}

TEST(GetConnectedSubPolynomials, PolynomialWithoutTermsIsDegreeZero) {
  QuadraticBinaryPolynomial q;
  q.AddConstantTerm(3.0);
  // Both the value form and the shared form must reject a constant-only polynomial with this exact
  // message.
  for (int form = 0; form < 2; ++form) {
    try {
      if (form == 0) {
        GetConnectedSubPolynomials(q);
      } else {
        GetConnectedSubPolynomials2(q);
      }
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "QUBO is degree zero.");
    }
  }
}

TEST(GetConnectedSubPolynomials, GivenPolynomialIsMergedAndKeepsItsFixedValues) {
  QuadraticBinaryPolynomial q;
  q.AddTerm(1.0, 1, 2);
  q.AddTerm(1.0, 3, 4);
  q.AddTerm(-1.0, 4, 3);  // cancels once merged
  q.SetFixedVar(1, true);
  const auto parts = GetConnectedSubPolynomials(q);
  EXPECT_EQ(parts.size(), 3u);  // x_2 (from the fold), and x_3, x_4 without terms
  // The input keeps its fixed value and ends with one merged term; the cancelled pair's labels 3
  // and 4 no longer appear in its variable list.
  EXPECT_EQ(q.GetFixedVariables().size(), 1u);
  EXPECT_EQ(q.GetNumTerms(), 1u);
  EXPECT_EQ(q.GetVarList(), (std::vector<uint32_t>{1, 2}));
}

TEST(GetConnectedSubPolynomials, SharedFormCopiesTheParts) {
  QuadraticBinaryPolynomial q;
  q.AddTerm(2.0, 1, 2);
  q.AddTerm(-3.0, 4, 4);
  // The split is given a copy because, as the previous test shows, it changes the polynomial it is
  // given.
  QuadraticBinaryPolynomial copy(q);
  std::vector<QuadraticBinaryPolynomial> parts = GetConnectedSubPolynomials(copy);
  const auto shared = GetConnectedSubPolynomials2(q);
  ASSERT_EQ(shared.size(), parts.size());
  for (size_t p = 0; p < parts.size(); ++p) {
    ASSERT_NE(shared[p], nullptr);
    EXPECT_EQ(MergedTerms(*shared[p]), MergedTerms(parts[p]));
  }
}

// Random polynomials with pending and merged terms, repeated pairs, cancelling
// and inexact sums, infinities that sum to NaN, and fixed values: the parts and their coefficients are bit
// for bit those of the dense walk.
TEST(GetConnectedSubPolynomials, MatchesTheDenseWalkOnRandomPolynomials) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {1.0, -1.0, 0.1, 0.2, -0.3, 2.5, -4.0, 1e-17, 3.0, 0.7, inf, -inf};
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 150; ++round) {
      QuadraticBinaryPolynomial q;
      const uint32_t labels = 1 + rng() % 25;
      const int terms = 1 + static_cast<int>(rng() % 40);
      for (int t = 0; t < terms; ++t) {
        // Indices 10 and 11, the infinities, are drawn only when round % 3 is 0; labels are
        // multiples of 3 so that the compact numbering differs from the labels.
        q.AddTerm(values[rng() % (round % 3 == 0 ? 12 : 10)], 3 * (rng() % labels), 3 * (rng() % labels));
        // Random flushes mix merged and pending terms, and repeated pairs can land on both sides.
        if (rng() % 8 == 0) q.FlushBuffer();
      }
      q.AddConstantTerm(1.5);
      // The variable list is read from a copy, so q itself stays as built until values are fixed.
      QuadraticBinaryPolynomial variables_of(q);
      for (const uint32_t v : variables_of.GetVarList()) {
        if (rng() % 6 == 0) q.SetFixedVar(v, rng() % 2 == 0);
      }
      QuadraticBinaryPolynomial dense_input(q);
      std::vector<QuadraticBinaryPolynomial> expected;
      bool degree_zero = false;
      try {
        expected = DenseSplit(dense_input);
      } catch (const std::invalid_argument&) {
        degree_zero = true;
      }
      if (degree_zero) {
        EXPECT_THROW(GetConnectedSubPolynomials(q), std::invalid_argument);
        continue;
      }
      std::vector<QuadraticBinaryPolynomial> actual = GetConnectedSubPolynomials(q);
      const std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round);
      ASSERT_EQ(actual.size(), expected.size()) << where;
      for (size_t p = 0; p < actual.size(); ++p) {
        ExpectSameBits(MergedTerms(expected[p]), MergedTerms(actual[p]), where);
        EXPECT_EQ(actual[p].GetVarList(), expected[p].GetVarList()) << where;
      }
      // After the split, q must hold the same merged terms and fixed values as the input that the
      // dense walk flushed.
      ExpectSameBits(MergedTerms(dense_input), MergedTerms(q), where);
      EXPECT_EQ(q.GetFixedVariables(), dense_input.GetFixedVariables()) << where;
    }
  }
}

}  // namespace
}  // namespace oxa
