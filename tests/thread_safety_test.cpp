// Tests of the rule on threads that the library keeps, as the standard library
// does: objects used in different threads never interfere, and const member
// functions, and free functions that take a const object, may run on one
// shared object in several threads at once.
//
// Every case computes its results on one thread first, then runs the same work
// in several threads that a barrier releases together, and compares each
// thread's results with the single-threaded ones on the main thread. Results
// are recorded as text that holds every double as its bit pattern, so equal
// records mean results equal to the bit. Workers make no assertions: an
// exception in a worker is caught and fails the case with its type and text.
//
// A fault shows as a crash, a wrong or thrown result or, in the build made with
// -DOXA_SANITIZE_THREAD=ON, as a ThreadSanitizer report. Where a const call
// fills a cache once per object, only the first calls on an object can
// collide: those cases read batches of fresh objects over many rounds (see
// Batch below).
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binary_polynomial/binary_polynomial.h"
#include "binary_polynomial/binary_polynomial_term.h"
#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/compact_evaluator/sparse_compact_qbp.h"
#include "binary_polynomial/connected_sub_polynomials.h"
#include "binary_polynomial/hobo2qubo_agent.h"
#include "binary_polynomial/ising_conversions.h"
#include "binary_polynomial/ising_model.h"
#include "binary_polynomial/partial_evaluation.h"
#include "binary_polynomial/polynomial_reader.h"
#include "binary_polynomial/polynomial_writer.h"
#include "binary_polynomial/preprocessor.h"
#include "binary_polynomial/qbp_from_string.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "fresh_process.h"
#include "scratch_dir.h"
#include "support/random_generator.h"

namespace oxa {
namespace {

using test_support::InFreshProcess;
using test_support::ScratchDir;

// ---------------------------------------------------------------------------
// Running work in threads and comparing the results

// A reusable barrier: ArriveAndWait returns in all `count` threads once the
// last of them has arrived, round after round.
class Barrier {
 public:
  explicit Barrier(size_t count) : count_(count) {}

  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t round = round_;
    if (++arrived_ == count_) {
      arrived_ = 0;
      ++round_;
      all_arrived_.notify_all();
      return;
    }
    all_arrived_.wait(lock, [&] { return round_ != round; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_arrived_;
  const size_t count_;
  size_t arrived_ = 0;
  uint64_t round_ = 0;
};

// What one call of the work gave: its record, or the exception it threw.
struct Outcome {
  std::string record;
  std::string error;  // empty unless the call threw
};
using Outcomes = std::vector<std::vector<Outcome>>;  // [thread][round]

std::string Describe(const std::exception& error) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
  std::string text = status == 0 ? name : typeid(error).name();
  std::free(name);
  return text + ": " + error.what();
}

// Runs work(thread, round) in `threads` threads for rounds 0..rounds-1. Each
// round starts once `prepare` (when given) has run on the calling thread, and
// ends when every thread is done with it: the threads start a round together,
// and what `prepare` made for a round is left alone by the threads once the
// next `prepare` runs. An exception of `prepare` ends the rounds and passes to
// the caller.
Outcomes RunTogether(size_t threads, size_t rounds,
                     const std::function<std::string(size_t thread, size_t round)>& work,
                     const std::function<void(size_t round)>& prepare = nullptr) {
  Outcomes outcomes(threads, std::vector<Outcome>(rounds));
  Barrier barrier(threads + 1);  // the workers and this thread
  bool stop = false;             // written before a barrier, read after it
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (size_t r = 0; r < rounds; ++r) {
        barrier.ArriveAndWait();
        if (stop) return;
        Outcome& outcome = outcomes[t][r];
        try {
          outcome.record = work(t, r);
        } catch (const std::exception& error) {
          outcome.error = Describe(error);
        } catch (...) {
          outcome.error = "an exception of unknown type";
        }
        barrier.ArriveAndWait();
      }
    });
  }
  std::exception_ptr failure;
  for (size_t r = 0; r < rounds && !stop; ++r) {
    if (prepare) {
      try {
        prepare(r);
      } catch (...) {
        failure = std::current_exception();
        stop = true;
      }
    }
    barrier.ArriveAndWait();
    if (!stop) barrier.ArriveAndWait();
  }
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
  return outcomes;
}

// Up to 80 bytes of a record from `from` on, bytes that do not print as \xHH.
std::string Excerpt(const std::string& record, size_t from) {
  std::string text;
  for (const char c : record.substr(from, 80)) {
    if (std::isprint(static_cast<unsigned char>(c))) {
      text += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      text += escaped;
    }
  }
  return text;
}

// Where two records first differ, with a little of each around that place.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const size_t from = at < 30 ? 0 : at - 30;
  return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) +
         ", first difference at " + std::to_string(at) + ": expected \"" + Excerpt(expected, from) +
         "\", got \"" + Excerpt(actual, from) + "\"";
}

// Expects every call of thread t to have given expected[t], and reports how
// many calls threw (each distinct error with its count) or differed (the first
// few).
void ExpectOutcomes(const std::vector<std::string>& expected, const Outcomes& outcomes) {
  size_t calls = 0;
  size_t threw = 0;
  size_t differed = 0;
  std::map<std::string, size_t> errors;
  std::string differences;
  for (size_t t = 0; t < outcomes.size(); ++t) {
    for (size_t r = 0; r < outcomes[t].size(); ++r) {
      const Outcome& outcome = outcomes[t][r];
      ++calls;
      if (!outcome.error.empty()) {
        ++threw;
        ++errors[outcome.error];
      } else if (outcome.record != expected[t]) {
        if (++differed <= 3) {
          differences += "\n  thread " + std::to_string(t) + " round " + std::to_string(r) + ": " +
                         FirstDifference(expected[t], outcome.record);
        }
      }
    }
  }
  std::string error_list;
  for (const auto& [error, count] : errors) {
    error_list += "\n  " + std::to_string(count) + " x " + error;
  }
  EXPECT_EQ(threw, 0u) << threw << " of " << calls << " calls threw:" << error_list;
  EXPECT_EQ(differed, 0u) << differed << " of " << calls
                          << " calls differ from the single-threaded results; the first:"
                          << differences;
}

// ---------------------------------------------------------------------------
// Records of results

// Results as text: integers in decimal, doubles as their bit patterns in hex,
// everything else as given; each item is followed by a blank.
class Record {
 public:
  template <class T>
  Record& operator<<(const T& value) {
    if constexpr (std::is_same_v<T, double>) {
      uint64_t bits = 0;
      std::memcpy(&bits, &value, sizeof bits);
      char hex[17];
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
      text_ += hex;
    } else if constexpr (std::is_same_v<T, bool>) {
      text_ += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
      text_ += std::to_string(value);
    } else {
      text_ += value;
    }
    text_ += ' ';
    return *this;
  }

  std::string str() const { return text_; }

 private:
  std::string text_;
};

// Fixed values in the order the map walks them.
void AddFixed(Record& record, const std::unordered_map<uint32_t, bool>& fixed) {
  record << "fixed";
  for (const auto& [label, value] : fixed) record << label << value;
}

// Merges the pending terms, so only for a polynomial of the calling thread.
void AddPolynomial(Record& record, QuadraticBinaryPolynomial& q) {
  record << "quadratic" << q.GetConstantTerm();
  for (auto it = q.cbegin(); it != q.cend(); ++it) {
    record << it->first.first << it->first.second << it->second;
  }
  AddFixed(record, q.GetFixedVariables());
}

void AddPolynomial(Record& record, const BinaryPolynomial& p) {
  record << "binary" << p.GetConstantTerm() << p.GetDegree() << p.GetTermsCount()
         << p.GetVarsCount();
  for (auto it = p.cbegin(); it != p.cend(); ++it) {
    record << "term" << it->second.coefficient() << it->second.degree();
    for (const uint32_t label : it->first) record << label;
  }
}

// The model's entries; GetVarCount is left to the cases that mean it.
void AddModel(Record& record, const IsingModel& model) {
  record << "ising" << model.GetConstantTerm();
  for (const auto& [key, value] : model.GetJTerms()) record << key.first << key.second << value;
  record << "fields";
  for (const auto& [label, value] : model.GetHTerms()) record << label << value;
}

void AddForm(Record& record, const CompactQBP& compact) {
  const auto n = static_cast<uint32_t>(compact.GetNumCompactVars());
  record << "compact" << n << compact.GetConstantValue() << compact.GetDegree();
  for (uint32_t i = 0; i < n; ++i) {
    record << compact.CompactToLoose(i);
    const double* row = compact.GetCompactRow(i);
    for (uint32_t j = 0; j < n; ++j) record << row[j];
  }
  AddFixed(record, compact.GetFixedVariables());
}

void AddForm(Record& record, const SparseCompactQBP& sparse) {
  const auto n = static_cast<uint32_t>(sparse.GetNumCompactVars());
  record << "sparse" << n << sparse.GetConstantValue();
  for (uint32_t i = 0; i < n; ++i) record << sparse.CompactToLoose(i) << sparse.GetDiagonal()[i];
  for (const SparseCompactQBP::Cell& cell : sparse.GetCells()) {
    record << cell.i << cell.j << cell.value;
  }
}

void AddConstraints(Record& record, const Hobo2QuboAgent::ConstraintTable& table) {
  for (const auto& [z, larger, smaller, penalty] : table)
    record << z << larger << smaller << penalty;
}

void AddValues(Record& record, const std::vector<double>& values) {
  for (const double value : values) record << value;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------
// Inputs: small random models, the same for the same seed

// A coefficient k / 7 with k in -40..40 but not 0 (k alone when `integral`):
// most are not exact binary fractions, so a changed order of additions would
// show in the last bits.
double Coefficient(std::mt19937_64& rng, bool integral = false) {
  int k = static_cast<int>(rng() % 81) - 40;
  if (k == 0) k = 41;
  return integral ? k : static_cast<double>(k) / 7.0;
}

// A quadratic polynomial over the labels 3k + 1 (so that loose labels are not
// compact ones): a strong linear term on every label, random pairs, a constant
// and some fixed values.
struct QbpRecipe {
  std::vector<uint32_t> labels;
  std::vector<std::tuple<double, uint32_t, uint32_t>> terms;
  double constant = 0.0;
  std::vector<std::pair<uint32_t, bool>> fixed;

  QuadraticBinaryPolynomial Build() const {
    QuadraticBinaryPolynomial q;
    for (const auto& [c, i, j] : terms) q.AddTerm(c, i, j);
    q.AddConstantTerm(constant);
    for (const auto& [label, value] : fixed) q.SetFixedVar(label, value);
    return q;
  }

  // A value for every label, fixed ones included.
  std::map<uint32_t, bool> Configuration(uint64_t seed) const {
    std::mt19937_64 rng(seed);
    std::map<uint32_t, bool> configuration;
    for (const uint32_t label : labels) configuration[label] = rng() % 2 == 0;
    return configuration;
  }
};

QbpRecipe RandomRecipe(uint64_t seed, uint32_t vars, size_t pairs, size_t fixed,
                       bool integral = false) {
  std::mt19937_64 rng(seed);
  QbpRecipe recipe;
  for (uint32_t k = 0; k < vars; ++k) recipe.labels.push_back(3 * k + 1);
  for (const uint32_t label : recipe.labels) {
    recipe.terms.emplace_back(3.0 * Coefficient(rng, integral), label, label);
  }
  for (size_t k = 0; k < pairs; ++k) {
    const uint32_t i = recipe.labels[rng() % vars];
    const uint32_t j = recipe.labels[rng() % vars];
    recipe.terms.emplace_back(Coefficient(rng, integral), i, j);
  }
  recipe.constant = Coefficient(rng, integral);
  for (size_t k = 0; k < fixed; ++k) {
    recipe.fixed.emplace_back(recipe.labels[(7 * k + 2) % vars], k % 2 == 0);
  }
  return recipe;
}

// Terms of degree 1..max_degree over the odd labels below 2 * vars, and a constant.
BinaryPolynomial RandomBinaryPolynomial(uint64_t seed, uint32_t vars, size_t terms,
                                        uint32_t max_degree) {
  std::mt19937_64 rng(seed);
  BinaryPolynomial p;
  for (size_t k = 0; k < terms; ++k) {
    const size_t degree = 1 + rng() % max_degree;
    std::vector<uint32_t> labels;
    for (size_t d = 0; d < degree; ++d)
      labels.push_back(static_cast<uint32_t>(2 * (rng() % vars) + 1));
    p.AddTerm(BinaryPolynomialTerm(Coefficient(rng), std::move(labels), false));
  }
  p.AddConstantTerm(Coefficient(rng));
  return p;
}

IsingModel RandomModel(uint64_t seed, uint32_t vars, size_t couplings, size_t fields) {
  std::mt19937_64 rng(seed);
  IsingModel model;
  for (size_t k = 0; k < couplings; ++k) {
    const auto i = static_cast<uint32_t>(rng() % vars);
    auto j = static_cast<uint32_t>(rng() % vars);
    if (j == i) j = (i + 1) % vars;
    model.AddTerm(Coefficient(rng), 2 * i, 2 * j);
  }
  for (size_t k = 0; k < fields; ++k) {
    model.AddTerm(Coefficient(rng), static_cast<uint32_t>(2 * (rng() % vars) + 1));
  }
  model.SetConstantTerm(Coefficient(rng));
  return model;
}

// ---------------------------------------------------------------------------
// Distinct objects in distinct threads: each thread makes and uses its own
// objects, from inputs that depend on its number (so that results that cross
// between threads show), and must get what one thread alone gets.

std::string QuadraticPolynomialWork(size_t variant) {
  const QbpRecipe recipe = RandomRecipe(100 + variant, 40, 160, 3);
  QuadraticBinaryPolynomial q = recipe.Build();
  Record record;
  record << q.GetNumVars() << q.GetNumTerms() << q.GetDegree() << q.HasTerm(1, 4)
         << q.GetCoefficient(1, 4);
  record << q.Evaluate(recipe.Configuration(variant));
  QuadraticBinaryPolynomial other = RandomRecipe(200 + variant, 30, 100, 0).Build();
  q.Sum(other);
  q.Multiply(0.3);
  q.RemoveVar(q.GetVarList()[5]);
  q.SetCoefficient(2.5, 1, 7);
  q.RemoveTerm(4, 4);
  AddPolynomial(record, q);
  record << q.ToString(true) << q.ExportJson();
  QuadraticBinaryPolynomial copy(q);
  record << q.Equals(copy);

  QuadraticBinaryPolynomial linear;
  for (uint32_t label = 0; label < 12; ++label) linear.AddTerm(0.5 + label / 3.0, label, label);
  linear.AddConstantTerm(1.0 / 3.0);
  linear.Square();
  AddPolynomial(record, linear);
  return record.str();
}

std::string BinaryPolynomialWork(size_t variant) {
  BinaryPolynomial p = RandomBinaryPolynomial(300 + variant, 30, 80, 4);
  Record record;
  for (auto it = p.cbegin(); it != p.cend(); ++it) record << it->second.ToString();
  const BinaryPolynomial factor = RandomBinaryPolynomial(400 + variant, 20, 12, 3);
  p.Sum(factor);
  p.Multiply(factor);
  p.Multiply(0.75);
  p.RemoveVar(1);
  p.RemoveVar(3);  // the second removal lists the terms of each variable
  p.SetCoefficient(1.5, {5, 7, 9});
  AddPolynomial(record, p);
  record << p.ToString(true);
  for (const uint32_t label : p.GetVarList()) record << label;

  BinaryPolynomial power = RandomBinaryPolynomial(500 + variant, 6, 5, 2);
  power.Power(3);
  AddPolynomial(record, power);

  const std::unique_ptr<std::vector<char>> bytes = p.Serialize();
  record << std::string(bytes->begin(), bytes->end());
  BinaryPolynomial back;
  record << back.ObjectFromByteArray(std::vector<char>(*bytes)) << back.Equals(p);
  AddPolynomial(record, back);

  QuadraticBinaryPolynomial q = RandomRecipe(600 + variant, 20, 40, 2).Build();
  AddPolynomial(record, BinaryPolynomial(q));
  return record.str();
}

std::string IsingModelWork(size_t variant) {
  IsingModel model = RandomModel(700 + variant, 30, 60, 20);
  Record record;
  // The second reading keeps the count; the writes after it keep it up to date.
  record << model.GetVarCount() << model.GetVarCount();
  model.AddTerm(1.25, 1000, 3);
  model.AddTerm(-0.5, 1001);
  record << model.GetVarCount();
  model.Sum(RandomModel(800 + variant, 40, 30, 10));
  record << model.GetVarCount();
  model.MultiplyScalar(0.3);
  model.FitIntoRange(1.0, 2.0);
  AddModel(record, model);
  std::ostringstream printed;
  model.Print(printed);
  record << printed.str();

  const std::unique_ptr<QuadraticBinaryPolynomial> q = QBPFromIsing(model);
  AddPolynomial(record, *q);
  const std::unique_ptr<IsingModel> back = IsingFromQBP(*q);
  AddModel(record, *back);
  record << back->GetVarCount();
  return record.str();
}

std::string CompactFormsWork(size_t variant) {
  const QuadraticBinaryPolynomial q = RandomRecipe(900 + variant, 40, 150, 4).Build();
  CompactQBP compact(q);
  SparseCompactQBP sparse(q);
  Record record;
  AddForm(record, compact);
  AddForm(record, sparse);
  record << compact.ToString(true);
  compact.SetLooseCoefficient(1.25, compact.CompactToLoose(0), compact.CompactToLoose(3));
  compact.SetCompactCoefficient(-2.0, 5, 5);
  compact.Multiply(0.3);
  sparse.Multiply(0.3);
  AddForm(record, compact);
  AddForm(record, sparse);

  std::vector<bool> values(compact.GetNumCompactVars());
  for (size_t k = 0; k < values.size(); ++k) values[k] = (k * 7 + variant) % 3 == 0;
  const std::map<uint32_t, bool> configuration = compact.ConvertCompactConfiguration(values);
  for (const auto& [label, value] : configuration) record << label << value;
  record << (compact.ConvertLooseConfiguration(configuration, true) == values);

  CompactQBP assigned(RandomRecipe(1000 + variant, 10, 20, 0).Build());
  assigned = compact;
  AddForm(record, assigned);
  return record.str();
}

std::string SeededPreprocessorWork(size_t variant) {
  Record record;
  for (const bool unique : {true, false}) {
    QuadraticBinaryPolynomial q = RandomRecipe(1100 + variant, 60, 600, 2).Build();
    Preprocessor preprocessor;
    preprocessor.SetOnlyUniqueReductions(unique);
    preprocessor.SetNumShuffles(3);
    preprocessor.SetRandomSeed(1200 + variant);
    preprocessor.Process(q);
    record << preprocessor.GetLoopCount() << preprocessor.GetNumVarsFixed()
           << preprocessor.GetLastRandomSeed();
    AddFixed(record, q.GetFixedVariables());
  }
  return record.str();
}

// Every minimum of the recipe's polynomial that keeps its fixed values.
std::vector<std::map<uint32_t, bool>> Minima(const QbpRecipe& recipe) {
  std::vector<std::map<uint32_t, bool>> minima;
  double best = 0.0;
  for (uint32_t bits = 0; bits < (1u << recipe.labels.size()); ++bits) {
    std::map<uint32_t, bool> x;
    for (size_t k = 0; k < recipe.labels.size(); ++k) x[recipe.labels[k]] = (bits >> k) & 1u;
    bool allowed = true;
    for (const auto& [label, value] : recipe.fixed) allowed = allowed && x[label] == value;
    if (!allowed) continue;
    double energy = recipe.constant;
    for (const auto& [c, i, j] : recipe.terms) {
      if (x[i] && x[j]) energy += c;
    }
    if (minima.empty() || energy < best) {
      best = energy;
      minima.clear();
    }
    if (energy == best) minima.push_back(std::move(x));
  }
  return minima;
}

// Without a seed each Process draws its own, so which variables get fixed may
// change from run to run; that every fixed value is the value of every
// minimum may not (the default fixes only such values). The coefficients are
// whole numbers, so that the energies of the oracle are exact.
std::string UnseededPreprocessorWork(size_t variant) {
  const QbpRecipe recipe = RandomRecipe(1300 + variant, 12, 24, 1, true);
  const std::vector<std::map<uint32_t, bool>> minima = Minima(recipe);
  Record record;
  for (const bool by_function : {false, true}) {
    QuadraticBinaryPolynomial q = recipe.Build();
    Preprocessor preprocessor;
    if (by_function) {
      Preprocess(q);
    } else {
      preprocessor.Process(q);
      record << "counted"
             << (static_cast<size_t>(preprocessor.GetNumVarsFixed()) ==
                 q.GetFixedVariables().size());
    }
    record << "fixed values that some minimum does not share:";
    for (const auto& [label, value] : q.GetFixedVariables()) {
      for (const auto& minimum : minima) {
        if (minimum.at(label) != value) {
          record << label;
          break;
        }
      }
    }
  }
  return record.str();
}

// Four groups of labels coupled among themselves, a label with a linear term
// only, and a fixed label.
std::string ConnectedPartsWork(size_t variant) {
  std::mt19937_64 rng(1400 + variant);
  QuadraticBinaryPolynomial q;
  for (uint32_t group = 0; group < 4; ++group) {
    for (uint32_t k = 0; k < 12; ++k) {
      const uint32_t i = 100 * group + static_cast<uint32_t>(rng() % 8);
      const uint32_t j = 100 * group + static_cast<uint32_t>(rng() % 8);
      q.AddTerm(Coefficient(rng), i, j);
    }
  }
  q.AddTerm(Coefficient(rng), 999, 999);
  q.AddTerm(Coefficient(rng), 1000, 1);
  q.SetFixedVar(1000, true);
  Record record;
  for (QuadraticBinaryPolynomial& part : GetConnectedSubPolynomials(q)) {
    AddPolynomial(record, part);
  }
  for (const auto& part : GetConnectedSubPolynomials2(q)) AddPolynomial(record, *part);
  return record.str();
}

std::string PartialEvaluationWork(size_t variant) {
  const QbpRecipe recipe = RandomRecipe(1500 + variant, 40, 150, 0);
  QuadraticBinaryPolynomial q = recipe.Build();
  std::map<uint32_t, bool> configuration;
  for (size_t k = variant % 3; k < recipe.labels.size(); k += 3) {
    configuration[recipe.labels[k]] = k % 2 == 0;
  }
  configuration[999999] = true;  // not a variable: ignored
  Record record;
  AddPolynomial(record, *ReducePolynomialByConfiguration(q, configuration));
  return record.str();
}

std::string TextParserWork(size_t variant) {
  std::mt19937_64 rng(1600 + variant);
  std::string text;
  for (int k = 0; k < 40; ++k) {
    text += k == 0 ? "" : (rng() % 2 == 0 ? " + " : " - ");
    text += std::to_string(rng() % 100) + "." + std::to_string(rng() % 1000);
    if (rng() % 4 == 0) text += "e-3";
    text += " x_" + std::to_string(rng() % 30);
    if (rng() % 2 == 0) text += " x_" + std::to_string(rng() % 30);
  }
  text += " - 7.25";
  Record record;
  AddPolynomial(record, *QBPFromString(text));
  for (const char* malformed : {"2 x_1 x_2 x_3 + 1", "1.5 x_", "x_4294967296", "3 + + 4"}) {
    try {
      QBPFromString(malformed);
      record << "accepted" << malformed;
    } catch (const std::invalid_argument& error) {
      record << error.what();
    }
  }
  return record.str();
}

std::string RandomGeneratorWork(size_t variant) {
  RandomGenerator generator(1700 + variant);
  Record record;
  std::vector<bool> bits;
  std::vector<int> ints;
  std::vector<double> doubles;
  for (int k = 0; k < 20; ++k) {
    record << generator.GetBinaryUniform() << generator.GetIntUniform(1000)
           << generator.GetIntUniform(-50, 50) << generator.GetUnsignedIntUniform(10, 4000000000u)
           << generator.GetDoubleUniform() << generator.GetDoubleUniform(-2.5, 7.0)
           << generator.GetDoublePositiveUniform();
  }
  generator.GetBinaryVector(100, bits);
  generator.GetIntVector(50, 7, ints);
  generator.GetIntVector(50, -7, 7, ints);
  generator.GetDoubleVector(30, doubles);
  generator.GetDoubleVector(30, 1.0, 3.0, doubles);
  generator.GetDoublePositiveVector(30, doubles);
  for (const bool bit : bits) record << bit;
  for (const int value : ints) record << value;
  AddValues(record, doubles);

  generator.SetSeed(1800 + variant);
  UniformRandomBitGenerator adapter(generator);
  std::vector<uint32_t> order(60);
  std::iota(order.begin(), order.end(), 0u);
  Shuffle(order, adapter);
  for (const uint32_t position : order) record << position;
  record << MixRandomSeed(variant, 1900);

  // Seeds from the device differ from run to run: only their range is checked.
  const uint64_t seed = CreateRandomSeed();
  RandomGenerator unseeded;
  unseeded.GetDoubleUniform();
  record << "device seed in range" << (seed <= UINT32_MAX);
  return record.str();
}

// Each call writes files of its own into a folder of its own.
std::string PolynomialFileWork(size_t variant) {
  const ScratchDir scratch("oxa_thread_files_");
  const std::string path = scratch.Path("polynomial.qbp");
  const std::string compact_path = scratch.Path("compact.qbp");
  QuadraticBinaryPolynomial q = RandomRecipe(2000 + variant, 30, 100, 2).Build();
  const std::string note = "note of " + std::to_string(variant);
  Record record;
  {
    PolynomialWriter writer(path.c_str());
    writer.AddMetadata("note", note.data(), note.size());
    writer.Save(q);
  }
  record << FileBytes(path);
  {
    PolynomialReader reader(path.c_str());
    record << reader.HasMetadata("note") << reader.HasMetadata("absent");
    const std::shared_ptr<MetadataEntry> entry = reader.GetMetadata("note");
    record << std::string(reinterpret_cast<const char*>(entry->data.get()), entry->size);
    AddPolynomial(record, *reader.Load());
  }
  {
    PolynomialReader reader(path.c_str());
    AddForm(record, *reader.LoadCompact());
  }
  {
    PolynomialWriter writer(compact_path.c_str());
    writer.SetVarListIncluded(false);
    writer.Save(CompactQBP(q));
  }
  record << FileBytes(compact_path);
  return record.str();
}

// Of degree at most 6 with few terms: too small a job for the warning that
// makes the process-wide logger (see ThreadSafetyLogger below).
std::string DegreeReductionWork(size_t variant) {
  BinaryPolynomial p = RandomBinaryPolynomial(2100 + variant, 12, 40, 6);
  Record record;
  Hobo2QuboAgent agent;
  for (int pass = 0; pass < 2; ++pass) {
    AddPolynomial(record, *agent.Translate(p));
    AddConstraints(record, *agent.GetConstraint());
    record << agent.GetNumOfVariables();
  }
  return record.str();
}

struct DistinctCase {
  const char* name;
  std::string (*work)(size_t variant);
};

void PrintTo(const DistinctCase& c, std::ostream* os) { *os << c.name; }

const DistinctCase kDistinctCases[] = {
    {"QuadraticBinaryPolynomial", QuadraticPolynomialWork},
    {"BinaryPolynomial", BinaryPolynomialWork},
    {"IsingModelAndConversions", IsingModelWork},
    {"CompactForms", CompactFormsWork},
    {"SeededPreprocessor", SeededPreprocessorWork},
    {"UnseededPreprocessor", UnseededPreprocessorWork},
    {"ConnectedParts", ConnectedPartsWork},
    {"PartialEvaluation", PartialEvaluationWork},
    {"TextParser", TextParserWork},
    {"RandomGenerator", RandomGeneratorWork},
    {"PolynomialFiles", PolynomialFileWork},
    {"DegreeReduction", DegreeReductionWork},
};

class DistinctObjects : public ::testing::TestWithParam<DistinctCase> {};

TEST_P(DistinctObjects, GiveTheSingleThreadedResults) {
  constexpr size_t kThreads = 8;
  const auto work = GetParam().work;
  std::vector<std::string> expected(kThreads);
  for (size_t t = 0; t < kThreads; ++t) expected[t] = work(t);
  ExpectOutcomes(expected,
                 RunTogether(kThreads, 1, [work](size_t thread, size_t) { return work(thread); }));
}

INSTANTIATE_TEST_SUITE_P(ThreadSafety, DistinctObjects, ::testing::ValuesIn(kDistinctCases),
                         [](const ::testing::TestParamInfo<DistinctCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// The logger's first use

BinaryPolynomial OneLongTerm(size_t variant) {
  BinaryPolynomial p;
  p.AddTerm(BinaryPolynomialTerm(1.0 + variant, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true));
  return p;
}

std::string Reduce(BinaryPolynomial& p) {
  Hobo2QuboAgent agent;
  Record record;
  AddPolynomial(record, *agent.Translate(p));
  AddConstraints(record, *agent.GetConstraint());
  return record.str();
}

// Translate warns through the process-wide logger when a term has degree
// above 9, and the logger is made at its first use: several threads may ask
// for it first at once. No other case of this program uses the logger, and
// this one runs in forked children, so the threads below make the first use
// also when every case runs in one process, and when a run repeats the cases.
// A process has one first use, which the threads may reach too far apart to
// meet, so several children try. The single-threaded results come after the
// threads here, since computing them first would make the logger.
TEST(ThreadSafetyLogger, FirstUseByLongConversionsInSeveralThreads) {
  constexpr int kChildren = 10;
  for (int child = 0; child < kChildren && !HasFailure(); ++child) {
    InFreshProcess([] {
      constexpr size_t kThreads = 8;
      std::vector<BinaryPolynomial> inputs;
      for (size_t t = 0; t < kThreads; ++t) inputs.push_back(OneLongTerm(t));
      const Outcomes outcomes = RunTogether(
          kThreads, 1, [&inputs](size_t thread, size_t) { return Reduce(inputs[thread]); });
      std::vector<std::string> expected;
      for (size_t t = 0; t < kThreads; ++t) {
        BinaryPolynomial p = OneLongTerm(t);
        expected.push_back(Reduce(p));
      }
      ExpectOutcomes(expected, outcomes);
    });
  }
}

// ---------------------------------------------------------------------------
// One shared object, const calls from every thread at once: each round makes
// a fresh object on the main thread, and all threads read it together. A
// thread's reads may depend on its number, and may make objects of its own
// from the shared one (a copy, a form, a file) through const references.

// A case over objects of one class, held type-erased for the table.
struct SharedCase {
  const char* name;
  size_t threads;
  size_t rounds;
  std::function<std::shared_ptr<const void>()> make;
  std::function<std::string(const void* object, size_t thread)> read;
};

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

// Fresh objects read in turn by every thread. For a const call that fills a
// cache once per object: the thread that comes first to an object fills it,
// and a thread that started late finds the caches filled and catches up, so
// that the threads soon make the first calls on the same object at once, and
// keep doing so for the rest of the batch. A barrier alone releases threads
// too far apart for calls this short to meet.
template <class T>
using Batch = std::vector<std::unique_ptr<const T>>;

// `read` takes the object by const reference, so only const members compile.
template <class T>
SharedCase Shared(const char* name, size_t threads, size_t rounds, std::unique_ptr<T> (*make)(),
                  std::string (*read)(const T&, size_t thread)) {
  return {name, threads, rounds, [make] { return std::shared_ptr<const void>(make()); },
          [read](const void* object, size_t thread) {
            return read(*static_cast<const T*>(object), thread);
          }};
}

// IsingModel: from the second reading on GetVarCount keeps its count.

std::unique_ptr<IsingModel> MakeModel() {
  return std::make_unique<IsingModel>(RandomModel(3000, 40, 50, 0));
}

std::unique_ptr<Batch<IsingModel>> MakeModels() {
  auto batch = std::make_unique<Batch<IsingModel>>();
  for (int k = 0; k < 32; ++k) batch->push_back(MakeModel());
  return batch;
}

// Two readings of each model: the first counts, the second keeps the count.
std::string ReadVarCounts(const Batch<IsingModel>& models, size_t) {
  Record record;
  for (const auto& model : models) record << model->GetVarCount() << model->GetVarCount();
  return record.str();
}

std::string ReadModel(const IsingModel& model, size_t) {
  Record record;
  AddModel(record, model);
  for (const auto& [key, value] : model.GetJTerms()) {
    record << model.HasTerm(key.first, key.second) << model.GetCoefficient(key.second, key.first);
  }
  for (uint32_t label = 0; label < 90; ++label) {
    record << model.HasTerm(label) << model.GetCoefficient(label);
  }
  record << (model == model);
  std::ostringstream printed;
  model.Print(printed);
  record << printed.str();
  AddPolynomial(record, *QBPFromIsing(model));
  return record.str();
}

// BinaryPolynomial, after removals have made its lists of terms per variable.

std::unique_ptr<BinaryPolynomial> MakeBinaryPolynomial() {
  auto p = std::make_unique<BinaryPolynomial>(RandomBinaryPolynomial(3100, 30, 120, 5));
  p->RemoveVar(1);
  p->RemoveVar(3);
  return p;
}

std::string ReadBinaryPolynomial(const BinaryPolynomial& p, size_t) {
  Record record;
  AddPolynomial(record, p);
  const BinaryPolynomialTerm* previous = nullptr;
  for (auto it = p.cbegin(); it != p.cend(); ++it) {
    const BinaryPolynomialTerm& term = p.GetTerm(it->first);
    record << term.ToString() << p.HasTerm(it->first) << p.HasTerm(term)
           << p.GetCoefficient(it->second.var_list());
    if (previous != nullptr) record << IsSameTerm()(*previous, term);
    previous = &term;
  }
  record << p.HasTerm({1, 5}) << p.GetCoefficient({3}) << p.GetModificationCount();
  record << p.ToString(true);
  const std::unique_ptr<std::vector<char>> bytes = p.Serialize();
  record << std::string(bytes->begin(), bytes->end());
  return record.str();
}

// QuadraticBinaryPolynomial: only its const members may be shared; its reads
// that merge the pending terms are not const. The const members read both the
// merged terms and the pending ones, so the shared polynomial has both.

const QbpRecipe& SharedRecipe() {
  static const QbpRecipe recipe = RandomRecipe(3200, 40, 160, 4);
  return recipe;
}

std::unique_ptr<QuadraticBinaryPolynomial> MakeQuadraticPolynomial() {
  auto q = std::make_unique<QuadraticBinaryPolynomial>(SharedRecipe().Build());
  q->FlushBuffer();
  q->AddTerm(0.125, 1, 4);
  q->AddTerm(-1.0 / 3.0, 7, 7);
  return q;
}

std::string ReadQuadraticPolynomial(const QuadraticBinaryPolynomial& q, size_t thread) {
  Record record;
  record << q.GetConstantTerm();
  AddFixed(record, q.GetFixedVariables());
  for (uint64_t k = 0; k < 4; ++k)
    record << q.Evaluate(SharedRecipe().Configuration(thread * 4 + k));
  AddForm(record, CompactQBP(q));
  AddForm(record, SparseCompactQBP(q));
  AddPolynomial(record, BinaryPolynomial(q));
  return record.str();
}

// CompactQBP, also as the source of files, copies and working states.

std::unique_ptr<CompactQBP> MakeCompact() {
  return std::make_unique<CompactQBP>(RandomRecipe(3300, 40, 160, 4).Build());
}

std::vector<uint32_t> ShuffledOrder(size_t n, uint64_t seed) {
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  RandomGenerator generator(seed);
  UniformRandomBitGenerator adapter(generator);
  Shuffle(order, adapter);
  return order;
}

void AddData(Record& record, const Preprocessor::PreprocessorData& data) {
  AddValues(record, data.GetLinear());
  AddValues(record, data.GetPositiveSums());
  AddValues(record, data.GetNegativeSums());
}

std::string ReadCompact(const CompactQBP& compact, size_t thread) {
  Record record;
  AddForm(record, compact);
  const auto n = static_cast<uint32_t>(compact.GetNumCompactVars());
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t loose = compact.CompactToLoose(i);
    record << compact.LooseToCompact(loose);
    for (uint32_t j = 0; j < n; j += 3) {
      record << compact.GetCompactCoefficient(i, j)
             << compact.GetLooseCoefficient(loose, compact.CompactToLoose(j));
    }
  }
  record << compact.ToString(true);
  std::vector<bool> values(n);
  for (size_t k = 0; k < n; ++k) values[k] = (k + thread) % 3 == 0;
  const std::map<uint32_t, bool> configuration = compact.ConvertCompactConfiguration(values);
  for (const auto& [label, value] : configuration) record << label << value;
  record << (compact.ConvertLooseConfiguration(configuration, true) == values);

  AddForm(record, CompactQBP(compact));
  AddData(record, Preprocessor::PreprocessorData(compact, ShuffledOrder(n, thread)));
  // A file of this call's own.
  const ScratchDir scratch("oxa_thread_compact_");
  const std::string path = scratch.Path("compact.qbp");
  PolynomialWriter(path.c_str()).Save(compact);
  record << FileBytes(path);
  return record.str();
}

// SparseCompactQBP.

std::unique_ptr<SparseCompactQBP> MakeSparse() {
  return std::make_unique<SparseCompactQBP>(RandomRecipe(3400, 60, 200, 4).Build());
}

std::string ReadSparse(const SparseCompactQBP& sparse, size_t thread) {
  Record record;
  AddForm(record, sparse);
  AddData(record, Preprocessor::PreprocessorData(
                      sparse, ShuffledOrder(sparse.GetNumCompactVars(), thread)));
  return record.str();
}

// PreprocessorData: GetActive lists the positions in play, which change as
// positions are fixed and dropped.

// Copied, whether GetActive returns a reference or a value.
void AddActive(Record& record, const Preprocessor::PreprocessorData& data) {
  const std::vector<uint32_t> active = data.GetActive();
  record << "active" << active.size()
         << std::string(reinterpret_cast<const char*>(active.data()),
                        active.size() * sizeof(uint32_t));
}

// Fresh states, each with a quarter of its positions out of play and its list
// not asked for since.
std::unique_ptr<Batch<Preprocessor::PreprocessorData>> MakeStates() {
  static const SparseCompactQBP form(RandomRecipe(3500, 500, 0, 0).Build());
  static const std::vector<uint32_t> order = ShuffledOrder(form.GetNumCompactVars(), 3500);
  auto batch = std::make_unique<Batch<Preprocessor::PreprocessorData>>();
  for (uint32_t k = 0; k < 64; ++k) {
    auto data = std::make_unique<Preprocessor::PreprocessorData>(form, order);
    for (uint32_t p = k % 4; p < form.GetNumCompactVars(); p += 4) {
      Preprocessor::SetFixed(*data, p, p % 8 == 0);
      Preprocessor::UpdateCoeffsForDrop(*data, p);
    }
    batch->push_back(std::move(data));
  }
  return batch;
}

// The size of each list and, to keep the records of many rounds small, a
// 64-bit FNV-1a hash of its entries.
std::string ReadActiveLists(const Batch<Preprocessor::PreprocessorData>& states, size_t) {
  Record record;
  for (const auto& data : states) {
    const std::vector<uint32_t> active = data->GetActive();
    uint64_t hash = 14695981039346656037u;
    for (const uint32_t p : active) hash = (hash ^ p) * 1099511628211u;
    record << active.size() << hash;
  }
  return record.str();
}

// A state after a whole run of passes: fixed positions, pairs of both kinds
// merged, and positions still in play.
std::unique_ptr<Preprocessor::PreprocessorData> MakeDataAfterPasses() {
  const SparseCompactQBP form(RandomRecipe(3600, 60, 600, 0).Build());
  auto data = std::make_unique<Preprocessor::PreprocessorData>(
      form, ShuffledOrder(form.GetNumCompactVars(), 3600));
  Preprocessor::RunPasses(*data);
  return data;
}

std::string ReadData(const Preprocessor::PreprocessorData& data, size_t) {
  Record record;
  AddData(record, data);
  const auto n = static_cast<uint32_t>(data.GetLinear().size());
  for (uint32_t p = 0; p < n; ++p) {
    record << data.shuffle(p) << data.GetUnfixed()[p];
    for (uint32_t r = 0; r < n; ++r) record << data.GetCoupling(p, r);
  }
  record << data.GetOnlyUniqueReductions() << data.GetFixedCount();
  AddFixed(record, data.GetFixed());
  for (const auto& [i, j] : data.GetEqualityPairs()) record << i << j;
  record << "complement";
  for (const auto& [i, j] : data.GetComplementPairs()) record << i << j;
  AddActive(record, data);
  return record.str();
}

// PolynomialReader: its metadata, read at construction. Each reader comes
// with a file in a folder of its own, removed after the reader is gone.

struct ReaderOfItsOwnFile {
  ScratchDir scratch{"oxa_thread_reader_"};
  std::unique_ptr<const PolynomialReader> reader;
};

std::unique_ptr<ReaderOfItsOwnFile> MakeReader() {
  auto made = std::make_unique<ReaderOfItsOwnFile>();
  const std::string path = made->scratch.Path("shared.qbp");
  PolynomialWriter writer(path.c_str());
  const char note[] = "a note of nine words and some more bytes";
  writer.AddMetadata("note", note, sizeof note);
  QuadraticBinaryPolynomial q = RandomRecipe(3700, 20, 40, 3).Build();
  writer.Save(q);
  made->reader = std::make_unique<const PolynomialReader>(path.c_str());
  return made;
}

std::string ReadReader(const ReaderOfItsOwnFile& made, size_t) {
  const PolynomialReader& reader = *made.reader;
  Record record;
  for (const char* name : {"note", "var_list", "fixed_variables", "absent"}) {
    record << name << reader.HasMetadata(name);
    const std::shared_ptr<MetadataEntry> entry = reader.GetMetadata(name);
    if (entry) {
      record << entry->name
             << std::string(reinterpret_cast<const char*>(entry->data.get()), entry->size);
    }
  }
  return record.str();
}

std::vector<SharedCase> SharedCases() {
  return {
      // Batches for the const calls that fill a cache once per object.
      Shared<Batch<IsingModel>>("IsingModelVarCount", 4, 100, MakeModels, ReadVarCounts),
      Shared<Batch<Preprocessor::PreprocessorData>>("PreprocessorDataActive", 4, 100, MakeStates,
                                                    ReadActiveLists),
      // Every const member, a few rounds.
      Shared<IsingModel>("IsingModel", 8, 4, MakeModel, ReadModel),
      Shared<BinaryPolynomial>("BinaryPolynomial", 8, 4, MakeBinaryPolynomial,
                               ReadBinaryPolynomial),
      Shared<QuadraticBinaryPolynomial>("QuadraticBinaryPolynomial", 8, 4, MakeQuadraticPolynomial,
                                        ReadQuadraticPolynomial),
      Shared<CompactQBP>("CompactQBP", 8, 4, MakeCompact, ReadCompact),
      Shared<SparseCompactQBP>("SparseCompactQBP", 8, 4, MakeSparse, ReadSparse),
      Shared<Preprocessor::PreprocessorData>("PreprocessorData", 8, 4, MakeDataAfterPasses,
                                             ReadData),
      Shared<ReaderOfItsOwnFile>("PolynomialReader", 8, 4, MakeReader, ReadReader),
  };
}

class SharedObject : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedObject, ConstCallsGiveTheSingleThreadedResults) {
  const SharedCase& c = GetParam();
  std::vector<std::string> expected(c.threads);
  {
    const std::shared_ptr<const void> twin = c.make();
    for (size_t t = 0; t < c.threads; ++t) expected[t] = c.read(twin.get(), t);
  }
  std::shared_ptr<const void> object;
  ExpectOutcomes(expected, RunTogether(
                               c.threads, c.rounds,
                               [&](size_t thread, size_t) { return c.read(object.get(), thread); },
                               [&](size_t) { object = c.make(); }));
}

INSTANTIATE_TEST_SUITE_P(ThreadSafety, SharedObject, ::testing::ValuesIn(SharedCases()),
                         [](const ::testing::TestParamInfo<SharedCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace oxa
