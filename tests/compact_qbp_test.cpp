// Tests of the compact form CompactQBP: building from a polynomial (numbering,
// folding of fixed values, pending and merged terms), building from parts, cell
// access, scaling, degree (the kept count against a scan of the cells after
// every kind of write, a file round trip and a copy that runs out of memory),
// text form and configuration conversions.
#include "binary_polynomial/compact_evaluator/compact_qbp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "binary_polynomial/polynomial_reader.h"
#include "binary_polynomial/polynomial_writer.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "failing_allocations.h"
#include "scratch_dir.h"

namespace oxa {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();  // 2^-52

// Runs the call and returns the text of the exception of type E it throws.
template <typename E, typename F>
std::string ThrownText(F&& call) {
  try {
    call();
  } catch (const E& error) {
    return error.what();
  }
  ADD_FAILURE() << "no exception of the expected type";
  return "";
}

// 3 + 2 x_4 - x_7 + 1.5 x_4 x_7 built from parts.
CompactQBP ExampleFromParts() {
  return CompactQBP({{2.0, 1.5}, {1.5, -1.0}}, 3.0, {4, 7}, {});
}

// The degree as a scan of the cells above the diagonal finds it, the way
// GetDegree answered before it kept a count.
size_t ScannedDegree(const CompactQBP& form) {
  const size_t n = form.GetNumCompactVars();
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = i + 1; j < n; ++j) {
      if (std::fabs(form.GetCompactCoefficient(i, j)) > kEpsilon) return 2;
    }
  }
  return 1;
}

// Values on both sides of the zero test: signed zeros, the 2^-52 bound and its
// neighbours, NaN, infinities and ordinary values.
const std::vector<double>& EdgeValues() {
  static const std::vector<double> values = {
      0.0,
      -0.0,
      kEpsilon,
      -kEpsilon,
      std::nextafter(kEpsilon, 0.0),
      std::nextafter(kEpsilon, 1.0),
      -std::nextafter(kEpsilon, 0.0),
      -std::nextafter(kEpsilon, 1.0),
      std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::max(),
      1.0,
      -2.5,
  };
  return values;
}

TEST(CompactQBPBuild, PolynomialWithoutTermsIsDegreeZero) {
  QuadraticBinaryPolynomial empty;
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { CompactQBP form(empty); }),
            "QUBO is degree zero.");
  QuadraticBinaryPolynomial constant_only;
  constant_only.AddConstantTerm(4.0);
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { CompactQBP form(constant_only); }),
            "QUBO is degree zero.");
}

TEST(CompactQBPBuild, NumbersVariablesByAscendingLabel) {
  // 2 x_1 x_5 + 3 x_5 + 1
  QuadraticBinaryPolynomial q;
  q.AddTerm(2.0, 5, 1);
  q.AddTerm(3.0, 5, 5);
  q.AddConstantTerm(1.0);
  const CompactQBP form(q);
  ASSERT_EQ(form.GetNumCompactVars(), 2u);
  EXPECT_EQ(form.CompactToLoose(0), 1u);
  EXPECT_EQ(form.CompactToLoose(1), 5u);
  EXPECT_EQ(form.LooseToCompact(5), 1u);
  EXPECT_EQ(form.GetCompactCoefficient(0, 1), 2.0);
  EXPECT_EQ(form.GetCompactCoefficient(1, 0), 2.0);
  EXPECT_EQ(form.GetLooseCoefficient(5, 1), 2.0);
  EXPECT_EQ(form.GetCompactCoefficient(1, 1), 3.0);
  EXPECT_EQ(form.GetCompactCoefficient(0, 0), 0.0);
  EXPECT_EQ(form.GetConstantValue(), 1.0);
  EXPECT_EQ(form.GetDegree(), 2u);
}

TEST(CompactQBPBuild, QuadraticCoefficientIsStoredWholeAndPendingAddsToMerged) {
  QuadraticBinaryPolynomial q;
  q.AddTerm(1.5, 9, 5);
  EXPECT_EQ(q.GetNumVars(), 2u);  // merges the first term
  q.AddTerm(0.25, 5, 9);          // stays pending
  q.AddTerm(0.5, 5, 9);
  const CompactQBP form(q);
  EXPECT_EQ(form.GetCompactCoefficient(0, 1), 2.25);
  EXPECT_EQ(form.GetCompactCoefficient(1, 0), 2.25);
  EXPECT_EQ(form.GetCompactCoefficient(0, 0), 0.0);
}

TEST(CompactQBPBuild, LeavesThePolynomialUnmerged) {
  // Two pending terms that cancel: a merge would drop x_2 and its fixed value.
  QuadraticBinaryPolynomial q;
  q.AddTerm(1.0, 1, 1);
  q.AddTerm(1.0, 2, 2);
  q.AddTerm(-1.0, 2, 2);
  q.SetFixedVar(2, true);
  const CompactQBP form(q);
  EXPECT_EQ(q.GetFixedVariables().size(), 1u);
  EXPECT_EQ(form.GetNumCompactVars(), 1u);
  EXPECT_EQ(form.GetConstantValue(), 0.0);  // 1 - 1 folded into the constant
  EXPECT_EQ(form.GetFixedVariables().count(2), 1u);
}

TEST(CompactQBPBuild, FoldsFixedValues) {
  struct Case {
    std::map<uint32_t, bool> fixed;
    size_t n;
    double cell;  // linear cell of x_2 when it stays
    double constant;
  };
  // 2 x_1 x_2 + 5
  const std::vector<Case> cases = {
      {{{1, true}}, 1, 2.0, 5.0},
      {{{1, false}}, 1, 0.0, 5.0},
      {{{1, true}, {2, true}}, 0, 0.0, 7.0},
      {{{1, true}, {2, false}}, 0, 0.0, 5.0},
  };
  for (const Case& c : cases) {
    QuadraticBinaryPolynomial q;
    q.AddTerm(2.0, 1, 2);
    q.AddConstantTerm(5.0);
    for (const auto& [label, value] : c.fixed) q.SetFixedVar(label, value);
    const CompactQBP form(q);
    ASSERT_EQ(form.GetNumCompactVars(), c.n);
    if (c.n == 1) {
      EXPECT_EQ(form.CompactToLoose(0), 2u);
      EXPECT_EQ(form.GetCompactCoefficient(0, 0), c.cell);
    }
    EXPECT_EQ(form.GetConstantValue(), c.constant);
    EXPECT_EQ(form.GetFixedVariables().size(), c.fixed.size());
  }
}

TEST(CompactQBPBuild, AllVariablesFixedLeavesNoRows) {
  QuadraticBinaryPolynomial q;
  q.AddTerm(2.0, 3, 3);
  q.AddConstantTerm(1.0);
  q.SetFixedVar(3, true);
  const CompactQBP form(q);
  EXPECT_EQ(form.GetNumCompactVars(), 0u);
  EXPECT_EQ(form.GetConstantValue(), 3.0);
  EXPECT_EQ(form.GetDegree(), 1u);
  EXPECT_EQ(form.ToString(false), "3");
  EXPECT_EQ(form.ToString(true), "[degree = 0, var_count = 0, term_count = 1, var_frequency = ]\n3");
  EXPECT_THROW(form.GetLooseCoefficient(3, 3), std::out_of_range);
}

TEST(CompactQBPBuild, CoefficientOfMagnitudeEpsilonIsNotStored) {
  // AddTerm drops such coefficients itself; scaling (which does not sweep)
  // leaves coefficients of exactly 2^-52 behind.
  QuadraticBinaryPolynomial q;
  q.AddTerm(1.0, 1, 2);
  q.AddTerm(1.0, 1, 1);
  q.AddTerm(1.5, 2, 2);
  q.Multiply(std::ldexp(1.0, -26));
  q.Multiply(std::ldexp(1.0, -26));
  const CompactQBP form(q);
  EXPECT_EQ(form.GetCompactCoefficient(0, 1), 0.0);
  EXPECT_EQ(form.GetCompactCoefficient(0, 0), 0.0);
  EXPECT_EQ(form.GetCompactCoefficient(1, 1), 1.5 * kEpsilon);
  EXPECT_EQ(form.GetDegree(), 1u);
}

// The energy of the compact form over its free variables equals the energy of
// the polynomial with the fixed variables at their values.
TEST(CompactQBPBuild, EnergyMatchesThePolynomialOnRandomInputs) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const uint32_t labels = 1 + rng() % 6;
    QuadraticBinaryPolynomial q;
    const int terms = 1 + static_cast<int>(rng() % 10);
    for (int t = 0; t < terms; ++t) {
      const double c = static_cast<double>(static_cast<int>(rng() % 9) - 4);
      q.AddTerm(c, 10 * (rng() % labels), 10 * (rng() % labels));
      if (rng() % 4 == 0) q.GetNumVars();  // part of the terms merged
    }
    q.AddConstantTerm(static_cast<double>(rng() % 5));
    QuadraticBinaryPolynomial merged(q);
    const std::vector<uint32_t> variables = merged.GetVarList();
    if (variables.empty()) continue;
    for (const uint32_t v : variables) {
      if (rng() % 3 == 0) q.SetFixedVar(v, rng() % 2 == 0);
    }
    const CompactQBP form(q);
    const size_t n = form.GetNumCompactVars();
    // A variable whose pending terms cancel has a row but leaves when merged.
    if (n + q.GetFixedVariables().size() != variables.size()) continue;
    for (uint32_t mask = 0; mask < (1u << n); ++mask) {
      std::map<uint32_t, bool> configuration(q.GetFixedVariables().begin(),
                                             q.GetFixedVariables().end());
      double energy = form.GetConstantValue();
      for (uint32_t i = 0; i < n; ++i) {
        const bool xi = (mask >> i) & 1u;
        configuration[form.CompactToLoose(i)] = xi;
        for (uint32_t j = i; j < n; ++j) {
          if (xi && ((mask >> j) & 1u)) energy += form.GetCompactCoefficient(i, j);
        }
      }
      ASSERT_EQ(energy, merged.Evaluate(configuration)) << "round " << round;
    }
  }
}

TEST(CompactQBPParts, RepeatedLabelKeepsItsFirstRow) {
  const CompactQBP form({{1.0, 0.0}, {0.0, 2.0}}, 0.0, {6, 6}, {});
  EXPECT_EQ(form.GetNumCompactVars(), 2u);
  EXPECT_EQ(form.LooseToCompact(6), 0u);
  EXPECT_EQ(form.GetLooseCoefficient(6, 6), 1.0);
}

TEST(CompactQBPParts, ShapeOtherThanNByNWithNLabelsIsRefused) {
  const std::vector<std::pair<std::vector<std::vector<double>>, std::vector<uint32_t>>> cases = {
      {{{1.0, 0.0}, {0.0, 2.0}}, {4}},            // fewer labels than rows
      {{{1.0, 0.0}, {0.0, 2.0}}, {4, 5, 6}},      // more labels than rows
      {{{1.0, 0.0}, {0.0}}, {4, 5}},              // a short row
      {{{1.0, 0.0, 3.0}, {0.0, 2.0}}, {4, 5}},    // a long row
  };
  for (auto [matrix, labels] : cases) {
    EXPECT_THROW(CompactQBP(std::move(matrix), 0.0, std::move(labels), {}), std::invalid_argument);
  }
  EXPECT_NO_THROW(CompactQBP({}, 2.5, {}, {}));
}

TEST(CompactQBPAccess, IndexErrorsAndNoWriteOnFailure) {
  CompactQBP form = ExampleFromParts();
  EXPECT_EQ(ThrownText<std::out_of_range>([&] { form.GetCompactCoefficient(2, 0); }),
            "CompactQBP::GetCompactCoefficient invalid index");
  EXPECT_EQ(ThrownText<std::out_of_range>([&] { form.GetCompactCoefficient(0, 2); }),
            "CompactQBP::GetCompactCoefficient invalid index");
  EXPECT_EQ(ThrownText<std::out_of_range>([&] { form.SetCompactCoefficient(9.0, 0, 2); }),
            "CompactQBP::SetCompactCoefficient invalid index in SetCompactCoefficient");
  EXPECT_EQ(ThrownText<std::out_of_range>([&] { form.CompactToLoose(2); }),
            "CompactQBP::CompactToLoose invalid index");
  EXPECT_EQ(ThrownText<std::out_of_range>([&] { form.GetCompactRow(2); }),
            "CompactQBP::GetCompactRow invalid index");
  EXPECT_THROW(form.LooseToCompact(5), std::out_of_range);
  EXPECT_THROW(form.GetLooseCoefficient(4, 5), std::out_of_range);
  EXPECT_THROW(form.SetLooseCoefficient(9.0, 4, 5), std::out_of_range);
  EXPECT_EQ(form.ToString(false), "3 + 2 x_4 - x_7 + 1.5 x_4 x_7");  // nothing written
}

TEST(CompactQBPAccess, SettersWriteBothHalves) {
  CompactQBP form = ExampleFromParts();
  form.SetCompactCoefficient(5.0, 0, 1);
  EXPECT_EQ(form.GetCompactCoefficient(1, 0), 5.0);
  form.SetLooseCoefficient(-4.0, 7, 4);
  EXPECT_EQ(form.GetCompactCoefficient(0, 1), -4.0);
  form.SetCompactCoefficient(0.0, 1, 0);
  EXPECT_EQ(form.GetDegree(), 1u);
  form.SetLooseCoefficient(6.0, 7, 7);
  const double* row = form.GetCompactRow(1);
  EXPECT_EQ(row[0], 0.0);
  EXPECT_EQ(row[1], 6.0);
  form.SetConstantValue(-1.0);
  EXPECT_EQ(form.GetConstantValue(), -1.0);
}

TEST(CompactQBPScale, MultiplyTable) {
  struct Case {
    double factor;
    double constant;
    double linear;
    double quadratic;
  };
  const std::vector<Case> cases = {
      {1.0, 3.0, 2.0, 1.5},
      {1.0 + kEpsilon, 3.0, 2.0, 1.5},  // within 2^-52 of 1: unchanged
      {1.0 + 2 * kEpsilon, 3.0 * (1.0 + 2 * kEpsilon), 2.0 * (1.0 + 2 * kEpsilon),
       1.5 * (1.0 + 2 * kEpsilon)},
      {-1.0, -3.0, -2.0, -1.5},
      {1e-17, 0.0, 0.0, 0.0},
      {2.0, 6.0, 4.0, 3.0},
  };
  for (const Case& c : cases) {
    CompactQBP form = ExampleFromParts();
    form.Multiply(c.factor);
    EXPECT_EQ(form.GetConstantValue(), c.constant) << c.factor;
    EXPECT_EQ(form.GetCompactCoefficient(0, 0), c.linear) << c.factor;
    EXPECT_EQ(form.GetCompactCoefficient(0, 1), c.quadratic) << c.factor;
    EXPECT_EQ(form.GetCompactCoefficient(1, 0), c.quadratic) << c.factor;
    EXPECT_EQ(form.GetNumCompactVars(), 2u);
    EXPECT_EQ(form.CompactToLoose(1), 7u);
  }
  CompactQBP zeroed = ExampleFromParts();
  zeroed.Multiply(-1e-17);
  EXPECT_FALSE(std::signbit(zeroed.GetConstantValue()));  // factor taken as exactly 0.0
}

// Every pair of values summed into one quadratic cell, the first merged and
// the second pending, with and without a fixed value that folds the pair
// into a linear cell; then scaled, which takes sums near the zero test across.
TEST(CompactQBPDegree, BuiltFromAPolynomialMatchesTheScan) {
  size_t quadratic = 0;
  for (const double merged : EdgeValues()) {
    for (const double pending : EdgeValues()) {
      for (const bool fix : {false, true}) {
        QuadraticBinaryPolynomial q;
        q.AddTerm(1.0, 1, 1);
        q.AddTerm(0.5, 2, 2);
        q.AddTerm(0.5, 3, 3);
        q.AddTerm(merged, 1, 2);
        q.GetNumVars();  // merges the terms so far
        q.AddTerm(pending, 2, 1);
        if (fix) q.SetFixedVar(2, true);
        const CompactQBP form(q);
        ASSERT_EQ(form.GetDegree(), ScannedDegree(form)) << merged << " + " << pending << fix;
        quadratic += form.GetDegree() == 2 ? 1 : 0;
        for (const double factor : {0.5, 2.0, 1e-10}) {
          CompactQBP scaled(form);
          scaled.Multiply(factor);
          ASSERT_EQ(scaled.GetDegree(), ScannedDegree(scaled)) << merged << " + " << pending;
        }
      }
    }
  }
  EXPECT_GT(quadratic, 0u);
  // Sums that fall back to the zero test: a cancelled pair, infinities of both signs.
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [merged, pending] :
       std::vector<std::pair<double, double>>{{1.0, -1.0}, {inf, -inf}}) {
    QuadraticBinaryPolynomial q;
    q.AddTerm(merged, 1, 2);
    q.GetNumVars();
    q.AddTerm(pending, 1, 2);
    EXPECT_EQ(CompactQBP(q).GetDegree(), 1u) << merged;
  }
}

// Only the upper cells count; the parts are taken as given, mirror or not.
TEST(CompactQBPDegree, BuiltFromPartsReadsTheUpperCellOnly) {
  for (const double upper : EdgeValues()) {
    for (const double lower : EdgeValues()) {
      const CompactQBP form({{1.0, upper, 0.0}, {lower, 2.0, 0.0}, {0.0, 0.0, 3.0}}, 0.0,
                            {4, 5, 6}, {});
      ASSERT_EQ(form.GetDegree(), ScannedDegree(form)) << upper << " / " << lower;
    }
  }
}

// Parts whose mirror cell differs from the upper one; a write in either order,
// by compact or by loose label, turns the upper cell on or off.
TEST(CompactQBPDegree, SettersFollowTheUpperCellWhateverTheMirrorHeld) {
  struct Case {
    double upper;
    double lower;
    double written;
    size_t degree;
  };
  const std::vector<Case> cases = {
      {2.0, 0.0, 0.0, 1},
      {0.0, 5.0, 3.0, 2},
      {kEpsilon, 5.0, -0.0, 1},
      {std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0, 2},
  };
  for (const Case& c : cases) {
    for (int setter = 0; setter < 4; ++setter) {
      CompactQBP form({{1.0, c.upper}, {c.lower, 1.0}}, 0.0, {4, 7}, {});
      switch (setter) {
        case 0:
          form.SetCompactCoefficient(c.written, 1, 0);
          break;
        case 1:
          form.SetCompactCoefficient(c.written, 0, 1);
          break;
        case 2:
          form.SetLooseCoefficient(c.written, 7, 4);
          break;
        default:
          form.SetLooseCoefficient(c.written, 4, 7);
          break;
      }
      EXPECT_EQ(form.GetDegree(), c.degree) << c.upper << " / " << c.lower << ", setter " << setter;
      EXPECT_EQ(form.GetDegree(), ScannedDegree(form));
    }
  }
}

// A walk of writes from forms with mismatched mirrors: every edge value and
// some middling magnitudes into every cell in both orders, by compact and by
// loose label; writes refused for a label out of range, which change nothing;
// and scalings, whose factors take cells across the zero test once they have
// been written or scaled near it.
TEST(CompactQBPDegree, EveryWriteKeepsTheScannedDegree) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values = EdgeValues();
  for (const double middling : {1e-10, -3e-9, 1e-6, 0x1p-60}) values.push_back(middling);
  const std::vector<double> factors = {
      0.5, 2.0, -1.0, 1e-7, -1e7, 0x1p-40, 1e300, 0.0, nan, std::numeric_limits<double>::infinity()};
  const std::vector<std::vector<std::vector<double>>> starts = {
      {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
      {{1.0, 2.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}},  // upper set, lower not
      {{1.0, 0.0, nan}, {0.0, 1.0, 0.0}, {4.0, 5.0, 1.0}},  // lower set, upper not
  };
  const std::vector<uint32_t> labels = {10, 20, 30};
  std::mt19937 rng(11);
  for (const auto& start : starts) {
    CompactQBP form(std::vector<std::vector<double>>(start), 0.0, std::vector<uint32_t>(labels),
                    {});
    ASSERT_EQ(form.GetDegree(), ScannedDegree(form));
    for (int step = 0; step < 5000; ++step) {
      const double value = values[rng() % values.size()];
      const uint32_t i = rng() % 3;
      const uint32_t j = rng() % 3;
      switch (rng() % 5) {
        case 0:
          form.SetCompactCoefficient(value, i, j);
          break;
        case 1:
          form.SetLooseCoefficient(value, labels[i], labels[j]);
          break;
        case 2:
          EXPECT_THROW(form.SetCompactCoefficient(value, i, 3), std::out_of_range);
          break;
        case 3:
          EXPECT_THROW(form.SetLooseCoefficient(value, labels[i], 99), std::out_of_range);
          break;
        default:
          form.Multiply(factors[rng() % factors.size()]);
          break;
      }
      ASSERT_EQ(form.GetDegree(), ScannedDegree(form)) << "step " << step;
    }
  }
}

// Scaling moves cells across the zero test both ways: underflow, overflow,
// 0 times infinity, NaN, and factors taken as 1 or as 0.
TEST(CompactQBPDegree, MultiplyMatchesTheScan) {
  const std::vector<double> factors = {
      0.0, -0.0, kEpsilon, 1.0 + kEpsilon, 1.0 + 2 * kEpsilon, -1.0, 2.0, 0.5, 0x1p-40, 1e300,
      std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  std::vector<double> cells = EdgeValues();
  cells.push_back(0x1p-20);  // 2^-60 after 2^-40
  cells.push_back(2 * kEpsilon);  // 2^-52 after 0.5
  for (const double factor : factors) {
    for (const double cell : cells) {
      CompactQBP form({{1.0, cell}, {cell, 1.0}}, 1.0, {1, 2}, {});
      form.Multiply(factor);
      ASSERT_EQ(form.GetDegree(), ScannedDegree(form)) << cell << " x " << factor;
    }
  }
}

TEST(CompactQBPDegree, CopiesAndMovesCarryTheCount) {
  const CompactQBP linear({{1.0, 0.0}, {0.0, 1.0}}, 0.0, {1, 2}, {});
  const CompactQBP quadratic = ExampleFromParts();
  for (const CompactQBP* source : {&linear, &quadratic}) {
    const CompactQBP& other = source == &linear ? quadratic : linear;
    const CompactQBP copied(*source);
    EXPECT_EQ(copied.GetDegree(), source->GetDegree());
    CompactQBP assigned(other);
    assigned = *source;
    EXPECT_EQ(assigned.GetDegree(), ScannedDegree(assigned));

    CompactQBP moved_from(*source);
    const CompactQBP moved(std::move(moved_from));
    EXPECT_EQ(moved.GetDegree(), source->GetDegree());
    EXPECT_EQ(moved_from.GetDegree(), ScannedDegree(moved_from));
    CompactQBP move_assigned(other);
    CompactQBP move_source(*source);
    move_assigned = std::move(move_source);
    EXPECT_EQ(move_assigned.GetDegree(), source->GetDegree());
    EXPECT_EQ(move_source.GetDegree(), ScannedDegree(move_source));
    // A moved-from form takes writes again.
    move_source = other;
    EXPECT_EQ(move_source.GetDegree(), other.GetDegree());
  }
}

// A copy into a form of two rows with room for three fails at each of its
// allocations in turn: rows, labels and maps stand partly copied, and the
// degree still answers as the scan of what stands.
TEST(CompactQBPDegree, CopyAssignmentThatRunsOutOfMemoryKeepsTheScannedDegree) {
  struct Case {
    std::vector<std::vector<double>> target;
    std::vector<std::vector<double>> source;
  };
  const std::vector<Case> cases = {
      // The first copied row brings a quadratic cell in.
      {{{1.0, 0.0}, {0.0, 1.0}}, {{1.0, 2.0, 0.0}, {2.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}},
      // It takes one out, and the source's other cells lie beyond the old labels.
      {{{1.0, 2.0}, {2.0, 1.0}}, {{1.0, 0.0, 3.0}, {0.0, 1.0, 3.0}, {3.0, 3.0, 1.0}}},
  };
  for (const Case& c : cases) {
    const CompactQBP source(std::vector<std::vector<double>>(c.source), 0.0, {7, 8, 9},
                            {{5, true}});
    int failures = 0;
    for (long allowed = 0;; ++allowed) {
      std::vector<std::vector<double>> rows;
      rows.reserve(3);
      rows.insert(rows.end(), c.target.begin(), c.target.end());
      CompactQBP form(std::move(rows), 0.0, {1, 2}, {});
      testing_allocations::allocations_left = allowed;
      try {
        form = source;
        testing_allocations::allocations_left = -1;
        break;
      } catch (const std::bad_alloc&) {
        testing_allocations::allocations_left = -1;
        ++failures;
        ASSERT_EQ(form.GetDegree(), ScannedDegree(form)) << "failing allocation " << allowed + 1;
      }
    }
    EXPECT_GE(failures, 4);  // three rows and the labels at least
  }
}

// What the writer stores the reader builds from parts, with fixed values
// folded in; the degree read back is the scanned one and the one written.
TEST(CompactQBPDegree, FileRoundTripMatchesTheScan) {
  const test_support::ScratchDir scratch("oxa_compact_degree_");
  const std::string path = scratch.Path("form.qubo");
  for (const double cell : EdgeValues()) {
    const CompactQBP written({{1.0, cell}, {cell, 0.5}}, 2.0, {3, 8}, {});
    {
      PolynomialWriter writer(path.c_str());
      writer.Save(written);
    }
    PolynomialReader reader(path.c_str());
    const std::unique_ptr<CompactQBP> read = reader.LoadCompact();
    EXPECT_EQ(read->GetDegree(), ScannedDegree(*read)) << cell;
    EXPECT_EQ(read->GetDegree(), written.GetDegree()) << cell;
  }
  // 2 x_1 x_2 + 3 x_2 x_3 + x_1 with x_2 or x_3 fixed: the fold leaves a
  // linear form or keeps one coupling.
  for (const auto& [fixed, degree] : std::vector<std::pair<uint32_t, size_t>>{{2, 1}, {3, 2}}) {
    QuadraticBinaryPolynomial q;
    q.AddTerm(2.0, 1, 2);
    q.AddTerm(3.0, 2, 3);
    q.AddTerm(1.0, 1, 1);
    q.SetFixedVar(fixed, true);
    {
      PolynomialWriter writer(path.c_str());
      writer.Save(q);
    }
    PolynomialReader reader(path.c_str());
    const std::unique_ptr<CompactQBP> read = reader.LoadCompact();
    EXPECT_EQ(read->GetNumCompactVars(), 2u);
    EXPECT_EQ(read->GetDegree(), ScannedDegree(*read)) << fixed;
    EXPECT_EQ(read->GetDegree(), degree) << fixed;
  }
}

TEST(CompactQBPText, WorkedExampleAndHeader) {
  const CompactQBP form = ExampleFromParts();
  EXPECT_EQ(form.ToString(false), "3 + 2 x_4 - x_7 + 1.5 x_4 x_7");
  EXPECT_EQ(form.ToString(true),
            "[degree = 2, var_count = 2, term_count = 4, var_frequency =  (4,2) (7,2)]\n"
            "3 + 2 x_4 - x_7 + 1.5 x_4 x_7");
}

TEST(CompactQBPText, SignsMagnitudesAndSkippedCells) {
  // -1 constant, x_1 with 1, x_2 with 2^-52 (not printed), x_3 with -2.5,
  // (x_1, x_3) of -1, (x_2, x_3) of 2^-52 (not printed).
  const CompactQBP form({{1.0, 0.0, -1.0}, {0.0, kEpsilon, kEpsilon}, {-1.0, kEpsilon, -2.5}},
                        -1.0, {1, 2, 3}, {});
  EXPECT_EQ(form.ToString(false), "- 1 + x_1 - 2.5 x_3 - x_1 x_3");
  EXPECT_EQ(form.ToString(true),
            "[degree = 2, var_count = 3, term_count = 4, var_frequency =  (1,2) (2,0) (3,2)]\n"
            "- 1 + x_1 - 2.5 x_3 - x_1 x_3");
  const CompactQBP linear_first({{1.0 / 3.0}}, 0.0, {8}, {});
  EXPECT_EQ(linear_first.ToString(false), "0.333333 x_8");

  const CompactQBP tiny_coupling({{0.0, kEpsilon}, {kEpsilon, 0.0}}, 0.0, {1, 2}, {});
  EXPECT_EQ(tiny_coupling.GetDegree(), 1u);
}

TEST(CompactQBPText, AllZeroFormPrintsNothing) {
  const CompactQBP form({{0.0, 0.0}, {0.0, 0.0}}, 0.0, {3, 5}, {});
  EXPECT_EQ(form.ToString(false), "");
  EXPECT_EQ(form.ToString(true),
            "[degree = 0, var_count = 2, term_count = 0, var_frequency =  (3,0) (5,0)]\n");
}

TEST(CompactQBPConfiguration, LooseToCompactValues) {
  const CompactQBP form = ExampleFromParts();
  EXPECT_EQ(form.ConvertLooseConfiguration({{4, true}, {7, false}}, true),
            (std::vector<bool>{true, false}));
  EXPECT_EQ(form.ConvertLooseConfiguration({{7, true}, {99, true}}, false),
            (std::vector<bool>{false, true}));
  EXPECT_EQ(ThrownText<std::invalid_argument>(
                [&] { form.ConvertLooseConfiguration({{4, true}}, true); }),
            "Configuration size does not match polynomial. in ConvertLooseConfiguration");
  EXPECT_EQ(ThrownText<std::out_of_range>(
                [&] { form.ConvertLooseConfiguration({{4, true}, {99, true}}, true); }),
            "CompactQBP::ConvertLooseConfiguration invalid index");
}

TEST(CompactQBPConfiguration, CompactToLooseValues) {
  const CompactQBP form = ExampleFromParts();
  EXPECT_EQ(form.ConvertCompactConfiguration({true, false, true}),
            (std::map<uint32_t, bool>{{4, true}, {7, false}}));
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { form.ConvertCompactConfiguration({true}); }),
            "Configuration size does not match polynomial. in ConvertCompactConfiguration");
}

// A host program's global locale with a decimal comma and digit grouping must
// not leak into the text form: labels and numbers are written as in "C".
TEST(CompactQBPText, DoesNotDependOnTheGlobalLocale) {
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  QuadraticBinaryPolynomial q;
  q.AddTerm(1.5, 1234, 1234);
  q.AddTerm(2, 1234, 56789);
  q.SetConstantTerm(1000);
  const CompactQBP compact(q);
  const std::string expected = compact.ToString(true);
  ASSERT_NE(expected.find("x_56789"), std::string::npos);
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  const std::string text = compact.ToString(true);
  std::locale::global(previous);
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace oxa
