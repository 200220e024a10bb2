// IsingModel: term access, replacement of whole maps, scaling, fitting into a
// coefficient range, sums, exact equality and the printed form.
#include "binary_polynomial/ising_model.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

namespace oxa {

namespace {

// The entry of largest magnitude in key order: a later entry replaces the
// candidate only when strictly larger, so a leading NaN stays the maximum.
// Returns false when the map has no entries.
template <typename Map>
bool LargestMagnitude(const Map& terms, double* magnitude) {
  auto it = terms.cbegin();
  if (it == terms.cend()) {
    return false;
  }
  double largest = std::fabs(it->second);
  for (++it; it != terms.cend(); ++it) {
    const double candidate = std::fabs(it->second);
    if (candidate > largest) {
      largest = candidate;
    }
  }
  *magnitude = largest;
  return true;
}

// One map's part of a sum: entries are inserted at once and remembered, so that
// a failure can take them out again; additions into entries that were there
// wait until nothing can fail. The room for both is taken first.
template <typename Map>
class MapSum {
 public:
  explicit MapSum(size_t count) {
    inserted_.reserve(count);
    additions_.reserve(count);
  }

  // The inserted entry, or nothing when the key was there (its addition waits).
  std::optional<typename Map::iterator> InsertOrQueue(Map& terms, const typename Map::key_type& key,
                                                      double value) {
    const auto [it, inserted] = terms.try_emplace(key, value);
    if (!inserted) {
      additions_.emplace_back(it, value);
      return std::nullopt;
    }
    inserted_.push_back(it);
    return it;
  }
  void Undo(Map& terms) {
    for (const auto it : inserted_) terms.erase(it);
  }
  void Add() {
    for (const auto& [it, value] : additions_) it->second += value;
  }

 private:
  std::vector<typename Map::iterator> inserted_;
  std::vector<std::pair<typename Map::iterator, double>> additions_;
};

}  // namespace

IsingModel::IsingModel(const IsingModel& other)
    : j_terms_(other.j_terms_), h_terms_(other.h_terms_), constant_term_(other.constant_term_) {
  CopyVarCount(other);
}

// The copy is built aside and then moved in: one that runs out of memory
// leaves this model, its kept count included, as it was.
IsingModel& IsingModel::operator=(const IsingModel& other) {
  if (this != &other) *this = IsingModel(other);
  return *this;
}

// The source of a move is not read by any other thread, so its state is
// taken as it stands.
IsingModel::IsingModel(IsingModel&& other) noexcept
    : j_terms_(std::move(other.j_terms_)),
      h_terms_(std::move(other.h_terms_)),
      constant_term_(other.constant_term_),
      var_count_state_(other.var_count_state_.load(std::memory_order_relaxed)),
      var_count_(other.var_count_),
      var_count_readings_(other.var_count_readings_.load(std::memory_order_relaxed)),
      larger_labels_(std::move(other.larger_labels_)) {
  other.j_terms_.clear();
  other.h_terms_.clear();
  other.ForgetVarCount();
}

IsingModel& IsingModel::operator=(IsingModel&& other) noexcept {
  if (this != &other) {
    j_terms_ = std::move(other.j_terms_);
    h_terms_ = std::move(other.h_terms_);
    constant_term_ = other.constant_term_;
    var_count_state_.store(other.var_count_state_.load(std::memory_order_relaxed),
                           std::memory_order_relaxed);
    var_count_ = other.var_count_;
    var_count_readings_.store(other.var_count_readings_.load(std::memory_order_relaxed),
                              std::memory_order_relaxed);
    larger_labels_ = std::move(other.larger_labels_);
    other.j_terms_.clear();
    other.h_terms_.clear();
    other.ForgetVarCount();
  }
  return *this;
}

// --- The kept variable count ---------------------------------------------------

void IsingModel::ForgetVarCount() noexcept {
  var_count_readings_.store(0, std::memory_order_relaxed);
  var_count_state_.store(kUnknown, std::memory_order_relaxed);
  var_count_ = 0;
  larger_labels_.Clear();
}

// The source may be read by other threads meanwhile: its count is taken only
// once published, and its readings as they stand.
void IsingModel::CopyVarCount(const IsingModel& other) noexcept {
  var_count_readings_.store(other.var_count_readings_.load(std::memory_order_relaxed),
                            std::memory_order_relaxed);
  if (!other.VarCountKnown()) return;
  try {
    larger_labels_ = other.larger_labels_;
  } catch (...) {
    return;  // counted afresh at the next reading
  }
  var_count_ = other.var_count_;
  var_count_state_.store(kKnown, std::memory_order_relaxed);
}

bool IsingModel::IsCoupled(uint32_t label, JTerms::const_iterator except) const {
  if (larger_labels_.Contains(label)) return true;
  for (auto it = j_terms_.lower_bound({label, 0}); it != j_terms_.end() && it->first.first == label;
       ++it) {
    if (it != except) return true;
  }
  return false;
}

void IsingModel::NoteNewCoupling(JTerms::const_iterator coupling) noexcept {
  if (!VarCountKnown()) return;
  const auto [a, b] = coupling->first;
  // Decided before b joins the larger labels; a < b, so neither is the other.
  const bool a_new = h_terms_.count(a) == 0 && !IsCoupled(a, coupling);
  const bool b_new = h_terms_.count(b) == 0 && !IsCoupled(b, coupling);
  try {
    larger_labels_.Insert(b);
  } catch (...) {
    ForgetVarCount();  // counted afresh at the next reading
    return;
  }
  var_count_ += (a_new ? 1 : 0) + (b_new ? 1 : 0);
}

void IsingModel::NoteNewField(uint32_t label) noexcept {
  if (!VarCountKnown()) return;
  if (!IsCoupled(label, j_terms_.cend())) ++var_count_;
}

// --- Term access ----------------------------------------------------------------

void IsingModel::AddTerm(double coefficient, uint32_t i) {
  if (coefficient == 0.0) {
    return;
  }
  const auto [it, inserted] = h_terms_.try_emplace(i, coefficient);
  if (!inserted) {
    it->second += coefficient;
  } else if (VarCountKnown()) {  // checked here too, so a batch build makes no call
    NoteNewField(i);
  }
}

void IsingModel::AddTerm(double coefficient, uint32_t i, uint32_t j) {
  if (i == j) {
    AddTerm(coefficient, i);
    return;
  }
  if (coefficient == 0.0) {
    return;
  }
  const auto key = std::make_pair(std::min(i, j), std::max(i, j));
  const auto [it, inserted] = j_terms_.try_emplace(key, coefficient);
  if (!inserted) {
    it->second += coefficient;
  } else if (VarCountKnown()) {  // checked here too, so a batch build makes no call
    NoteNewCoupling(it);
  }
}

bool IsingModel::HasTerm(uint32_t i) const { return h_terms_.count(i) != 0; }

bool IsingModel::HasTerm(uint32_t i, uint32_t j) const {
  return j_terms_.count(std::make_pair(std::min(i, j), std::max(i, j))) != 0;
}

double IsingModel::GetCoefficient(uint32_t i) const {
  const auto it = h_terms_.find(i);
  return it == h_terms_.end() ? 0.0 : it->second;
}

double IsingModel::GetCoefficient(uint32_t i, uint32_t j) const {
  if (i == j) {
    throw std::logic_error(
        "IsingModel::GetCoefficient: A quadratic term cannot have the same variable indices.");
  }
  const auto it = j_terms_.find(std::make_pair(std::min(i, j), std::max(i, j)));
  return it == j_terms_.end() ? 0.0 : it->second;
}

void IsingModel::ValidateJTerms(const JTerms& terms) {
  for (const auto& [key, value] : terms) {
    if (key.first == key.second) {
      throw std::logic_error(
          "IsingModel::set_j_terms: A quadratic term cannot have the same variable indices.");
    }
    if (key.first > key.second) {
      throw std::logic_error(
          "IsingModel::set_j_terms: Terms cannot have indices in descending order.");
    }
  }
}

// Both forms check every key before touching the couplings, so a rejected
// call keeps the model's couplings rather than losing them.
void IsingModel::SetJTerms(const JTerms& terms) {
  ValidateJTerms(terms);
  JTerms copy(terms);
  j_terms_.swap(copy);
  ForgetVarCount();
}

void IsingModel::SetJTerms(JTerms&& terms) {
  ValidateJTerms(terms);
  j_terms_ = std::move(terms);
  ForgetVarCount();
}

// Copied aside and swapped in: a failed copy leaves the fields as they were.
void IsingModel::SetHTerms(const HTerms& terms) {
  HTerms copy(terms);
  h_terms_.swap(copy);
  ForgetVarCount();
}

void IsingModel::SetHTerms(HTerms&& terms) {
  h_terms_ = std::move(terms);
  ForgetVarCount();
}

uint32_t IsingModel::GetVarCount() const {
  if (VarCountKnown()) return var_count_;
  std::vector<uint32_t> labels;
  labels.reserve(h_terms_.size() + 2 * j_terms_.size());
  for (const auto& [label, value] : h_terms_) {
    labels.push_back(label);
  }
  for (const auto& [key, value] : j_terms_) {
    labels.push_back(key.first);
    labels.push_back(key.second);
  }
  std::sort(labels.begin(), labels.end());
  const auto last = std::unique(labels.begin(), labels.end());
  const auto count = static_cast<uint32_t>(last - labels.begin());
  // A single reading after a batch build only counts; from the second one on
  // (reads between changes) the count is kept, and without memory for the
  // larger labels it is just counted again. Of readings in several threads at
  // once, one keeps it and the others return what they counted.
  if (var_count_readings_.fetch_add(1, std::memory_order_relaxed) + 1 < 2) return count;
  uint8_t unknown = kUnknown;
  if (!var_count_state_.compare_exchange_strong(unknown, kKeeping, std::memory_order_relaxed)) {
    return count;
  }
  try {
    LabelSet larger;
    for (const auto& [key, value] : j_terms_) larger.Insert(key.second);
    larger_labels_ = std::move(larger);
  } catch (...) {
    var_count_state_.store(kUnknown, std::memory_order_relaxed);
    return count;
  }
  var_count_ = count;
  var_count_state_.store(kKnown, std::memory_order_release);
  return count;
}

void IsingModel::MultiplyScalar(double scalar) {
  if (scalar == 1.0) {
    return;
  }
  for (auto& entry : j_terms_) {
    entry.second = entry.second * scalar;
  }
  for (auto& entry : h_terms_) {
    entry.second = entry.second * scalar;
  }
  constant_term_ = constant_term_ * scalar;
}

// Divides before it multiplies, and never uses num / den as the factor: the
// results are defined by this rounding order.
void IsingModel::MultiplyScalar(double num, double den) {
  if (num / den == 1.0) {
    return;
  }
  for (auto& entry : j_terms_) {
    entry.second = (entry.second / den) * num;
  }
  for (auto& entry : h_terms_) {
    entry.second = (entry.second / den) * num;
  }
  constant_term_ = (constant_term_ / den) * num;
}

void IsingModel::FitIntoRange(double max_J, double max_H) {
  const double bound_j = std::fabs(max_J);
  const double bound_h = std::fabs(max_H);
  double largest_j = 0.0;
  double largest_h = 0.0;
  // A family whose values are all 0.0 sets no limit, so nothing divides by 0.0;
  // a NaN maximum is not 0.0 and does limit.
  const bool j_limits = LargestMagnitude(j_terms_, &largest_j) && largest_j != 0.0;
  const bool h_limits = LargestMagnitude(h_terms_, &largest_h) && largest_h != 0.0;

  if (j_limits && h_limits) {
    const double ratio_j = bound_j / largest_j;
    const double ratio_h = bound_h / largest_h;
    // The smaller ratio wins; a tie or a NaN ratio leaves it to the couplings.
    if (ratio_j > ratio_h) {
      MultiplyScalar(bound_h, largest_h);
    } else {
      MultiplyScalar(bound_j, largest_j);
    }
  } else if (j_limits) {
    MultiplyScalar(bound_j, largest_j);
  } else if (h_limits) {
    MultiplyScalar(bound_h, largest_h);
  }
}

// Keys always hold their smaller label first in both models, so the entry to
// add into is found under the same key.
void IsingModel::Sum(const IsingModel& model) {
  // All entries are inserted first and the additions into entries that were
  // there wait until nothing can fail any more: a failed insertion takes the
  // inserted entries out again and leaves the model as it was. Each key is met
  // once, so the results are those of adding entry by entry, also when the
  // model is summed with itself (the values added are read before any change).
  MapSum<JTerms> couplings(model.j_terms_.size());
  MapSum<HTerms> fields(model.h_terms_.size());
  try {
    for (const auto& [key, value] : model.j_terms_) {
      const auto inserted = couplings.InsertOrQueue(j_terms_, key, value);
      if (inserted) NoteNewCoupling(*inserted);
    }
    for (const auto& [label, value] : model.h_terms_) {
      if (fields.InsertOrQueue(h_terms_, label, value)) NoteNewField(label);
    }
  } catch (...) {
    couplings.Undo(j_terms_);
    fields.Undo(h_terms_);
    ForgetVarCount();
    throw;
  }
  couplings.Add();
  fields.Add();
  constant_term_ += model.constant_term_;
}

bool IsingModel::operator==(const IsingModel& other) const {
  return constant_term_ == other.constant_term_ && h_terms_ == other.h_terms_ &&
         j_terms_ == other.j_terms_;
}

void IsingModel::Print(std::ostream& os) const {
  os << "J: " << std::endl;
  os << "===========" << std::endl;
  for (const auto& [key, value] : j_terms_) {
    os << "(" << key.first << ", " << key.second << ") : " << value << std::endl;
  }
  os << "H: " << std::endl;
  os << "===========" << std::endl;
  for (const auto& [label, value] : h_terms_) {
    os << label << " : " << value << std::endl;
  }
}

}  // namespace oxa
