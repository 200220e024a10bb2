// QuadraticBinaryPolynomial: term store with its pending buffer and merge, fixed
// variables, degree, square, sum, equality, evaluation, iterators, the text form
// and the JSON export.
#include "binary_polynomial/quadratic_binary_polynomial.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

#include "support/error_helpers.h"

namespace oxa {
namespace {

// Magnitudes up to this bound (the bound included) count as zero. A NaN never does.
constexpr double kZeroBound = std::numeric_limits<double>::epsilon();

bool IsZero(double value) { return std::fabs(value) <= kZeroBound; }

// Building the neighbour lists costs about as much as this many scans of the map.
constexpr uint32_t kScansBeforeLinks = 4;

std::pair<uint32_t, uint32_t> OrderedKey(uint32_t a, uint32_t b) {
  return a <= b ? std::make_pair(a, b) : std::make_pair(b, a);
}

// A pending term's key in the merged map.
std::pair<uint32_t, uint32_t> KeyOf(const QuadraticBinaryPolynomial::Term& term) {
  return OrderedKey(term.i_, term.j_);
}

// Writes a number in the shortest form that reads back to the same double, so
// that a solver receives exactly the coefficients of the model.
void WriteExactNumber(std::ostringstream& out, double value) {
  if (!std::isfinite(value)) {
    util::InvalidArgument("Cannot export a value that is not a finite number.", "ExportJson");
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  out.write(buffer, result.ptr - buffer);
}

}  // namespace

QuadraticBinaryPolynomial::Term::Term(double coefficient, uint32_t a, uint32_t b)
    : coefficient_(coefficient), i_(a <= b ? a : b), j_(a <= b ? b : a) {}

// --- Term store --------------------------------------------------------------

QuadraticBinaryPolynomial::QuadraticBinaryPolynomial(QuadraticBinaryPolynomial&& other) noexcept
    : buffer_(std::move(other.buffer_)),
      terms_(std::move(other.terms_)),
      variables_(std::move(other.variables_)),
      constant_term_(other.constant_term_),
      fixed_variables_(std::move(other.fixed_variables_)),
      quadratic_terms_(other.quadratic_terms_),
      unswept_zeros_(other.unswept_zeros_),
      links_kept_(other.links_kept_),
      link_requests_(other.link_requests_),
      links_(std::move(other.links_)) {
  other.EmptyAllButConstant();
}

QuadraticBinaryPolynomial& QuadraticBinaryPolynomial::operator=(
    const QuadraticBinaryPolynomial& other) {
  if (this != &other) *this = QuadraticBinaryPolynomial(other);
  return *this;
}

QuadraticBinaryPolynomial& QuadraticBinaryPolynomial::operator=(
    QuadraticBinaryPolynomial&& other) noexcept {
  if (this != &other) {
    buffer_ = std::move(other.buffer_);
    terms_ = std::move(other.terms_);
    variables_ = std::move(other.variables_);
    constant_term_ = other.constant_term_;
    fixed_variables_ = std::move(other.fixed_variables_);
    quadratic_terms_ = other.quadratic_terms_;
    unswept_zeros_ = other.unswept_zeros_;
    links_kept_ = other.links_kept_;
    link_requests_ = other.link_requests_;
    links_ = std::move(other.links_);
    other.EmptyAllButConstant();
  }
  return *this;
}

void QuadraticBinaryPolynomial::EmptyAllButConstant() noexcept {
  buffer_.clear();
  terms_.clear();
  variables_.clear();
  fixed_variables_.clear();
  quadratic_terms_ = 0;
  unswept_zeros_ = false;
  links_kept_ = false;
  link_requests_ = 0;
  links_.Clear();
}

void QuadraticBinaryPolynomial::AddTerm(double coefficient, uint32_t i, uint32_t j) {
  if (IsZero(coefficient)) return;
  buffer_.emplace_back(coefficient, i, j);
  RegisterLastPending(nullptr);
}

void QuadraticBinaryPolynomial::AddTerm(const Term& term) {
  if (IsZero(term.coefficient_)) return;
  buffer_.push_back(term);
  RegisterLastPending(nullptr);
}

// insert with a whole value, not try_emplace: for std::map the former takes the
// set's single descent, the latter a lower_bound that costs about twice as much.
void QuadraticBinaryPolynomial::RegisterLastPending(std::vector<uint32_t>* new_labels) {
  const Term& term = buffer_.back();
  bool first_new = false;
  try {
    first_new = variables_.insert(VariableMap::value_type(term.i_, LabelLinks::kEnd)).second;
    const bool second_new =
        term.j_ != term.i_ && variables_.insert(VariableMap::value_type(term.j_, LabelLinks::kEnd)).second;
    if (new_labels != nullptr) {  // its room is reserved: no allocation here
      if (first_new) new_labels->push_back(term.i_);
      if (second_new) new_labels->push_back(term.j_);
    }
  } catch (...) {
    // A failed registration takes the term out again: no change at all.
    if (first_new) variables_.erase(term.i_);
    buffer_.pop_back();
    throw;
  }
}

void QuadraticBinaryPolynomial::AddConstantTerm(double value) {
  constant_term_ = value + constant_term_;
}

void QuadraticBinaryPolynomial::SetConstantTerm(double value) { constant_term_ = value; }

double QuadraticBinaryPolynomial::GetConstantTerm() const { return constant_term_; }

// --- Bookkeeping of keys and neighbour lists -----------------------------------

void QuadraticBinaryPolynomial::NoteNewKey(const Key& key) noexcept {
  if (key.first == key.second) return;
  ++quadratic_terms_;
  if (!links_kept_) return;
  const auto variable = variables_.find(key.second);
  if (variable == variables_.end()) {  // cannot happen: a key's labels are variables
    DropLinks();
    return;
  }
  try {
    variable->second = links_.Prepend(key.first, variable->second);
  } catch (...) {
    DropLinks();  // the lists are only an index: without them the scans serve
  }
}

void QuadraticBinaryPolynomial::NoteErasedKey(const Key& key) noexcept {
  // The key's link in its larger label's list goes out of date and is dropped
  // when a walk of that list meets it.
  if (key.first != key.second) --quadratic_terms_;
}

bool QuadraticBinaryPolynomial::KeepLinks() noexcept {
  if (links_kept_) return true;
  // The first requests after a batch build are served by scans of the map; once
  // they have cost about what building the lists costs, single changes are
  // going on, and the lists pay for themselves.
  if (++link_requests_ < kScansBeforeLinks) return false;
  links_kept_ = true;
  try {
    // The quadratic keys by larger label, so that the variables are walked once
    // in step rather than searched once per key.
    std::vector<uint64_t> by_larger;
    by_larger.reserve(quadratic_terms_);
    for (const auto& entry : terms_) {
      const auto& [i, j] = entry.first;
      if (i != j) by_larger.push_back(static_cast<uint64_t>(j) << 32 | i);
    }
    std::sort(by_larger.begin(), by_larger.end());
    links_.Reserve(by_larger.size() + by_larger.size() / 4 + 16);
    auto variable = variables_.begin();
    for (const uint64_t pair : by_larger) {
      const auto j = static_cast<uint32_t>(pair >> 32);
      while (variable != variables_.end() && variable->first < j) ++variable;
      if (variable == variables_.end() || variable->first != j) break;  // cannot happen
      variable->second = links_.Prepend(static_cast<uint32_t>(pair), variable->second);
    }
  } catch (...) {
    // Without memory for them the scans serve.
  }
  // Every quadratic key must have its link; anything less is no index at all.
  if (links_.slots() == quadratic_terms_) return true;
  DropLinks();
  return false;
}

void QuadraticBinaryPolynomial::DropLinks() noexcept {
  link_requests_ = 0;
  if (!links_kept_ && links_.slots() == 0) return;
  for (auto& entry : variables_) entry.second = LabelLinks::kEnd;
  links_.Clear();
  links_kept_ = false;
}

void QuadraticBinaryPolynomial::TrimLinks() noexcept {
  // Out-of-date and free links may take half as much room as the live ones
  // before the lists are built afresh; the rebuild costs about what the
  // changes that made that room cost, and keeps the pool within 12 bytes
  // (with its spare capacity, 15) per merged term.
  if (!links_kept_ || links_.slots() <= terms_.size() + terms_.size() / 2 + 64) return;
  DropLinks();
  link_requests_ = kScansBeforeLinks - 1;
  KeepLinks();
}

bool QuadraticBinaryPolynomial::HasSmallerNeighbour(VariableMap::iterator variable) {
  const uint32_t v = variable->first;
  uint32_t& head = variable->second;
  while (head != LabelLinks::kEnd) {
    if (terms_.count({links_.at(head).label, v}) != 0) return true;
    head = links_.Release(head);
  }
  return false;
}

// --- Term store --------------------------------------------------------------

// Labels whose last merged term may have gone, with room reserved before the
// change that removes terms, so that unregistering them allocates nothing.
struct QuadraticBinaryPolynomial::LabelCheck {
  std::vector<uint32_t> labels;
  std::vector<char> used;

  void Reserve(size_t count) {
    labels.reserve(count);
    used.reserve(count);
  }
  void Add(uint32_t label) { labels.push_back(label); }  // within the reserved room
};

void QuadraticBinaryPolynomial::FlushBuffer() {
  if (buffer_.empty()) return;
  // A merge at least as large as the map: building the lists again when they
  // are needed costs less than keeping them through it.
  if (links_kept_ && buffer_.size() >= terms_.size()) DropLinks();
  // Sort and merge: in key order the map is walked forward instead of being probed
  // at random once per term. The sort is stable, so each key still accumulates its
  // pending terms onto the merged value in the order in which they were added.
  std::stable_sort(buffer_.begin(), buffer_.end(), [](const Term& a, const Term& b) {
    return KeyOf(a) < KeyOf(b);
  });
  // Unless Multiply (or a write through an iterator) may have left zeros, only
  // the keys that this merge touches can hold one: they are swept as they are
  // merged, which erases what a sweep of the whole map would erase.
  const bool sweep_all = unswept_zeros_;

  // First every key of the buffer that needs one gets its entry, which is all
  // that allocates; a failure takes the created entries out again, before any
  // value changed. A new key is created with its sum, formed as the merge forms
  // it (each pending term added onto 0.0 in order), and a new key whose sum is
  // zero is not created at all: a sweep would erase it at once.
  struct Group {
    TermMap::iterator entry;
    size_t begin;  // the group's first pending term
    size_t end;    // one past its last
  };
  std::vector<Group> existing;  // groups whose key was merged already
  LabelCheck check;
  size_t created_quadratic = 0;
  std::vector<TermMap::iterator> created;  // kept only when the map was not empty
  const bool append_only = terms_.empty();
  try {
    size_t group_count = 0;
    for (size_t k = 0; k < buffer_.size(); ++k) {
      if (k == 0 || KeyOf(buffer_[k]) != KeyOf(buffer_[k - 1])) ++group_count;
    }
    size_t zeros_elsewhere = 0;
    if (sweep_all) {
      for (const auto& entry : terms_) zeros_elsewhere += IsZero(entry.second) ? 1 : 0;
    }
    if (!append_only) {
      existing.reserve(group_count);
      created.reserve(group_count);
    }
    for (size_t k = 0; k < buffer_.size();) {
      const size_t begin = k;
      const auto key = KeyOf(buffer_[k]);
      double sum = 0.0;
      for (; k < buffer_.size() && KeyOf(buffer_[k]) == key; ++k) sum = buffer_[k].coefficient_ + sum;
      auto entry = append_only ? terms_.end() : terms_.lower_bound(key);
      if (entry != terms_.end() && entry->first == key) {
        existing.push_back({entry, begin, k});
        continue;
      }
      if (IsZero(sum)) {
        check.labels.push_back(key.first);
        if (key.second != key.first) check.labels.push_back(key.second);
        continue;
      }
      entry = terms_.emplace_hint(entry, key, sum);
      if (!append_only) created.push_back(entry);
      if (key.first != key.second) ++created_quadratic;
    }
    // Room for the labels of every zero that the steps below can find.
    check.Reserve(check.labels.size() + 2 * (existing.size() + zeros_elsewhere));
  } catch (...) {
    if (append_only) {
      terms_.clear();
    } else {
      for (const auto entry : created) terms_.erase(entry);
    }
    throw;
  }

  // Then the sums onto merged values, the sweep and the bookkeeping, which
  // allocate nothing (a link that cannot be made drops the lists).
  for (const Group& group : existing) {
    const auto entry = group.entry;
    for (size_t k = group.begin; k < group.end; ++k) {
      entry->second = buffer_[k].coefficient_ + entry->second;
    }
    if (!sweep_all && IsZero(entry->second)) {
      const auto key = entry->first;
      check.Add(key.first);
      if (key.second != key.first) check.Add(key.second);
      terms_.erase(entry);
      NoteErasedKey(key);
    }
  }
  if (links_kept_) {
    for (const auto entry : created) NoteNewKey(entry->first);
  } else {
    quadratic_terms_ += created_quadratic;
  }
  buffer_.clear();  // keeps its capacity for later terms

  if (sweep_all) {
    for (auto it = terms_.begin(); it != terms_.end();) {
      if (IsZero(it->second)) {
        check.Add(it->first.first);
        if (it->first.second != it->first.first) check.Add(it->first.second);
        NoteErasedKey(it->first);
        it = terms_.erase(it);
      } else {
        ++it;
      }
    }
    unswept_zeros_ = false;
  }
  CheckUnusedVariables(check);
  TrimLinks();
}

void QuadraticBinaryPolynomial::CheckUnusedVariable(uint32_t v) {
  const auto variable = variables_.find(v);
  if (variable == variables_.end()) {
    fixed_variables_.erase(v);
    return;
  }
  // Keys are ordered by their first label, so a key starting with v is found at
  // once; a key ending with v is found through v's list of smaller neighbours.
  const auto first = terms_.lower_bound({v, 0});
  if (first != terms_.end() && first->first.first == v) return;
  if (HasSmallerNeighbour(variable)) return;
  variables_.erase(variable);
  fixed_variables_.erase(v);
}

void QuadraticBinaryPolynomial::CheckUnusedVariables(LabelCheck& check) noexcept {
  if (check.labels.empty()) return;
  // Many labels against a small map (a merge of many cancelling terms), or the
  // first requests after a batch build: one pass costs less than the lists.
  if (!links_kept_ && (check.labels.size() * 16 >= terms_.size() || !KeepLinks())) {
    CheckUnusedVariablesByScan(check);
    return;
  }
  for (const uint32_t v : check.labels) CheckUnusedVariable(v);
}

void QuadraticBinaryPolynomial::CheckUnusedVariablesByScan(LabelCheck& check) noexcept {
  // Sorted and marked in the reserved room: one pass over the merged terms.
  auto& labels = check.labels;
  std::sort(labels.begin(), labels.end());
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
  check.used.assign(labels.size(), 0);
  size_t unmarked = labels.size();
  const auto mark = [&](uint32_t label) {
    const auto found = std::lower_bound(labels.begin(), labels.end(), label);
    if (found == labels.end() || *found != label) return;
    char& used = check.used[static_cast<size_t>(found - labels.begin())];
    if (used == 0) {
      used = 1;
      --unmarked;
    }
  };
  for (const auto& entry : terms_) {
    mark(entry.first.first);
    mark(entry.first.second);
    if (unmarked == 0) return;
  }
  for (size_t k = 0; k < labels.size(); ++k) {
    if (check.used[k] != 0) continue;
    // Without the lists kept every head is already kEnd, so nothing links to it.
    variables_.erase(labels[k]);
    fixed_variables_.erase(labels[k]);
  }
}

bool QuadraticBinaryPolynomial::HasTerm(uint32_t i, uint32_t j) {
  FlushBuffer();
  return terms_.count(OrderedKey(i, j)) != 0;
}

double QuadraticBinaryPolynomial::GetCoefficient(uint32_t i, uint32_t j) {
  FlushBuffer();
  const auto it = terms_.find(OrderedKey(i, j));
  return it == terms_.end() ? 0.0 : it->second;
}

void QuadraticBinaryPolynomial::SetCoefficient(double coefficient, uint32_t i, uint32_t j) {
  const auto key = OrderedKey(i, j);
  if (IsZero(coefficient)) {
    RemoveTerm(key.first, key.second);
    return;
  }
  FlushBuffer();
  // A failed allocation leaves no label registered without its term.
  const auto first = variables_.insert(VariableMap::value_type(key.first, LabelLinks::kEnd));
  bool second_added = false;
  std::pair<TermMap::iterator, bool> entry;
  try {
    if (key.second != key.first) second_added = variables_.insert(VariableMap::value_type(key.second, LabelLinks::kEnd)).second;
    entry = terms_.try_emplace(key, coefficient);
  } catch (...) {
    if (second_added) variables_.erase(key.second);
    if (first.second) variables_.erase(first.first);
    throw;
  }
  if (entry.second) {
    NoteNewKey(key);
    TrimLinks();
  } else {
    entry.first->second = coefficient;
  }
}

void QuadraticBinaryPolynomial::RemoveTerm(uint32_t i, uint32_t j) {
  FlushBuffer();
  const auto key = OrderedKey(i, j);
  LabelCheck check;
  check.Reserve(2);
  const auto entry = terms_.find(key);
  if (entry != terms_.end()) {
    terms_.erase(entry);
    NoteErasedKey(key);
  }
  check.Add(key.first);
  if (key.second != key.first) check.Add(key.second);
  CheckUnusedVariables(check);
  TrimLinks();
}

size_t QuadraticBinaryPolynomial::GetNumTerms() {
  FlushBuffer();
  return terms_.size() + (std::fabs(constant_term_) > kZeroBound ? 1 : 0);
}

size_t QuadraticBinaryPolynomial::GetNumVars() {
  FlushBuffer();
  return variables_.size();
}

std::vector<uint32_t> QuadraticBinaryPolynomial::GetVarList() {
  FlushBuffer();
  std::vector<uint32_t> labels;
  labels.reserve(variables_.size());
  for (const auto& entry : variables_) labels.push_back(entry.first);
  return labels;
}

void QuadraticBinaryPolynomial::RemoveVar(uint32_t v) {
  if (variables_.count(v) == 0) {
    fixed_variables_.erase(v);
    return;
  }
  FlushBuffer();

  // The keys holding v first, which is all that allocates: the keys (v, j)
  // follow each other in the map, the keys (i, v) with i < v are found through
  // v's list (or, before the lists pay, by a scan). Then they are erased.
  std::vector<Key> keys;
  const auto variable = variables_.find(v);  // the merge may have unregistered v
  const bool by_links = variable != variables_.end() && KeepLinks();
  for (auto it = terms_.lower_bound({v, 0}); it != terms_.end() && it->first.first == v; ++it) {
    keys.push_back(it->first);
  }
  if (by_links) {
    for (uint32_t link = variable->second; link != LabelLinks::kEnd; link = links_.at(link).next) {
      const Key key(links_.at(link).label, v);
      if (terms_.count(key) != 0) keys.push_back(key);  // else an out-of-date link
    }
    // A key erased and merged again can have two links.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  } else if (variable != variables_.end()) {
    for (const auto& entry : terms_) {
      if (entry.first.second == v && entry.first.first != v) keys.push_back(entry.first);
    }
  }
  LabelCheck neighbours;
  neighbours.Reserve(keys.size());

  for (const Key& key : keys) {
    terms_.erase(key);
    NoteErasedKey(key);
    if (key != Key(v, v)) neighbours.Add(key.first == v ? key.second : key.first);
  }
  if (variable != variables_.end()) {
    if (by_links) {
      for (uint32_t link = variable->second; link != LabelLinks::kEnd;) link = links_.Release(link);
    }
    variables_.erase(variable);
  }
  fixed_variables_.erase(v);
  if (terms_.empty()) {
    variables_.clear();
    fixed_variables_.clear();
    DropLinks();
    return;
  }
  if (by_links) {
    CheckUnusedVariables(neighbours);
  } else {
    CheckUnusedVariablesByScan(neighbours);  // this call has scanned already
  }
  TrimLinks();
}

void QuadraticBinaryPolynomial::Multiply(double factor) {
  if (std::fabs(factor - 1.0) <= kZeroBound) return;
  if (IsZero(factor)) {
    Clear();
    return;
  }
  // No sweep: products that became zero stay until the next merge with pending terms.
  constant_term_ *= factor;
  for (Term& term : buffer_) term.coefficient_ *= factor;
  bool zeros = false;
  for (auto& entry : terms_) {
    entry.second *= factor;
    zeros = zeros || IsZero(entry.second);
  }
  if (zeros) unswept_zeros_ = true;
}

void QuadraticBinaryPolynomial::Clear() {
  EmptyAllButConstant();
  constant_term_ = 0.0;
}

// --- Fixed variables -----------------------------------------------------------

void QuadraticBinaryPolynomial::SetFixedVar(uint32_t v, bool value) {
  SetFixedVarIn(fixed_variables_, v, value);
}

void QuadraticBinaryPolynomial::SetFixedVarIn(std::unordered_map<uint32_t, bool>& fixed,
                                              uint32_t v, bool value) const {
  // A label held only by pending terms is already a variable, so no merge is needed.
  if (variables_.count(v) == 0) {
    util::InvalidArgument("Cannot fix variable which is not used in polynomial.", "SetFixedVar");
  }
  fixed[v] = value;
}

void QuadraticBinaryPolynomial::RemoveFixedVar(uint32_t v) { fixed_variables_.erase(v); }

void QuadraticBinaryPolynomial::ClearFixedVars() { fixed_variables_.clear(); }

const std::unordered_map<uint32_t, bool>& QuadraticBinaryPolynomial::GetFixedVariables() const {
  return fixed_variables_;
}

// --- Degree, square, sum, equality, evaluation -----------------------------------

int QuadraticBinaryPolynomial::GetDegree() {
  FlushBuffer();
  if (terms_.empty()) return 0;
  return quadratic_terms_ != 0 ? 2 : 1;
}

void QuadraticBinaryPolynomial::Square() {
  const int degree = GetDegree();
  if (degree == 0) {
    constant_term_ = constant_term_ * constant_term_;
    return;
  }
  if (degree == 2) {
    util::RuntimeError(
        "The multiplication will result in a polynomial with degree > 2, convert to "
        "BinaryPolynomial and multiply",
        "Square");
  }

  // Degree 1: every merged key is a linear one, so the linear coefficients are the
  // map's values, in ascending label order.
  std::vector<std::pair<uint32_t, double>> linear;
  linear.reserve(variables_.size());
  for (const auto& [v, links] : variables_) {
    const auto it = terms_.find({v, v});
    linear.emplace_back(v, it == terms_.end() ? 0.0 : it->second);
  }
  const double c = constant_term_;
  const bool constant_counts = std::fabs(c) > kZeroBound;

  // Built aside and moved in at the end, so that a failed allocation leaves the
  // polynomial as it was; the result is that of clearing it and adding the
  // square's terms one by one (no fixed values, only the new terms pending).
  QuadraticBinaryPolynomial square;
  const size_t n = linear.size();
  for (size_t k = 0; k < n; ++k) {
    const auto [v_k, a_k] = linear[k];
    if (a_k == 0.0) continue;
    square.AddTerm(a_k * a_k, v_k, v_k);
    if (constant_counts) square.AddTerm((c + c) * a_k, v_k, v_k);
    for (size_t m = k + 1; m < n; ++m) {
      const auto [v_m, a_m] = linear[m];
      if (a_m == 0.0) continue;
      square.AddTerm((2.0 * a_k) * a_m, v_k, v_m);
    }
  }
  square.constant_term_ = c * c;
  // The table of fixed values stays this polynomial's own, emptied in place as
  // Clear empties it: its bucket count decides the order in which values fixed
  // later are listed and saved, and a fresh table would list them in another.
  fixed_variables_.clear();
  fixed_variables_.swap(square.fixed_variables_);
  *this = std::move(square);
}

void QuadraticBinaryPolynomial::Sum(const QuadraticBinaryPolynomial& other) {
  // other may be this polynomial: AddTerm appends to buffer_ but never touches
  // terms_, and the pending part is copied term by term up to the size it had when
  // the call began, so exactly the polynomial as it stood is added once.
  const size_t pending = other.buffer_.size();
  const size_t additions = other.terms_.size() + pending;
  // Room first: then the appends cannot fail, and a failed registration of a
  // label takes every addition of this call out again.
  const size_t old_size = buffer_.size();
  if (buffer_.capacity() - old_size < additions) {
    buffer_.reserve(std::max(old_size + additions, 2 * buffer_.capacity()));
  }
  std::vector<uint32_t> new_labels;
  new_labels.reserve(2 * additions);
  try {
    for (const auto& entry : other.terms_) {
      if (IsZero(entry.second)) continue;
      buffer_.emplace_back(entry.second, entry.first.first, entry.first.second);
      RegisterLastPending(&new_labels);
    }
    for (size_t k = 0; k < pending; ++k) {
      const Term term = other.buffer_[k];  // by value: other may be this polynomial
      if (IsZero(term.coefficient_)) continue;
      buffer_.push_back(term);
      RegisterLastPending(&new_labels);
    }
  } catch (...) {
    buffer_.erase(buffer_.begin() + static_cast<std::ptrdiff_t>(old_size), buffer_.end());
    for (const uint32_t label : new_labels) variables_.erase(label);
    throw;
  }
  AddConstantTerm(other.constant_term_);
}

bool QuadraticBinaryPolynomial::Equals(QuadraticBinaryPolynomial& other, double epsilon) {
  if (std::fabs(constant_term_ - other.constant_term_) > epsilon) return false;
  FlushBuffer();
  other.FlushBuffer();
  if (variables_.size() != other.variables_.size()) return false;
  if (terms_.size() != other.terms_.size()) return false;
  for (auto a = terms_.cbegin(), b = other.terms_.cbegin(); a != terms_.cend(); ++a, ++b) {
    if (a->first != b->first) return false;
    if (!(epsilon >= std::fabs(a->second - b->second))) return false;
  }
  return true;
}

double QuadraticBinaryPolynomial::Evaluate(const std::map<uint32_t, bool>& configuration) const {
  // Both are ordered, so "the keys are exactly the variables" is one walk in step.
  bool valid = configuration.size() == variables_.size();
  if (valid) {
    auto entry = configuration.cbegin();
    for (const auto& variable : variables_) {
      if (entry->first != variable.first) {
        valid = false;
        break;
      }
      ++entry;
    }
  }
  if (!valid) {
    util::InvalidArgument("The configuration must contain mappings for all variables!", "Evaluate");
  }

  // The values in a flat array ordered like the labels: a look-up is a binary search
  // over contiguous memory, and the smaller labels of the merged terms, which come
  // in ascending order, are found by a cursor that only moves forward.
  std::vector<uint32_t> labels;
  std::vector<char> values;
  labels.reserve(configuration.size());
  values.reserve(configuration.size());
  for (const auto& [label, value] : configuration) {
    labels.push_back(label);
    values.push_back(value ? 1 : 0);
  }
  const auto is_set = [&labels, &values](uint32_t label) {
    return values[std::lower_bound(labels.begin(), labels.end(), label) - labels.begin()] != 0;
  };

  double energy = constant_term_;
  for (const Term& term : buffer_) {
    if (is_set(term.i_) && is_set(term.j_)) energy = term.coefficient_ + energy;
  }
  size_t cursor = 0;
  for (const auto& [key, coefficient] : terms_) {
    while (labels[cursor] < key.first) ++cursor;
    if (values[cursor] != 0 && is_set(key.second)) energy = coefficient + energy;
  }
  return energy;
}

QuadraticBinaryPolynomial::iterator QuadraticBinaryPolynomial::begin() {
  FlushBuffer();
  unswept_zeros_ = true;  // the caller may write a zero through it
  return terms_.begin();
}

QuadraticBinaryPolynomial::iterator QuadraticBinaryPolynomial::end() {
  FlushBuffer();
  unswept_zeros_ = true;  // the caller may write a zero through it
  return terms_.end();
}

QuadraticBinaryPolynomial::const_iterator QuadraticBinaryPolynomial::cbegin() {
  FlushBuffer();
  return terms_.cbegin();
}

QuadraticBinaryPolynomial::const_iterator QuadraticBinaryPolynomial::cend() {
  FlushBuffer();
  return terms_.cend();
}

QuadraticBinaryPolynomial::reverse_iterator QuadraticBinaryPolynomial::rbegin() {
  FlushBuffer();
  unswept_zeros_ = true;  // the caller may write a zero through it
  return terms_.rbegin();
}

QuadraticBinaryPolynomial::reverse_iterator QuadraticBinaryPolynomial::rend() {
  FlushBuffer();
  unswept_zeros_ = true;  // the caller may write a zero through it
  return terms_.rend();
}

QuadraticBinaryPolynomial::const_reverse_iterator QuadraticBinaryPolynomial::crbegin() {
  FlushBuffer();
  return terms_.crbegin();
}

QuadraticBinaryPolynomial::const_reverse_iterator QuadraticBinaryPolynomial::crend() {
  FlushBuffer();
  return terms_.crend();
}

// --- Text form and JSON ------------------------------------------------------------

std::string QuadraticBinaryPolynomial::ToString(bool meta_data) {
  FlushBuffer();
  std::vector<Term> linear;
  std::vector<Term> quadratic;
  std::map<uint32_t, uint64_t> frequency;
  for (const auto& [key, value] : terms_) {
    if (key.first == key.second) {
      linear.emplace_back(value, key.first, key.second);
    } else {
      quadratic.emplace_back(value, key.first, key.second);
      ++frequency[key.second];
    }
    ++frequency[key.first];
  }

  std::ostringstream out;
  util::RaiseStreamFailures(out);
  // The classic locale whatever global locale the host program set: the parser
  // reads this form back, and a decimal comma or digit grouping would change it.
  out.imbue(std::locale::classic());
  if (meta_data) {
    const int degree = terms_.empty() ? 0 : (quadratic.empty() ? 1 : 2);
    out << "[degree = " << degree << ", var_count = " << static_cast<uint64_t>(variables_.size())
        << ", term_count = " << static_cast<uint64_t>(terms_.size()) << ", var_frequency = ";
    for (const auto& [label, count] : frequency) out << " (" << label << "," << count << ")";
    out << "]\n";
  }

  if (terms_.empty()) {
    out << constant_term_;
    return out.str();
  }

  bool first_item = true;
  // Sign and separator of an item; the caller writes what follows.
  const auto write_sign = [&out, &first_item](double value) {
    if (!first_item) out << " ";
    if (value < 0.0) {
      out << "- ";
    } else if (!first_item) {
      out << "+ ";
    }
    first_item = false;
  };
  if (std::fabs(constant_term_) > kZeroBound) {
    write_sign(constant_term_);
    out << std::fabs(constant_term_);
  }
  const auto write_term = [&](const Term& term) {
    const double magnitude = std::fabs(term.coefficient_);
    if (!(magnitude > kZeroBound)) return;
    write_sign(term.coefficient_);
    if (std::fabs(magnitude - 1.0) > kZeroBound) out << magnitude << " ";
    out << "x_" << term.i_;
    if (term.j_ != term.i_) out << " x_" << term.j_;
  };
  for (const Term& term : linear) write_term(term);
  for (const Term& term : quadratic) write_term(term);
  return out.str();
}

std::string QuadraticBinaryPolynomial::ExportJson() {
  FlushBuffer();
  std::ostringstream out;
  util::RaiseStreamFailures(out);
  out.imbue(std::locale::classic());  // labels without digit grouping, whatever the host set
  out << "{ \"terms\" : [";
  bool first_entry = true;
  // A NaN constant fails the magnitude test but is refused all the same: leaving
  // it out would hand the solver a different problem.
  if (std::isnan(constant_term_) || std::fabs(constant_term_) > kZeroBound) {
    out << "{\"coefficient\": ";
    WriteExactNumber(out, constant_term_);
    out << "}";
    first_entry = false;
  }
  const auto write_term = [&](const std::pair<uint32_t, uint32_t>& key, double value) {
    if (value == 0.0) return;
    if (!first_entry) out << ", ";
    first_entry = false;
    out << "{\"coefficient\": ";
    WriteExactNumber(out, value);
    out << ", \"polynomials\": [" << key.first;
    if (key.second != key.first) out << ", " << key.second;
    out << "]}";
  };
  for (const auto& [key, value] : terms_) {
    if (key.first == key.second) write_term(key, value);
  }
  for (const auto& [key, value] : terms_) {
    if (key.first != key.second) write_term(key, value);
  }
  out << "] }";
  return out.str();
}

}  // namespace oxa
