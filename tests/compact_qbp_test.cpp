// Tests of the compact form CompactQBP: building from a polynomial (numbering,
// folding of fixed values, pending and merged terms), building from parts, cell
// access, scaling, degree, text form and configuration conversions.
#include "binary_polynomial/compact_evaluator/compact_qbp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "binary_polynomial/quadratic_binary_polynomial.h"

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
