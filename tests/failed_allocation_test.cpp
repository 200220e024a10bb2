// Tests that an operation that runs out of memory either finishes or leaves its
// objects as it was: the operations of a quadratic polynomial and of an Ising
// model, a save of a polynomial (its fixed values and the saved path included),
// preprocessing and degree reduction. Each operation is run with its first,
// second, ... allocation failing until it finishes, and after every failure the
// model must read exactly as a copy of it taken before. Texts built by the
// models come back whole or not at all, a serialised text read back is refused
// only when it is malformed, and a copy assignment of any model class finishes
// or leaves its target as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binary_polynomial/binary_polynomial.h"
#include "binary_polynomial/binary_polynomial_term.h"
#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/hobo2qubo_agent.h"
#include "binary_polynomial/ising_model.h"
#include "binary_polynomial/polynomial_writer.h"
#include "binary_polynomial/preprocessor.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "failing_allocations.h"
#include "scratch_dir.h"

namespace oxa {
namespace {

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// --- Quadratic polynomial ---------------------------------------------------

// Everything a reader sees: first what reads without a merge (the fixed values,
// the constant, and the energy under all ones, which adds the pending terms in
// their order), then the merged terms, variables and counts.
std::string Describe(QuadraticBinaryPolynomial& p) {
  std::string text;
  std::map<uint32_t, bool> fixed(p.GetFixedVariables().begin(), p.GetFixedVariables().end());
  for (const auto& [label, value] : fixed) text += std::to_string(label) + (value ? "=1 " : "=0 ");
  text += "| " + std::to_string(Bits(p.GetConstantTerm()));
  const QuadraticBinaryPolynomial unmerged(p);
  std::map<uint32_t, bool> ones;
  for (const uint32_t v : QuadraticBinaryPolynomial(unmerged).GetVarList()) ones[v] = true;
  // Evaluate needs every variable, including those that only pending terms hold.
  try {
    text += " | " + std::to_string(Bits(unmerged.Evaluate(ones)));
  } catch (const std::invalid_argument&) {
    text += " | variables differ before the merge";
  }
  text += " | " + std::to_string(p.GetNumTerms()) + " terms, degree " +
          std::to_string(p.GetDegree()) + ", variables";
  for (const uint32_t v : p.GetVarList()) text += " " + std::to_string(v);
  for (auto it = p.cbegin(); it != p.cend(); ++it) {
    text += " (" + std::to_string(it->first.first) + "," + std::to_string(it->first.second) +
            ")=" + std::to_string(Bits(it->second));
  }
  return text;
}

void ExpectSamePolynomial(QuadraticBinaryPolynomial& after, const QuadraticBinaryPolynomial& start) {
  QuadraticBinaryPolynomial before(start);
  EXPECT_EQ(Describe(after), Describe(before));
}

// Terms merged and pending, cancellations, fixed values, and with keep_lists
// enough single removals that the neighbour lists are kept.
QuadraticBinaryPolynomial Fixture(bool linear_only, bool keep_lists, bool pending) {
  QuadraticBinaryPolynomial p;
  for (uint32_t k = 0; k < 60; ++k) {
    p.AddTerm(1.0 + k, k, linear_only ? k : k + 1);
    p.AddTerm(0.5, k, k);
  }
  p.AddConstantTerm(2.0);
  p.SetFixedVar(3, true);
  p.SetFixedVar(10, false);
  p.FlushBuffer();
  if (keep_lists) {
    for (int k = 0; k < 6; ++k) p.RemoveTerm(900, 901);
  }
  if (pending) {
    p.AddTerm(-1.0, 10, linear_only ? 10 : 11);
    p.AddTerm(2.0, 70, linear_only ? 70 : 71);
    p.AddTerm(-(1.0 + 20), 20, linear_only ? 20 : 21);
  }
  return p;
}

struct QuadraticOperation {
  const char* name;
  std::function<void(QuadraticBinaryPolynomial&)> run;
  bool linear_only;
};

const std::vector<QuadraticOperation>& QuadraticOperations() {
  static const std::vector<QuadraticOperation> operations = {
      {"AddTerm with new labels", [](QuadraticBinaryPolynomial& p) { p.AddTerm(1.0, 500, 501); },
       false},
      {"AddTerm of a ready term",
       [](QuadraticBinaryPolynomial& p) { p.AddTerm(QuadraticBinaryPolynomial::Term(1.0, 502, 500)); },
       false},
      {"Sum with another polynomial",
       [](QuadraticBinaryPolynomial& p) {
         QuadraticBinaryPolynomial other;
         for (uint32_t k = 0; k < 30; ++k) other.AddTerm(1.0, 200 + k, 5 * k);
         other.FlushBuffer();
         for (uint32_t k = 0; k < 30; ++k) other.AddTerm(1.0, 300 + k, 300 + k);
         other.SetConstantTerm(4.0);
         p.Sum(other);
       },
       false},
      {"Sum with itself", [](QuadraticBinaryPolynomial& p) { p.Sum(p); }, false},
      {"Square", [](QuadraticBinaryPolynomial& p) { p.Square(); }, true},
      {"SetCoefficient of a new term",
       [](QuadraticBinaryPolynomial& p) { p.SetCoefficient(2.0, 600, 5); }, false},
      {"SetCoefficient to zero", [](QuadraticBinaryPolynomial& p) { p.SetCoefficient(0.0, 5, 6); },
       false},
      {"RemoveTerm", [](QuadraticBinaryPolynomial& p) { p.RemoveTerm(5, 6); }, false},
      {"RemoveVar", [](QuadraticBinaryPolynomial& p) { p.RemoveVar(7); }, false},
      {"Multiply", [](QuadraticBinaryPolynomial& p) { p.Multiply(1e-17); }, false},
      {"a merge", [](QuadraticBinaryPolynomial& p) { p.GetNumTerms(); }, false},
  };
  return operations;
}

class QuadraticFailedAllocation
    : public ::testing::TestWithParam<std::tuple<size_t, bool, bool>> {};

TEST_P(QuadraticFailedAllocation, FinishesOrLeavesThePolynomialAsItWas) {
  const QuadraticOperation& operation = QuadraticOperations()[std::get<0>(GetParam())];
  const bool keep_lists = std::get<1>(GetParam());
  const bool pending = std::get<2>(GetParam());
  SCOPED_TRACE(operation.name);
  // A merge reorders the pending terms before it allocates, so a failed one
  // keeps the same terms and merged values but their order only per key: the
  // operations that merge start here from a merged polynomial, and the merge
  // itself is checked by its merged result.
  const QuadraticBinaryPolynomial start = Fixture(operation.linear_only, keep_lists, pending);
  const bool merges = std::string(operation.name) != "AddTerm with new labels" &&
                      std::string(operation.name) != "AddTerm of a ready term" &&
                      std::string(operation.name).rfind("Sum", 0) != 0 &&
                      std::string(operation.name) != "Multiply";
  const auto expect_same = [merges, pending](QuadraticBinaryPolynomial& after,
                                            const QuadraticBinaryPolynomial& before) {
    if (merges && pending) {
      QuadraticBinaryPolynomial merged_before(before);
      merged_before.FlushBuffer();
      after.FlushBuffer();
      ExpectSamePolynomial(after, merged_before);
      EXPECT_EQ(after.GetFixedVariables(), merged_before.GetFixedVariables());
    } else {
      ExpectSamePolynomial(after, before);
    }
  };
  RunWithFailingAllocations<QuadraticBinaryPolynomial>(start, operation.run, expect_same);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, QuadraticFailedAllocation,
    ::testing::Combine(::testing::Range<size_t>(0, QuadraticOperations().size()),
                       ::testing::Bool(), ::testing::Bool()));

// --- Saves --------------------------------------------------------------------

// The fixed values in the walking order of their table.
std::vector<std::pair<uint32_t, bool>> FixedInOrder(const QuadraticBinaryPolynomial& p) {
  return {p.GetFixedVariables().begin(), p.GetFixedVariables().end()};
}

// Every name in the folder with the bytes of its file.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    contents[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return contents;
}

// A save sets the fixed values aside while it writes; whichever allocation
// fails, they come back as the same table in the same order, and the path is
// left as it was: an earlier file keeps its bytes, a new path gets no file.
TEST(SaveFailedAllocation, KeepsTheFixedValuesAndThePath) {
  QuadraticBinaryPolynomial start = Fixture(false, false, false);
  for (uint32_t v = 20; v < 40; ++v) start.SetFixedVar(v, v % 3 == 0);
  // The runs work on copies, which walk their table as the start does.
  ASSERT_EQ(FixedInOrder(QuadraticBinaryPolynomial(start)), FixedInOrder(start));

  test_support::ScratchDir reference_folder("oxa_failed_saves_");
  const std::string reference_path = reference_folder.Path("reference.qubo");
  {
    QuadraticBinaryPolynomial copy(start);
    PolynomialWriter(reference_path.c_str()).Save(copy);
  }
  const std::string reference = FolderContents(reference_folder.Path("")).at("reference.qubo");

  const struct {
    const char* name;
    const char* earlier_contents;  // nullptr: no file at the path
  } cases[] = {{"a new path", nullptr}, {"over an earlier file", "an earlier model"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir folder("oxa_failed_saves_");
    const std::string path = folder.Path("saved.qubo");
    if (c.earlier_contents != nullptr) std::ofstream(path, std::ios::binary) << c.earlier_contents;
    const std::map<std::string, std::string> before = FolderContents(folder.Path(""));

    const auto save = [&path](QuadraticBinaryPolynomial& p) {
      PolynomialWriter writer(path.c_str());
      writer.Save(p);
    };
    const auto expect_same = [&](QuadraticBinaryPolynomial& after,
                                 const QuadraticBinaryPolynomial& before_save) {
      EXPECT_EQ(FixedInOrder(after), FixedInOrder(before_save));
      ExpectSamePolynomial(after, before_save);
      EXPECT_EQ(FolderContents(folder.Path("")), before);
    };
    EXPECT_GT(RunWithFailingAllocations<QuadraticBinaryPolynomial>(start, save, expect_same), 0);

    // The save that finishes leaves the table in its order too, and the file
    // alone, with the bytes of a save that never ran short.
    QuadraticBinaryPolynomial saved(start);
    save(saved);
    EXPECT_EQ(FixedInOrder(saved), FixedInOrder(start));
    EXPECT_EQ(FolderContents(folder.Path("")),
              (std::map<std::string, std::string>{{"saved.qubo", reference}}));
  }
}

// --- Ising model ---------------------------------------------------------------

std::string Describe(const IsingModel& m) {
  std::string text = std::to_string(Bits(m.GetConstantTerm())) + " |";
  for (const auto& [key, value] : m.GetJTerms()) {
    text += " (" + std::to_string(key.first) + "," + std::to_string(key.second) + ")=" +
            std::to_string(Bits(value));
  }
  text += " |";
  for (const auto& [label, value] : m.GetHTerms()) {
    text += " " + std::to_string(label) + "=" + std::to_string(Bits(value));
  }
  return text + " | " + std::to_string(m.GetVarCount()) + " variables";
}

TEST(IsingFailedAllocation, FinishesOrLeavesTheModelAsItWas) {
  IsingModel start;
  for (uint32_t k = 0; k < 40; ++k) {
    start.AddTerm(1.0 + k, k, k + 1);
    start.AddTerm(-0.5, 2 * k);
  }
  start.SetConstantTerm(3.0);
  IsingModel other;
  for (uint32_t k = 0; k < 40; k += 3) {
    other.AddTerm(2.0, k, k + 7);
    other.AddTerm(1.5, 3 * k + 1);
  }
  other.SetConstantTerm(1.0);
  const std::vector<std::pair<const char*, std::function<void(IsingModel&)>>> operations = {
      {"AddTerm of a coupling", [](IsingModel& m) { m.AddTerm(1.0, 300, 301); }},
      {"AddTerm of a field", [](IsingModel& m) { m.AddTerm(1.0, 302); }},
      {"Sum", [&other](IsingModel& m) { m.Sum(other); }},
      {"Sum with itself", [](IsingModel& m) { m.Sum(m); }},
      {"SetJTerms", [&other](IsingModel& m) { m.SetJTerms(other.GetJTerms()); }},
      {"SetHTerms", [&other](IsingModel& m) { m.SetHTerms(other.GetHTerms()); }},
      {"MultiplyScalar", [](IsingModel& m) { m.MultiplyScalar(3.0); }},
      {"FitIntoRange", [](IsingModel& m) { m.FitIntoRange(1.0, 1.0); }},
  };
  const auto expect_same = [](IsingModel& after, const IsingModel& before) {
    EXPECT_EQ(Describe(after), Describe(before));
  };
  for (const bool count_known : {false, true}) {
    if (count_known) {
      start.GetVarCount();
      start.GetVarCount();  // kept from the second reading on
    }
    for (const auto& [name, run] : operations) {
      SCOPED_TRACE(name);
      RunWithFailingAllocations<IsingModel>(start, run, expect_same);
    }
  }
}

// --- Texts, serialised texts read back, copy assignments ------------------------

// 40 terms, linear and quadratic, and a constant; merged, so that reading its
// text changes nothing.
QuadraticBinaryPolynomial TextFixture() {
  QuadraticBinaryPolynomial p;
  for (uint32_t k = 0; k < 20; ++k) {
    p.AddTerm(1.0 + 0.25 * k, k, k + 1);
    p.AddTerm(k % 2 == 0 ? -2.5 : 1.0, k, k);
  }
  p.AddConstantTerm(-3.0);
  p.FlushBuffer();
  return p;
}

// Runs make_text with its 1st, 2nd, ... allocation failing until it returns:
// what it returns then must be the whole text.
void ExpectWholeTextOrBadAlloc(const std::function<std::string()>& make_text) {
  const std::string whole = make_text();
  for (long allowed = 0;; ++allowed) {
    testing_allocations::allocations_left = allowed;
    try {
      const std::string text = make_text();
      testing_allocations::allocations_left = -1;
      EXPECT_EQ(text, whole) << "failing allocation " << allowed + 1;
      return;
    } catch (const std::bad_alloc&) {
      testing_allocations::allocations_left = -1;
    }
  }
}

TEST(TextFailedAllocation, TextIsWholeOrRaises) {
  QuadraticBinaryPolynomial quadratic = TextFixture();
  const BinaryPolynomial polynomial(quadratic);
  const CompactQBP compact(quadratic);
  std::vector<uint32_t> labels(200);
  for (uint32_t k = 0; k < labels.size(); ++k) labels[k] = 1000 + k;
  const BinaryPolynomialTerm term(-2.5, std::move(labels), true);
  const std::vector<std::pair<const char*, std::function<std::string()>>> texts = {
      {"QuadraticBinaryPolynomial::ToString", [&] { return quadratic.ToString(); }},
      {"QuadraticBinaryPolynomial::ToString with its header",
       [&] { return quadratic.ToString(true); }},
      {"QuadraticBinaryPolynomial::ExportJson", [&] { return quadratic.ExportJson(); }},
      {"BinaryPolynomial::ToString", [&] { return polynomial.ToString(); }},
      {"BinaryPolynomial::ToString with its header", [&] { return polynomial.ToString(true); }},
      {"BinaryPolynomial::Serialize",
       [&] {
         const auto bytes = polynomial.Serialize();
         return std::string(bytes->begin(), bytes->end());
       }},
      {"CompactQBP::ToString", [&] { return compact.ToString(false); }},
      {"CompactQBP::ToString with its header", [&] { return compact.ToString(true); }},
      {"BinaryPolynomialTerm::ToString", [&] { return term.ToString(); }},
  };
  for (const auto& [name, make_text] : texts) {
    SCOPED_TRACE(name);
    ExpectWholeTextOrBadAlloc(make_text);
  }
}

std::string Describe(const BinaryPolynomial& p) {
  const auto bytes = p.Serialize();
  return std::string(bytes->begin(), bytes->end());
}

// Running out of memory while reading a well-formed text is no reason to call
// it malformed: the read raises, and the polynomial stays as it was.
TEST(TextFailedAllocation, SerialisedTextIsReadOrRaises) {
  QuadraticBinaryPolynomial quadratic = TextFixture();
  quadratic.AddTerm(0.1, 3, 7);  // a coefficient with many digits
  const std::string text = Describe(BinaryPolynomial(quadratic));
  BinaryPolynomial start;
  start.AddTerm(BinaryPolynomialTerm(2.0, {1, 2, 3}, false));
  start.AddTerm(BinaryPolynomialTerm(-1.0, {4}, false));
  // Checked once the run is over: a failed check made while allocations fail
  // could not even record itself.
  bool accepted = false;
  RunWithFailingAllocations<BinaryPolynomial>(
      start,
      [&text, &accepted](BinaryPolynomial& p) {
        accepted = p.ObjectFromByteArray(std::vector<char>(text.begin(), text.end()));
      },
      [](BinaryPolynomial& after, const BinaryPolynomial& before) {
        EXPECT_EQ(Describe(after), Describe(before));
      });
  EXPECT_TRUE(accepted);
}

// Everything a reader of a compact form sees, the two label maps checked
// against each other.
std::string Describe(const CompactQBP& form) {
  std::string text = form.ToString(true) + " | " + std::to_string(Bits(form.GetConstantValue())) +
                     " | degree " + std::to_string(form.GetDegree()) + " |";
  for (uint32_t k = 0; k < form.GetNumCompactVars(); ++k) {
    const uint32_t loose = form.CompactToLoose(k);
    text += " " + std::to_string(loose) + "->" + std::to_string(form.LooseToCompact(loose));
  }
  std::map<uint32_t, bool> fixed(form.GetFixedVariables().begin(), form.GetFixedVariables().end());
  for (const auto& [label, value] : fixed) text += std::to_string(label) + (value ? "=1 " : "=0 ");
  return text;
}

// A copy assignment finishes or leaves its target as it was.
TEST(CopyAssignmentFailedAllocation, QuadraticBinaryPolynomial) {
  // Larger than the target, so that a copy cannot make do with the nodes
  // that the target frees.
  QuadraticBinaryPolynomial source;
  for (uint32_t k = 0; k < 150; ++k) source.AddTerm(1.0 + k, 200 + k, 400 + k);
  source.FlushBuffer();
  source.SetFixedVar(205, true);
  source.AddTerm(2.0, 600, 601);  // pending
  RunWithFailingAllocations<QuadraticBinaryPolynomial>(
      Fixture(false, true, true), [&source](QuadraticBinaryPolynomial& p) { p = source; },
      ExpectSamePolynomial);
}

// A source of another size, whose rows are copied aside, and one of the
// target's size, whose values go into the target's rows.
TEST(CopyAssignmentFailedAllocation, CompactQBP) {
  QuadraticBinaryPolynomial target = TextFixture();
  target.SetFixedVar(4, false);
  QuadraticBinaryPolynomial other_size;
  for (uint32_t k = 0; k < 12; ++k) other_size.AddTerm(2.0 - k, 7 * k, 7 * k + 3);
  other_size.SetFixedVar(7, true);
  QuadraticBinaryPolynomial same_size;
  for (uint32_t k = 0; k < 20; ++k) same_size.AddTerm(0.5 + k, 100 + k, 101 + k);
  same_size.SetFixedVar(100, true);
  ASSERT_EQ(CompactQBP(same_size).GetNumCompactVars(), CompactQBP(target).GetNumCompactVars());
  for (const QuadraticBinaryPolynomial* other : {&other_size, &same_size}) {
    const CompactQBP source(*other);
    RunWithFailingAllocations<CompactQBP>(
        CompactQBP(target), [&source](CompactQBP& form) { form = source; },
        [](CompactQBP& after, const CompactQBP& before) {
          EXPECT_EQ(Describe(after), Describe(before));
        });
    CompactQBP assigned(target);
    assigned = source;
    EXPECT_EQ(Describe(assigned), Describe(source));
  }
}

// 30 couplings of 31 labels, and a model of 90 other labels to assign over it.
void CopyAssignmentModels(IsingModel& target, IsingModel& source) {
  for (uint32_t k = 0; k < 30; ++k) {
    target.AddTerm(1.0, k, k + 1);
    source.AddTerm(2.0, 100 + k, 200 + k);
    source.AddTerm(1.0, 300 + k);
  }
}

TEST(CopyAssignmentFailedAllocation, IsingModel) {
  IsingModel target;
  IsingModel source;
  CopyAssignmentModels(target, source);
  for (const bool count_known : {false, true}) {
    if (count_known) {
      target.GetVarCount();
      target.GetVarCount();  // kept from the second reading on
    }
    RunWithFailingAllocations<IsingModel>(
        target, [&source](IsingModel& m) { m = source; },
        [](IsingModel& after, const IsingModel& before) {
          EXPECT_EQ(Describe(after), Describe(before));
        });
  }
}

// Whatever the maps hold after a copy assignment that ran out of memory, the
// count read from the model is theirs, also when the model had kept its count
// before.
TEST(IsingFailedAllocation, CopyAssignmentKeepsTheCountTrue) {
  IsingModel target;
  IsingModel source;
  CopyAssignmentModels(target, source);
  for (const bool source_known : {false, true}) {
    if (source_known) {
      source.GetVarCount();
      source.GetVarCount();
    }
    for (long allowed = 0;; ++allowed) {
      IsingModel model(target);
      model.GetVarCount();
      model.GetVarCount();  // kept from the second reading on
      testing_allocations::allocations_left = allowed;
      try {
        model = source;
        testing_allocations::allocations_left = -1;
        EXPECT_EQ(model.GetVarCount(), 90u);
        break;
      } catch (const std::bad_alloc&) {
        testing_allocations::allocations_left = -1;
      }
      SCOPED_TRACE("failing allocation " + std::to_string(allowed + 1));
      std::vector<uint32_t> labels;
      for (const auto& [key, value] : model.GetJTerms()) {
        labels.push_back(key.first);
        labels.push_back(key.second);
      }
      for (const auto& [label, value] : model.GetHTerms()) labels.push_back(label);
      std::sort(labels.begin(), labels.end());
      const auto distinct = static_cast<uint32_t>(
          std::unique(labels.begin(), labels.end()) - labels.begin());
      EXPECT_EQ(model.GetVarCount(), distinct);
      EXPECT_EQ(model.GetVarCount(), distinct);
      model.AddTerm(1.0, 1000);
      EXPECT_EQ(model.GetVarCount(), distinct + 1);
      if (::testing::Test::HasFailure()) break;
    }
  }
}

// --- Preprocessing and degree reduction ---

// A chain whose values are all decided: each link pulls its two ends apart
// and the linear terms pull every even label to 1. With prefixed, some values
// are fixed before the run and some terms are still pending.
QuadraticBinaryPolynomial Chain(bool prefixed) {
  QuadraticBinaryPolynomial p;
  for (uint32_t k = 0; k < 20; ++k) {
    p.AddTerm(k % 2 == 0 ? -1.0 : 1.0, k, k);
    if (k + 1 < 20) p.AddTerm(0.5, k, k + 1);
  }
  if (prefixed) {
    p.SetFixedVar(4, false);
    p.SetFixedVar(11, true);
    p.SetFixedVar(17, false);
    p.FlushBuffer();
    p.AddTerm(0.25, 2, 9);
  }
  return p;
}

struct PreprocessCase {
  const char* name;
  bool prefixed;
  bool free_function;  // Preprocess; else Process of a preprocessor that ran before
  uint64_t seed;       // 0: a fresh seed at every call
};

const std::vector<PreprocessCase>& PreprocessCases() {
  static const std::vector<PreprocessCase> cases = {
      {"Preprocess of a chain", false, true, 0},
      {"Preprocess with values fixed before", true, true, 0},
      {"Process of a chain, seeded", false, false, 5},
      {"Process of a chain, unseeded", false, false, 0},
      {"Process with values fixed before, seeded", true, false, 5},
  };
  return cases;
}

class PreprocessFailedAllocation : public ::testing::TestWithParam<size_t> {};

TEST_P(PreprocessFailedAllocation, FinishesOrLeavesPolynomialAndStatisticsAsTheyWere) {
  const PreprocessCase& c = PreprocessCases()[GetParam()];
  SCOPED_TRACE(c.name);
  const QuadraticBinaryPolynomial start = Chain(c.prefixed);
  Preprocessor preprocessor;
  preprocessor.SetRandomSeed(c.seed);
  QuadraticBinaryPolynomial earlier;
  earlier.AddTerm(1.0, 0, 0);
  preprocessor.Process(earlier);  // statistics that a failed call must keep
  const int loop_count = preprocessor.GetLoopCount();
  const int vars_fixed = preprocessor.GetNumVarsFixed();
  const uint64_t last_seed = preprocessor.GetLastRandomSeed();

  const auto run = [&](QuadraticBinaryPolynomial& p) {
    if (c.free_function) {
      Preprocess(p);
    } else {
      preprocessor.Process(p);
    }
  };
  const auto expect_same = [&](QuadraticBinaryPolynomial& after,
                               const QuadraticBinaryPolynomial& before) {
    EXPECT_EQ(FixedInOrder(after), FixedInOrder(before));
    ExpectSamePolynomial(after, before);
    EXPECT_EQ(preprocessor.GetLoopCount(), loop_count);
    EXPECT_EQ(preprocessor.GetNumVarsFixed(), vars_fixed);
    EXPECT_EQ(preprocessor.GetLastRandomSeed(), last_seed);
  };
  RunWithFailingAllocations<QuadraticBinaryPolynomial>(start, run, expect_same);

  // The finished run fixed every value.
  QuadraticBinaryPolynomial finished(start);
  run(finished);
  EXPECT_EQ(finished.GetFixedVariables().size(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreprocessFailedAllocation,
                         ::testing::Range<size_t>(0, PreprocessCases().size()));

BinaryPolynomial HigherOrder(const std::vector<std::pair<double, std::vector<uint32_t>>>& terms) {
  BinaryPolynomial p;
  for (const auto& [coefficient, labels] : terms) {
    std::vector<uint32_t> copy = labels;
    p.AddTerm(BinaryPolynomialTerm(coefficient, std::move(copy), false));
  }
  return p;
}

// After a failed Translate the count is 0, and the table holds at most the
// rows that this Translate had made, never those of the one before.
TEST(Hobo2QuboFailedAllocation, FailedTranslateKeepsNothingOfTheLastOne) {
  const BinaryPolynomial earlier = HigherOrder({{1.0, {1, 2, 3}}, {2.0, {1, 2, 4, 5}}});
  const BinaryPolynomial input = HigherOrder({{1.0, {7, 8, 9}}, {-2.0, {7, 8, 9, 10}}, {0.5, {8}}});
  Hobo2QuboAgent fresh;
  BinaryPolynomial fresh_input(input);
  fresh.Translate(fresh_input);
  const Hobo2QuboAgent::ConstraintTable rows = *fresh.GetConstraint();
  ASSERT_FALSE(rows.empty());

  Hobo2QuboAgent agent;
  for (long allowed = 0;; ++allowed) {
    BinaryPolynomial previous(earlier);
    agent.Translate(previous);
    ASSERT_EQ(agent.GetNumOfVariables(), 5);
    BinaryPolynomial polynomial(input);
    testing_allocations::allocations_left = allowed;
    try {
      agent.Translate(polynomial);
      testing_allocations::allocations_left = -1;
      EXPECT_GT(allowed, 0);
      EXPECT_EQ(agent.GetNumOfVariables(), 4);
      EXPECT_EQ(*agent.GetConstraint(), rows);
      break;
    } catch (const std::bad_alloc&) {
      testing_allocations::allocations_left = -1;
    }
    SCOPED_TRACE("failing allocation " + std::to_string(allowed + 1));
    EXPECT_EQ(agent.GetNumOfVariables(), 0);
    try {
      const std::unique_ptr<Hobo2QuboAgent::ConstraintTable> made = agent.GetConstraint();
      ASSERT_LE(made->size(), rows.size());
      EXPECT_TRUE(std::equal(made->begin(), made->end(), rows.begin()));
    } catch (const std::logic_error&) {
      // failed before the table was made
    }
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace oxa
