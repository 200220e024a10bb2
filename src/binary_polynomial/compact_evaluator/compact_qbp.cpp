// CompactQBP: building the dense form from a polynomial or from parts, cell
// access by compact and loose labels, scaling, degree (from a count of the
// non-zero cells above the diagonal that every write of the matrix keeps), text
// form and the conversions of configurations between the two kinds of label.
#include "binary_polynomial/compact_evaluator/compact_qbp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "binary_polynomial/compact_evaluator/fixed_value_folding.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "support/dense_table_check.h"
#include "support/error_helpers.h"

namespace oxa {
namespace {

// Coefficients of magnitude at most 2^-52 count as zero; NaN counts as zero too.
constexpr double kZeroTolerance = std::numeric_limits<double>::epsilon();

bool IsNonZero(double value) { return std::fabs(value) > kZeroTolerance; }

// Where the row-length assertion of GetCompactRow reports itself.
constexpr const char* kAssertFile = "src/binary_polynomial/compact_evaluator/compact_qbp";
constexpr unsigned int kAssertLine = 168;

}  // namespace

CompactQBP::CompactQBP(const QuadraticBinaryPolynomial& polynomial)
    : fixed_variables_(polynomial.GetFixedVariables()) {
  if (polynomial.terms_.empty() && polynomial.buffer_.empty()) {
    throw std::invalid_argument("QUBO is degree zero.");
  }
  constant_value_ = polynomial.GetConstantTerm();

  // A table this machine cannot hold is refused before anything is laid out.
  // n is counted (a fixed label that is no variable takes no row) rather than
  // derived from the sizes of the two sets.
  size_t unfixed = polynomial.variables_.size();
  for (const auto& fixed : fixed_variables_) unfixed -= polynomial.variables_.count(fixed.first);
  util::CheckDenseTable(unfixed, sizeof(double), "CompactQBP");

  // Number the unfixed variables in ascending label order.
  compact_to_loose_.reserve(polynomial.variables_.size());
  loose_to_compact_.reserve(polynomial.variables_.size());
  uint32_t next = 0;
  for (const auto& [label, links] : polynomial.variables_) {
    if (!fixed_variables_.empty() && fixed_variables_.count(label) != 0) continue;
    loose_to_compact_.emplace(label, next);
    compact_to_loose_.push_back(label);
    ++next;
  }
  compact_to_loose_.shrink_to_fit();

  const size_t n = compact_to_loose_.size();
  coefficient_matrix_.assign(n, std::vector<double>(n, 0.0));

  // Pending terms first, then merged ones: a pair present in both sums up.
  // The cells are followed in a local, which the compiler can keep out of
  // memory while the matrix is written.
  UpperCells upper_cells;
  for (const auto& term : polynomial.buffer_) {
    AddTerm(term.coefficient_, term.i_, term.j_, upper_cells);
  }
  for (const auto& [key, coefficient] : polynomial.terms_) {
    AddTerm(coefficient, key.first, key.second, upper_cells);
  }
  upper_cells_ = upper_cells;
}

CompactQBP::CompactQBP(std::vector<std::vector<double>>&& matrix, double constant,
                       std::vector<uint32_t>&& compact_to_loose,
                       std::unordered_map<uint32_t, bool>&& fixed) {
  // Every access is bounded by the label count, so anything but an n x n
  // matrix with n labels would let a valid-looking index read past a row.
  const size_t rows = matrix.size();
  bool square = compact_to_loose.size() == rows;
  for (const auto& row : matrix) square = square && row.size() == rows;
  if (!square) {
    util::InvalidArgument("Compact form needs n rows of n values and n labels.", "CompactQBP");
  }
  coefficient_matrix_ = std::move(matrix);
  constant_value_ = constant;
  compact_to_loose_ = std::move(compact_to_loose);
  fixed_variables_ = std::move(fixed);
  loose_to_compact_.reserve(rows);
  for (size_t k = 0; k < rows; ++k) {
    loose_to_compact_.emplace(compact_to_loose_[k], static_cast<uint32_t>(k));  // first row wins
  }
  // The matrix is taken as given: only its upper cells count, whatever the
  // lower ones hold.
  upper_cells_ = ScanUpperCells();
}

// Everything that needs memory is copied aside before anything changes. Rows
// of the same lengths as the source's take its values in place, which cannot
// fail and spares a new table as large as the old one; other rows are copied
// aside as well.
CompactQBP& CompactQBP::operator=(const CompactQBP& other) {
  if (this == &other) return *this;
  std::vector<uint32_t> compact_to_loose(other.compact_to_loose_);
  std::unordered_map<uint32_t, uint32_t> loose_to_compact(other.loose_to_compact_);
  std::unordered_map<uint32_t, bool> fixed_variables(other.fixed_variables_);
  const auto same_length = [](const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size();
  };
  if (coefficient_matrix_.size() == other.coefficient_matrix_.size() &&
      std::equal(coefficient_matrix_.begin(), coefficient_matrix_.end(),
                 other.coefficient_matrix_.begin(), same_length)) {
    for (size_t i = 0; i < coefficient_matrix_.size(); ++i) {
      std::copy(other.coefficient_matrix_[i].begin(), other.coefficient_matrix_[i].end(),
                coefficient_matrix_[i].begin());
    }
  } else {
    std::vector<std::vector<double>> matrix(other.coefficient_matrix_);
    coefficient_matrix_.swap(matrix);
  }
  compact_to_loose_.swap(compact_to_loose);
  loose_to_compact_.swap(loose_to_compact);
  constant_value_ = other.constant_value_;
  fixed_variables_.swap(fixed_variables);
  upper_cells_ = other.upper_cells_;
  return *this;
}

void CompactQBP::UpperCells::Track(double before, double after) {
  // The bounds are only stored when they move, which spares a run of writes
  // the wait on each other's stores.
  const double magnitude = std::fabs(after);
  if (magnitude > kZeroTolerance) {
    if (!IsNonZero(before)) ++non_zero;
    if (magnitude < non_zero_floor) non_zero_floor = magnitude;
  } else {
    if (IsNonZero(before)) --non_zero;
    if (magnitude != 0.0 && magnitude > tiny_ceiling) tiny_ceiling = magnitude;  // not NaN
  }
}

double CompactQBP::UpperCell(uint32_t compact_i, uint32_t compact_j) const {
  return coefficient_matrix_[std::min(compact_i, compact_j)][std::max(compact_i, compact_j)];
}

// Rows of another length than n are only left by a copy assignment that failed
// partway; the degree rests on the cells below n, as a scan for it always read.
CompactQBP::UpperCells CompactQBP::ScanUpperCells() const {
  const size_t n = compact_to_loose_.size();
  UpperCells cells;
  for (size_t i = 0; i < std::min(coefficient_matrix_.size(), n); ++i) {
    const std::vector<double>& row = coefficient_matrix_[i];
    for (size_t j = i + 1; j < std::min(row.size(), n); ++j) cells.Track(0.0, row[j]);
  }
  return cells;
}

uint32_t CompactQBP::CompactOfTermLabel(uint32_t loose_i) const {
  const auto found = loose_to_compact_.find(loose_i);
  if (found == loose_to_compact_.end()) {
    util::LogicError("Term label is not a variable of the polynomial.", "CompactQBP");
  }
  return found->second;
}

inline void CompactQBP::AddTerm(double coefficient, uint32_t loose_i, uint32_t loose_j,
                                UpperCells& upper_cells) {
  if (!IsNonZero(coefficient)) return;
  const FoldedTerm folded = FoldTerm(fixed_variables_, loose_i, loose_j);
  if (folded.target == FoldedTerm::Target::kConstant) {
    constant_value_ += coefficient;
  } else if (folded.target == FoldedTerm::Target::kCell) {
    const uint32_t ci = CompactOfTermLabel(folded.i);
    const uint32_t cj = CompactOfTermLabel(folded.j);
    if (ci == cj) {
      coefficient_matrix_[ci][ci] += coefficient;
    } else {
      // Both cells of a pair take the same sums from zero on, so the one this
      // term writes first, in the row it walks, tells what the upper one held.
      const double before = coefficient_matrix_[ci][cj];
      coefficient_matrix_[ci][cj] += coefficient;
      coefficient_matrix_[cj][ci] += coefficient;
      upper_cells.Track(before, before + coefficient);
    }
  }
}

size_t CompactQBP::GetNumCompactVars() const { return compact_to_loose_.size(); }

double CompactQBP::GetConstantValue() const { return constant_value_; }

void CompactQBP::SetConstantValue(double constant) { constant_value_ = constant; }

const std::unordered_map<uint32_t, bool>& CompactQBP::GetFixedVariables() const {
  return fixed_variables_;
}

double CompactQBP::GetCompactCoefficient(uint32_t compact_i, uint32_t compact_j) const {
  const size_t n = compact_to_loose_.size();
  if (compact_i >= n || compact_j >= n) {
    throw std::out_of_range("CompactQBP::GetCompactCoefficient invalid index");
  }
  return coefficient_matrix_[compact_i][compact_j];
}

void CompactQBP::SetCompactCoefficient(double coefficient, uint32_t compact_i, uint32_t compact_j) {
  const size_t n = compact_to_loose_.size();
  if (compact_i >= n || compact_j >= n) {
    util::OutOfRange("CompactQBP::SetCompactCoefficient invalid index", "SetCompactCoefficient");
  }
  if (compact_i != compact_j) upper_cells_.Track(UpperCell(compact_i, compact_j), coefficient);
  coefficient_matrix_[compact_i][compact_j] = coefficient;
  coefficient_matrix_[compact_j][compact_i] = coefficient;
}

double CompactQBP::GetLooseCoefficient(uint32_t loose_i, uint32_t loose_j) const {
  const uint32_t ci = loose_to_compact_.at(loose_i);
  const uint32_t cj = loose_to_compact_.at(loose_j);
  return coefficient_matrix_[ci][cj];
}

void CompactQBP::SetLooseCoefficient(double coefficient, uint32_t loose_i, uint32_t loose_j) {
  const uint32_t ci = loose_to_compact_.at(loose_i);
  const uint32_t cj = loose_to_compact_.at(loose_j);
  if (ci != cj) upper_cells_.Track(UpperCell(ci, cj), coefficient);
  coefficient_matrix_[ci][cj] = coefficient;
  coefficient_matrix_[cj][ci] = coefficient;
}

uint32_t CompactQBP::LooseToCompact(uint32_t loose_i) const { return loose_to_compact_.at(loose_i); }

uint32_t CompactQBP::CompactToLoose(uint32_t compact_i) const {
  if (compact_i >= compact_to_loose_.size()) {
    throw std::out_of_range("CompactQBP::CompactToLoose invalid index");
  }
  return compact_to_loose_[compact_i];
}

const double* CompactQBP::GetCompactRow(uint32_t compact_i) const {
  const size_t num_vars = compact_to_loose_.size();
  if (compact_i >= num_vars) throw std::out_of_range("CompactQBP::GetCompactRow invalid index");
  util::Assert(coefficient_matrix_[compact_i].size() == num_vars,
               "coefficient_matrix_[compact_i].size() == num_vars", "GetCompactRow", kAssertFile,
               kAssertLine);
  return coefficient_matrix_[compact_i].data();
}

void CompactQBP::Multiply(double factor) {
  if (std::fabs(factor - 1.0) <= kZeroTolerance) return;
  if (std::fabs(factor) <= kZeroTolerance) factor = 0.0;
  constant_value_ = factor * constant_value_;
  for (auto& row : coefficient_matrix_) {
    for (double& cell : row) cell = factor * cell;
  }
  // Scaling can move a cell across the zero test either way. A factor of 0 or
  // NaN leaves every cell 0 or NaN. Otherwise rounding keeps order, so the
  // scaled floor stays under every scaled non-zero cell and the scaled ceiling
  // over every scaled tiny one: when the first still passes the test and the
  // second still fails it, no cell crossed and the count stands. Bounds that
  // come near the test (or an infinite factor) have the cells counted again.
  const double magnitude = std::fabs(factor);
  const double floor = magnitude * upper_cells_.non_zero_floor;
  const double ceiling = magnitude * upper_cells_.tiny_ceiling;
  if (!(magnitude > 0.0)) {
    upper_cells_.Clear();
  } else if (IsNonZero(floor) && ceiling <= kZeroTolerance) {
    upper_cells_.non_zero_floor = floor;
    upper_cells_.tiny_ceiling = ceiling;
  } else {
    upper_cells_ = ScanUpperCells();
  }
}

size_t CompactQBP::GetDegree() const { return upper_cells_.non_zero != 0 ? 2 : 1; }

std::string CompactQBP::ToString(bool meta_data) const {
  const size_t rows = coefficient_matrix_.size();
  std::ostringstream body;
  util::RaiseStreamFailures(body);
  body.imbue(std::locale::classic());  // the text form reads back whatever locale the host set
  bool first = true;
  int degree = 0;
  uint64_t term_count = 0;
  std::vector<uint64_t> frequency(rows, 0);

  // Sign, then the magnitude unless it is 1 (within 2^-52).
  const auto write_coefficient = [&](double c) {
    if (!first && c > 0) body << "+ ";
    if (c < 0) body << "- ";
    if (std::fabs(std::fabs(c) - 1.0) > kZeroTolerance) body << std::fabs(c) << " ";
  };

  if (IsNonZero(constant_value_)) {
    if (constant_value_ < 0) body << "- ";
    body << std::fabs(constant_value_) << " ";
    first = false;
    ++term_count;
  }
  for (size_t i = 0; i < rows; ++i) {
    const double c = coefficient_matrix_[i][i];
    if (!IsNonZero(c)) continue;
    write_coefficient(c);
    body << "x_" << compact_to_loose_[i] << " ";
    first = false;
    degree = 1;
    ++term_count;
    ++frequency[i];
  }
  for (size_t i = 0; i < rows; ++i) {
    for (size_t j = i + 1; j < rows; ++j) {
      const double c = coefficient_matrix_[i][j];
      if (!IsNonZero(c)) continue;
      write_coefficient(c);
      body << "x_" << compact_to_loose_[i] << " x_" << compact_to_loose_[j] << " ";
      first = false;
      degree = 2;
      ++term_count;
      ++frequency[i];
      ++frequency[j];
    }
  }

  std::string text = body.str();
  if (!text.empty()) text.pop_back();  // the blank behind the last term
  if (!meta_data) return text;

  std::ostringstream header;
  util::RaiseStreamFailures(header);
  header.imbue(std::locale::classic());
  header << "[degree = " << degree << ", var_count = " << rows << ", term_count = " << term_count
         << ", var_frequency = ";
  for (size_t k = 0; k < rows; ++k) {
    header << " (" << compact_to_loose_[k] << "," << frequency[k] << ")";
  }
  header << "]\n";
  return header.str() + text;
}

std::map<uint32_t, bool> CompactQBP::ConvertCompactConfiguration(
    const std::vector<bool>& values) const {
  const size_t n = compact_to_loose_.size();
  if (values.size() < n) {
    util::InvalidArgument("Configuration size does not match polynomial.",
                          "ConvertCompactConfiguration");
  }
  std::map<uint32_t, bool> configuration;
  for (size_t k = 0; k < n; ++k) configuration[compact_to_loose_[k]] = values[k];
  return configuration;
}

std::vector<bool> CompactQBP::ConvertLooseConfiguration(
    const std::map<uint32_t, bool>& configuration, bool strict) const {
  const size_t n = compact_to_loose_.size();
  if (strict && configuration.size() != n) {
    util::InvalidArgument("Configuration size does not match polynomial.",
                          "ConvertLooseConfiguration");
  }
  std::vector<bool> values(n, false);
  for (const auto& [label, value] : configuration) {
    const auto found = loose_to_compact_.find(label);
    if (found != loose_to_compact_.end()) {
      values[found->second] = value;
    } else if (strict) {
      throw std::out_of_range("CompactQBP::ConvertLooseConfiguration invalid index");
    }
  }
  return values;
}

}  // namespace oxa
