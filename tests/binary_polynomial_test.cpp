// Tests of BinaryPolynomial: the term store, the arithmetic, the text form and the
// serialisation with its reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <cstdio>
#include <limits>
#include <locale>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "binary_polynomial/binary_polynomial.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "failing_allocations.h"

namespace {

using oxa::BinaryPolynomial;
using oxa::BinaryPolynomialTerm;
using Labels = std::vector<uint32_t>;

// Special coefficients for the edge cases; NaN results are checked with isnan or by their bits,
// since NaN never compares equal to itself.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Adds through a term built with presorted false, so a list like {2, 1, 2} reaches the polynomial
// as {1, 2}; the list is taken by value so callers can pass brace lists.
void Add(BinaryPolynomial& p, double coefficient, Labels labels) {
  p.AddTerm(BinaryPolynomialTerm(coefficient, std::move(labels), false));
}

// 3*x_1*x_2*x_5 - 1.5*x_2 + 2*x_1 + 4
BinaryPolynomial Sample() {
  // Labels 1, 2 and 5, with 2 in two terms; degree 3 and four stored terms, the constant included.
  BinaryPolynomial p;
  Add(p, 3.0, {1, 2, 5});
  Add(p, -1.5, {2});
  Add(p, 2.0, {1});
  Add(p, 4.0, {});
  return p;
}

// Checks the per-variable counts through the header line of the text form.
std::string Frequencies(const BinaryPolynomial& p) {
  // Cuts the header from "var_frequency =" up to just before the first ']'; for x_1 x_2 that gives
  // "var_frequency =  (1,1) (2,1)", with two spaces because each pair is preceded by one.
  const std::string text = p.ToString(true);
  const size_t start = text.find("var_frequency =");
  return text.substr(start, text.find(']') - start);
}

// Converts between text and the byte vectors that Serialize and ObjectFromByteArray work with.
std::vector<char> Bytes(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

std::string Text(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// All orders in which a walk may list the items; each item has its text at the
// front and its text further on (where a positive one gets "+ ").
std::vector<std::string> AnyOrder(std::vector<std::pair<std::string, std::string>> items,
                                  const std::string& separator) {
  // The orders start from the identity, which is sorted, so next_permutation steps through all n!
  // of them before it returns false; three items give six texts.
  std::vector<size_t> order(items.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::vector<std::string> texts;
  do {
    std::string text;
    for (size_t k = 0; k < order.size(); ++k) {
      if (k > 0) text += separator;
      // The item placed first takes its leading form, with no "+ " in front; every later item
      // takes its joined form.
      text += k == 0 ? items[order[k]].first : items[order[k]].second;
    }
    texts.push_back(text);
  } while (std::next_permutation(order.begin(), order.end()));
  return texts;
}

bool OneOf(const std::string& text, const std::vector<std::string>& candidates) {
  // Exact match against any one of the candidate texts.
  return std::find(candidates.begin(), candidates.end(), text) != candidates.end();
}

// --- Term store ----------------------------------------------------------------

TEST(BinaryPolynomialStoreTest, NewPolynomialIsEmpty) {
  BinaryPolynomial p;
  EXPECT_EQ(p.GetDegree(), 0u);
  EXPECT_EQ(p.GetTermsCount(), 0u);
  EXPECT_EQ(p.GetVarsCount(), 0u);
  EXPECT_TRUE(p.GetVarList().empty());
  // Nothing is stored, yet the constant term reads as 0.
  EXPECT_EQ(p.GetConstantTerm(), 0.0);
  EXPECT_TRUE(p.cbegin() == p.cend());
}

TEST(BinaryPolynomialStoreTest, ConstantTerm) {
  BinaryPolynomial p;
  // Adding zero stores nothing; adding -2.5 to the stored 2.5 below gives exactly zero, so the
  // term is removed rather than kept at 0.
  p.AddConstantTerm(0.0);
  EXPECT_EQ(p.GetTermsCount(), 0u);
  p.AddConstantTerm(2.5);
  EXPECT_EQ(p.GetTermsCount(), 1u);
  EXPECT_EQ(p.GetVarsCount(), 0u);
  EXPECT_EQ(p.GetDegree(), 0u);
  EXPECT_EQ(p.GetConstantTerm(), 2.5);
  p.AddConstantTerm(-2.5);
  EXPECT_EQ(p.GetTermsCount(), 0u);

  p.SetConstantTerm(7.0);
  EXPECT_EQ(p.GetConstantTerm(), 7.0);
  // Setting the constant to zero removes it, just as a sum that reaches zero does.
  p.SetConstantTerm(0.0);
  EXPECT_EQ(p.GetTermsCount(), 0u);
}

TEST(BinaryPolynomialStoreTest, AddTermStoresUnderTheNormalisedList) {
  BinaryPolynomial p;
  // The repeated 2 is dropped, so the key is {1, 2} with degree 2; lookups normalise their list
  // too, so {2, 1} finds the same term.
  Add(p, 3.0, {2, 1, 2});
  EXPECT_EQ(p.GetTermsCount(), 1u);
  EXPECT_EQ(p.GetDegree(), 2u);
  EXPECT_EQ(p.GetTerm({1, 2}).var_list(), (Labels{1, 2}));
  EXPECT_EQ(p.GetCoefficient({2, 1}), 3.0);
  // Label 2 was given twice but is counted once, for the one term that holds it.
  EXPECT_EQ(Frequencies(p), "var_frequency =  (1,1) (2,1)");
}

TEST(BinaryPolynomialStoreTest, VariableListIsSortedOnRequest) {
  BinaryPolynomial p;
  Add(p, 1.0, {5});
  Add(p, 1.0, {1, 5});
  Add(p, 1.0, {3});
  // The header is read first; GetVarList still returns the labels in ascending order, although
  // they came in as 5, 1, 3.
  EXPECT_EQ(p.ToString(true).substr(0, 43), "[degree = 2, var_count = 3, term_count = 3,");
  EXPECT_EQ(p.GetVarList(), (Labels{1, 3, 5}));
  EXPECT_EQ(p.GetVarsCount(), 3u);
}

TEST(BinaryPolynomialStoreTest, AddTermMergesLikeTerms) {
  BinaryPolynomial p;
  // 2 + (-1.5) leaves 0.5 under {1, 2}; adding -0.5 then reaches exactly 0, so the term is erased
  // and labels 1 and 2, which held no other term, leave the variable list.
  Add(p, 2.0, {1, 2});
  Add(p, -1.5, {2, 1});
  EXPECT_EQ(p.GetCoefficient({1, 2}), 0.5);
  Add(p, -0.5, {1, 2});
  EXPECT_EQ(p.GetTermsCount(), 0u);
  EXPECT_EQ(p.GetVarsCount(), 0u);
  EXPECT_TRUE(p.GetVarList().empty());
}

TEST(BinaryPolynomialStoreTest, AddTermLeavesTheArgumentAsDocumented) {
  BinaryPolynomial p;
  BinaryPolynomialTerm fresh(2.0, {3, 4}, false);
  // A term that starts a new entry is moved from and left as the zero term; a term that merges
  // into a stored one is only read, so it keeps its coefficient and labels.
  p.AddTerm(std::move(fresh));
  EXPECT_EQ(fresh.coefficient(), 0.0);  // moved in: the zero term
  EXPECT_TRUE(fresh.var_list().empty());

  BinaryPolynomialTerm merged(1.0, {3, 4}, false);
  p.AddTerm(std::move(merged));
  EXPECT_EQ(merged.coefficient(), 1.0);
  EXPECT_EQ(merged.var_list(), (Labels{3, 4}));
  EXPECT_EQ(p.GetCoefficient({3, 4}), 3.0);
}

TEST(BinaryPolynomialStoreTest, SetCoefficient) {
  BinaryPolynomial p;
  // {3, 3, 1} becomes {1, 3}, and since that list is absent a new term is stored, counting labels
  // 1 and 3.
  p.SetCoefficient(7.0, {3, 3, 1});
  EXPECT_EQ(p.GetCoefficient({1, 3}), 7.0);
  EXPECT_EQ(p.GetVarsCount(), 2u);
  p.SetCoefficient(-2.0, {1, 3});
  EXPECT_EQ(p.GetCoefficient({1, 3}), -2.0);
  p.SetCoefficient(0.0, {4});  // absent: nothing
  EXPECT_EQ(p.GetTermsCount(), 1u);

  Add(p, 1.0, {3});
  // Zero on a stored list removes it; label 3 stays because of the term {3} added just before.
  p.SetCoefficient(0.0, {3, 1});
  EXPECT_EQ(p.GetTermsCount(), 1u);
  EXPECT_EQ(p.GetVarList(), (Labels{3}));  // label 1 held no other term

  // NaN is not zero, so it is stored as it is.
  p.SetCoefficient(kNan, {3});
  EXPECT_TRUE(std::isnan(p.GetCoefficient({3})));
}

TEST(BinaryPolynomialStoreTest, RemoveTermLowersTheCounts) {
  BinaryPolynomial p;
  Add(p, 1.0, {1, 2});
  Add(p, 1.0, {1});
  Add(p, 1.0, {2, 3});
  // {2, 1, 2} is normalised to {1, 2} before the lookup; after that term goes, 1 is still counted
  // through {1} and 2 through {2, 3}.
  p.RemoveTerm({2, 1, 2});
  EXPECT_FALSE(p.HasTerm(Labels{1, 2}));
  EXPECT_EQ(Frequencies(p), "var_frequency =  (1,1) (2,1) (3,1)");
  // {2, 3} was the last term holding 2 and 3, so only label 1 remains.
  p.RemoveTerm({2, 3});
  EXPECT_EQ(p.GetVarList(), (Labels{1}));
  p.RemoveTerm({7});  // absent: nothing
  EXPECT_EQ(p.GetTermsCount(), 1u);
}

TEST(BinaryPolynomialStoreTest, MissingTerm) {
  BinaryPolynomial p = Sample();
  try {
    // For an absent list, GetTerm throws std::out_of_range with this exact message, while
    // GetCoefficient answers 0 and HasTerm answers false; HasTerm normalises {5, 2, 1} before it
    // looks.
    p.GetTerm({1, 2});
    FAIL() << "expected std::out_of_range";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "There is no term with the specified indices.");
  }
  EXPECT_FALSE(p.HasTerm(Labels{1, 2}));
  EXPECT_EQ(p.GetCoefficient({1, 2}), 0.0);
  EXPECT_TRUE(p.HasTerm(Labels{5, 2, 1}));
}

TEST(BinaryPolynomialStoreTest, HasTermByTermLooksTheListUpAsItIs) {
  BinaryPolynomial p;
  Add(p, 1.0, {1, 2});
  // HasTerm given a term looks up that term's own list: presorted true keeps {2, 1} unsorted, and
  // that matches no stored key.
  EXPECT_TRUE(p.HasTerm(BinaryPolynomialTerm(5.0, {2, 1}, false)));
  EXPECT_FALSE(p.HasTerm(BinaryPolynomialTerm(5.0, {2, 1}, true)));
  // A zero term asks about the empty list, that is the constant term.
  EXPECT_FALSE(p.HasTerm(BinaryPolynomialTerm(0.0, {1, 2}, false)));
  p.AddConstantTerm(1.0);
  EXPECT_TRUE(p.HasTerm(BinaryPolynomialTerm(0.0, {1, 2}, false)));
}

TEST(BinaryPolynomialStoreTest, IterationVisitsEveryTermOnce) {
  const BinaryPolynomial p = Sample();
  size_t visited = 0;
  for (auto it = p.cbegin(); it != p.cend(); ++it) {
    // Each entry's key is the same list as its term's var_list.
    EXPECT_EQ(it->first, it->second.var_list());
    ++visited;
  }
  EXPECT_EQ(visited, 4u);
}

// The count moves exactly when a stored term comes or goes, whichever operation
// does it; changing a coefficient in place leaves it.
TEST(BinaryPolynomialStoreTest, ModificationCountFollowsInsertionsAndErasures) {
  BinaryPolynomial p = Sample();
  struct Step {
    const char* name;
    void (*change)(BinaryPolynomial&);
    bool counts;
  };
  // The steps run in order on one polynomial, each from the state the last one left. After
  // "scale", the x_2 term is -3, which "sum to zero" cancels with +3. By "scale a term to
  // nothing", only 14 x_1 is left, and 14e-300 is small enough to be dropped. "product" squares
  // x_3 into itself with coefficient 1, yet it still counts.
  const Step steps[] = {
      {"sum into a stored term", [](BinaryPolynomial& q) { Add(q, 1.0, {5, 2, 1}); }, false},
      {"set a stored coefficient", [](BinaryPolynomial& q) { q.SetCoefficient(7.0, {1}); }, false},
      {"scale", [](BinaryPolynomial& q) { q.Multiply(2.0); }, false},
      {"add a zero term", [](BinaryPolynomial& q) { Add(q, 0.0, {9}); }, false},
      {"remove an absent term", [](BinaryPolynomial& q) { q.RemoveTerm({9}); }, false},
      {"remove an absent variable", [](BinaryPolynomial& q) { q.RemoveVar(9); }, false},
      {"add a new term", [](BinaryPolynomial& q) { Add(q, 1.0, {9}); }, true},
      {"remove a term", [](BinaryPolynomial& q) { q.RemoveTerm({9}); }, true},
      {"sum to zero", [](BinaryPolynomial& q) { Add(q, 3.0, {2}); }, true},
      {"set a coefficient to zero", [](BinaryPolynomial& q) { q.SetConstantTerm(0.0); }, true},
      {"remove a variable", [](BinaryPolynomial& q) { q.RemoveVar(5); }, true},
      {"scale a term to nothing", [](BinaryPolynomial& q) { q.Multiply(1e-300); }, true},
      {"product", [](BinaryPolynomial& q) { Add(q, 1.0, {3}); q.Multiply(BinaryPolynomial(q)); }, true},
      {"clear", [](BinaryPolynomial& q) { q.Clear(); }, true},
  };
  for (const Step& step : steps) {
    const uint64_t before = p.GetModificationCount();
    step.change(p);
    // Only whether the count moved is checked, not by how much.
    EXPECT_EQ(p.GetModificationCount() != before, step.counts) << step.name;
  }
  const auto bytes = Sample().Serialize();
  const uint64_t before = p.GetModificationCount();
  // Loading serialised bytes replaces the terms and moves the count too; the vector behind
  // Serialize's result is copied in.
  ASSERT_TRUE(p.ObjectFromByteArray(std::vector<char>(*bytes)));
  EXPECT_NE(p.GetModificationCount(), before);
}

TEST(BinaryPolynomialStoreTest, Equals) {
  BinaryPolynomial a;
  Add(a, 1.0, {1, 2});
  Add(a, 2.0, {3});
  Add(a, 5.0, {});
  BinaryPolynomial b;
  Add(b, 5.0, {});
  Add(b, 2.0, {3});
  Add(b, 1.0 + 1e-10, {2, 1});
  EXPECT_TRUE(a.Equals(b));
  EXPECT_TRUE(b.Equals(a));

  // 1e-10 apart passed the default tolerance above; 2e-9 apart does not, but it passes with a
  // tolerance of 1e-8.
  b.SetCoefficient(1.0 + 2e-9, {1, 2});
  EXPECT_FALSE(a.Equals(b));
  EXPECT_TRUE(a.Equals(b, 1e-8));

  // The same terms plus one more constant term are not equal.
  BinaryPolynomial c;
  Add(c, 1.0, {1, 2});
  Add(c, 2.0, {3});
  BinaryPolynomial d = c;
  Add(d, 1.0, {});
  EXPECT_FALSE(c.Equals(d));

  // A NaN difference passes.
  BinaryPolynomial e;
  Add(e, kNan, {1, 2});
  Add(e, 2.0, {3});
  EXPECT_TRUE(c.Equals(e));

  // Different variables with the same number of terms.
  BinaryPolynomial f;
  Add(f, 1.0, {1, 2});
  Add(f, 2.0, {4});
  // The number of terms is the same, but {4} has no match in c, so equality looks each term up by
  // its list.
  EXPECT_FALSE(c.Equals(f));
}

TEST(BinaryPolynomialStoreTest, FromQuadraticPolynomial) {
  oxa::QuadraticBinaryPolynomial q;
  // Powers of two keep every scaling exact, so results can be compared with ==. After scaling by
  // 2^-60, the x_2 term is 1e-17, which the conversion is expected to drop, while the constant of
  // about 1e-300 is expected to stay.
  const double tiny = 1e-17 * std::ldexp(1.0, 60);
  // The repeated index in x_1 x_1 becomes the single label {1}, since x*x = x for binary
  // variables.
  q.AddTerm(std::ldexp(1.0, 60), 1, 1);
  q.AddTerm(4.0 * std::ldexp(1.0, 60), 1, 3);
  q.AddTerm(tiny, 2, 2);
  q.SetConstantTerm(1e-300 * std::ldexp(1.0, 60));
  q.FlushBuffer();
  // Scaling does not sweep the terms it makes small.
  q.Multiply(std::ldexp(1.0, -30));
  q.Multiply(std::ldexp(1.0, -30));
  q.AddTerm(0.5, 5, 3);  // stays pending

  // The conversion is expected to take in the flushed terms and the pending (5, 3), stored as {3,
  // 5}, leaving labels 1, 3 and 5.
  const BinaryPolynomial p(q);
  EXPECT_EQ(p.GetTermsCount(), 4u);
  EXPECT_EQ(p.GetConstantTerm(), 1e-300 * std::ldexp(1.0, 60) * std::ldexp(1.0, -60));
  EXPECT_EQ(p.GetCoefficient({1}), 1.0);
  EXPECT_EQ(p.GetCoefficient({1, 3}), 4.0);
  EXPECT_EQ(p.GetCoefficient({3, 5}), 0.5);
  EXPECT_FALSE(p.HasTerm(Labels{2}));
  EXPECT_EQ(p.GetVarsCount(), 3u);
}

TEST(BinaryPolynomialStoreTest, FromQuadraticPolynomialSumsPendingAndMergedTerms) {
  oxa::QuadraticBinaryPolynomial q;
  // -x_1 x_2 is flushed and +x_2 x_1 is pending; they are expected to sum to zero and leave no
  // term, while 3 and 1 on x_4 x_4 make 4 under {4}.
  q.AddTerm(-1.0, 1, 2);
  q.AddTerm(3.0, 4, 4);
  q.FlushBuffer();
  q.AddTerm(1.0, 2, 1);
  q.AddTerm(1.0, 4, 4);
  const BinaryPolynomial p(q);
  EXPECT_FALSE(p.HasTerm(Labels{1, 2}));
  EXPECT_EQ(p.GetCoefficient({4}), 4.0);
  EXPECT_EQ(p.GetTermsCount(), 1u);
  EXPECT_EQ(p.GetVarsCount(), 1u);
}

// --- Arithmetic ------------------------------------------------------------------

TEST(BinaryPolynomialArithmeticTest, RemoveVar) {
  BinaryPolynomial p = Sample();
  // Removing label 2 drops every term that holds it, 3 x_1 x_2 x_5 and -1.5 x_2; label 5 goes too,
  // since its only term held 2.
  p.RemoveVar(2);
  BinaryPolynomial expected;
  Add(expected, 2.0, {1});
  Add(expected, 4.0, {});
  EXPECT_TRUE(p.Equals(expected));
  EXPECT_EQ(Frequencies(p), "var_frequency =  (1,1)");
  EXPECT_EQ(p.GetVarList(), (Labels{1}));
}

TEST(BinaryPolynomialArithmeticTest, RemoveVarOfNoVariableChangesNothing) {
  BinaryPolynomial p = Sample();
  BinaryPolynomial copy = p;
  p.RemoveVar(7);
  // RemoveVar takes a 64-bit label, and 2^32 + 1 must match nothing rather than be cut down to a
  // stored label.
  p.RemoveVar(4294967297ULL);  // would be label 1 if cut to 32 bits
  EXPECT_TRUE(p.Equals(copy));
  EXPECT_EQ(p.GetTermsCount(), 4u);
}

TEST(BinaryPolynomialArithmeticTest, MultiplyByZeroOrOne) {
  // -0.0 == 0.0, so both zeros clear every term and label.
  for (const double zero : {0.0, -0.0}) {
    BinaryPolynomial p = Sample();
    p.Multiply(zero);
    EXPECT_EQ(p.GetTermsCount(), 0u);
    EXPECT_EQ(p.GetVarsCount(), 0u);
  }
  BinaryPolynomial p;
  Add(p, kNan, {1});
  // A factor of 1 leaves the NaN coefficient as it was.
  p.Multiply(1.0);
  EXPECT_TRUE(std::isnan(p.GetCoefficient({1})));
}

TEST(BinaryPolynomialArithmeticTest, MultiplyRemovesTinyProducts) {
  BinaryPolynomial p;
  Add(p, 3.0, {1});
  Add(p, 1e10, {});
  // 3 * 1e-20 = 3e-20 lies within double epsilon (about 2.2e-16), so that term goes along with its
  // label; 1e10 * 1e-20 = 1e-10 is larger and stays.
  p.Multiply(1e-20);
  EXPECT_EQ(p.GetTermsCount(), 1u);
  EXPECT_EQ(p.GetConstantTerm(), 1e10 * 1e-20);
  EXPECT_TRUE(p.GetVarList().empty());
  EXPECT_EQ(p.GetVarsCount(), 0u);
}

TEST(BinaryPolynomialArithmeticTest, MultiplyBySpecialFactors) {
  BinaryPolynomial p = Sample();
  // A NaN factor gives NaN products, which are not dropped as small, so all four terms stay.
  p.Multiply(kNan);
  EXPECT_EQ(p.GetTermsCount(), 4u);
  for (auto it = p.cbegin(); it != p.cend(); ++it) EXPECT_TRUE(std::isnan(it->second.coefficient()));

  BinaryPolynomial q = Sample();
  q.Multiply(-2.0);
  EXPECT_EQ(q.GetCoefficient({1, 2, 5}), -6.0);
  EXPECT_EQ(q.GetConstantTerm(), -8.0);
}

TEST(BinaryPolynomialArithmeticTest, ProductsOfPolynomials) {
  // (x_1 + x_2)(x_1 - x_2) = x_1 - x_2: the two products on 1, 2 cancel.
  BinaryPolynomial a;
  Add(a, 1.0, {1});
  Add(a, 1.0, {2});
  BinaryPolynomial b;
  Add(b, 1.0, {1});
  Add(b, -1.0, {2});
  a.Multiply(b);
  BinaryPolynomial expected;
  Add(expected, 1.0, {1});
  Add(expected, -1.0, {2});
  EXPECT_TRUE(a.Equals(expected));
  EXPECT_EQ(a.GetTermsCount(), 2u);

  // (2 x_1 + 3)(x_1 + 1) = 7 x_1 + 3
  BinaryPolynomial c;
  Add(c, 2.0, {1});
  Add(c, 3.0, {});
  BinaryPolynomial d;
  Add(d, 1.0, {1});
  Add(d, 1.0, {});
  // 2 x_1 * x_1 = 2 x_1, 2 x_1 * 1 = 2 x_1 and 3 * x_1 = 3 x_1, which sum to 7 x_1, plus 3 * 1 =
  // 3.
  c.Multiply(d);
  EXPECT_EQ(c.GetTermsCount(), 2u);
  EXPECT_EQ(c.GetCoefficient({1}), 7.0);
  EXPECT_EQ(c.GetConstantTerm(), 3.0);
}

TEST(BinaryPolynomialArithmeticTest, ProductsWithEmptyAndUnitPolynomials) {
  BinaryPolynomial p = Sample();
  BinaryPolynomial empty;
  // A product with an empty polynomial is empty from either side, and multiplying by the constant
  // 1 changes nothing.
  p.Multiply(empty);
  EXPECT_EQ(p.GetTermsCount(), 0u);

  BinaryPolynomial still_empty;
  BinaryPolynomial sample = Sample();
  still_empty.Multiply(sample);
  EXPECT_EQ(still_empty.GetTermsCount(), 0u);

  BinaryPolynomial one;
  one.AddConstantTerm(1.0);
  BinaryPolynomial kept = Sample();
  kept.Multiply(one);
  EXPECT_TRUE(kept.Equals(sample));
}

TEST(BinaryPolynomialArithmeticTest, MultiplyWithItselfSquares) {
  BinaryPolynomial p;
  Add(p, 1.0, {1});
  Add(p, 2.0, {2});
  // Passing itself, the result must come from the old terms: 2 x_2 * 2 x_2 gives 4 x_2, and the
  // two cross products of 2 x_1 x_2 sum to 4 x_1 x_2.
  p.Multiply(p);
  // (x_1 + 2 x_2)^2 = x_1 + 4 x_2 + 4 x_1 x_2
  BinaryPolynomial expected;
  Add(expected, 1.0, {1});
  Add(expected, 4.0, {2});
  Add(expected, 4.0, {1, 2});
  EXPECT_TRUE(p.Equals(expected));
}

TEST(BinaryPolynomialArithmeticTest, Sum) {
  BinaryPolynomial p = Sample();
  // Summing with itself doubles each coefficient once (3 to 6, -1.5 to -3, 4 to 8), not
  // cumulatively while the walk goes on.
  p.Sum(p);
  EXPECT_EQ(p.GetCoefficient({1, 2, 5}), 6.0);
  EXPECT_EQ(p.GetCoefficient({2}), -3.0);
  EXPECT_EQ(p.GetConstantTerm(), 8.0);
  EXPECT_EQ(p.GetTermsCount(), 4u);

  BinaryPolynomial q = Sample();
  BinaryPolynomial negation = Sample();
  negation.Multiply(-1.0);
  // The negation cancels every term exactly, leaving no terms and no labels.
  q.Sum(negation);
  EXPECT_EQ(q.GetTermsCount(), 0u);
  EXPECT_EQ(q.GetVarsCount(), 0u);
}

TEST(BinaryPolynomialArithmeticTest, Power) {
  BinaryPolynomial empty;
  // Power(0) gives the constant 1 even for an empty polynomial, whereas higher powers of an empty
  // one stay empty.
  empty.Power(0);
  EXPECT_EQ(empty.GetTermsCount(), 1u);
  EXPECT_EQ(empty.GetConstantTerm(), 1.0);

  BinaryPolynomial p = Sample();
  p.Power(0);
  EXPECT_EQ(p.GetTermsCount(), 1u);
  EXPECT_EQ(p.GetConstantTerm(), 1.0);
  EXPECT_EQ(p.GetVarsCount(), 0u);

  BinaryPolynomial unchanged = Sample();
  unchanged.Power(1);
  BinaryPolynomial sample = Sample();
  EXPECT_TRUE(unchanged.Equals(sample));

  BinaryPolynomial stays_empty;
  stays_empty.Power(5);
  EXPECT_EQ(stays_empty.GetTermsCount(), 0u);

  BinaryPolynomial constant;
  constant.AddConstantTerm(3.0);
  // 3^2 = 9, kept as a constant term.
  constant.Power(2);
  EXPECT_EQ(constant.GetConstantTerm(), 9.0);

  // (x_1 + x_2)^3 = x_1 + x_2 + 6 x_1 x_2 under x*x = x
  BinaryPolynomial cube;
  Add(cube, 1.0, {1});
  Add(cube, 1.0, {2});
  // The square is x_1 + x_2 + 2 x_1 x_2; times x_1 + x_2, that gives x_1 and x_2 once each and 1 +
  // 1 + 2 + 2 = 6 of x_1 x_2.
  cube.Power(3);
  BinaryPolynomial expected;
  Add(expected, 1.0, {1});
  Add(expected, 1.0, {2});
  Add(expected, 6.0, {1, 2});
  EXPECT_TRUE(cube.Equals(expected));
}

// --- Text form ---------------------------------------------------------------------

TEST(BinaryPolynomialTextTest, EmptyPolynomial) {
  const BinaryPolynomial p;
  // The empty polynomial prints "0", and with the header its frequency list is empty, hence "= ]".
  EXPECT_EQ(p.ToString(), "0");
  EXPECT_EQ(p.ToString(true), "[degree = 0, var_count = 0, term_count = 0, var_frequency = ]\n0");
}

TEST(BinaryPolynomialTextTest, TermsInWalkingOrder) {
  BinaryPolynomial p;
  Add(p, 3.0, {1, 2, 5});
  Add(p, -1.5, {2});
  Add(p, 4.0, {});
  const std::string header =
      "[degree = 3, var_count = 3, term_count = 3, var_frequency =  (1,1) (2,2) (5,1)]\n";
  // Terms follow the map's walking order, so any of the 3! orders is accepted; "- 1.5 x_2" reads
  // the same in either place, and only a positive term after the first gets "+ ".
  const std::vector<std::string> bodies = AnyOrder(
      {{"3 x_1 x_2 x_5", "+ 3 x_1 x_2 x_5"}, {"- 1.5 x_2", "- 1.5 x_2"}, {"4", "+ 4"}}, " ");
  const std::string with_header = p.ToString(true);
  EXPECT_EQ(with_header.substr(0, header.size()), header);
  EXPECT_TRUE(OneOf(with_header.substr(header.size()), bodies)) << with_header;
  EXPECT_TRUE(OneOf(p.ToString(), bodies)) << p.ToString();
}

TEST(BinaryPolynomialTextTest, SignsAndUnitCoefficients) {
  BinaryPolynomial constant;
  constant.AddConstantTerm(-7.0);
  EXPECT_EQ(constant.ToString(), "- 7");
  EXPECT_EQ(constant.ToString(true),
            "[degree = 0, var_count = 0, term_count = 1, var_frequency = ]\n- 7");

  BinaryPolynomial p;
  Add(p, 1.0, {1});
  Add(p, -1.0, {2});
  // A coefficient of 1 writes no number, and -1 writes only "- ".
  EXPECT_TRUE(OneOf(p.ToString(), {"x_1 - x_2", "- x_2 + x_1"})) << p.ToString();

  BinaryPolynomial nan;
  Add(nan, kNan, {1});
  Add(nan, 2.0, {});
  // NaN is neither positive nor negative, so it gets no "+ " even after the constant, giving "2
  // nan x_1".
  EXPECT_TRUE(OneOf(nan.ToString(), {"nan x_1 + 2", "2 nan x_1"})) << nan.ToString();
}

// A locale with a decimal comma and digit grouping, as a host program may set.
struct GroupingPunctuation : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // Three-digit groups and a decimal comma would appear in 1234.5 and 12345 if the text or the
  // reader followed the global locale.
  std::string do_grouping() const override { return "\3"; }
};

TEST(BinaryPolynomialTextTest, TextsIgnoreTheGlobalLocale) {
  BinaryPolynomial p;
  Add(p, 1234.5, {12345});
  // The previous global locale is returned here and put back before any check, so no other test
  // runs under this one; the locale takes charge of the facet made with new.
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation));
  const std::string text = p.ToString(true);
  const std::string serialised = Text(*p.Serialize());
  BinaryPolynomial loaded;
  const bool accepted = loaded.ObjectFromByteArray(Bytes(serialised));
  std::locale::global(previous);
  EXPECT_EQ(text, "[degree = 1, var_count = 1, term_count = 1, var_frequency =  (12345,1)]\n1234.5 x_12345");
  // Layout: the start word; then version, degree, variable count and term count; then each
  // variable's label with its count of terms; then each term as degree, coefficient and labels;
  // then the end word.
  EXPECT_EQ(serialised, "BinaryPolynomialStart 1 1 1 1 12345 1 1 1234.5 12345 BinaryPolynomialEnd");
  EXPECT_TRUE(accepted);
  EXPECT_EQ(loaded.GetCoefficient({12345}), 1234.5);
}

// --- Serialisation ---------------------------------------------------------------

TEST(BinaryPolynomialSerializeTest, WrittenText) {
  const BinaryPolynomial empty;
  // An empty polynomial writes version 1 and three zero counts, with no pairs and no records.
  EXPECT_EQ(Text(*empty.Serialize()), "BinaryPolynomialStart 1 0 0 0 BinaryPolynomialEnd");

  BinaryPolynomial third;
  Add(third, 1.0 / 3.0, {0});
  // Coefficients are written with 15 significant digits, so 1/3 becomes 0.333333333333333.
  EXPECT_EQ(Text(*third.Serialize()),
            "BinaryPolynomialStart 1 1 1 1 0 1 1 0.333333333333333 0 BinaryPolynomialEnd");

  BinaryPolynomial p;
  Add(p, 3.0, {1, 2, 5});
  Add(p, -1.5, {2});
  Add(p, 4.0, {});
  // The header and the frequency pairs come in a fixed order, but the term records follow the
  // walking order, so the middle is checked against every order.
  const std::string prefix = "BinaryPolynomialStart 1 3 3 3 1 1 2 2 5 1 ";
  const std::string suffix = " BinaryPolynomialEnd";
  const std::string text = Text(*p.Serialize());
  ASSERT_GT(text.size(), prefix.size() + suffix.size());
  EXPECT_EQ(text.substr(0, prefix.size()), prefix);
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
  const std::string records = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  EXPECT_TRUE(OneOf(records, AnyOrder({{"3 3 1 2 5", "3 3 1 2 5"}, {"1 -1.5 2", "1 -1.5 2"}, {"0 4", "0 4"}}, " ")))
      << text;
}

TEST(BinaryPolynomialSerializeTest, NumberFormat) {
  // Numbers are written in the manner of printf's %g: 0.0001 stays in fixed form, 0.00001 switches
  // to 1e-05, and infinities are written inf and -inf.
  const std::pair<double, const char*> cases[] = {
      {2.5, "2.5"},   {-1.5, "-1.5"}, {0.0001, "0.0001"}, {0.00001, "1e-05"},
      {1e20, "1e+20"}, {kInf, "inf"},  {-kInf, "-inf"},
  };
  for (const auto& [value, written] : cases) {
    BinaryPolynomial p;
    Add(p, value, {});
    EXPECT_EQ(Text(*p.Serialize()),
              std::string("BinaryPolynomialStart 1 0 0 1 0 ") + written + " BinaryPolynomialEnd");
  }
}

TEST(BinaryPolynomialSerializeTest, RoundTripRoundsToFifteenDigits) {
  // A fixed seed builds the same polynomial on every run.
  std::mt19937 engine(7);
  std::uniform_real_distribution<double> coefficient(-100.0, 100.0);
  std::uniform_int_distribution<uint32_t> label(0, 40);
  BinaryPolynomial p;
  for (int k = 0; k < 60; ++k) {
    Labels labels;
    const int degree = k % 5;
    // Labels are multiples of 1000003, up to 40 times that, so they are large and sparse; a degree
    // of 0 adds into the constant.
    for (int d = 0; d < degree; ++d) labels.push_back(label(engine) * 1000003u);
    Add(p, coefficient(engine), std::move(labels));
  }
  BinaryPolynomial loaded;
  Add(loaded, 9.0, {123456});  // replaced by the load
  ASSERT_TRUE(loaded.ObjectFromByteArray(std::move(*p.Serialize())));
  EXPECT_EQ(loaded.GetTermsCount(), p.GetTermsCount());
  EXPECT_EQ(loaded.GetVarList(), p.GetVarList());
  EXPECT_EQ(Frequencies(loaded), Frequencies(p));
  for (auto it = p.cbegin(); it != p.cend(); ++it) {
    char digits[32];
    // The expected value is the coefficient printed with %.15g and read back, the same rounding
    // the writer applies.
    std::snprintf(digits, sizeof digits, "%.15g", it->second.coefficient());
    EXPECT_EQ(loaded.GetCoefficient(it->first), std::stod(digits));
  }
}

TEST(BinaryPolynomialSerializeTest, OneThirdComesBackWithFifteenDigits) {
  BinaryPolynomial p;
  Add(p, 1.0 / 3.0, {0});
  BinaryPolynomial loaded;
  ASSERT_TRUE(loaded.ObjectFromByteArray(std::move(*p.Serialize())));
  // This is the 15-digit text read back, which is not the double nearest to 1/3.
  EXPECT_EQ(loaded.GetCoefficient({0}), 0.333333333333333);
  EXPECT_NE(loaded.GetCoefficient({0}), 1.0 / 3.0);
}

TEST(BinaryPolynomialSerializeTest, SpecialValuesRoundTrip) {
  // Infinities and NaN are written as inf, -inf and nan; the largest doubles are
  // written rounded past the double range and read back as the largest double.
  BinaryPolynomial p;
  Add(p, kInf, {1});
  Add(p, -kInf, {2});
  Add(p, kNan, {3});
  // The sign of -NaN is not checked; it only has to come back as a NaN.
  Add(p, -kNan, {4});
  Add(p, std::numeric_limits<double>::max(), {5});
  Add(p, -std::numeric_limits<double>::max(), {6});
  BinaryPolynomial loaded;
  ASSERT_TRUE(loaded.ObjectFromByteArray(std::move(*p.Serialize()))) << Text(*p.Serialize());
  EXPECT_EQ(loaded.GetCoefficient({1}), kInf);
  EXPECT_EQ(loaded.GetCoefficient({2}), -kInf);
  EXPECT_TRUE(std::isnan(loaded.GetCoefficient({3})));
  EXPECT_TRUE(std::isnan(loaded.GetCoefficient({4})));
  EXPECT_EQ(loaded.GetCoefficient({5}), std::numeric_limits<double>::max());
  EXPECT_EQ(loaded.GetCoefficient({6}), -std::numeric_limits<double>::max());
  EXPECT_EQ(loaded.GetTermsCount(), 6u);
}

TEST(BinaryPolynomialSerializeTest, AcceptedTexts) {
  struct Accepted {
    const char* what;
    const char* text;
    double coefficient_of_1;  // coefficient of x_1 after loading
    size_t terms;
  };
  // Going by the layout: the "first record" case declares two records for {1}, 2.5 and 7, and the
  // first is kept; version 0 is read like version 1; and a leading + is taken as the stream takes
  // it.
  const Accepted cases[] = {
      {"version 0", "BinaryPolynomialStart 0 1 1 1 1 1 1 2.5 1 BinaryPolynomialEnd", 2.5, 1},
      {"any whitespace", "BinaryPolynomialStart\n1\t1 1   1\r\n1 1 1 2.5 1\tBinaryPolynomialEnd", 2.5, 1},
      {"text after the end word", "BinaryPolynomialStart 1 1 1 1 1 1 1 2.5 1 BinaryPolynomialEnd junk -1", 2.5,
       1},
      {"first record for a list wins", "BinaryPolynomialStart 1 1 1 2 1 1 1 2.5 1 1 7 1 BinaryPolynomialEnd", 2.5,
       1},
      {"constant and term", "BinaryPolynomialStart 1 1 1 2 1 1 0 -3 1 2.5e-3 1 BinaryPolynomialEnd", 2.5e-3, 2},
      {"empty polynomial", "BinaryPolynomialStart 1 0 0 0 BinaryPolynomialEnd", 0.0, 0},
      {"plus signs, as the stream reads them",
       "BinaryPolynomialStart +1 +1 +1 +1 +1 +1 +1 +2.5 +1 BinaryPolynomialEnd", 2.5, 1},
  };
  for (const Accepted& c : cases) {
    BinaryPolynomial p = Sample();
    // Each load starts from Sample; on success, the sample's terms and labels are replaced rather
    // than merged.
    EXPECT_TRUE(p.ObjectFromByteArray(Bytes(c.text))) << c.what;
    EXPECT_EQ(p.GetCoefficient({1}), c.coefficient_of_1) << c.what;
    EXPECT_EQ(p.GetTermsCount(), c.terms) << c.what;
    // Only the loaded labels remain.
    EXPECT_EQ(p.GetVarList(), c.terms == 0 ? Labels{} : Labels{1}) << c.what;
  }
}

TEST(BinaryPolynomialSerializeTest, ReaderLeavesTheInputBytesAlone) {
  // The bytes are passed with std::move, yet the test expects the vector to still hold them
  // afterwards.
  std::vector<char> bytes = Bytes("BinaryPolynomialStart 1 0 0 0 BinaryPolynomialEnd");
  const std::vector<char> copy = bytes;
  BinaryPolynomial p;
  EXPECT_TRUE(p.ObjectFromByteArray(std::move(bytes)));
  EXPECT_EQ(bytes, copy);
}

TEST(BinaryPolynomialSerializeTest, RejectedTextsLeaveThePolynomialUnchanged) {
  struct Rejected {
    const char* what;
    const char* text;
  };
  // Among these: a frequency pair (1, 0), records listing 2 1 or 1 1, a zero coefficient or
  // constant, a header degree or pair count that the records do not bear out, a record label with
  // no pair, and a pair whose label no record holds.
  const Rejected cases[] = {
      {"empty text", ""},
      {"wrong start word", "BinaryPolynomialStar 1 0 0 0 BinaryPolynomialEnd"},
      {"version 2", "BinaryPolynomialStart 2 0 0 0 BinaryPolynomialEnd"},
      {"variable count 0", "BinaryPolynomialStart 1 1 1 1 1 0 1 2.5 1 BinaryPolynomialEnd"},
      {"cut before the end word", "BinaryPolynomialStart 1 1 1 1 1 1 1 2.5 1"},
      {"misspelt end word", "BinaryPolynomialStart 1 1 1 1 1 1 1 2.5 1 BinaryPolynomialEnd."},
      {"not a number", "BinaryPolynomialStart 1 x 0 0 BinaryPolynomialEnd"},
      {"coefficient not a number", "BinaryPolynomialStart 1 1 1 1 1 1 1 2.5x 1 BinaryPolynomialEnd"},
      {"coefficient spelt out", "BinaryPolynomialStart 1 1 1 1 1 1 1 infinity 1 BinaryPolynomialEnd"},
      {"negative label", "BinaryPolynomialStart 1 1 1 1 -1 1 1 2.5 -1 BinaryPolynomialEnd"},
      {"negative count", "BinaryPolynomialStart 1 0 0 -1 BinaryPolynomialEnd"},
      {"lone plus sign", "BinaryPolynomialStart 1 0 0 + BinaryPolynomialEnd"},
      {"two plus signs", "BinaryPolynomialStart 1 0 0 ++0 BinaryPolynomialEnd"},
      {"integer beyond 64 bits", "BinaryPolynomialStart 1 0 0 18446744073709551616 BinaryPolynomialEnd"},
      {"huge term count", "BinaryPolynomialStart 1 0 0 18446744073709551615 BinaryPolynomialEnd"},
      {"huge variable count", "BinaryPolynomialStart 1 0 4611686018427387904 0 BinaryPolynomialEnd"},
      {"huge term degree", "BinaryPolynomialStart 1 0 0 1 4611686018427387904 1 BinaryPolynomialEnd"},
      {"label beyond 32 bits", "BinaryPolynomialStart 1 1 1 1 4294967296 1 1 2.5 4294967296 BinaryPolynomialEnd"},
      {"labels descending", "BinaryPolynomialStart 1 2 2 1 1 1 2 1 2 2.5 2 1 BinaryPolynomialEnd"},
      {"label repeated", "BinaryPolynomialStart 1 2 1 1 1 1 2 2.5 1 1 BinaryPolynomialEnd"},
      {"zero coefficient", "BinaryPolynomialStart 1 1 1 1 1 1 1 0 1 BinaryPolynomialEnd"},
      {"zero constant", "BinaryPolynomialStart 1 0 0 1 0 -0 BinaryPolynomialEnd"},
      {"degree field too large", "BinaryPolynomialStart 1 2 1 1 1 1 1 2.5 1 BinaryPolynomialEnd"},
      {"degree field too small", "BinaryPolynomialStart 1 0 1 1 1 1 1 2.5 1 BinaryPolynomialEnd"},
      {"variable count disagrees", "BinaryPolynomialStart 1 1 1 1 1 2 1 2.5 1 BinaryPolynomialEnd"},
      {"variable missing", "BinaryPolynomialStart 1 1 0 1 1 2.5 1 BinaryPolynomialEnd"},
      {"variable without a term", "BinaryPolynomialStart 1 1 2 1 1 1 2 1 1 2.5 1 BinaryPolynomialEnd"},
  };
  for (const Rejected& c : cases) {
    BinaryPolynomial p = Sample();
    // A rejected text leaves the sample exactly as it was, at a tolerance of 0, with its frequency
    // counts too.
    EXPECT_FALSE(p.ObjectFromByteArray(Bytes(c.text))) << c.what;
    BinaryPolynomial sample = Sample();
    EXPECT_TRUE(p.Equals(sample, 0.0)) << c.what;
    EXPECT_EQ(Frequencies(p), Frequencies(sample)) << c.what;
  }
}

}  // namespace

// --- Interleaved reads and the order of the terms -------------------------------

// The store and the whole-polynomial operations as they were written before the
// polynomial kept counts per degree, lists per variable and built its results
// aside: every read walks, every operation works in place on the same kind of
// map. The terms must come out in the same order, with the same bits.
struct WalkingPolynomial {
  // The same map type as the polynomial's; every figure is read by walking it.
  oxa::BinaryPolynomialTermMap terms;
  // Count of stored terms per label; the map is ordered, so labels come out ascending.
  std::map<uint32_t, size_t> var_frequency;

  // The walking order of an unordered map depends on how its buckets grow, which the load factor
  // governs, and the order comparisons below depend on that.
  WalkingPolynomial() { terms.max_load_factor(1.0f); }

  void AddTerm(BinaryPolynomialTerm&& term) {
    // Zero terms are never stored.
    if (term.coefficient() == 0.0) return;
    const auto stored = terms.find(term.var_list());
    if (stored != terms.end()) {
      const double sum = stored->second.coefficient() + term.coefficient();
      // Only an exact zero sum erases; any other sum, NaN included, is stored in place, so the
      // term keeps its position.
      if (sum == 0.0) {
        Erase(stored);
      } else {
        stored->second.set_coefficient(sum);
      }
      return;
    }
    // Counts rise only for a new list, since a merge leaves the set of lists as it was.
    for (const uint32_t label : term.var_list()) ++var_frequency[label];
    // The key is a copy of the list, since the term itself is moved into the map alongside it.
    Labels key(term.var_list());
    terms.emplace(std::move(key), std::move(term));
  }
  void Erase(oxa::BinaryPolynomialTermMap::iterator position) {
    // Labels whose count reaches zero leave the map, so its keys are exactly the labels in use.
    for (const uint32_t label : position->first) {
      if (--var_frequency[label] == 0) var_frequency.erase(label);
    }
    terms.erase(position);
  }
  void RemoveTerm(Labels labels) {
    // Normalised the way the term constructor does it, so the lookup matches stored keys.
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    const auto stored = terms.find(labels);
    if (stored != terms.end()) Erase(stored);
  }
  size_t Degree() const {
    size_t degree = 0;
    // The degree is found by walking all the terms on every call.
    for (const auto& entry : terms) degree = std::max(degree, entry.second.degree());
    return degree;
  }
  void RemoveVar(uint32_t label) {
    // Erasing the label's own count first also tells whether any term holds it; when none does,
    // nothing else changes.
    if (var_frequency.erase(label) == 0) return;
    std::vector<oxa::BinaryPolynomialTermMap::const_iterator> doomed;
    for (auto it = terms.cbegin(); it != terms.cend(); ++it) {
      // Keys are sorted, so a binary search finds the label.
      if (!std::binary_search(it->first.begin(), it->first.end(), label)) continue;
      for (const uint32_t other : it->first) {
        // The removed label's count is already gone, so only the other labels are lowered.
        if (other != label && --var_frequency[other] == 0) var_frequency.erase(other);
      }
      doomed.push_back(it);
    }
    // Erasing only after the walk keeps the walk's iterators valid.
    for (const auto& it : doomed) terms.erase(it);
  }
  void Clear() {
    terms.clear();
    var_frequency.clear();
  }
  void Multiply(double x) {
    // -0.0 == 0.0, so both zeros clear.
    if (x == 0.0) return Clear();
    if (x == 1.0) return;
    std::vector<Labels> doomed;
    for (auto& entry : terms) {
      // Products whose magnitude is at most double epsilon are dropped rather than scaled; they
      // are removed after the walk, since RemoveTerm erases from the map being walked.
      if (std::fabs(x * entry.second.coefficient()) <= std::numeric_limits<double>::epsilon()) {
        doomed.push_back(entry.first);
      } else {
        entry.second.Multiply(x);
      }
    }
    for (const auto& labels : doomed) RemoveTerm(labels);
  }
  void Multiply(const WalkingPolynomial& other) {
    if (terms.empty() || other.terms.empty()) return Clear();
    WalkingPolynomial product;
    for (const auto& [other_labels, other_term] : other.terms) {
      // The other's terms form the outer loop and this one's the inner loop; the order in which
      // products are added decides the order of the result.
      for (const auto& [labels, term] : terms) {
        // Equal lists multiply to the same list, since x*x = x, so the term is copied and only its
        // coefficient is scaled.
        if (labels == other_labels) {
          BinaryPolynomialTerm scaled(term);
          scaled.Multiply(other_term.coefficient());
          product.AddTerm(std::move(scaled));
        } else {
          // Different lists are joined, and the constructor sorts the union and drops repeats: {1,
          // 2} times {2, 3} gives {1, 2, 3}.
          Labels merged(labels);
          merged.insert(merged.end(), other_labels.begin(), other_labels.end());
          product.AddTerm(BinaryPolynomialTerm(term.coefficient() * other_term.coefficient(),
                                               std::move(merged), false));
        }
      }
    }
    // The product is built aside and then summed into this emptied map, so the result is added in
    // the product's walking order.
    Clear();
    Sum(product);
  }
  void Sum(const WalkingPolynomial& other) {
    for (const auto& entry : other.terms) AddTerm(BinaryPolynomialTerm(entry.second));
  }
  void Power(uint32_t n) {
    if (n == 0) {
      Clear();
      // A power of zero is the constant 1, even for an empty polynomial.
      return AddTerm(BinaryPolynomialTerm(1.0, {}, false));
    }
    if (n == 1 || terms.empty()) return;
    // The base is a copy, since this polynomial changes each round while every factor must stay
    // the original.
    const WalkingPolynomial base(*this);
    for (uint32_t k = 1; k < n; ++k) Multiply(base);
  }
};

// Everything a reader can see: the terms in walking order with their bits, the
// counts per variable, the degree and the variable list.
struct Seen {
  // Coefficients are kept as bits, so NaN compares equal to NaN and -0.0 differs from 0.0.
  std::vector<std::pair<Labels, uint64_t>> terms;
  std::map<uint32_t, size_t> var_frequency;
  size_t degree;
  Labels var_list;
  bool operator==(const Seen& other) const {
    return terms == other.terms && var_frequency == other.var_frequency &&
           degree == other.degree && var_list == other.var_list;
  }
};

uint64_t Bits(double x) {
  uint64_t bits = 0;
  // memcpy copies the double's bytes into an integer without breaking aliasing rules.
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

Seen Look(BinaryPolynomial& p) {
  Seen seen;
  for (auto it = p.cbegin(); it != p.cend(); ++it) {
    seen.terms.emplace_back(it->first, Bits(it->second.coefficient()));
  }
  for (const uint32_t label : p.GetVarList()) {
    // Frequencies are counted by walking the terms, starting at 0 for each listed label, so a
    // listed label with no term, or a term label missing from the list, shows up as a mismatch.
    seen.var_frequency[label] = 0;
    seen.var_list.push_back(label);
  }
  for (auto it = p.cbegin(); it != p.cend(); ++it) {
    for (const uint32_t label : it->first) ++seen.var_frequency[label];
  }
  // The variable count must agree with the length of the list.
  EXPECT_EQ(p.GetVarsCount(), seen.var_list.size());
  seen.degree = p.GetDegree();
  return seen;
}

Seen Look(const WalkingPolynomial& p) {
  Seen seen;
  for (const auto& [labels, term] : p.terms) seen.terms.emplace_back(labels, Bits(term.coefficient()));
  seen.var_frequency = p.var_frequency;
  for (const auto& entry : p.var_frequency) seen.var_list.push_back(entry.first);
  seen.degree = p.Degree();
  return seen;
}

// One step applied to both polynomials.
struct Step {
  enum Kind { kAdd, kRemoveTerm, kRemoveVar, kScale } kind;
  double value;
  Labels labels;
};

void Apply(const Step& step, BinaryPolynomial& p, WalkingPolynomial& walking) {
  switch (step.kind) {
    case Step::kAdd:
      Add(p, step.value, step.labels);
      // The step is const, so the walking side gets a fresh copy of the labels to move in.
      walking.AddTerm(BinaryPolynomialTerm(step.value, Labels(step.labels), false));
      break;
    case Step::kRemoveTerm:
      p.RemoveTerm(step.labels);
      walking.RemoveTerm(step.labels);
      break;
    case Step::kRemoveVar:
      // A variable removal uses only the first label.
      p.RemoveVar(step.labels[0]);
      walking.RemoveVar(step.labels[0]);
      break;
    case Step::kScale:
      p.Multiply(step.value);
      walking.Multiply(step.value);
      break;
  }
}

// Pseudo-random steps over few variables, so that terms meet, cancel and
// share variables.
std::vector<Step> MakeSteps(size_t count, uint32_t variables, bool with_removals, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Step> steps;
  for (size_t k = 0; k < count; ++k) {
    Labels labels;
    // Degrees run from 0 to 4 and labels from 0 to variables - 1, possibly repeated; coefficients
    // are (rng % 7 - 3) * 0.5, from -1.5 to 1.5, so 0 comes up too and exercises the zero rule.
    const size_t degree = rng() % 5;
    for (size_t l = 0; l < degree; ++l) labels.push_back(rng() % variables);
    const double coefficient = static_cast<double>(static_cast<int>(rng() % 7) - 3) * 0.5;
    // With removals, pick runs from 0 to 19: 1 removes a term, 2 removes a variable when there is
    // a label, 3 scales, and anything else adds; without removals no number is drawn here, so the
    // two random streams differ.
    const uint32_t pick = with_removals ? rng() % 20 : 0;
    if (pick == 1) {
      steps.push_back({Step::kRemoveTerm, 0.0, labels});
    } else if (pick == 2 && !labels.empty()) {
      steps.push_back({Step::kRemoveVar, 0.0, {labels[0]}});
    } else if (pick == 3) {
      // Scaling alternates by step index between 1e-17, which drops every term up to about 22 in
      // size, and -2.0, which doubles the coefficients and flips their signs.
      steps.push_back({Step::kScale, k % 2 ? 1e-17 : -2.0, {}});
    } else {
      steps.push_back({Step::kAdd, coefficient, labels});
      // Every so often the same term is taken back at once.
      if (rng() % 4 == 0) steps.push_back({Step::kAdd, -coefficient, labels});
    }
  }
  return steps;
}

TEST(BinaryPolynomialOrderTest, InterleavedReadsChangeNothing) {
  struct Case {
    const char* name;
    size_t steps;
    uint32_t variables;
    bool removals;
  };
  const Case cases[] = {
      {"adds", 3000, 200, false},
      {"adds over few variables", 3000, 8, false},
      {"adds, cancels and removals", 3000, 60, true},
      {"removals over few variables", 3000, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses the same seed; only the step count, the label range and the removals differ.
    const std::vector<Step> steps = MakeSteps(c.steps, c.variables, c.removals, 7);
    BinaryPolynomial interleaved;
    BinaryPolynomial batch;
    WalkingPolynomial walking;
    WalkingPolynomial walking_batch;
    // interleaved is read after every step and batch only at the end, so reads must leave the
    // later order and bits as they would otherwise be.
    for (const Step& step : steps) {
      Apply(step, interleaved, walking);
      ASSERT_EQ(Look(interleaved), Look(walking));
      Apply(step, batch, walking_batch);
    }
    EXPECT_EQ(Look(batch), Look(walking_batch));
    EXPECT_EQ(Look(batch), Look(interleaved));
  }
}

TEST(BinaryPolynomialOrderTest, DegreeAndCountsAfterRemovals) {
  // The highest degree leaves by a cancelling add, by RemoveTerm, by a zero
  // coefficient and by RemoveVar, one after the other.
  BinaryPolynomial p;
  Add(p, 1.0, {1, 2, 3, 4});
  Add(p, 2.0, {1, 2, 3});
  Add(p, 3.0, {5, 6});
  Add(p, 4.0, {7});
  Add(p, 5.0, {});
  // Expected degrees after each step: the cancelling add removes the degree-4 term, leaving 3;
  // RemoveTerm takes that, leaving 2; zero on {5, 6} leaves 1; RemoveVar(7) leaves only the
  // constant, degree 0; clearing the constant leaves nothing, still 0.
  const std::vector<std::pair<std::function<void()>, size_t>> table = {
      {[&] { Add(p, -1.0, {4, 3, 2, 1}); }, 3},
      {[&] { p.RemoveTerm({3, 2, 1}); }, 2},
      {[&] { p.SetCoefficient(0.0, {6, 5}); }, 1},
      {[&] { p.RemoveVar(7); }, 0},
      {[&] { p.SetConstantTerm(0.0); }, 0},
  };
  for (const auto& [step, degree] : table) {
    step();
    EXPECT_EQ(p.GetDegree(), degree);
  }
  EXPECT_EQ(p.GetTermsCount(), 0u);
  EXPECT_EQ(p.GetVarsCount(), 0u);
}

TEST(BinaryPolynomialOrderTest, RemoveVarFindsTheTermsOfItsVariable) {
  // Several removals, so that the later ones go through the lists of terms
  // per variable, with adds and removals in between that those lists follow.
  BinaryPolynomial p;
  WalkingPolynomial walking;
  // 2000 adds over 40 labels build the polynomial before the rounds.
  for (const Step& step : MakeSteps(2000, 40, false, 11)) Apply(step, p, walking);
  std::mt19937 rng(3);
  for (uint32_t round = 0; round < 40; ++round) {
    // Labels up to 44 are drawn, beyond the 40 in use, so some removals find no variable.
    const Step removal{Step::kRemoveVar, 0.0, {static_cast<uint32_t>(rng() % 45)}};
    Apply(removal, p, walking);
    ASSERT_EQ(Look(p), Look(walking));
    // Seeds follow the round, and odd rounds mix in removals and scalings.
    for (const Step& step : MakeSteps(30, 40, round % 2 == 1, round)) Apply(step, p, walking);
    ASSERT_EQ(Look(p), Look(walking));
  }
  // A copy starts without the lists and removes the same way.
  BinaryPolynomial copy(p);
  copy.RemoveVar(3);
  walking.RemoveVar(3);
  EXPECT_EQ(Look(copy), Look(walking));
}

TEST(BinaryPolynomialOrderTest, WholePolynomialOperationsKeepTheOrder) {
  const auto build = [](BinaryPolynomial& p, WalkingPolynomial& walking, size_t count,
                        uint32_t variables, uint32_t seed) {
    // Both sides are built from the same steps, which are all adds.
    for (const Step& step : MakeSteps(count, variables, false, seed)) Apply(step, p, walking);
  };
  struct Case {
    const char* name;
    size_t count;
    size_t other_count;
  };
  const Case cases[] = {{"empty", 0, 5}, {"one term", 1, 5}, {"small", 6, 4}, {"larger", 40, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryPolynomial p, other;
    WalkingPolynomial walking_p, walking_other;
    // Different seeds for p and other over the same 12 labels, so their terms overlap.
    build(p, walking_p, c.count, 12, 5);
    build(other, walking_other, c.other_count, 12, 6);
    for (uint32_t n = 0; n < 4; ++n) {
      SCOPED_TRACE(n);
      // Each power starts from copies of p; powers 0 to 3 cover the constant 1, no change, and
      // real products.
      BinaryPolynomial power(p);
      WalkingPolynomial walking_power(walking_p);
      power.Power(n);
      walking_power.Power(n);
      ASSERT_EQ(Look(power), Look(walking_power));
      // The next operations start from the map that the power left.
      power.Multiply(other);
      walking_power.Multiply(walking_other);
      ASSERT_EQ(Look(power), Look(walking_power));
      power.Sum(other);
      walking_power.Sum(walking_other);
      ASSERT_EQ(Look(power), Look(walking_power));
      // The walking side gets a copy of itself here and for the product below, since adding into
      // the map it is walking could rehash it mid-walk.
      power.Sum(power);
      walking_power.Sum(WalkingPolynomial(walking_power));
      ASSERT_EQ(Look(power), Look(walking_power));
      power.Multiply(power);
      walking_power.Multiply(WalkingPolynomial(walking_power));
      ASSERT_EQ(Look(power), Look(walking_power));
      Add(power, 1.5, {1, 2, 3, 4, 5});
      walking_power.AddTerm(BinaryPolynomialTerm(1.5, {1, 2, 3, 4, 5}, false));
      ASSERT_EQ(Look(power), Look(walking_power));
      // Terms added later, enough for the map to grow a few times, take the
      // places that the map the operations left gives them.
      for (uint32_t k = 0; k < 200; ++k) Apply({Step::kAdd, 0.5, {k, 1000 + k}}, power, walking_power);
      ASSERT_EQ(Look(power), Look(walking_power));
    }
  }
}

TEST(BinaryPolynomialFailureTest, OperationThatRunsOutOfMemoryChangesNothing) {
  // 2 x_1 x_2 - x_2 x_3 + 0.5 x_3 + x_4 x_5 x_6 + 3, and a second polynomial
  // with a term in common and new ones.
  BinaryPolynomial base;
  Add(base, 2.0, {1, 2});
  Add(base, -1.0, {2, 3});
  Add(base, 0.5, {3});
  Add(base, 1.0, {4, 5, 6});
  Add(base, 3.0, {});
  BinaryPolynomial other;
  Add(other, 1.0, {1, 2});
  Add(other, -4.0, {7});
  Add(other, 1.0, {3, 8, 9});
  // Takes x_4 x_5 x_6 away and brings x_4 back.
  BinaryPolynomial back_again;
  Add(back_again, -1.0, {4, 5, 6});
  Add(back_again, 1.0, {4, 12});
  Add(back_again, 1.0, {5});
  // A polynomial that removed a variable already removes through the lists.
  BinaryPolynomial removed(base);
  removed.RemoveVar(6);
  using Operation = std::function<void(BinaryPolynomial&)>;
  struct Case {
    const char* name;
    const BinaryPolynomial* start;
    Operation operation;
    bool allocates;
  };
  // Each case names its start, its operation and whether it allocates; Sum(itself) is expected to
  // allocate nothing, and every other case, Power(0) and the scaling that drops terms included, is
  // expected to.
  const Case cases[] = {
      {"Power(3)", &base, [](BinaryPolynomial& p) { p.Power(3); }, true},
      {"Power(0)", &base, [](BinaryPolynomial& p) { p.Power(0); }, true},
      {"Multiply(other)", &base, [&](BinaryPolynomial& p) { p.Multiply(other); }, true},
      {"Multiply(itself)", &base, [](BinaryPolynomial& p) { p.Multiply(p); }, true},
      {"Multiply(1e-17)", &base, [](BinaryPolynomial& p) { p.Multiply(1e-17); }, true},
      {"Sum(other)", &base, [&](BinaryPolynomial& p) { p.Sum(other); }, true},
      {"Sum(itself)", &base, [](BinaryPolynomial& p) { p.Sum(p); }, false},
      {"Sum dropping and bringing back labels", &base,
       [&](BinaryPolynomial& p) { p.Sum(back_again); }, true},
      {"first RemoveVar", &base, [](BinaryPolynomial& p) { p.RemoveVar(2); }, true},
      {"later RemoveVar", &removed, [](BinaryPolynomial& p) { p.RemoveVar(2); }, true},
      {"AddTerm", &base, [](BinaryPolynomial& p) { Add(p, 1.0, {2, 10, 11}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Operation& operation = c.operation;
    // Unchanged, and the map then grows and orders as if nothing had been tried.
    const auto expect_same = [&operation](BinaryPolynomial& after, const BinaryPolynomial& start) {
      // Compared first as they stand, then again after the same operation has run fully on each.
      BinaryPolynomial before(start);
      ASSERT_EQ(Look(after), Look(before));
      operation(after);
      operation(before);
      ASSERT_EQ(Look(after), Look(before));
    };
    const int failures = oxa::RunWithFailingAllocations<BinaryPolynomial>(*c.start, operation,
                                                                          expect_same);
    // Only operations marked as allocating are expected to return a nonzero count of failures.
    EXPECT_EQ(failures > 0, c.allocates);
  }
}

TEST(BinaryPolynomialOrderTest, SumDropsAndBringsBackLabels) {
  // Terms of other that remove the last terms of some labels and new terms
  // that bring them back, in whatever order other walks them; into a map with
  // room to spare and into full ones (13 and 29 terms in as many buckets),
  // which grow on the way.
  for (const size_t filler : {size_t{0}, size_t{7}, size_t{23}}) {
    SCOPED_TRACE(filler);
    BinaryPolynomial p;
    WalkingPolynomial walking;
    BinaryPolynomial other;
    WalkingPolynomial walking_other;
    const auto add = [](BinaryPolynomial& q, WalkingPolynomial& w, double c, Labels labels) {
      Add(q, c, labels);
      w.AddTerm(BinaryPolynomialTerm(c, std::move(labels), false));
    };
    // For each label 1 to 6, p holds x_label; other holds -x_label, which cancels it and takes the
    // label out, and 2 x_label x_(label+10), which brings it back.
    for (uint32_t label = 1; label <= 6; ++label) {
      add(p, walking, 1.0, {label});
      add(other, walking_other, -1.0, {label});
      add(other, walking_other, 2.0, {label, label + 10});
    }
    // Filler terms use labels from 100 up, none shared with other.
    for (uint32_t k = 0; k < filler; ++k) add(p, walking, 0.5, {100 + k, 200 + k});
    p.GetVarList();  // sorted before the sum
    p.Sum(other);
    walking.Sum(walking_other);
    ASSERT_EQ(Look(p), Look(walking));
  }
}

TEST(BinaryPolynomialOrderTest, TermListsFollowLongGrowingAndShrinkingLoops) {
  // Long loops of removals through the lists of terms per variable, so that
  // the terms they keep aside pile up, make room for more over and over and
  // are dropped many times; the polynomial must read as one that never had
  // the lists, after every few steps.
  using Loop = std::function<void(uint32_t, BinaryPolynomial&, WalkingPolynomial&)>;
  const auto add = [](BinaryPolynomial& p, WalkingPolynomial& w, double c, Labels labels) {
    Apply({Step::kAdd, c, std::move(labels)}, p, w);
  };
  const auto remove_var = [](BinaryPolynomial& p, WalkingPolynomial& w, uint32_t label) {
    Apply({Step::kRemoveVar, 0.0, {label}}, p, w);
  };
  struct Case {
    const char* name;
    uint32_t start_terms;
    uint32_t steps;
    Loop step;
  };
  const Case cases[] = {
      {"growing: two adds, one removal", 0, 3000,
       [&](uint32_t k, BinaryPolynomial& p, WalkingPolynomial& w) {
         // Each round adds {2k, 2k+1} and {2k+1, 2k+2, 2k+3}, then removes label 2k+3, which takes
         // the three-label term: for k = 0, {0, 1} stays and {1, 2, 3} goes.
         add(p, w, 1.0 + k, {2 * k, 2 * k + 1});
         add(p, w, 0.25, {2 * k + 1, 2 * k + 2, 2 * k + 3});
         remove_var(p, w, 2 * k + 3);
       }},
      {"shrinking: removals over a fifth of the variables", 5000, 1000,
       [&](uint32_t k, BinaryPolynomial& p, WalkingPolynomial& w) { remove_var(p, w, 3 * k); }},
      {"shrinking: sums that cancel one term", 3000, 2500,
       [&](uint32_t k, BinaryPolynomial& p, WalkingPolynomial& w) {
         BinaryPolynomial cancel;
         WalkingPolynomial walking_cancel;
         // The start term on {k, k+1, k+2} has coefficient 1 + k % 3, so this cancels it exactly:
         // for k = 4, 2 meets -2.
         add(cancel, walking_cancel, -1.0 - k % 3, {k, k + 1, k + 2});
         // Every fifth sum also brings a term in.
         if (k % 5 == 0) add(cancel, walking_cancel, 0.5, {k, 100000 + k});
         p.Sum(cancel);
         w.Sum(walking_cancel);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryPolynomial p;
    WalkingPolynomial walking;
    // Start terms are {k, k+1, k+2}; in the removal case, the labels 0, 3, and so on up to 2997
    // each take up to three of the 5000.
    for (uint32_t k = 0; k < c.start_terms; ++k) add(p, walking, 1.0 + k % 3, {k, k + 1, k + 2});
    // Two removals, so that the later ones go through the lists.
    add(p, walking, 1.0, {900000, 900001});
    remove_var(p, walking, 900000);
    remove_var(p, walking, 900001);
    for (uint32_t k = 0; k < c.steps; ++k) {
      c.step(k, p, walking);
      // Checks at steps 0, 97, 194 and so on compare the state mid-loop without a read after every
      // step.
      if (k % 97 == 0) {
        ASSERT_EQ(Look(p), Look(walking)) << "after step " << k;
      }
    }
    EXPECT_EQ(Look(p), Look(walking));
    // A copy, which starts without the lists, reads the same.
    BinaryPolynomial copy(p);
    EXPECT_EQ(Look(copy), Look(walking));
  }
}
