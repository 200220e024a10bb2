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

BinaryPolynomial::BinaryPolynomial(const BinaryPolynomial& other) = default;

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
    const double sum = stored->second.coefficient() + term.coefficient();
    if (sum == 0.0) {
      EraseTerm(stored);
    } else {
      stored->second.set_coefficient(sum);
    }
    return;
  }
  for (const uint32_t label : term.var_list()) {
    const auto count = var_frequency_.try_emplace(label, 0).first;
    if (count->second++ == 0) vars_sorted_ = false;
  }
  std::vector<uint32_t> key(term.var_list());
  terms_.emplace(std::move(key), std::move(term));
  ++modification_count_;
}

void BinaryPolynomial::AddConstantTerm(double x) { AddTerm(BinaryPolynomialTerm(x, {}, false)); }

void BinaryPolynomial::EraseTerm(BinaryPolynomialTermMap::iterator position) {
  for (const uint32_t label : position->first) {
    const auto count = var_frequency_.find(label);
    if (--count->second == 0) {
      var_frequency_.erase(count);
      vars_sorted_ = false;
    }
  }
  terms_.erase(position);
  ++modification_count_;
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
  size_t degree = 0;
  for (const auto& entry : terms_) degree = std::max(degree, entry.second.degree());
  return degree;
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
  var_frequency_.erase(entry);

  std::vector<BinaryPolynomialTermMap::const_iterator> doomed;
  for (auto it = terms_.cbegin(); it != terms_.cend(); ++it) {
    const std::vector<uint32_t>& labels = it->first;
    if (!std::binary_search(labels.begin(), labels.end(), label)) continue;
    for (const uint32_t other : labels) {
      if (other == label) continue;
      const auto count = var_frequency_.find(other);
      if (--count->second == 0) var_frequency_.erase(count);
    }
    doomed.push_back(it);
  }

  vars_sorted_ = false;
  for (const auto& it : doomed) terms_.erase(it);
  if (!doomed.empty()) ++modification_count_;
}

void BinaryPolynomial::Clear() {
  terms_.clear();
  ++modification_count_;
  var_frequency_.clear();
  var_list_.clear();
  vars_sorted_ = false;
}

void BinaryPolynomial::Multiply(double x) {
  if (x == 0.0) {
    Clear();
    return;
  }
  if (x == 1.0) return;
  // Terms are only noted during the walk and removed after it.
  std::vector<std::vector<uint32_t>> doomed;
  for (auto& entry : terms_) {
    const double product = x * entry.second.coefficient();
    if (std::fabs(product) <= kZeroTolerance) {
      doomed.push_back(entry.first);
    } else {
      entry.second.Multiply(x);
    }
  }
  for (const auto& labels : doomed) RemoveTerm(labels);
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
  Clear();
  Sum(product);
}

void BinaryPolynomial::Sum(const BinaryPolynomial& other) {
  // When other is this polynomial every coefficient doubles; no term is added or
  // removed, so the walk stays valid.
  for (const auto& entry : other.terms_) AddTerm(BinaryPolynomialTerm(entry.second));
}

void BinaryPolynomial::Power(uint32_t n) {
  if (n == 0) {
    Clear();
    SetConstantTerm(1.0);
    return;
  }
  if (n == 1 || terms_.empty()) return;
  const BinaryPolynomial base(*this);
  for (uint32_t k = 1; k < n; ++k) Multiply(base);
}

// --- Text form and serialisation ------------------------------------------------

std::string BinaryPolynomial::ToString(bool meta_data) const {
  std::ostringstream out;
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

  terms_.swap(terms);
  ++modification_count_;
  var_frequency_.swap(counts);
  vars_sorted_ = false;
  return true;
}

}  // namespace oxa
