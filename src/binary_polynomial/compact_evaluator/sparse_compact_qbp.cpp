// SparseCompactQBP: laying the terms out by compact labels and summing each
// cell's coefficients in the order the dense form adds them.
#include "binary_polynomial/compact_evaluator/sparse_compact_qbp.h"

#include <algorithm>
#include <climits>
#include <cstdint>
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
  for (const auto& [label, links] : polynomial.variables_) {
    if (fixed.empty() || fixed.count(label) == 0) compact_to_loose_.push_back(label);
  }
  compact_to_loose_.shrink_to_fit();
  const size_t n = compact_to_loose_.size();

  // Compact labels by loose label: a table when the labels are not much
  // sparser than the variables, else bisection of the ascending labels.
  const uint32_t largest = polynomial.variables_.empty() ? 0 : polynomial.variables_.rbegin()->first;
  std::vector<uint32_t> table;
  if (static_cast<size_t>(largest) <= 8 * polynomial.variables_.size() + 1024) {
    table.assign(static_cast<size_t>(largest) + 1, UINT32_MAX);
    for (size_t k = 0; k < n; ++k) table[compact_to_loose_[k]] = static_cast<uint32_t>(k);
  }
  const auto compact_of = [this, &table](uint32_t label) {
    uint32_t compact = UINT32_MAX;
    if (!table.empty()) {
      if (label < table.size()) compact = table[label];
    } else {
      const auto it = std::lower_bound(compact_to_loose_.begin(), compact_to_loose_.end(), label);
      if (it != compact_to_loose_.end() && *it == label) {
        compact = static_cast<uint32_t>(it - compact_to_loose_.begin());
      }
    }
    if (compact == UINT32_MAX) {
      util::LogicError("Term label is not a variable of the polynomial.", "SparseCompactQBP");
    }
    return compact;
  };

  // Every contribution in the order the dense form adds it: pending terms
  // first, then merged ones. Each cell is summed from 0.0 in that order.
  Cells contributions;
  bool ordered = true;  // so far every contribution came at or after the last cell
  const auto by_cell = [](const Cell& a, const Cell& b) {
    return a.i != b.i ? a.i < b.i : a.j < b.j;
  };
  // Contributions that arrive ordered by cell (merged terms without fixed
  // values do) are summed on the fly; at the first one out of order the
  // contributions are collected instead and grouped afterwards.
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
      const Cell cell{ci, cj, coefficient};
      if (ordered && !contributions.empty() && by_cell(cell, contributions.back())) ordered = false;
      if (ordered && !contributions.empty() && !by_cell(contributions.back(), cell)) {
        contributions.back().value += coefficient;  // the same cell again
      } else {
        contributions.push_back(cell);
      }
    }
  };
  // Replays the laying out, collecting every contribution unsummed.
  const auto lay_all = [&]() {
    for (const auto& term : polynomial.buffer_) lay(term.coefficient_, term.i_, term.j_);
    for (const auto& [key, coefficient] : polynomial.terms_) lay(coefficient, key.first, key.second);
  };
  const double constant = constant_value_;
  lay_all();
  if (!ordered) {
    contributions.clear();
    constant_value_ = constant;
    lay_all();  // with ordered false nothing is summed on the way
    std::vector<size_t> start(n + 1, 0);
    for (const Cell& c : contributions) ++start[c.i + 1];
    for (size_t k = 0; k < n; ++k) start[k + 1] += start[k];
    Cells by_row(contributions.size());
    {
      std::vector<size_t> next(start.begin(), start.end() - 1);
      for (const Cell& c : contributions) by_row[next[c.i]++] = c;
    }
    const auto by_column = [](const Cell& a, const Cell& b) { return a.j < b.j; };
    for (size_t row = 0; row < n; ++row) {
      const auto first = by_row.begin() + static_cast<std::ptrdiff_t>(start[row]);
      const auto last = by_row.begin() + static_cast<std::ptrdiff_t>(start[row + 1]);
      if (!std::is_sorted(first, last, by_column)) std::stable_sort(first, last, by_column);
    }
    // Sum the runs of equal cells in place.
    size_t kept = 0;
    for (size_t k = 0; k < by_row.size();) {
      Cell sum{by_row[k].i, by_row[k].j, 0.0};
      for (; k < by_row.size() && by_row[k].i == sum.i && by_row[k].j == sum.j; ++k) {
        sum.value += by_row[k].value;
      }
      by_row[kept++] = sum;
    }
    by_row.resize(kept);
    contributions = std::move(by_row);
  }

  // Now one summed entry per cell, ordered by cell: the diagonal apart, and
  // exact zeros of the other cells left out.
  diagonal_.assign(n, 0.0);
  size_t kept = 0;
  for (const Cell& cell : contributions) {
    if (cell.i == cell.j) {
      diagonal_[cell.i] = cell.value;
    } else if (cell.value != 0.0) {  // NaN stays
      contributions[kept++] = cell;
    }
  }
  contributions.resize(kept);
  if (kept < contributions.capacity() / 4 * 3) contributions.shrink_to_fit();
  cells_ = std::move(contributions);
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
