// Tests that an operation of a quadratic polynomial or an Ising model, or a save
// of a polynomial, that runs out of memory either finishes or leaves its model
// (and the saved file) as it was: each operation is run with its first, second,
// ... allocation failing until it finishes, and after every failure the model
// must read exactly as a copy of it taken before.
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
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binary_polynomial/ising_model.h"
#include "binary_polynomial/polynomial_writer.h"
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

// A copy assignment that runs out of memory leaves the model's maps as far as
// it got; whatever they hold then, the count read from the model is theirs,
// also when the model had kept its count before.
TEST(IsingFailedAllocation, CopyAssignmentKeepsTheCountTrue) {
  IsingModel target;
  IsingModel source;
  for (uint32_t k = 0; k < 30; ++k) {
    target.AddTerm(1.0, k, k + 1);
    source.AddTerm(2.0, 100 + k, 200 + k);
    source.AddTerm(1.0, 300 + k);
  }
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

}  // namespace
}  // namespace oxa
