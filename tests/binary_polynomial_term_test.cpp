// Tests of BinaryPolynomialTerm, IsSameTerm and the hashes of variable lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <utility>
#include <vector>

#include "binary_polynomial/binary_polynomial_term.h"
#include "binary_polynomial/vector_hash.h"

namespace {

using oxa::BinaryPolynomialTerm;
using Labels = std::vector<uint32_t>;

// The labels {3, 1, 3} come out sorted with the repeat dropped, so the degree counts distinct
// labels (2, not 3), and ToString writes the coefficient and then each label as x_<label>.
TEST(BinaryPolynomialTermTest, ConstructorNormalisesTheLabels) {
  const BinaryPolynomialTerm term(2.0, Labels{3, 1, 3}, false);
  EXPECT_EQ(term.var_list(), (Labels{1, 3}));
  EXPECT_EQ(term.degree(), 2u);
  EXPECT_EQ(term.coefficient(), 2.0);
  EXPECT_EQ(term.ToString(), "2 x_1 x_3");
}

TEST(BinaryPolynomialTermTest, ConstructorTakesTheListOver) {
  Labels labels{4, 2};
  // The list is passed as an rvalue; the test expects the term to take the vector's storage,
  // leaving the caller's vector empty, and still to sort it to {2, 4}.
  const BinaryPolynomialTerm term(1.0, std::move(labels), false);
  EXPECT_TRUE(labels.empty());  // the list was taken over
  EXPECT_EQ(term.var_list(), (Labels{2, 4}));
}

// A coefficient that compares equal to zero drops the labels at construction, so a zero term is
// always the constant zero, with degree 0 and text "0".
TEST(BinaryPolynomialTermTest, ZeroCoefficientMakesTheZeroTerm) {
  const BinaryPolynomialTerm zero(0.0, Labels{1, 2}, false);
  EXPECT_TRUE(zero.var_list().empty());
  EXPECT_EQ(zero.degree(), 0u);
  EXPECT_EQ(zero.ToString(), "0");

  // -0.0 == 0.0, so the labels go here too, but the constructor keeps the sign bit, unlike
  // set_coefficient below, which stores +0.
  const BinaryPolynomialTerm negative_zero(-0.0, Labels{1, 2}, false);
  EXPECT_TRUE(negative_zero.var_list().empty());
  EXPECT_EQ(negative_zero.degree(), 0u);
  EXPECT_TRUE(std::signbit(negative_zero.coefficient()));
  EXPECT_EQ(negative_zero.ToString(), "0");
}

// With presorted set to true, the list is stored as given, even out of order, so sorting and
// removing repeats fall to the caller.
TEST(BinaryPolynomialTermTest, PresortedListIsUsedAsGiven) {
  const BinaryPolynomialTerm term(5.0, Labels{2, 1}, true);
  EXPECT_EQ(term.var_list(), (Labels{2, 1}));
  EXPECT_EQ(term.degree(), 2u);
}

TEST(BinaryPolynomialTermTest, EmptyListGivesAConstantTerm) {
  const BinaryPolynomialTerm term(-2.5, Labels{}, false);
  EXPECT_TRUE(term.var_list().empty());
  EXPECT_EQ(term.degree(), 0u);
  EXPECT_EQ(term.coefficient(), -2.5);
}

TEST(BinaryPolynomialTermTest, SetCoefficientToZeroLosesTheLabelsForGood) {
  BinaryPolynomialTerm term(1.5, Labels{1, 2}, false);
  // A nonzero update keeps the list; once a zero has emptied it, a later nonzero coefficient only
  // revives a constant term.
  term.set_coefficient(4.0);
  EXPECT_EQ(term.coefficient(), 4.0);
  EXPECT_EQ(term.var_list(), (Labels{1, 2}));

  term.set_coefficient(0.0);
  EXPECT_TRUE(term.var_list().empty());
  EXPECT_EQ(term.degree(), 0u);
  term.set_coefficient(3.0);
  EXPECT_EQ(term.coefficient(), 3.0);
  EXPECT_TRUE(term.var_list().empty());
  EXPECT_EQ(term.ToString(), "3");
}

TEST(BinaryPolynomialTermTest, SetCoefficientMinusZeroStoresPlusZero) {
  BinaryPolynomialTerm term(1.0, Labels{1}, false);
  term.set_coefficient(-0.0);
  EXPECT_FALSE(std::signbit(term.coefficient()));
  EXPECT_TRUE(term.var_list().empty());
}

TEST(BinaryPolynomialTermTest, Multiply) {
  BinaryPolynomialTerm term(1.5, Labels{2, 7}, false);
  // Multiply scales the coefficient in place, and a factor of zero acts like setting the
  // coefficient to zero, dropping the labels.
  term.Multiply(2.0);
  EXPECT_EQ(term.coefficient(), 3.0);
  EXPECT_EQ(term.var_list(), (Labels{2, 7}));
  EXPECT_EQ(term.degree(), 2u);

  term.Multiply(0.0);
  EXPECT_EQ(term.coefficient(), 0.0);
  EXPECT_TRUE(term.var_list().empty());
  EXPECT_EQ(term.degree(), 0u);
}

TEST(BinaryPolynomialTermTest, CopyAndMove) {
  BinaryPolynomialTerm source(2.5, Labels{4, 9}, false);
  const BinaryPolynomialTerm copy(source);
  EXPECT_EQ(copy.var_list(), (Labels{4, 9}));
  EXPECT_EQ(copy.coefficient(), 2.5);
  EXPECT_EQ(source.var_list(), (Labels{4, 9}));

  const BinaryPolynomialTerm moved(std::move(source));
  EXPECT_EQ(moved.var_list(), (Labels{4, 9}));
  EXPECT_EQ(moved.coefficient(), 2.5);
  EXPECT_EQ(moved.degree(), 2u);
  // After the move, the source is expected to be the zero term: no labels, coefficient 0, degree
  // 0.
  EXPECT_TRUE(source.var_list().empty());
  EXPECT_EQ(source.coefficient(), 0.0);
  EXPECT_EQ(source.degree(), 0u);
}

TEST(BinaryPolynomialTermTest, NanCoefficientKeepsTheLabels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN never equals 0.0, so the zero rule does not fire: the labels {2, 1} are sorted and kept,
  // and the coefficient prints as nan.
  BinaryPolynomialTerm term(nan, Labels{2, 1}, false);
  EXPECT_EQ(term.var_list(), (Labels{1, 2}));
  EXPECT_EQ(term.degree(), 2u);
  EXPECT_EQ(term.ToString(), "nan x_1 x_2");
  // A NaN never compares equal, so it is always stored again.
  term.set_coefficient(nan);
  EXPECT_TRUE(std::isnan(term.coefficient()));
  EXPECT_EQ(term.degree(), 2u);
}

struct PrintCase {
  double coefficient;
  Labels labels;
  const char* text;
};

TEST(BinaryPolynomialTermTest, PrintedForms) {
  // A coefficient of exactly 1 is left out before labels but written as "1" when alone; a negative
  // one is written as "- " followed by its magnitude, so -1 becomes "- x_4"; numbers get six
  // significant digits, so 1234567 prints as 1.23457e+06.
  const PrintCase cases[] = {
      {3.0, {1, 2}, "3 x_1 x_2"},
      {-1.0, {4}, "- x_4"},
      {1.0, {0}, "x_0"},
      {0.5, {1, 2, 3}, "0.5 x_1 x_2 x_3"},
      {-2.5, {}, "- 2.5"},
      {1.0, {}, "1"},
      {-1.0, {}, "- 1"},
      {0.0, {5}, "0"},
      {1234567.0, {3}, "1.23457e+06 x_3"},
      {-std::numeric_limits<double>::infinity(), {1}, "- inf x_1"},
      {1.0 + 1e-12, {1}, "1 x_1"},  // not exactly 1: the magnitude is written
  };
  for (const PrintCase& c : cases) {
    // Each case is const and the constructor takes the list as an rvalue, so a copy is moved in.
    Labels labels = c.labels;
    const BinaryPolynomialTerm term(c.coefficient, std::move(labels), false);
    EXPECT_EQ(term.ToString(), c.text) << c.text;
  }
}

// A locale with a decimal comma and digit grouping, as a host program may set.
struct GroupingPunctuation : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // Three-digit groups and a decimal comma would show up in 1234.5 and in the label 12345 if
  // printing followed the global locale.
  std::string do_grouping() const override { return "\3"; }
};

TEST(BinaryPolynomialTermTest, PrintedFormIgnoresTheGlobalLocale) {
  // std::locale::global returns the locale it replaces, which is put back before any check runs,
  // so no later test runs under this one; the locale takes charge of the facet made with new.
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation));
  const std::string text = BinaryPolynomialTerm(1234.5, Labels{12345}, false).ToString();
  std::locale::global(previous);
  // Classic formatting throughout: a decimal point and no grouping, in both the coefficient and
  // the label.
  EXPECT_EQ(text, "1234.5 x_12345");
}

TEST(IsSameTermTest, ComparesLabelsOnly) {
  const oxa::IsSameTerm same;
  // IsSameTerm looks only at the normalised label lists, so {1, 2} and {2, 1} match whatever the
  // coefficients, and any two constant terms match.
  EXPECT_TRUE(same(BinaryPolynomialTerm(2.0, {1, 2}, false), BinaryPolynomialTerm(-7.0, {2, 1}, false)));
  EXPECT_FALSE(same(BinaryPolynomialTerm(1.0, {1, 2}, false), BinaryPolynomialTerm(1.0, {1, 2, 3}, false)));
  EXPECT_FALSE(same(BinaryPolynomialTerm(1.0, {1, 2}, false), BinaryPolynomialTerm(1.0, {1, 3}, false)));
  EXPECT_TRUE(same(BinaryPolynomialTerm(4.0, {}, false), BinaryPolynomialTerm(-3.0, {}, false)));
}

TEST(VariableListHashTest, CheckValues) {
  const std::hash<Labels> hash;
  // The empty list hashes to 0, and order matters: {1, 2} and {2, 1} give values that differ in
  // one bit.
  EXPECT_EQ(hash(Labels{}), 0u);
  // For a single label, the expected value is the label plus 0x9e3779b9, so label 1 gives
  // 0x9e3779ba.
  EXPECT_EQ(hash(Labels{1}), 0x9e3779baULL);
  EXPECT_EQ(hash(Labels{1, 2}), 0x28cd94bf13ULL);
  EXPECT_EQ(hash(Labels{2, 1}), 0x28cd94bf53ULL);
  // Labels are widened without a sign.
  EXPECT_EQ(hash(Labels{0xffffffffu}), 0xffffffffULL + 0x9e3779b9ULL);
}

TEST(Fnv1HashTest, CheckValues) {
  // The expected values are rebuilt from the start value and the multiplier, with unsigned 64-bit
  // products wrapping; the empty list returns the start value untouched.
  constexpr unsigned long long kStart = 0x84222325ULL;
  constexpr unsigned long long kPrime = 0x100000001b3ULL;
  EXPECT_EQ(fnv1_hash(Labels{}), kStart);
  EXPECT_EQ(fnv1_hash(Labels{7}), (kStart * kPrime) ^ 7ULL);
  // Multiply before xor, element by element.
  EXPECT_EQ(fnv1_hash(Labels{1, 2}), ((((kStart * kPrime) ^ 1ULL) * kPrime) ^ 2ULL));
  // The same labels in another order give another hash, since each step multiplies the running
  // value before xoring in the next label.
  EXPECT_NE(fnv1_hash(Labels{1, 2}), fnv1_hash(Labels{2, 1}));
  // 0xffffffff is xored in as a positive 64-bit value, so only the low 32 bits of the product
  // change.
  EXPECT_EQ(fnv1_hash(Labels{0xffffffffu}), (kStart * kPrime) ^ 0xffffffffULL);
}

}  // namespace
