// One monomial of a polynomial of any degree: construction, coefficient changes
// and the printed form.
#include "binary_polynomial/binary_polynomial_term.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include <utility>

#include "support/error_helpers.h"

namespace oxa {

// Example: coefficient 2 with labels {3, 1, 3} and presorted false gives labels {1, 3} and degree
// 2. A coefficient of exactly 0.0 (or -0.0) gives the zero term, whatever labels were passed.
BinaryPolynomialTerm::BinaryPolynomialTerm(double coefficient, std::vector<uint32_t>&& var_list,
                                           bool presorted)
    : var_list_(std::move(var_list)), coefficient_(coefficient), degree_(0) {
  if (coefficient_ == 0.0) {
    var_list_.clear();
    return;
  }
  if (var_list_.empty()) return;
  // With presorted true the list is kept as passed, so any repeats in it would stay and count in
  // the degree.
  if (!presorted) {
    std::sort(var_list_.begin(), var_list_.end());
    var_list_.erase(std::unique(var_list_.begin(), var_list_.end()), var_list_.end());
  }
  degree_ = var_list_.size();
}

BinaryPolynomialTerm::BinaryPolynomialTerm(const BinaryPolynomialTerm& other) = default;

BinaryPolynomialTerm::BinaryPolynomialTerm(BinaryPolynomialTerm&& other) noexcept
    : var_list_(std::move(other.var_list_)),
      coefficient_(other.coefficient_),
      degree_(other.degree_) {
  // A moved-from vector is only valid, not known to be empty, so it is cleared to make the zero
  // term.
  other.var_list_.clear();
  other.coefficient_ = 0.0;
  other.degree_ = 0;
}

BinaryPolynomialTerm::~BinaryPolynomialTerm() = default;

void BinaryPolynomialTerm::set_coefficient(double coefficient) {
  // NaN never compares equal, so a NaN coefficient is always stored.
  if (coefficient == coefficient_) return;
  if (coefficient == 0.0) {
    coefficient_ = 0.0;
    degree_ = 0;
    var_list_.clear();
    return;
  }
  coefficient_ = coefficient;
}

// A factor of 0.0 makes the zero term, through set_coefficient.
void BinaryPolynomialTerm::Multiply(double factor) { set_coefficient(factor * coefficient_); }

std::string BinaryPolynomialTerm::ToString() const {
  std::ostringstream out;
  util::RaiseStreamFailures(out);
  // The same text whatever global locale the host program set (no digit
  // grouping, a decimal point).
  out.imbue(std::locale::classic());
  // Coefficient -1 with labels {4} prints "- x_4". Coefficient 3 with {1, 2} prints "3 x_1 x_2". A
  // constant 1 still prints "1", since the magnitude is skipped only when labels follow.
  if (coefficient_ < 0.0) out << "- ";
  const double magnitude = std::fabs(coefficient_);
  if (!(magnitude == 1.0 && degree_ > 0)) out << magnitude;
  if (degree_ > 0 && magnitude != 1.0) out << " ";
  for (size_t k = 0; k < var_list_.size(); ++k) {
    if (k > 0) out << " ";
    out << "x_" << var_list_[k];
  }
  return out.str();
}

// Sorted, repeat-free lists make equal label sets compare equal.
bool IsSameTerm::operator()(const BinaryPolynomialTerm& a, const BinaryPolynomialTerm& b) const {
  return a.var_list() == b.var_list();
}

}  // namespace oxa
