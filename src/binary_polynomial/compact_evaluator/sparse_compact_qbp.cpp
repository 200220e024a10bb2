// SparseCompactQBP: laying the terms out by compact labels and summing each
// cell's coefficients in the order the dense form adds them.
#include "binary_polynomial/compact_evaluator/sparse_compact_qbp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "binary_polynomial/compact_evaluator/fixed_value_folding.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "support/error_helpers.h"

namespace oxa {
namespace {

// Coefficients of magnitude at most 2^-52 count as zero; NaN counts as zero too.
bool IsNonZero(double value) { return std::fabs(value) > std::numeric_limits<double>::epsilon(); }

}  // namespace

SparseCompactQBP::SparseCompactQBP(const QuadraticBinaryPolynomial& polynomial) {
  if (polynomial.terms_.empty() && polynomial.buffer_.empty()) {
    throw std::invalid_argument("QUBO is degree zero.");
  }
  const auto& fixed = polynomial.GetFixedVariables();
  constant_value_ = polynomial.GetConstantTerm();
  compact_to_loose_.reserve(polynomial.variables_.size());
  for (const uint32_t label : polynomial.variables_) {
    if (fixed.empty() || fixed.count(label) == 0) compact_to_loose_.push_back(label);
  }
  compact_to_loose_.shrink_to_fit();
  const size_t n = compact_to_loose_.size();

  // The labels are ascending, so a compact label is found by bisection.
  const auto compact_of = [this](uint32_t label) {
    const auto it = std::lower_bound(compact_to_loose_.begin(), compact_to_loose_.end(), label);
    if (it == compact_to_loose_.end() || *it != label) {
      util::LogicError("Term label is not a variable of the polynomial.", "SparseCompactQBP");
    }
    return static_cast<uint32_t>(it - compact_to_loose_.begin());
  };

  // Every contribution in the order the dense form adds it: pending terms
  // first, then merged ones.
  std::vector<Cell> contributions;
  contributions.reserve(polynomial.buffer_.size() + polynomial.terms_.size());
  const auto lay = [&](double coefficient, uint32_t loose_i, uint32_t loose_j) {
    if (!IsNonZero(coefficient)) return;
    const FoldedTerm folded = FoldTerm(fixed, loose_i, loose_j);
    if (folded.target == FoldedTerm::Target::kConstant) {
      constant_value_ += coefficient;
    } else if (folded.target == FoldedTerm::Target::kCell) {
      uint32_t ci = compact_of(folded.i);
      uint32_t cj = compact_of(folded.j);
      if (ci > cj) std::swap(ci, cj);
      contributions.push_back({ci, cj, coefficient});
    }
  };
  for (const auto& term : polynomial.buffer_) lay(term.coefficient_, term.i_, term.j_);
  for (const auto& [key, coefficient] : polynomial.terms_) lay(coefficient, key.first, key.second);

  // Group by row and then by column, each step stable, so that every cell's
  // contributions keep their order; then sum each cell from 0.0 as the dense
  // form does.
  std::vector<size_t> start(n + 1, 0);
  for (const Cell& c : contributions) ++start[c.i + 1];
  for (size_t k = 0; k < n; ++k) start[k + 1] += start[k];
  std::vector<Cell> by_row(contributions.size());
  {
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (const Cell& c : contributions) by_row[next[c.i]++] = c;
  }
  contributions.clear();
  contributions.shrink_to_fit();
  const auto by_column = [](const Cell& a, const Cell& b) { return a.j < b.j; };
  diagonal_.assign(n, 0.0);
  for (size_t row = 0; row < n; ++row) {
    const auto first = by_row.begin() + static_cast<std::ptrdiff_t>(start[row]);
    const auto last = by_row.begin() + static_cast<std::ptrdiff_t>(start[row + 1]);
    if (!std::is_sorted(first, last, by_column)) std::stable_sort(first, last, by_column);
    for (auto it = first; it != last;) {
      const uint32_t column = it->j;
      double sum = 0.0;
      for (; it != last && it->j == column; ++it) sum += it->value;
      if (column == row) {
        diagonal_[row] = sum;
      } else if (sum != 0.0) {  // NaN stays
        cells_.push_back({static_cast<uint32_t>(row), column, sum});
      }
    }
  }
  cells_.shrink_to_fit();
}

uint32_t SparseCompactQBP::CompactToLoose(uint32_t compact_i) const {
  if (compact_i >= compact_to_loose_.size()) {
    throw std::out_of_range("SparseCompactQBP::CompactToLoose invalid index");
  }
  return compact_to_loose_[compact_i];
}

void SparseCompactQBP::Multiply(double factor) {
  if (std::fabs(factor - 1.0) <= std::numeric_limits<double>::epsilon()) return;
  if (std::fabs(factor) <= std::numeric_limits<double>::epsilon()) factor = 0.0;
  constant_value_ = factor * constant_value_;
  for (double& value : diagonal_) value = factor * value;
  for (Cell& cell : cells_) cell.value = factor * cell.value;
}

}  // namespace oxa
