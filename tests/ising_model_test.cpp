// Tests of IsingModel: term access, replacing whole maps, scaling, fitting into
// a coefficient range, sums, exact equality and the printed form.
#include "binary_polynomial/ising_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace oxa {
namespace {

using JTerms = IsingModel::JTerms;
using HTerms = IsingModel::HTerms;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Unlike ==, this tells -0.0 from 0.0 and matches NaN with an identical NaN.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// Runs f and returns the std::logic_error message it throws ("" if none).
template <typename F>
std::string LogicErrorOf(F f) {
  // Only std::logic_error is caught, and any other exception escapes. A call that returns normally
  // yields "", which never equals a non-empty expected message.
  try {
    f();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "";
}

// These are the exact messages SetJTerms throws, matched in full.
const char kSameIndices[] =
    "IsingModel::set_j_terms: A quadratic term cannot have the same variable indices.";
const char kDescending[] = "IsingModel::set_j_terms: Terms cannot have indices in descending order.";

std::string Printed(const IsingModel& model) {
  std::ostringstream os;
  model.Print(os);
  return os.str();
}

// ---------------------------------------------------------------- term access

TEST(IsingModelTerms, NewModelIsEmpty) {
  const IsingModel model;
  EXPECT_TRUE(model.GetJTerms().empty());
  EXPECT_TRUE(model.GetHTerms().empty());
  EXPECT_EQ(model.GetConstantTerm(), 0.0);
  EXPECT_EQ(model.GetVarCount(), 0u);
}

TEST(IsingModelTerms, ZeroFieldsCreateNoEntry) {
  IsingModel model;
  // AddTerm of zero creates no entry, whatever its sign. The equal labels of (8, 8) mean the field
  // of label 8.
  model.AddTerm(0.0, 5);
  model.AddTerm(-0.0, 5);
  model.AddTerm(0.0, 6, 7);
  model.AddTerm(-0.0, 8, 8);
  EXPECT_FALSE(model.HasTerm(5));
  EXPECT_FALSE(model.HasTerm(6, 7));
  EXPECT_EQ(model.GetVarCount(), 0u);
}

TEST(IsingModelTerms, CancelledFieldKeepsItsEntry) {
  IsingModel model;
  model.AddTerm(2.0, 5);
  // Once the entry exists, adding the opposite value keeps it with 0, and it still counts as a
  // variable.
  model.AddTerm(-2.0, 5);
  EXPECT_TRUE(model.HasTerm(5));
  EXPECT_EQ(model.GetCoefficient(5), 0.0);
  EXPECT_EQ(model.GetVarCount(), 1u);
}

TEST(IsingModelTerms, NaNIsStored) {
  IsingModel model;
  // A NaN is not zero, so it creates an entry.
  model.AddTerm(kNaN, 5);
  model.AddTerm(kNaN, 1, 2);
  ASSERT_TRUE(model.HasTerm(5));
  EXPECT_TRUE(std::isnan(model.GetCoefficient(5)));
  EXPECT_TRUE(std::isnan(model.GetCoefficient(2, 1)));
}

TEST(IsingModelTerms, CouplingIsStoredUnderOrderedLabels) {
  IsingModel model;
  // The labels are swapped to (3, 7), and the later AddTerm with the labels in order adds to that
  // same entry.
  model.AddTerm(1.5, 7, 3);
  ASSERT_EQ(model.GetJTerms().size(), 1u);
  EXPECT_EQ(model.GetJTerms().begin()->first, std::make_pair(3u, 7u));
  EXPECT_TRUE(model.HasTerm(7, 3));
  EXPECT_TRUE(model.HasTerm(3, 7));
  EXPECT_EQ(model.GetCoefficient(7, 3), 1.5);
  model.AddTerm(0.5, 3, 7);
  EXPECT_EQ(model.GetCoefficient(3, 7), 2.0);
  EXPECT_EQ(model.GetJTerms().size(), 1u);
  EXPECT_TRUE(model.GetHTerms().empty());
}

TEST(IsingModelTerms, LabelsCompareUnsigned) {
  IsingModel model;
  // Labels compare as unsigned, so 0 sorts before 4294967295.
  model.AddTerm(1.0, 4294967295u, 0);
  ASSERT_EQ(model.GetJTerms().size(), 1u);
  EXPECT_EQ(model.GetJTerms().begin()->first, std::make_pair(0u, 4294967295u));
  EXPECT_EQ(model.GetVarCount(), 2u);
}

TEST(IsingModelTerms, EqualLabelsMeanTheField) {
  IsingModel model;
  model.AddTerm(1.5, 4, 4);
  EXPECT_TRUE(model.GetJTerms().empty());
  EXPECT_EQ(model.GetCoefficient(4), 1.5);
  EXPECT_FALSE(model.HasTerm(4, 4));
  // Only the two-label look-up with equal labels throws; AddTerm and HasTerm treat equal labels as
  // the field or as absent.
  EXPECT_EQ(LogicErrorOf([&] { model.GetCoefficient(4, 4); }),
            "IsingModel::GetCoefficient: A quadratic term cannot have the same variable indices.");
}

TEST(IsingModelTerms, LookUpsCreateNoEntries) {
  const IsingModel model;
  EXPECT_EQ(model.GetCoefficient(9), 0.0);
  EXPECT_EQ(model.GetCoefficient(1, 9), 0.0);
  EXPECT_FALSE(model.HasTerm(9));
  EXPECT_FALSE(model.HasTerm(9, 1));
  EXPECT_EQ(model.GetVarCount(), 0u);
}

TEST(IsingModelTerms, ReturnedMapsShowLaterChanges) {
  IsingModel model;
  // The references stay bound to the model's live maps, so they see the entries added afterwards.
  const JTerms& j = model.GetJTerms();
  const HTerms& h = model.GetHTerms();
  model.AddTerm(1.0, 1, 2);
  model.AddTerm(3.0, 4);
  EXPECT_EQ(j.size(), 1u);
  EXPECT_EQ(h.size(), 1u);
}

TEST(IsingModelTerms, CopyIsIndependent) {
  IsingModel source;
  source.AddTerm(1.0, 1, 2);
  source.AddTerm(2.0, 3);
  source.SetConstantTerm(4.0);
  IsingModel copy(source);
  EXPECT_EQ(copy, source);
  copy.AddTerm(1.0, 1, 2);
  copy.AddTerm(1.0, 9);
  copy.SetConstantTerm(0.0);
  EXPECT_EQ(source.GetCoefficient(1, 2), 1.0);
  EXPECT_FALSE(source.HasTerm(9));
  EXPECT_EQ(source.GetConstantTerm(), 4.0);
}

// -------------------------------------------------------- replacing whole maps

TEST(IsingModelSetTerms, ZeroEntriesAreKeptAndCount) {
  IsingModel model;
  // Unlike AddTerm, the Set forms keep zero entries. The variable count covers the labels 1, 2, 3
  // and 4.
  model.SetHTerms(HTerms{{1, 0.0}});
  model.SetJTerms(JTerms{{{1, 2}, 0.0}, {{3, 4}, 1.0}});
  EXPECT_EQ(model.GetVarCount(), 4u);
  EXPECT_TRUE(model.HasTerm(1, 2));
  EXPECT_TRUE(model.HasTerm(1));
}

TEST(IsingModelSetTerms, ReplaceLeavesTheOtherMembers) {
  IsingModel model;
  model.AddTerm(1.0, 1, 2);
  model.AddTerm(2.0, 3);
  model.SetConstantTerm(5.0);
  // SetJTerms replaces only the couplings, and SetHTerms replaces only the fields.
  model.SetJTerms(JTerms{});
  EXPECT_TRUE(model.GetJTerms().empty());
  EXPECT_EQ(model.GetCoefficient(3), 2.0);
  EXPECT_EQ(model.GetConstantTerm(), 5.0);

  model.AddTerm(1.0, 1, 2);
  HTerms fields{{7, -1.0}};
  model.SetHTerms(std::move(fields));
  EXPECT_EQ(model.GetHTerms(), (HTerms{{7, -1.0}}));
  EXPECT_EQ(model.GetCoefficient(1, 2), 1.0);
}

TEST(IsingModelSetTerms, MoveFormTakesTheEntries) {
  IsingModel model;
  JTerms couplings{{{0, 1}, 1.0}, {{2, 9}, -3.0}};
  const JTerms expected = couplings;
  model.SetJTerms(std::move(couplings));
  EXPECT_EQ(model.GetJTerms(), expected);
}

// The first bad key in key order names the fault, and a rejected call keeps
// the couplings the model had (both forms), leaving the argument as given.
TEST(IsingModelSetTerms, RejectedKeysLeaveCouplingsUnchanged) {
  struct Case {
    JTerms terms;
    const char* message;
  };
  // The first case is rejected at (2, 2) although (0, 1) comes before it. In the second, (0, 0)
  // wins over the later descending key.
  const Case cases[] = {
      {{{{0, 1}, 1.0}, {{2, 2}, 3.0}, {{3, 4}, 5.0}}, kSameIndices},
      {{{{0, 0}, 1.0}, {{2, 1}, 1.0}}, kSameIndices},
      {{{{1, 2}, 1.0}, {{3, 1}, 1.0}}, kDescending},
      {{{{4294967295u, 0}, 1.0}}, kDescending},
  };
  for (const Case& c : cases) {
    IsingModel model;
    model.AddTerm(7.0, 5, 6);
    model.AddTerm(1.0, 5);
    const IsingModel before(model);

    EXPECT_EQ(LogicErrorOf([&] { model.SetJTerms(c.terms); }), c.message);
    EXPECT_EQ(model, before);

    JTerms moved = c.terms;
    EXPECT_EQ(LogicErrorOf([&] { model.SetJTerms(std::move(moved)); }), c.message);
    EXPECT_EQ(model, before);
    // After a rejected move, the argument still holds every entry it was given.
    EXPECT_EQ(moved, c.terms);
  }
}

// ------------------------------------------------------------------- scaling

IsingModel SmallModel() {
  IsingModel model;
  model.AddTerm(4.0, 0, 1);
  model.AddTerm(-8.0, 1, 2);
  model.AddTerm(1.0, 0);
  model.SetConstantTerm(16.0);
  return model;
}

TEST(IsingModelScaling, MultiplyScalar) {
  IsingModel model = SmallModel();
  // Scaling by 1 keeps every bit.
  model.MultiplyScalar(1.0);
  EXPECT_EQ(model, SmallModel());

  model.MultiplyScalar(-1.0);
  EXPECT_EQ(model.GetCoefficient(0, 1), -4.0);
  EXPECT_EQ(model.GetCoefficient(1, 2), 8.0);
  EXPECT_EQ(model.GetCoefficient(0), -1.0);
  EXPECT_EQ(model.GetConstantTerm(), -16.0);

  // Scaling by 0 keeps the entries with zero values.
  model.MultiplyScalar(0.0);
  EXPECT_EQ(model.GetJTerms().size(), 2u);
  EXPECT_EQ(model.GetHTerms().size(), 1u);
  EXPECT_EQ(model.GetCoefficient(0, 1), 0.0);
  EXPECT_EQ(model.GetCoefficient(0), 0.0);
  EXPECT_EQ(model.GetConstantTerm(), 0.0);
}

// (x / den) * num differs in the last bit from x * (num / den) for these values.
TEST(IsingModelScaling, TwoArgumentFormDividesFirst) {
  const double x = 0.1, num = 5.0, den = 3.0;
  ASSERT_FALSE(SameBits((x / den) * num, x * (num / den)));
  IsingModel model;
  model.AddTerm(x, 1, 2);
  model.AddTerm(x, 1);
  model.SetConstantTerm(x);
  model.MultiplyScalar(num, den);
  // Each value is computed as (value / den) * num.
  EXPECT_TRUE(SameBits(model.GetCoefficient(1, 2), (x / den) * num));
  EXPECT_TRUE(SameBits(model.GetCoefficient(1), (x / den) * num));
  EXPECT_TRUE(SameBits(model.GetConstantTerm(), (x / den) * num));

  IsingModel unchanged = SmallModel();
  // For these values, dividing by 3 and multiplying by 3 gives the values back exactly.
  unchanged.MultiplyScalar(3.0, 3.0);
  EXPECT_EQ(unchanged, SmallModel());
}

struct FitCase {
  const char* name;
  JTerms j;
  HTerms h;
  double max_j, max_h;
  JTerms expected_j;
  HTerms expected_h;
  double constant, expected_constant;
};

TEST(IsingModelScaling, FitIntoRange) {
  // Ratios 1/3 and 3/9 tie; the couplings' pair (1, 3) gives the constant
  // (0.3 / 3) * 1, which differs in the last bit from the fields' (0.3 / 9) * 3.
  const double tie_constant = (0.3 / 3.0) * 1.0;
  ASSERT_FALSE(SameBits(tie_constant, (0.3 / 9.0) * 3.0));
  // The expected values follow one rule: r_J = |max_j| / largest |J|, r_H = |max_h| / largest |H|.
  // A family that is empty or all zero does not limit. The smaller ratio wins, with a tie going to
  // the couplings. Everything, the constant included, is scaled by bound over magnitude, dividing
  // first.
  const FitCase cases[] = {
      {"couplings limit",
       {{{0, 1}, 4.0}, {{1, 2}, -8.0}}, {{0, 1.0}}, 2.0, 1.0,
       {{{0, 1}, 1.0}, {{1, 2}, -2.0}}, {{0, 0.25}}, 16.0, 4.0},
      {"negative bounds count by magnitude",
       {{{0, 1}, 4.0}, {{1, 2}, -8.0}}, {{0, 1.0}}, -2.0, -1.0,
       {{{0, 1}, 1.0}, {{1, 2}, -2.0}}, {{0, 0.25}}, 16.0, 4.0},
      {"enlarges up to the bound",
       {{{0, 1}, 2.0}}, {{0, 1.0}}, 10.0, 10.0,
       {{{0, 1}, 10.0}}, {{0, 5.0}}, 1.0, 5.0},
      {"fields limit",
       {{{0, 1}, 2.0}}, {{0, 1.0}}, 10.0, 1.0,
       {{{0, 1}, 2.0}}, {{0, 1.0}}, 3.0, 3.0},
      {"fields limit and shrink",
       {{{0, 1}, 2.0}}, {{0, 4.0}}, 10.0, 1.0,
       {{{0, 1}, 0.5}}, {{0, 1.0}}, 8.0, 2.0},
      {"tie goes to the couplings",
       {{{0, 1}, 3.0}}, {{0, 9.0}}, 1.0, 3.0,
       {{{0, 1}, 1.0}}, {{0, 3.0}}, 0.3, tie_constant},
      {"no fields: couplings alone",
       {{{0, 1}, -0.5}}, {}, 3.0, 0.0,
       {{{0, 1}, -3.0}}, {}, 1.0, 6.0},
      {"zero fields: couplings alone",
       {{{0, 1}, -0.5}}, {{4, 0.0}}, 3.0, 0.0,
       {{{0, 1}, -3.0}}, {{4, 0.0}}, 1.0, 6.0},
      {"no couplings: fields alone",
       {}, {{1, 2.0}, {2, -4.0}}, 0.0, 1.0,
       {}, {{1, 0.5}, {2, -1.0}}, 8.0, 2.0},
      {"zero couplings: fields alone",
       {{{0, 1}, 0.0}}, {{1, 2.0}}, 0.0, 1.0,
       {{{0, 1}, 0.0}}, {{1, 1.0}}, 8.0, 4.0},
      {"nothing limits: unchanged, constant included",
       {{{0, 1}, 0.0}}, {{1, -0.0}}, 5.0, 5.0,
       {{{0, 1}, 0.0}}, {{1, -0.0}}, 8.0, 8.0},
      {"empty model unchanged",
       {}, {}, 5.0, 5.0, {}, {}, 8.0, 8.0},
      {"zero bound scales to zeros",
       {{{0, 1}, 2.0}}, {}, 0.0, 1.0,
       {{{0, 1}, 0.0}}, {}, -3.0, -0.0},
      {"first of equal magnitudes decides",
       {{{0, 1}, -4.0}, {{0, 2}, 4.0}}, {}, 1.0, 0.0,
       {{{0, 1}, -1.0}, {{0, 2}, 1.0}}, {}, 2.0, 0.5},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    IsingModel model;
    model.SetJTerms(c.j);
    model.SetHTerms(c.h);
    model.SetConstantTerm(c.constant);
    // Worked "couplings limit": r_J = 2/8 = 0.25 and r_H = 1/1 = 1. Scaling by 0.25 gives J = 1
    // and -2, h = 0.25 and constant 16·0.25 = 4.
    model.FitIntoRange(c.max_j, c.max_h);
    EXPECT_EQ(model.GetJTerms(), c.expected_j);
    EXPECT_EQ(model.GetHTerms(), c.expected_h);
    EXPECT_TRUE(SameBits(model.GetConstantTerm(), c.expected_constant))
        << model.GetConstantTerm();
  }
}

// A NaN is a family's maximum only as its first entry; its NaN ratio then lets
// the couplings decide.
TEST(IsingModelScaling, FitIntoRangeWithNaN) {
  IsingModel leading;
  leading.SetJTerms(JTerms{{{0, 1}, 1.0}});
  leading.SetHTerms(HTerms{{0, kNaN}, {1, 100.0}});
  leading.FitIntoRange(2.0, 1.0);  // r_H would be 0.01 if the NaN were skipped
  // The couplings decide with a ratio of 2, so the field 100 becomes (100 / 1) * 2 = 200.
  EXPECT_EQ(leading.GetCoefficient(0, 1), 2.0);
  EXPECT_EQ(leading.GetCoefficient(1), 200.0);

  IsingModel trailing;
  trailing.SetJTerms(JTerms{{{0, 1}, 1.0}});
  trailing.SetHTerms(HTerms{{0, 100.0}, {1, kNaN}});
  trailing.FitIntoRange(2.0, 1.0);  // the fields decide: r_H = 0.01 < r_J = 2
  EXPECT_EQ(trailing.GetCoefficient(0), 1.0);
  // r_H = 1/100, so the coupling becomes (1 / 100) * 1 = 0.01.
  EXPECT_EQ(trailing.GetCoefficient(0, 1), 0.01);
}

// ---------------------------------------------------------------------- sums

TEST(IsingModelSum, AddsAndInserts) {
  IsingModel model;
  model.AddTerm(2.0, 1, 2);
  model.AddTerm(1.0, 3);
  model.SetConstantTerm(1.0);
  IsingModel other;
  other.AddTerm(1.0, 1, 2);
  // SetJTerms replaces the entry AddTerm made, so other has (1, 2) = 1 and a zero coupling on (5,
  // 6).
  other.SetJTerms(JTerms{{{1, 2}, 1.0}, {{5, 6}, 0.0}});
  other.SetHTerms(HTerms{{3, -1.0}, {4, 0.0}});
  other.SetConstantTerm(0.5);
  model.Sum(other);
  EXPECT_EQ(model.GetJTerms(), (JTerms{{{1, 2}, 3.0}, {{5, 6}, 0.0}}));
  // The field on 3 cancels to 0 but keeps its entry, and the zero field on 4 from other is
  // inserted.
  EXPECT_EQ(model.GetHTerms(), (HTerms{{3, 0.0}, {4, 0.0}}));
  EXPECT_EQ(model.GetConstantTerm(), 1.5);
  EXPECT_EQ(other.GetJTerms().size(), 2u);
}

TEST(IsingModelSum, WithItselfDoubles) {
  IsingModel model = SmallModel();
  // Summing a model with itself must read other's values before they change; every value doubles.
  model.Sum(model);
  EXPECT_EQ(model.GetJTerms(), (JTerms{{{0, 1}, 8.0}, {{1, 2}, -16.0}}));
  EXPECT_EQ(model.GetHTerms(), (HTerms{{0, 2.0}}));
  EXPECT_EQ(model.GetConstantTerm(), 32.0);
}

// ------------------------------------------------------------------ equality

TEST(IsingModelEquality, ExactComparison) {
  IsingModel a, b;
  EXPECT_TRUE(a == b);
  b.AddTerm(0.0, 1, 2);
  // AddTerm of zero created no entry, so the models still match.
  EXPECT_TRUE(a == b);
  b.SetHTerms(HTerms{{1, 0.0}});
  // A stored zero entry against a missing one makes the models unequal, so key sets must match
  // while values compare with ==.
  EXPECT_TRUE(a != b);
  a.SetHTerms(HTerms{{1, -0.0}});
  EXPECT_TRUE(a == b);  // 0.0 equals -0.0

  a.SetConstantTerm(1.0);
  EXPECT_NE(a, b);
  b.SetConstantTerm(1.0 + 1e-15);
  EXPECT_NE(a, b);  // no tolerance
  b.SetConstantTerm(1.0);
  a.SetJTerms(JTerms{{{1, 2}, 1.0}});
  b.SetJTerms(JTerms{{{1, 3}, 1.0}});
  EXPECT_NE(a, b);  // same values, other key
}

TEST(IsingModelEquality, NaNIsUnequalToEverything) {
  IsingModel model;
  model.AddTerm(kNaN, 1, 2);
  // Since NaN != NaN, a model holding a NaN is unequal even to itself.
  EXPECT_FALSE(model == model);
  EXPECT_TRUE(model != model);
  IsingModel constant;
  constant.SetConstantTerm(kNaN);
  EXPECT_NE(constant, constant);
}

// -------------------------------------------------------------- printed form

TEST(IsingModelPrint, Lines) {
  IsingModel model;
  model.AddTerm(1.5, 1, 0);
  model.AddTerm(-2.0, 2);
  model.SetConstantTerm(3.0);
  // The constant is not printed. Each section is a header, then a rule of '=', then one line per
  // entry.
  EXPECT_EQ(Printed(model), "J: \n===========\n(0, 1) : 1.5\nH: \n===========\n2 : -2\n");

  EXPECT_EQ(Printed(IsingModel()), "J: \n===========\nH: \n===========\n");

  IsingModel only_coupling;
  only_coupling.AddTerm(0.5, 3, 4);
  EXPECT_EQ(Printed(only_coupling), "J: \n===========\n(3, 4) : 0.5\nH: \n===========\n");
}

TEST(IsingModelPrint, KeyOrderUnsignedLabelsAndSixDigits) {
  IsingModel model;
  model.AddTerm(1.0 / 3.0, 4294967295u, 7);
  model.AddTerm(-1.0, 2, 7);
  model.AddTerm(1234567.0, 4294967295u);
  model.AddTerm(0.0, 1);
  // SetHTerms replaces the fields added above. The zero AddTerm on label 1 left no entry, so only
  // 0 and 4294967295 print.
  model.SetHTerms(HTerms{{4294967295u, 1234567.0}, {0, -0.0}});
  EXPECT_EQ(Printed(model),
            "J: \n===========\n(2, 7) : -1\n(7, 4294967295) : 0.333333\nH: \n===========\n"
            "0 : -0\n4294967295 : 1.23457e+06\n");
}

// Print keeps whatever formatting the caller set on the stream.
TEST(IsingModelPrint, UsesTheStreamsFormatting) {
  IsingModel model;
  model.AddTerm(0.125, 1);
  std::ostringstream os;
  // The precision of 2 and the fixed format set by the caller carry into the printed value.
  os.precision(2);
  os << std::fixed;
  model.Print(os);
  EXPECT_EQ(os.str(), "J: \n===========\nH: \n===========\n1 : 0.12\n");
}

}  // namespace
}  // namespace oxa
