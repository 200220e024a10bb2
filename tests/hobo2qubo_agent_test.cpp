// Tests of Hobo2QuboAgent: worked reductions, the agent's lifecycle and failures,
// the long-run warning, the minimum property of the reduced polynomial (by brute
// force) and a bit-for-bit comparison with the plain reference reduction.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "binary_polynomial/binary_polynomial.h"
#include "binary_polynomial/hobo2qubo_agent.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "hobo2qubo_reference.h"
#include "support/oxa_logger.h"

namespace {

using oxa::BinaryPolynomial;
using oxa::BinaryPolynomialTerm;
using oxa::Hobo2QuboAgent;
using oxa::QuadraticBinaryPolynomial;
using Labels = std::vector<uint32_t>;
using Row = Hobo2QuboAgent::ConstraintRow;
using Merged = std::map<std::pair<uint32_t, uint32_t>, double>;

// One input term: its coefficient and its labels, in the order they are handed to
// BinaryPolynomialTerm.
struct Item {
  double coefficient;
  Labels labels;
};

// Builds a polynomial from a list of items. Each item's labels are copied because the items are
// const and the term constructor takes the list by rvalue.
BinaryPolynomial Polynomial(const std::vector<Item>& items) {
  BinaryPolynomial p;
  for (const Item& item : items) {
    Labels labels = item.labels;
    p.AddTerm(BinaryPolynomialTerm(item.coefficient, std::move(labels), false));
  }
  return p;
}

// Collects the result into an ordered map keyed by label pair, so comparisons do not depend on the
// store's iteration order. The tests read a one-label term as the pair (v, v), for example label 9
// as (9, 9).
Merged MergedTerms(QuadraticBinaryPolynomial& q) { return Merged(q.cbegin(), q.cend()); }

// Compares the object representations, so a NaN matches a NaN with the same bits and 0.0 does not
// match -0.0. This is what makes the reference comparison bit for bit.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Prints the constraint rows as (auxiliary, second, first, penalty) tuples for failure messages.
std::string Describe(const std::vector<Row>& rows) {
  std::ostringstream out;
  for (const Row& row : rows) {
    out << "(" << std::get<0>(row) << ", " << std::get<1>(row) << ", " << std::get<2>(row) << ", "
        << std::get<3>(row) << ") ";
  }
  return out.str();
}

// --- Worked reductions -------------------------------------------------------------

struct GoldenCase {
  // Each case gives an input, the constraint rows in creation order, every merged term of the
  // result and the constant.
  const char* name;
  std::vector<Item> input;
  std::vector<Row> rows;
  Merged terms;
  double constant;
};

TEST(Hobo2QuboAgentTest, WorkedReductions) {
  // Trace of the first case, 1·x1x2x3. Every pair counts 1, so the tie goes to (1, 2). The
  // auxiliary takes label 4, one above the largest label. The penalty is m = max(|neg|, pos) + 1 =
  // max(0, 1) + 1 = 2. The term becomes x3x4, and the constraint adds m·x1x2 − 2m·x2x4 − 2m·x1x4 +
  // 3m·x4. In the penalty case, pos = 3 + 1 = 4 and neg = −5, so m = max(5, 4) + 1 = 6. The NaN
  // fails both sign tests, so m = 1 + 1 = 2.
  const GoldenCase cases[] = {
      {"single cubic term",
       {{1.0, {1, 2, 3}}},
       {Row{4, 2, 1, 2.0}},
       {{{3, 4}, 1.0}, {{1, 2}, 2.0}, {{2, 4}, -4.0}, {{1, 4}, -4.0}, {{4, 4}, 6.0}},
       0.0},
      {"labels need not be contiguous",
       {{1.0, {10, 20, 30}}},
       {Row{31, 20, 10, 2.0}},
       {{{30, 31}, 1.0}, {{10, 20}, 2.0}, {{20, 31}, -4.0}, {{10, 31}, -4.0}, {{31, 31}, 6.0}},
       0.0},
      {"the most frequent pair is chosen",
       {{1.0, {1, 2, 3}}, {1.0, {2, 3, 4}}},
       {Row{5, 3, 2, 3.0}},
       {{{1, 5}, 1.0}, {{4, 5}, 1.0}, {{2, 3}, 3.0}, {{3, 5}, -6.0}, {{2, 5}, -6.0}, {{5, 5}, 9.0}},
       0.0},
      {"ties go to the smaller pair",
       {{1.0, {1, 2, 3}}, {1.0, {4, 5, 6}}},
       {Row{7, 2, 1, 2.0}, Row{8, 5, 4, 2.0}},
       {{{3, 7}, 1.0},
        {{1, 2}, 2.0},
        {{2, 7}, -4.0},
        {{1, 7}, -4.0},
        {{7, 7}, 6.0},
        {{6, 8}, 1.0},
        {{4, 5}, 2.0},
        {{5, 8}, -4.0},
        {{4, 8}, -4.0},
        {{8, 8}, 6.0}},
       0.0},
      {"a quartic term takes two passes",
       {{1.0, {1, 2, 3, 4}}, {5.0, {}}},
       {Row{5, 2, 1, 2.0}, Row{6, 4, 3, 2.0}},
       {{{5, 6}, 1.0},
        {{1, 2}, 2.0},
        {{2, 5}, -4.0},
        {{1, 5}, -4.0},
        {{5, 5}, 6.0},
        {{3, 4}, 2.0},
        {{4, 6}, -4.0},
        {{3, 6}, -4.0},
        {{6, 6}, 6.0}},
       5.0},
      {"penalty from the positive and negative sums",
       {{3.0, {1, 2, 3}}, {-5.0, {1, 2, 4}}, {1.0, {1, 2, 5}}},
       {Row{6, 2, 1, 6.0}},
       {{{3, 6}, 3.0},
        {{4, 6}, -5.0},
        {{5, 6}, 1.0},
        {{1, 2}, 6.0},
        {{2, 6}, -12.0},
        {{1, 6}, -12.0},
        {{6, 6}, 18.0}},
       0.0},
      {"a penalty that cancels a stored pair term",
       {{1.0, {1, 2, 3}}, {-2.0, {1, 2}}},
       {Row{4, 2, 1, 2.0}},
       {{{3, 4}, 1.0}, {{2, 4}, -4.0}, {{1, 4}, -4.0}, {{4, 4}, 6.0}},
       0.0},
      {"a NaN coefficient goes into neither sum",
       {{std::numeric_limits<double>::quiet_NaN(), {1, 2, 3}}, {1.0, {1, 2, 4}}},
       {Row{5, 2, 1, 2.0}},
       {{{3, 5}, std::numeric_limits<double>::quiet_NaN()},
        {{4, 5}, 1.0},
        {{1, 2}, 2.0},
        {{2, 5}, -4.0},
        {{1, 5}, -4.0},
        {{5, 5}, 6.0}},
       0.0},
  };
  // SCOPED_TRACE names the failing case, because all cases share one test.
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryPolynomial p = Polynomial(c.input);
    Hobo2QuboAgent agent;
    std::unique_ptr<QuadraticBinaryPolynomial> q = agent.Translate(p);
    // GetConstraint hands the table over; a second call throws (see GetConstraintWithoutTable).
    const std::unique_ptr<Hobo2QuboAgent::ConstraintTable> table = agent.GetConstraint();
    EXPECT_EQ(*table, c.rows) << Describe(*table);
    EXPECT_EQ(q->GetConstantTerm(), c.constant);
    const Merged terms = MergedTerms(*q);
    // The sizes are asserted first so that, together with the count check, every key looked up in
    // the loop is known to be present.
    ASSERT_EQ(terms.size(), c.terms.size());
    for (const auto& [key, coefficient] : c.terms) {
      ASSERT_EQ(terms.count(key), 1u) << key.first << "," << key.second;
      // The NaN fallback is there because the expected NaN and the computed one need not share
      // their bits.
      EXPECT_TRUE(SameBits(terms.at(key), coefficient) ||
                  (std::isnan(coefficient) && std::isnan(terms.at(key))))
          << key.first << "," << key.second << ": " << terms.at(key);
    }
    // GetNumOfVariables counts only the input's variables, not the auxiliaries.
    EXPECT_EQ(agent.GetNumOfVariables(), static_cast<int>(p.GetVarsCount()));
  }
}

// --- Low degrees, lifecycle, failures ----------------------------------------------

TEST(Hobo2QuboAgentTest, ConstantOnly) {
  // With nothing above degree 2 there is no reduction, yet GetConstraint still returns a table,
  // which is empty.
  BinaryPolynomial p = Polynomial({{5.0, {}}});
  Hobo2QuboAgent agent;
  const auto q = agent.Translate(p);
  EXPECT_EQ(q->GetConstantTerm(), 5.0);
  EXPECT_EQ(q->GetNumVars(), 0u);
  EXPECT_EQ(q->GetDegree(), 0);
  EXPECT_TRUE(agent.GetConstraint()->empty());
  EXPECT_EQ(agent.GetNumOfVariables(), 0);

  // An empty polynomial gives the constant 0 and no variables.
  BinaryPolynomial empty;
  const auto zero = agent.Translate(empty);
  EXPECT_EQ(zero->GetConstantTerm(), 0.0);
  EXPECT_EQ(zero->GetNumVars(), 0u);
  EXPECT_TRUE(agent.GetConstraint()->empty());
}

// The earlier cubic Translate sets the variable count to 3 and leaves a table that is never taken.
TEST(Hobo2QuboAgentTest, QuadraticPolynomialIsCopied) {
  Hobo2QuboAgent agent;
  BinaryPolynomial cubic = Polynomial({{1.0, {1, 2, 3}}});
  agent.Translate(cubic);
  ASSERT_EQ(agent.GetNumOfVariables(), 3);

  BinaryPolynomial p = Polynomial({{2.0, {7, 3}}, {-1.5, {9}}, {0.25, {}}});
  const auto q = agent.Translate(p);
  // The pair {7, 3} comes back as the key (3, 7), and the single label 9 as (9, 9).
  EXPECT_EQ(MergedTerms(*q), (Merged{{{3, 7}, 2.0}, {{9, 9}, -1.5}}));
  EXPECT_EQ(q->GetConstantTerm(), 0.25);
  // The table left by the cubic call has been replaced by an empty one.
  EXPECT_TRUE(agent.GetConstraint()->empty());
  EXPECT_EQ(agent.GetNumOfVariables(), 3);  // untouched by a low degree
}

// Before any Translate, GetConstraint throws std::logic_error with this exact message.
TEST(Hobo2QuboAgentTest, GetConstraintWithoutTable) {
  Hobo2QuboAgent agent;
  try {
    agent.GetConstraint();
    FAIL() << "expected std::logic_error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Constraint table is null. Call Translate() first");
  }
  BinaryPolynomial p = Polynomial({{1.0, {1, 2, 3}}});
  agent.Translate(p);
  EXPECT_EQ(agent.GetConstraint()->size(), 1u);
  // The first call took the table, so the agent again holds none.
  EXPECT_THROW(agent.GetConstraint(), std::logic_error);
}

// A second Translate on the same agent must give the same rows and terms as a fresh agent. Nothing
// from the first input, such as labels, counts or the table, may carry over.
TEST(Hobo2QuboAgentTest, AgentIsReusable) {
  BinaryPolynomial first = Polynomial({{1.0, {1, 2, 3, 4}}, {2.0, {2, 3, 4}}});
  BinaryPolynomial second = Polynomial({{1.0, {10, 20, 30}}, {-3.0, {20, 30, 40, 50}}});
  Hobo2QuboAgent reused;
  reused.Translate(first);  // its table is never taken
  const auto q = reused.Translate(second);
  const auto rows = reused.GetConstraint();

  Hobo2QuboAgent fresh;
  const auto expected = fresh.Translate(second);
  EXPECT_EQ(*rows, *fresh.GetConstraint());
  EXPECT_EQ(MergedTerms(*q), MergedTerms(*expected));
  // The second input has 5 distinct labels: 10, 20, 30, 40 and 50.
  EXPECT_EQ(reused.GetNumOfVariables(), 5);
}

TEST(Hobo2QuboAgentTest, InputKeepsItsTerms) {
  BinaryPolynomial p = Polynomial({{1.0, {5, 2, 9}}, {-2.0, {9, 1}}, {3.0, {}}});
  BinaryPolynomial copy = p;
  Hobo2QuboAgent agent;
  agent.Translate(p);
  // Equals with tolerance 0.0 demands exact coefficients, so Translate must have worked on its own
  // copy of the terms.
  EXPECT_TRUE(p.Equals(copy, 0.0));
  EXPECT_EQ(p.GetTermsCount(), 3u);
}

TEST(Hobo2QuboAgentTest, AuxiliaryLabelsStopAtTheLargestLabel) {
  // Auxiliary labels are one above the current largest label, so their room ends at kLast.
  constexpr uint32_t kLast = std::numeric_limits<uint32_t>::max();
  Hobo2QuboAgent agent;

  // One auxiliary variable still fits below 2^32.
  BinaryPolynomial fits = Polynomial({{1.0, {1, 2, kLast - 1}}});
  agent.Translate(fits);
  // The largest label is kLast − 1, so the single auxiliary is kLast itself.
  EXPECT_EQ(*agent.GetConstraint(), (std::vector<Row>{Row{kLast, 2, 1, 2.0}}));

  // The second one would wrap to 0 and collide with the input's labels.
  BinaryPolynomial two_needed = Polynomial({{1.0, {1, 2, 3, kLast - 1}}});
  try {
    agent.Translate(two_needed);
    FAIL() << "expected std::overflow_error";
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "Too many variables for degree reduction.");
  }
  // After the overflow, the variable count reads 0.
  EXPECT_EQ(agent.GetNumOfVariables(), 0);
  EXPECT_EQ(*agent.GetConstraint(), (std::vector<Row>{Row{kLast, 2, 1, 2.0}}));

  BinaryPolynomial none_fits = Polynomial({{1.0, {1, 2, kLast}}});
  EXPECT_THROW(agent.Translate(none_fits), std::overflow_error);
  // Here the first auxiliary would already wrap, so the failed call leaves an empty table.
  EXPECT_TRUE(agent.GetConstraint()->empty());

  // The working state was emptied: the agent works again.
  BinaryPolynomial small = Polynomial({{1.0, {1, 2, 3}}});
  const auto q = agent.Translate(small);
  EXPECT_EQ(*agent.GetConstraint(), (std::vector<Row>{Row{4, 2, 1, 2.0}}));
  EXPECT_EQ(agent.GetNumOfVariables(), 3);
}

// --- Warning for long conversions --------------------------------------------------

// Counts the warnings logged while the polynomial is reduced.
int WarningsFor(BinaryPolynomial& p) {
  // Attaches a stream sink to the process-wide logger for this one Translate, then removes it.
  // pop_back assumes the pushed sink is still the last one.
  std::ostringstream log;
  const auto logger = oxa::OxaLogger::LoggerInstance();
  logger->sinks().push_back(std::make_shared<spdlog::sinks::ostream_sink_st>(log));
  Hobo2QuboAgent agent;
  agent.Translate(p);
  logger->sinks().pop_back();
  const std::string text = log.str();
  int count = 0;
  // Counts every occurrence of the warning text, starting each search one character after the
  // previous match.
  for (size_t at = text.find("This conversion may take a long time."); at != std::string::npos;
       at = text.find("This conversion may take a long time.", at + 1)) {
    ++count;
  }
  return count;
}

// term_count terms of the given degree that share all but their last label, so
// that they reduce in a few passes.
BinaryPolynomial SharedPrefixTerms(uint32_t degree, uint32_t term_count) {
  // Builds terms that share labels 0 … degree−2 and each end in degree + t. For example, degree 3
  // with 2 terms gives {0,1,3} and {0,1,4}.
  BinaryPolynomial p;
  for (uint32_t t = 0; t < term_count; ++t) {
    Labels labels;
    for (uint32_t k = 0; k + 1 < degree; ++k) labels.push_back(k);
    labels.push_back(degree + t);
    p.AddTerm(BinaryPolynomialTerm(1.0, std::move(labels), false));
  }
  return p;
}

TEST(Hobo2QuboAgentTest, WarnsOnceForLongConversions) {
  struct WarningCase {
    uint32_t degree;
    uint32_t term_count;
    int warnings;
  };
  // Degree 10 warns with a single term. Degree 9 warns at 10000 terms but not at 9999. Degrees 2
  // and 3 with a few terms do not warn, and no case expects more than one warning.
  const WarningCase cases[] = {
      {10, 1, 1}, {9, 9999, 0}, {9, 10000, 1}, {3, 5, 0}, {2, 3, 0},
  };
  for (const WarningCase& c : cases) {
    BinaryPolynomial p = SharedPrefixTerms(c.degree, c.term_count);
    // Checks that the builder really reached the intended degree before counting warnings.
    ASSERT_EQ(p.GetDegree(), c.degree);
    EXPECT_EQ(WarningsFor(p), c.warnings) << "degree " << c.degree << ", " << c.term_count << " terms";
  }
}

// --- Properties on random polynomials ------------------------------------------------

struct RandomShape {
  // The upper bounds for one random polynomial: variables (at least 3), terms (at least 1) and
  // degree (at most the variable count). The flag selects small whole coefficients only.
  uint32_t max_vars;
  uint32_t max_terms;
  uint32_t max_degree;
  bool integer_coefficients;
};

BinaryPolynomial RandomPolynomial(std::mt19937& engine, const RandomShape& shape) {
  std::uniform_int_distribution<uint32_t> var_count(3, shape.max_vars);
  const uint32_t n = var_count(engine);
  // Labels with gaps, sometimes large, so that the auxiliary labels follow the largest.
  std::vector<uint32_t> pool;
  std::uniform_int_distribution<uint32_t> step(1, 5);
  // Labels rise by steps of 1 to 5 from either 0 or 4000000000. With at most 24 variables the
  // largest label stays near 4000000120, which leaves room below 2^32 for the auxiliaries.
  uint32_t label = std::uniform_int_distribution<uint32_t>(0, 1)(engine) == 0 ? 0 : 4000000000u;
  for (uint32_t k = 0; k < n; ++k) pool.push_back(label += step(engine));

  std::uniform_int_distribution<uint32_t> term_count(1, shape.max_terms);
  std::uniform_int_distribution<uint32_t> degree(0, std::min(n, shape.max_degree));
  std::uniform_int_distribution<int> small_integer(-4, 4);
  std::uniform_real_distribution<double> real(-5.0, 5.0);
  std::uniform_int_distribution<int> kind(0, 99);
  BinaryPolynomial p;
  const uint32_t terms = term_count(engine);
  for (uint32_t t = 0; t < terms; ++t) {
    // Each term is a random subset of the pool, so its labels are distinct. Its size is drawn from
    // 0 to min(n, max_degree), and size 0 makes a constant.
    std::vector<uint32_t> labels = pool;
    std::shuffle(labels.begin(), labels.end(), engine);
    labels.resize(degree(engine));
    double coefficient = small_integer(engine);
    // Without integer_coefficients, 65 of 100 draws are real numbers in [−5, 5), one is NaN, one
    // is +infinity, and the rest keep the small integer, zero included.
    if (!shape.integer_coefficients) {
      const int k = kind(engine);
      if (k < 65) {
        coefficient = real(engine);
      } else if (k == 99) {
        coefficient = std::numeric_limits<double>::quiet_NaN();
      } else if (k == 98) {
        coefficient = std::numeric_limits<double>::infinity();
      }
    }
    p.AddTerm(BinaryPolynomialTerm(coefficient, std::move(labels), false));
  }
  return p;
}

// Sums the coefficients of the terms whose labels are all 1; a term with no labels always counts.
double EvaluateOriginal(const BinaryPolynomial& p, const std::map<uint32_t, bool>& values) {
  double energy = 0.0;
  for (auto it = p.cbegin(); it != p.cend(); ++it) {
    bool all = true;
    for (const uint32_t label : it->second.var_list()) all = all && values.at(label);
    if (all) energy += it->second.coefficient();
  }
  return energy;
}

TEST(Hobo2QuboAgentTest, MinimumOverAuxiliariesEqualsTheOriginal) {
  std::mt19937 engine(20240611);
  const RandomShape shape{5, 6, 5, true};
  int checked = 0;
  for (int round = 0; round < 400 && checked < 150; ++round) {
    BinaryPolynomial p = RandomPolynomial(engine, shape);
    if (p.GetDegree() <= 2) continue;
    Hobo2QuboAgent agent;
    auto q = agent.Translate(p);
    const auto rows = agent.GetConstraint();
    const std::vector<uint32_t> originals = p.GetVarList();
    const size_t n = originals.size();
    const size_t k = rows->size();
    // This caps the brute force at 2^13 assignments per polynomial; skipped polynomials do not
    // count as checked.
    if (n + k > 13) continue;  // keeps the brute force small
    ++checked;

    // Bit positions: originals first, then the auxiliaries.
    std::map<uint32_t, uint32_t> bit;
    for (size_t i = 0; i < n; ++i) bit[originals[i]] = static_cast<uint32_t>(i);
    for (size_t i = 0; i < k; ++i) bit[std::get<0>((*rows)[i])] = static_cast<uint32_t>(n + i);
    std::vector<std::pair<uint32_t, double>> reduced;  // (mask, coefficient)
    for (const auto& [key, coefficient] : MergedTerms(*q)) {
      // A one-label key (v, v) ORs the same bit twice, giving a single-bit mask.
      reduced.emplace_back((1u << bit.at(key.first)) | (1u << bit.at(key.second)), coefficient);
    }
    // Every label of the result must be an input variable or an auxiliary; otherwise bit.at above
    // would throw.
    ASSERT_EQ(q->GetNumVars(), n + k);

    // For each choice of the original variables, the minimum over the auxiliaries must equal the
    // original energy. The penalty m(ab − 2az − 2bz + 3z) is 0 when z = ab. Otherwise it is m or
    // 3m: for example, a = b = 1 and z = 0 gives m.
    for (uint32_t x = 0; x < (1u << n); ++x) {
      std::map<uint32_t, bool> values;
      for (size_t i = 0; i < n; ++i) values[originals[i]] = (x >> i) & 1u;
      double minimum = std::numeric_limits<double>::infinity();
      for (uint32_t z = 0; z < (1u << k); ++z) {
        const uint32_t assignment = x | (z << n);
        double energy = q->GetConstantTerm();
        for (const auto& [mask, coefficient] : reduced) {
          if ((assignment & mask) == mask) energy += coefficient;
        }
        minimum = std::min(minimum, energy);
      }
      ASSERT_EQ(minimum, EvaluateOriginal(p, values)) << p.ToString() << " at " << x;
    }
  }
  // Ensures that the degree and size filters still leave enough polynomials checked.
  EXPECT_GE(checked, 100);
}

// Compares the agent with the reference on the same input. Rows are compared field by field,
// penalties, constant and terms bit by bit, and terms are taken in label-pair order from both.
void ExpectSameAsReference(BinaryPolynomial& p) {
  Hobo2QuboAgent agent;
  auto q = agent.Translate(p);
  const auto rows = agent.GetConstraint();
  oxa_test::ReferenceResult expected = oxa_test::ReferenceReduce(p);

  // The sizes are asserted so that the indexed and paired walks below stay in range.
  ASSERT_EQ(rows->size(), expected.rows.size()) << p.ToString();
  for (size_t i = 0; i < rows->size(); ++i) {
    const Row& row = (*rows)[i];
    const Row& want = expected.rows[i];
    EXPECT_EQ(std::get<0>(row), std::get<0>(want));
    EXPECT_EQ(std::get<1>(row), std::get<1>(want));
    EXPECT_EQ(std::get<2>(row), std::get<2>(want));
    EXPECT_TRUE(SameBits(std::get<3>(row), std::get<3>(want))) << i << ": " << std::get<3>(row);
  }
  EXPECT_TRUE(SameBits(q->GetConstantTerm(), expected.polynomial->GetConstantTerm()));
  const Merged terms = MergedTerms(*q);
  const Merged want = MergedTerms(*expected.polynomial);
  ASSERT_EQ(terms.size(), want.size()) << p.ToString();
  for (auto a = terms.begin(), b = want.begin(); a != terms.end(); ++a, ++b) {
    ASSERT_EQ(a->first, b->first);
    EXPECT_TRUE(SameBits(a->second, b->second)) << a->second << " vs " << b->second;
  }
  EXPECT_EQ(agent.GetNumOfVariables(), static_cast<int>(p.GetVarsCount()));
}

// Two of the shapes draw real, NaN and infinite coefficients, so the bit comparison also covers
// those sums.
TEST(Hobo2QuboAgentTest, MatchesTheReferenceOnSmallPolynomials) {
  std::mt19937 engine(77);
  const RandomShape shapes[] = {{6, 8, 6, false}, {10, 25, 6, false}, {8, 30, 4, true}};
  for (const RandomShape& shape : shapes) {
    for (int round = 0; round < 400; ++round) {
      BinaryPolynomial p = RandomPolynomial(engine, shape);
      if (p.GetDegree() <= 2) continue;
      ExpectSameAsReference(p);
      // A fatal failure inside the helper only returns from the helper, so the loop stops here at
      // the first mismatch.
      if (HasFatalFailure()) return;
    }
  }
}

// Up to 24 variables, 80 terms and degree 7 exercise many passes and long label lists.
TEST(Hobo2QuboAgentTest, MatchesTheReferenceOnLargerPolynomials) {
  std::mt19937 engine(5);
  const RandomShape shape{24, 80, 7, false};
  for (int round = 0; round < 20; ++round) {
    BinaryPolynomial p = RandomPolynomial(engine, shape);
    if (p.GetDegree() <= 2) continue;
    ExpectSameAsReference(p);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
