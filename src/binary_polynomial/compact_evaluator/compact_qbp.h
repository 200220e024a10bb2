// CompactQBP: a quadratic binary polynomial laid out as a dense symmetric n x n
// coefficient matrix over the contiguous compact labels 0..n-1, with the maps
// between compact labels and the polynomial's own (loose) labels.
//
// The diagonal holds the linear coefficients; a quadratic coefficient is stored
// whole in both mirrored cells. Built from a polynomial, the unfixed variables
// are numbered in ascending label order and the fixed values are folded into
// the matrix and the constant, so fixed variables have no compact label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace oxa {

class QuadraticBinaryPolynomial;
class PolynomialWriter;

class CompactQBP {
 public:
  // Lays the polynomial out without merging its pending terms; throws
  // std::invalid_argument "QUBO is degree zero." when it has no term at all,
  // then std::runtime_error, before anything is laid out, when the machine
  // cannot hold the table (support/dense_table_check.h).
  explicit CompactQBP(const QuadraticBinaryPolynomial& polynomial);

  // Takes ready-made parts over (as the polynomial reader has them). Every
  // matrix row needs a label; a label given twice keeps its first row.
  CompactQBP(std::vector<std::vector<double>>&& matrix, double constant,
             std::vector<uint32_t>&& compact_to_loose, std::unordered_map<uint32_t, bool>&& fixed);

  CompactQBP(const CompactQBP& other) = default;
  CompactQBP(CompactQBP&& other) = default;
  // What needs memory is copied aside before anything changes: one that runs
  // out of memory leaves this form as it was.
  CompactQBP& operator=(const CompactQBP& other);
  CompactQBP& operator=(CompactQBP&& other) = default;
  ~CompactQBP() = default;

  size_t GetNumCompactVars() const;
  double GetConstantValue() const;
  void SetConstantValue(double constant);
  const std::unordered_map<uint32_t, bool>& GetFixedVariables() const;

  // Access by compact labels; a label not below n throws std::out_of_range.
  double GetCompactCoefficient(uint32_t compact_i, uint32_t compact_j) const;
  void SetCompactCoefficient(double coefficient, uint32_t compact_i, uint32_t compact_j);

  // Access by loose labels; a label without a compact label (not a variable, or
  // fixed) passes on the std::out_of_range of the map look-up.
  double GetLooseCoefficient(uint32_t loose_i, uint32_t loose_j) const;
  void SetLooseCoefficient(double coefficient, uint32_t loose_i, uint32_t loose_j);

  uint32_t LooseToCompact(uint32_t loose_i) const;
  uint32_t CompactToLoose(uint32_t compact_i) const;

  // The n contiguous values of one row.
  const double* GetCompactRow(uint32_t compact_i) const;

  // Scales the constant and every cell; a factor within 2^-52 of 1 is a no-op
  // and one within 2^-52 of 0 counts as exactly 0.0.
  void Multiply(double factor);

  // 2 when some off-diagonal cell is non-zero, else 1; constant time.
  size_t GetDegree() const;

  std::string ToString(bool meta_data) const;

  // values[k] is the value of compact label k; needs at least n values.
  std::map<uint32_t, bool> ConvertCompactConfiguration(const std::vector<bool>& values) const;

  // n values by compact label; strict demands exactly the form's variables.
  std::vector<bool> ConvertLooseConfiguration(const std::map<uint32_t, bool>& configuration,
                                              bool strict) const;

 private:
  // The writer stores the label list as it stands.
  friend class PolynomialWriter;

  // What GetDegree and Multiply need of the cells (i, j) with i < j < n: how
  // many pass the zero test, a floor under the magnitudes of those, and a
  // ceiling over the magnitudes of the "tiny" ones that fail it without being 0
  // or NaN. The bounds may be loose but never cut a cell off. A move hands them
  // over and leaves the source with none, as it leaves it without rows.
  struct UpperCells {
    size_t non_zero = 0;
    double non_zero_floor = std::numeric_limits<double>::infinity();
    double tiny_ceiling = 0.0;

    UpperCells() = default;
    UpperCells(const UpperCells& other) = default;
    UpperCells& operator=(const UpperCells& other) = default;
    UpperCells(UpperCells&& other) noexcept : UpperCells(other) { other.Clear(); }
    UpperCells& operator=(UpperCells&& other) noexcept {
      *this = static_cast<const UpperCells&>(other);
      other.Clear();
      return *this;
    }
    ~UpperCells() = default;

    // No cell passes the test and none is tiny.
    void Clear() {
      non_zero = 0;
      non_zero_floor = std::numeric_limits<double>::infinity();
      tiny_ceiling = 0.0;
    }
    // Follows one of the cells from `before` to `after`: the count, and the
    // bounds widened to take `after` in.
    void Track(double before, double after);
  };

  // Adds a term of the source polynomial, its fixed values folded in. Inline,
  // so that the constructor's loops keep upper_cells out of memory.
  inline void AddTerm(double coefficient, uint32_t loose_i, uint32_t loose_j,
                      UpperCells& upper_cells);
  uint32_t CompactOfTermLabel(uint32_t loose_i) const;

  // The cell above the diagonal of the pair (i, j), i != j.
  double UpperCell(uint32_t compact_i, uint32_t compact_j) const;
  // The count and the tightest bounds, by a scan of the cells.
  UpperCells ScanUpperCells() const;

  std::vector<std::vector<double>> coefficient_matrix_;
  std::vector<uint32_t> compact_to_loose_;
  std::unordered_map<uint32_t, uint32_t> loose_to_compact_;
  double constant_value_ = 0.0;
  std::unordered_map<uint32_t, bool> fixed_variables_;
  // Kept by every write of the matrix, so that GetDegree does not scan the n^2
  // cells of a linear form on every call, and Multiply sees from the bounds,
  // unless they come near the zero test, that no cell crosses it.
  UpperCells upper_cells_;
};

}  // namespace oxa
