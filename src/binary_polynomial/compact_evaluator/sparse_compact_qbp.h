// SparseCompactQBP: the compact form of a quadratic binary polynomial kept as
// its non-zero cells instead of a dense n x n matrix, for work whose cost must
// follow the number of terms.
//
// It numbers the unfixed variables and folds the fixed values exactly as
// CompactQBP does, and every cell receives the same coefficients in the same
// order, so each value is bit for bit the value of the dense form's cell.
// Off-diagonal cells that come out exactly zero are left out; the diagonal is
// kept whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../../support/large_page_allocator.h"

namespace oxa {

class QuadraticBinaryPolynomial;

class SparseCompactQBP {
 public:
  // One off-diagonal cell by compact labels, i < j.
  struct Cell {
    uint32_t i;
    uint32_t j;
    double value;
  };
  using Cells = std::vector<Cell, LargePageAllocator<Cell>>;

  // Throws std::invalid_argument "QUBO is degree zero." when the polynomial has
  // no term at all, like the dense form.
  explicit SparseCompactQBP(const QuadraticBinaryPolynomial& polynomial);

  size_t GetNumCompactVars() const { return compact_to_loose_.size(); }
  // Throws std::out_of_range "SparseCompactQBP::CompactToLoose invalid index".
  uint32_t CompactToLoose(uint32_t compact_i) const;
  double GetConstantValue() const { return constant_value_; }
  // The linear coefficient of each compact label.
  const std::vector<double>& GetDiagonal() const { return diagonal_; }
  // The non-zero off-diagonal cells, ordered by (i, j).
  const Cells& GetCells() const { return cells_; }

  // Scales the constant and every cell as CompactQBP::Multiply does.
  void Multiply(double factor);

 private:
  std::vector<uint32_t> compact_to_loose_;
  std::vector<double> diagonal_;
  Cells cells_;
  double constant_value_ = 0.0;
};

}  // namespace oxa
