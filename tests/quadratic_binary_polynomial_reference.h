// A direct, unoptimised transcription of the quadratic polynomial's term store
// for the tests to compare against bit for bit.
//
// It does the work the way the rules are stated: every merge with pending terms
// sweeps the whole map for zeros, a label's last term is looked for by a scan of
// every key, the degree by a walk of every key, and RemoveVar collects the
// variable's keys by a scan and removes them one by one. The library keeps
// counts and lists instead; the results must not differ.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace oxa_reference {

// Merged terms live in an ordered map keyed by label pairs with the smaller label first, and new
// terms wait in a vector until FlushBuffer adds them in. A sorted set of labels, the constant and
// the fixed values are kept beside them. The readers that depend on merged values flush first;
// GetConstantTerm, terms() and GetFixedVariables do not.
class QuadraticStore {
 public:
  struct Term {
    double coefficient;
    uint32_t i;
    uint32_t j;
  };
  using Key = std::pair<uint32_t, uint32_t>;

  // Magnitudes up to the double epsilon count as zero; NaN fails the comparison and is never zero.
  static bool IsZero(double value) {
    return std::fabs(value) <= std::numeric_limits<double>::epsilon();
  }
  // OrderedKey(7, 3) gives (3, 7); equal labels make the key of a linear term.
  static Key OrderedKey(uint32_t a, uint32_t b) { return a <= b ? Key(a, b) : Key(b, a); }

  // A zero coefficient returns before any label is registered. Otherwise the labels count as
  // variables at once, while the term is still pending.
  void AddTerm(double coefficient, uint32_t a, uint32_t b) {
    if (IsZero(coefficient)) return;
    const Key key = OrderedKey(a, b);
    buffer_.push_back({coefficient, key.first, key.second});
    variables_.insert(a);
    if (b != a) variables_.insert(b);
  }

  void AddConstantTerm(double value) { constant_ = value + constant_; }

  // An empty buffer returns at once, so zeros that Multiply left in the map stay until a merge
  // that has pending terms. The sweep then covers the whole map, not only the keys just touched.
  // Each label of a removed entry leaves, together with its fixed value, when no other term names
  // it.
  void FlushBuffer() {
    if (buffer_.empty()) return;
    // Pending terms are added one by one in the order they came, onto the stored value or onto 0.0
    // for a new key. Rounding makes that order matter: 1e16, 1, 1, -1e16 on one key sum to 0.
    for (const Term& term : buffer_) {
      double& value = terms_[OrderedKey(term.i, term.j)];
      value = term.coefficient + value;
    }
    buffer_.clear();
    std::set<uint32_t> swept;
    for (auto it = terms_.begin(); it != terms_.end();) {
      if (IsZero(it->second)) {
        swept.insert(it->first.first);
        swept.insert(it->first.second);
        it = terms_.erase(it);
      } else {
        ++it;
      }
    }
    for (const uint32_t v : swept) CheckUnusedVariable(v);
  }

  // Scans every key; a label that no term names leaves the variables and loses its fixed value.
  void CheckUnusedVariable(uint32_t v) {
    for (const auto& entry : terms_) {
      if (entry.first.first == v || entry.first.second == v) return;
    }
    variables_.erase(v);
    fixed_.erase(v);
  }

  bool HasTerm(uint32_t a, uint32_t b) {
    FlushBuffer();
    return terms_.count(OrderedKey(a, b)) != 0;
  }

  double GetCoefficient(uint32_t a, uint32_t b) {
    FlushBuffer();
    const auto it = terms_.find(OrderedKey(a, b));
    return it == terms_.end() ? 0.0 : it->second;
  }

  // A zero coefficient goes through RemoveTerm. Otherwise the flush comes first, so pending
  // contributions to this key are merged and then overwritten, not added to the new value later.
  void SetCoefficient(double coefficient, uint32_t a, uint32_t b) {
    const Key key = OrderedKey(a, b);
    if (IsZero(coefficient)) {
      RemoveTerm(key.first, key.second);
      return;
    }
    FlushBuffer();
    terms_[key] = coefficient;
    variables_.insert(key.first);
    if (key.second != key.first) variables_.insert(key.second);
  }

  // Flushes even when the key is absent, so a removal always merges the pending terms.
  void RemoveTerm(uint32_t a, uint32_t b) {
    FlushBuffer();
    const Key key = OrderedKey(a, b);
    terms_.erase(key);
    CheckUnusedVariable(key.first);
    if (key.second != key.first) CheckUnusedVariable(key.second);
  }

  size_t GetNumTerms() {
    FlushBuffer();
    // The constant counts as a term only above the bound; a NaN constant never counts.
    return terms_.size() + (std::fabs(constant_) > std::numeric_limits<double>::epsilon() ? 1 : 0);
  }

  size_t GetNumVars() {
    FlushBuffer();
    return variables_.size();
  }

  std::vector<uint32_t> GetVarList() {
    FlushBuffer();
    return std::vector<uint32_t>(variables_.begin(), variables_.end());
  }

  // A label that is not a variable returns before the flush, so pending terms stay pending. When
  // every stored term names v, the map, labels and fixed values are cleared at once and only the
  // constant remains. Otherwise each term of v goes through RemoveTerm, which rechecks both of its
  // labels.
  void RemoveVar(uint32_t v) {
    const bool was_variable = variables_.erase(v) != 0;
    fixed_.erase(v);
    if (!was_variable) return;
    FlushBuffer();
    std::vector<Key> keys;
    for (const auto& entry : terms_) {
      if (entry.first.first == v || entry.first.second == v) keys.push_back(entry.first);
    }
    if (keys.size() == terms_.size()) {
      terms_.clear();
      variables_.clear();
      fixed_.clear();
      return;
    }
    for (const Key& key : keys) RemoveTerm(key.first, key.second);
  }

  // Factors within epsilon of one change nothing, and factors within epsilon of zero clear
  // everything, the constant and fixed values included. Other factors scale pending and merged
  // values without a sweep, so a value scaled under the bound stays stored.
  void Multiply(double factor) {
    if (std::fabs(factor - 1.0) <= std::numeric_limits<double>::epsilon()) return;
    if (IsZero(factor)) {
      Clear();
      return;
    }
    constant_ *= factor;
    for (Term& term : buffer_) term.coefficient *= factor;
    for (auto& entry : terms_) entry.second *= factor;
  }

  void Clear() {
    buffer_.clear();
    terms_.clear();
    variables_.clear();
    constant_ = 0.0;
    fixed_.clear();
  }

  // False where the library throws (the label is no variable).
  bool SetFixedVar(uint32_t v, bool value) {
    if (variables_.count(v) == 0) return false;
    fixed_[v] = value;
    return true;
  }

  void RemoveFixedVar(uint32_t v) { fixed_.erase(v); }

  // The degree is 0 whenever the map is empty, whatever the constant; it is 2 as soon as one key
  // has two different labels, and 1 otherwise. Zeroed entries left by Multiply still count.
  int GetDegree() {
    FlushBuffer();
    if (terms_.empty()) return 0;
    for (const auto& entry : terms_) {
      if (entry.first.first != entry.first.second) return 2;
    }
    return 1;
  }

  // False where the library throws (degree 2).
  bool Square() {
    const int degree = GetDegree();
    if (degree == 0) {
      constant_ = constant_ * constant_;
      return true;
    }
    if (degree == 2) return false;
    std::vector<std::pair<uint32_t, double>> linear;
    for (const uint32_t v : variables_) {
      const auto it = terms_.find({v, v});
      linear.emplace_back(v, it == terms_.end() ? 0.0 : it->second);
    }
    const double c = constant_;
    const bool constant_counts = std::fabs(c) > std::numeric_limits<double>::epsilon();
    Clear();
    for (size_t k = 0; k < linear.size(); ++k) {
      const auto [v_k, a_k] = linear[k];
      if (a_k == 0.0) continue;
      AddTerm(a_k * a_k, v_k, v_k);
      if (constant_counts) AddTerm((c + c) * a_k, v_k, v_k);
      for (size_t m = k + 1; m < linear.size(); ++m) {
        const auto [v_m, a_m] = linear[m];
        if (a_m == 0.0) continue;
        AddTerm((2.0 * a_k) * a_m, v_k, v_m);
      }
    }
    constant_ = c * c;
    return true;
  }

  // Adds the polynomial as it stood, also when other is this store.
  void Sum(const QuadraticStore& other) {
    const std::map<Key, double> terms = other.terms_;
    const std::vector<Term> buffer = other.buffer_;
    const double constant = other.constant_;
    for (const auto& entry : terms) AddTerm(entry.second, entry.first.first, entry.first.second);
    for (const Term& term : buffer) AddTerm(term.coefficient, term.i, term.j);
    AddConstantTerm(constant);
  }

  const std::map<Key, double>& terms() const { return terms_; }
  const std::unordered_map<uint32_t, bool>& GetFixedVariables() const { return fixed_; }
  double GetConstantTerm() const { return constant_; }

 private:
  // Pending terms, in the order they were added.
  std::vector<Term> buffer_;
  std::map<Key, double> terms_;
  // Labels of merged and pending terms alike.
  std::set<uint32_t> variables_;
  double constant_ = 0.0;
  // Fixed values, which SetFixedVar sets only for labels in variables_.
  std::unordered_map<uint32_t, bool> fixed_;
};

}  // namespace oxa_reference
