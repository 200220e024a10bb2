// BinaryPolynomial: the term store, the whole-polynomial arithmetic, the text
// form and the text serialisation with its reader.
#include "binary_polynomial/binary_polynomial.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "binary_polynomial/terms_by_label.h"
#include "support/error_helpers.h"

namespace oxa {

namespace {

// Coefficients of at most this magnitude count as zero when a polynomial is
// scaled or built from a quadratic one.
constexpr double kZeroTolerance = std::numeric_limits<double>::epsilon();  // 2^-52

constexpr std::string_view kStartWord = "BinaryPolynomialStart";
constexpr std::string_view kEndWord = "BinaryPolynomialEnd";
constexpr uint64_t kMaxLabel = std::numeric_limits<uint32_t>::max();

std::vector<uint32_t> Normalise(const std::vector<uint32_t>& labels) {
  std::vector<uint32_t> list(labels);
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

// Splits serialised text into whitespace-separated tokens, as stream extraction does.
class TokenReader {
 public:
  explicit TokenReader(const std::vector<char>& bytes)
      : data_(bytes.data()), size_(bytes.size()) {}

  bool Next(std::string_view* token) {
    while (position_ < size_ && IsSpace(data_[position_])) ++position_;
    if (position_ == size_) return false;
    const size_t start = position_;
    while (position_ < size_ && !IsSpace(data_[position_])) ++position_;
    *token = std::string_view(data_ + start, position_ - start);
    return true;
  }

  // Unsigned decimal digits, optionally after a '+' as the stream allows; a '-'
  // (which the stream would wrap around), a blank or any other character rejects.
  bool NextUnsigned(uint64_t* value) {
    std::string_view token;
    if (!Next(&token)) return false;
    if (token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return false;
    uint64_t result = 0;
    for (const char c : token) {
      if (c < '0' || c > '9') return false;
      const uint64_t digit = static_cast<uint64_t>(c - '0');
      if (result > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
      result = result * 10 + digit;
    }
    *value = result;
    return true;
  }

  // A decimal number as the stream reads it, or one of the texts the writer uses
  // for infinities and NaN. A finite text beyond the double range (the writer's
  // 15-digit rounding of the largest doubles) reads as the largest double.
  bool NextCoefficient(double* value) {
    std::string_view token;
    if (!Next(&token)) return false;
    if (token == "inf") {
      *value = std::numeric_limits<double>::infinity();
      return true;
    }
    if (token == "-inf") {
      *value = -std::numeric_limits<double>::infinity();
      return true;
    }
    if (token == "nan" || token == "-nan") {
      const double nan = std::numeric_limits<double>::quiet_NaN();
      *value = token.front() == '-' ? -nan : nan;
      return true;
    }
    std::istringstream in{std::string(token)};
    in.imbue(std::locale::classic());
    // A number that the stream cannot read for lack of memory is no malformed text.
    util::RaiseStreamFailures(in);
    double result = 0.0;
    in >> result;
    const bool out_of_range =
        in.fail() && std::fabs(result) == std::numeric_limits<double>::max();
    if (in.fail() && !out_of_range) return false;
    in.clear();
    if (in.peek() != std::char_traits<char>::eof()) return false;
    *value = result;
    return true;
  }

  size_t Remaining() const { return size_ - position_; }

 private:
  static bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  const char* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace

// --- Construction -------------------------------------------------------------

BinaryPolynomial::BinaryPolynomial() : vars_sorted_(false) { terms_.max_load_factor(1.0f); }

BinaryPolynomial::BinaryPolynomial(const BinaryPolynomial& other)
    : terms_(other.terms_),
      var_frequency_(other.var_frequency_),
      vars_sorted_(other.vars_sorted_),
      var_list_(other.var_list_),
      modification_count_(other.modification_count_),
      degree_counts_(other.degree_counts_),
      removed_a_var_(other.removed_a_var_) {}

BinaryPolynomial::BinaryPolynomial(const QuadraticBinaryPolynomial& q) : BinaryPolynomial() {
  AddConstantTerm(q.GetConstantTerm());
  for (const QuadraticBinaryPolynomial::Term& term : q.buffer_) {
    if (std::fabs(term.coefficient_) > kZeroTolerance) {
      AddTerm(BinaryPolynomialTerm(term.coefficient_, {term.i_, term.j_}, false));
    }
  }
  for (const auto& [key, coefficient] : q.terms_) {
    if (std::fabs(coefficient) > kZeroTolerance) {
      AddTerm(BinaryPolynomialTerm(coefficient, {key.first, key.second}, false));
    }
  }
}

BinaryPolynomial::~BinaryPolynomial() = default;

// --- Term store -----------------------------------------------------------------

void BinaryPolynomial::AddTerm(BinaryPolynomialTerm&& term) {
  if (term.coefficient() == 0.0) return;
  const auto stored = terms_.find(term.var_list());
  if (stored != terms_.end()) {
    SumIntoStored(stored, term.coefficient());
    return;
  }
  // Each step that can run out of memory is undone when a later one does. The
  // term goes into the map last: a map that grows on this insertion may fail
  // after the term moved into the node it then drops, so the undo needs its
  // own copy of the labels then (a map grows once its terms would outnumber
  // its buckets, and at its first insertion).
  const size_t degree = term.degree();
  CountDegree(degree);
  const bool grows = terms_.bucket_count() < 2 ||
                     static_cast<double>(terms_.size() + 1) >
                         static_cast<double>(terms_.bucket_count()) * terms_.max_load_factor();
  std::vector<uint32_t> undo_labels;
  size_t counted = 0;
  bool new_label = false;
  BinaryPolynomialTermMap::iterator added;
  try {
    if (grows) undo_labels = term.var_list();
    for (const uint32_t label : term.var_list()) {
      const auto count = var_frequency_.try_emplace(label, 0).first;
      if (count->second++ == 0) new_label = true;
      ++counted;
    }
    std::vector<uint32_t> key(term.var_list());
    added = terms_.emplace(std::move(key), std::move(term)).first;
  } catch (...) {
    const std::vector<uint32_t>& labels = grows ? undo_labels : term.var_list();
    for (size_t k = 0; k < counted; ++k) {
      const auto count = var_frequency_.find(labels[k]);
      if (--count->second == 0) var_frequency_.erase(count);
    }
    UncountDegree(degree);
    throw;
  }
  NoteNewTerm(*added, new_label);
}

void BinaryPolynomial::AddConstantTerm(double x) { AddTerm(BinaryPolynomialTerm(x, {}, false)); }

void BinaryPolynomial::EraseTerm(BinaryPolynomialTermMap::const_iterator position) noexcept {
  for (const uint32_t label : position->first) {
    const auto count = var_frequency_.find(label);
    if (--count->second == 0) {
      var_frequency_.erase(count);
      // The sorted list stays sorted when its last label goes.
      if (vars_sorted_ && var_list_.back() == label) {
        var_list_.pop_back();
      } else {
        vars_sorted_ = false;
      }
    }
  }
  UncountDegree(position->first.size());
  ++modification_count_;
  if (!terms_by_label_) {
    terms_.erase(position);
    return;
  }
  BinaryPolynomialTermMap::node_type node = terms_.extract(position);
  try {
    terms_by_label_->Bury(std::move(node), terms_.size());
  } catch (const std::bad_alloc&) {
    // The lists only speed RemoveVar up: without memory for them they go.
    terms_by_label_.reset();
  }
}

void BinaryPolynomial::SumIntoStored(BinaryPolynomialTermMap::iterator stored,
                                     double coefficient) noexcept {
  const double sum = stored->second.coefficient() + coefficient;
  if (sum == 0.0) {
    EraseTerm(stored);
  } else {
    stored->second.set_coefficient(sum);
  }
}

void BinaryPolynomial::NoteNewTerm(const BinaryPolynomialTermMap::value_type& entry,
                                   bool new_label) noexcept {
  if (new_label && vars_sorted_) AppendNewLabels(entry.first);
  ++modification_count_;
  if (terms_by_label_) {
    // The lists only speed RemoveVar up: without memory for them they go.
    try {
      terms_by_label_->Add(entry);
    } catch (const std::bad_alloc&) {
      terms_by_label_.reset();
    }
  }
}

void BinaryPolynomial::AppendNewLabels(const std::vector<uint32_t>& labels) noexcept {
  // Labels new to the polynomial that all come after the sorted list extend
  // it; any other new label leaves it to be rebuilt when it is asked for.
  try {
    for (const uint32_t label : labels) {
      if (var_frequency_.find(label)->second != 1) continue;
      if (!var_list_.empty() && label <= var_list_.back()) {
        vars_sorted_ = false;
        return;
      }
      var_list_.push_back(label);
    }
  } catch (const std::bad_alloc&) {
    vars_sorted_ = false;
  }
}

void BinaryPolynomial::CountDegree(size_t degree) {
  if (degree >= degree_counts_.size()) degree_counts_.resize(degree + 1, 0);
  ++degree_counts_[degree];
}

void BinaryPolynomial::UncountDegree(size_t degree) noexcept {
  --degree_counts_[degree];
  while (!degree_counts_.empty() && degree_counts_.back() == 0) degree_counts_.pop_back();
}

BinaryPolynomialTermMap BinaryPolynomial::EmptyMapLikeThis() const {
  BinaryPolynomialTermMap empty;
  empty.max_load_factor(terms_.max_load_factor());
  // A map that never held a term has one bucket and grows at its first
  // insertion; every other bucket count is one the map chose itself and grows
  // once the terms outnumber the buckets, as after a rehash to that count.
  if (terms_.bucket_count() > 1) empty.rehash(terms_.bucket_count());
  return empty;
}

void BinaryPolynomial::TakeTerms(BinaryPolynomialTermMap&& terms,
                                 std::map<uint32_t, size_t>&& var_frequency,
                                 std::vector<size_t>&& degree_counts,
                                 uint64_t insertions) noexcept {
  terms_.swap(terms);
  var_frequency_.swap(var_frequency);
  degree_counts_.swap(degree_counts);
  var_list_.clear();
  vars_sorted_ = false;
  // As many changes as clearing and inserting one by one would count.
  modification_count_ += 1 + insertions;
  terms_by_label_.reset();
}

void BinaryPolynomial::Replace(BinaryPolynomial& built) noexcept {
  terms_.swap(built.terms_);
  var_frequency_.swap(built.var_frequency_);
  vars_sorted_ = built.vars_sorted_;
  var_list_.swap(built.var_list_);
  // Every stored term is a new one now, whatever the copy counted.
  modification_count_ = std::max(modification_count_, built.modification_count_) + 1;
  degree_counts_.swap(built.degree_counts_);
  terms_by_label_.swap(built.terms_by_label_);
}

void BinaryPolynomial::RemoveTerm(const std::vector<uint32_t>& labels) {
  const auto stored = terms_.find(Normalise(labels));
  if (stored != terms_.end()) EraseTerm(stored);
}

const BinaryPolynomialTerm& BinaryPolynomial::GetTerm(const std::vector<uint32_t>& labels) const {
  const auto stored = terms_.find(Normalise(labels));
  if (stored == terms_.end()) {
    throw std::out_of_range("There is no term with the specified indices.");
  }
  return stored->second;
}

bool BinaryPolynomial::HasTerm(const std::vector<uint32_t>& labels) const {
  return terms_.find(Normalise(labels)) != terms_.end();
}

bool BinaryPolynomial::HasTerm(const BinaryPolynomialTerm& term) const {
  return terms_.find(term.var_list()) != terms_.end();
}

double BinaryPolynomial::GetCoefficient(const std::vector<uint32_t>& labels) const {
  const auto stored = terms_.find(Normalise(labels));
  return stored == terms_.end() ? 0.0 : stored->second.coefficient();
}

void BinaryPolynomial::SetCoefficient(double c, const std::vector<uint32_t>& labels) {
  BinaryPolynomialTerm term(1.0, Normalise(labels), true);
  const auto stored = terms_.find(term.var_list());
  if (stored == terms_.end()) {
    term.set_coefficient(c);
    AddTerm(std::move(term));
  } else if (c == 0.0) {
    EraseTerm(stored);
  } else {
    stored->second.set_coefficient(c);
  }
}

double BinaryPolynomial::GetConstantTerm() const { return GetCoefficient({}); }

void BinaryPolynomial::SetConstantTerm(double c) { SetCoefficient(c, {}); }

// --- Counts and variables -------------------------------------------------------

size_t BinaryPolynomial::GetDegree() const {
  return degree_counts_.empty() ? 0 : degree_counts_.size() - 1;
}

const std::vector<uint32_t>& BinaryPolynomial::GetVarList() {
  SortVariables();
  return var_list_;
}

void BinaryPolynomial::SortVariables() {
  if (vars_sorted_) return;
  // The counts are keyed by label, so their keys are the list, ascending.
  var_list_.clear();
  var_list_.reserve(var_frequency_.size());
  for (const auto& entry : var_frequency_) var_list_.push_back(entry.first);
  vars_sorted_ = true;
}

size_t BinaryPolynomial::GetTermsCount() const { return terms_.size(); }

size_t BinaryPolynomial::GetVarsCount() const { return var_frequency_.size(); }

bool BinaryPolynomial::Equals(BinaryPolynomial& other, double epsilon) {
  other.SortVariables();
  SortVariables();
  if (var_frequency_ != other.var_frequency_) return false;
  if (terms_.size() != other.terms_.size()) return false;
  for (const auto& [labels, term] : other.terms_) {
    const auto mine = terms_.find(labels);
    if (mine == terms_.end()) return false;
    // A NaN difference is not greater than epsilon and passes.
    if (std::fabs(mine->second.coefficient() - term.coefficient()) > epsilon) return false;
  }
  return true;
}

BPConstantIterator BinaryPolynomial::cbegin() const { return terms_.cbegin(); }

BPConstantIterator BinaryPolynomial::cend() const { return terms_.cend(); }

// --- Whole-polynomial operations ------------------------------------------------

void BinaryPolynomial::RemoveVar(size_t var) {
  if (var > kMaxLabel) return;
  const uint32_t label = static_cast<uint32_t>(var);
  const auto entry = var_frequency_.find(label);
  if (entry == var_frequency_.end()) return;

  // Everything that needs memory comes first: the polynomial changes only
  // once nothing can fail. Erasing in another order than the map's leaves the
  // same map, so the lists may give the terms in any order.
  std::vector<BinaryPolynomialTermMap::const_iterator> doomed;
  if (!terms_by_label_ && !removed_a_var_) {
    // A single removal walks the terms rather than list them all.
    for (auto it = terms_.cbegin(); it != terms_.cend(); ++it) {
      const std::vector<uint32_t>& labels = it->first;
      if (std::binary_search(labels.begin(), labels.end(), label)) doomed.push_back(it);
    }
  } else {
    if (!terms_by_label_) terms_by_label_ = std::make_unique<TermsByLabel>(terms_, var_frequency_);
    const std::vector<const TermsByLabel::Entry*> listed = terms_by_label_->Find(label);
    doomed.reserve(listed.size());
    for (const TermsByLabel::Entry* term : listed) doomed.push_back(terms_.find(term->first));
    terms_by_label_->Reserve(doomed.size());
  }
  removed_a_var_ = true;

  var_frequency_.erase(entry);
  for (const auto& it : doomed) {
    for (const uint32_t other : it->first) {
      if (other == label) continue;
      const auto count = var_frequency_.find(other);
      if (--count->second == 0) var_frequency_.erase(count);
    }
    UncountDegree(it->first.size());
  }
  vars_sorted_ = false;
  if (terms_by_label_) {
    terms_by_label_->RemoveLabel(label);
    for (const auto& it : doomed) terms_by_label_->Bury(terms_.extract(it), terms_.size());
  } else {
    for (const auto& it : doomed) terms_.erase(it);
  }
  if (!doomed.empty()) ++modification_count_;
}

void BinaryPolynomial::Clear() {
  terms_.clear();
  ++modification_count_;
  var_frequency_.clear();
  var_list_.clear();
  vars_sorted_ = false;
  degree_counts_.clear();
  terms_by_label_.reset();
}

void BinaryPolynomial::Multiply(double x) {
  if (x == 0.0) {
    Clear();
    return;
  }
  if (x == 1.0) return;
  // The terms to remove are noted first and the coefficients change after, so
  // that nothing changes when memory runs out for the note.
  std::vector<BinaryPolynomialTermMap::const_iterator> doomed;
  for (auto it = terms_.cbegin(); it != terms_.cend(); ++it) {
    if (std::fabs(x * it->second.coefficient()) <= kZeroTolerance) doomed.push_back(it);
  }
  for (auto& entry : terms_) {
    if (!(std::fabs(x * entry.second.coefficient()) <= kZeroTolerance)) entry.second.Multiply(x);
  }
  for (const auto& it : doomed) EraseTerm(it);
}

void BinaryPolynomial::Multiply(const BinaryPolynomial& other) {
  if (terms_.empty() || other.terms_.empty()) {
    Clear();
    return;
  }
  // The product is built aside, so a failure leaves this polynomial unchanged,
  // and other may be this polynomial itself.
  BinaryPolynomial product;
  for (const auto& [other_labels, other_term] : other.terms_) {
    for (const auto& [labels, term] : terms_) {
      if (labels == other_labels) {
        BinaryPolynomialTerm scaled(term);
        scaled.Multiply(other_term.coefficient());
        product.AddTerm(std::move(scaled));
      } else {
        // Both lists are ascending and repeat-free, so their union is the
        // normalised list of the product (x*x = x).
        std::vector<uint32_t> merged;
        merged.reserve(labels.size() + other_labels.size());
        std::set_union(labels.begin(), labels.end(), other_labels.begin(), other_labels.end(),
                       std::back_inserter(merged));
        product.AddTerm(BinaryPolynomialTerm(term.coefficient() * other_term.coefficient(),
                                             std::move(merged), true));
      }
    }
  }
  // The result is this map cleared and the product's terms added in the
  // product's order; the product's nodes move over, so nothing is copied.
  BinaryPolynomialTermMap result = EmptyMapLikeThis();
  const size_t count = product.terms_.size();
  for (auto it = product.terms_.begin(); it != product.terms_.end();) {
    const auto next = std::next(it);
    result.insert(product.terms_.extract(it));
    it = next;
  }
  TakeTerms(std::move(result), std::move(product.var_frequency_),
            std::move(product.degree_counts_), count);
}

void BinaryPolynomial::Sum(const BinaryPolynomial& other) {
  // The sum adds, changes or removes terms in other's order, as adding them one
  // by one does. Everything it needs memory for is made first: the new terms'
  // nodes, the count entries of their labels and room in the other counts, so
  // that the additions themselves cannot fail. When other is this polynomial
  // every coefficient doubles and no term comes or goes.
  std::vector<BinaryPolynomialTermMap::node_type> new_nodes;
  size_t new_labels = 0;
  size_t erasures = 0;
  size_t top_degree = 0;
  {
    BinaryPolynomialTermMap made;
    size_t count = terms_.size();
    for (const auto& [labels, term] : other.terms_) {
      if (term.coefficient() == 0.0) continue;
      const auto stored = terms_.find(labels);
      if (stored != terms_.end()) {
        if (stored->second.coefficient() + term.coefficient() == 0.0) {
          ++erasures;
          --count;
        }
        continue;
      }
      // A map that would grow on the way is left alone: the sum is built on a
      // copy, since a growth can run out of memory halfway.
      const bool grows = terms_.bucket_count() < 2 ||
                         static_cast<double>(count + 1) >
                             static_cast<double>(terms_.bucket_count()) * terms_.max_load_factor();
      if (grows) {
        BinaryPolynomial sum(*this);
        for (const auto& entry : other.terms_) sum.AddTerm(BinaryPolynomialTerm(entry.second));
        Replace(sum);
        return;
      }
      ++count;
      new_labels += labels.size();
      top_degree = std::max(top_degree, labels.size());
      made.emplace(labels, term);
    }
    new_nodes.reserve(made.size());
    // In other's order, which the terms of made do not keep.
    for (const auto& [labels, term] : other.terms_) {
      if (made.count(labels) != 0) new_nodes.push_back(made.extract(labels));
    }
  }
  // One spare count entry per label of a new term covers every label that is
  // missing when its term comes, also after an earlier removal dropped it.
  std::vector<std::map<uint32_t, size_t>::node_type> spares;
  {
    std::map<uint32_t, size_t> made;
    for (size_t k = 0; k < new_labels; ++k) made.emplace_hint(made.end(), static_cast<uint32_t>(k), 0);
    spares.reserve(new_labels);
    while (!made.empty()) spares.push_back(made.extract(made.begin()));
  }
  degree_counts_.reserve(top_degree + 1);
  if (terms_by_label_) terms_by_label_->Reserve(erasures);

  auto next_node = new_nodes.begin();
  for (const auto& [labels, term] : other.terms_) {
    if (term.coefficient() == 0.0) continue;
    const auto stored = terms_.find(labels);
    if (stored != terms_.end()) {
      SumIntoStored(stored, term.coefficient());
      continue;
    }
    bool new_label = false;
    for (const uint32_t label : labels) {
      const auto count = var_frequency_.find(label);
      if (count != var_frequency_.end()) {
        ++count->second;
        continue;
      }
      std::map<uint32_t, size_t>::node_type spare = std::move(spares.back());
      spares.pop_back();
      spare.key() = label;
      spare.mapped() = 1;
      var_frequency_.insert(std::move(spare));
      new_label = true;
    }
    CountDegree(labels.size());
    NoteNewTerm(*terms_.insert(std::move(*next_node++)).position, new_label);
  }
}

void BinaryPolynomial::Power(uint32_t n) {
  if (n == 0) {
    // The cleared polynomial with the constant 1, built aside.
    BinaryPolynomialTermMap result = EmptyMapLikeThis();
    result.emplace(std::vector<uint32_t>(), BinaryPolynomialTerm(1.0, {}, false));
    std::vector<size_t> degree_counts{1};
    TakeTerms(std::move(result), std::map<uint32_t, size_t>(), std::move(degree_counts), 1);
    return;
  }
  if (n == 1 || terms_.empty()) return;
  // The powers grow on a copy, with this polynomial as the factor, and replace
  // it once all are done.
  BinaryPolynomial power(*this);
  for (uint32_t k = 1; k < n; ++k) power.Multiply(*this);
  Replace(power);
}

// --- Text form and serialisation ------------------------------------------------

std::string BinaryPolynomial::ToString(bool meta_data) const {
  std::ostringstream out;
  util::RaiseStreamFailures(out);
  // The same text whatever global locale the host program set.
  out.imbue(std::locale::classic());
  if (meta_data) {
    out << "[degree = " << GetDegree() << ", var_count = " << var_frequency_.size()
        << ", term_count = " << terms_.size() << ", var_frequency = ";
    for (const auto& [label, count] : var_frequency_) out << " (" << label << "," << count << ")";
    out << "]" << std::endl;
  }
  if (terms_.empty()) {
    out << "0";
    return out.str();
  }
  size_t written = 0;
  for (const auto& entry : terms_) {
    const BinaryPolynomialTerm& term = entry.second;
    if (written > 0 && term.coefficient() > 0.0) out << "+ ";
    out << term.ToString();
    if (++written < terms_.size()) out << " ";
  }
  return out.str();
}

std::unique_ptr<std::vector<char>> BinaryPolynomial::Serialize() const {
  std::ostringstream out;
  util::RaiseStreamFailures(out);
  out.imbue(std::locale::classic());
  out.precision(15);
  out << kStartWord << " 1 " << GetDegree() << " " << var_frequency_.size() << " "
      << terms_.size();
  for (const auto& [label, count] : var_frequency_) out << " " << label << " " << count;
  for (const auto& [labels, term] : terms_) {
    out << " " << term.degree() << " " << term.coefficient();
    for (const uint32_t label : labels) out << " " << label;
  }
  out << " " << kEndWord;
  const std::string text = out.str();
  return std::make_unique<std::vector<char>>(text.begin(), text.end());
}

bool BinaryPolynomial::ObjectFromByteArray(std::vector<char>&& bytes) {
  // Everything is read and checked into local containers first; the polynomial
  // changes only once the whole text has been accepted.
  TokenReader reader(bytes);
  std::string_view word;
  if (!reader.Next(&word) || word != kStartWord) return false;
  uint64_t version = 0;
  uint64_t degree = 0;
  uint64_t var_count = 0;
  uint64_t term_count = 0;
  if (!reader.NextUnsigned(&version) || version > 1) return false;
  if (!reader.NextUnsigned(&degree) || !reader.NextUnsigned(&var_count) ||
      !reader.NextUnsigned(&term_count)) {
    return false;
  }

  // A variable record is two tokens and two separators, so at least four bytes:
  // a count the rest of the text cannot hold is rejected before anything is read.
  if (var_count > reader.Remaining() / 4) return false;
  std::map<uint32_t, size_t> counts;
  for (uint64_t k = 0; k < var_count; ++k) {
    uint64_t label = 0;
    uint64_t count = 0;
    if (!reader.NextUnsigned(&label) || !reader.NextUnsigned(&count)) return false;
    if (label > kMaxLabel || count == 0) return false;
    counts[static_cast<uint32_t>(label)] = count;  // a later record replaces an earlier one
  }

  // A term record is at least two tokens (degree, coefficient) with separators.
  if (term_count > reader.Remaining() / 4) return false;
  BinaryPolynomialTermMap terms;
  terms.max_load_factor(1.0f);
  terms.reserve(term_count);
  std::map<uint32_t, size_t> term_counts;
  uint64_t max_degree = 0;
  for (uint64_t k = 0; k < term_count; ++k) {
    uint64_t term_degree = 0;
    double coefficient = 0.0;
    if (!reader.NextUnsigned(&term_degree) || !reader.NextCoefficient(&coefficient)) return false;
    // A stored term never has a zero coefficient.
    if (coefficient == 0.0) return false;
    // Each label is at least one digit and one separator.
    if (term_degree > reader.Remaining() / 2) return false;
    std::vector<uint32_t> labels;
    labels.reserve(term_degree);
    for (uint64_t l = 0; l < term_degree; ++l) {
      uint64_t label = 0;
      if (!reader.NextUnsigned(&label) || label > kMaxLabel) return false;
      // Labels must come ascending and each once, as the writer writes them.
      if (!labels.empty() && label <= labels.back()) return false;
      labels.push_back(static_cast<uint32_t>(label));
    }
    if (terms.find(labels) != terms.end()) continue;  // the first record for a list wins
    for (const uint32_t label : labels) ++term_counts[label];
    max_degree = std::max(max_degree, term_degree);
    std::vector<uint32_t> key(labels);
    terms.emplace(std::move(key), BinaryPolynomialTerm(coefficient, std::move(labels), false));
  }
  if (!reader.Next(&word) || word != kEndWord) return false;

  // The announced degree and variable records must agree with the terms.
  if (degree != max_degree || counts != term_counts) return false;

  std::vector<size_t> degree_counts(max_degree + 1, 0);
  for (const auto& entry : terms) ++degree_counts[entry.first.size()];
  if (terms.empty()) degree_counts.clear();

  terms_.swap(terms);
  ++modification_count_;
  var_frequency_.swap(counts);
  vars_sorted_ = false;
  degree_counts_.swap(degree_counts);
  terms_by_label_.reset();
  return true;
}

}  // namespace oxa
