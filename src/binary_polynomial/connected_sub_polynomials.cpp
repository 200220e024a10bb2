// Split into connected sub-polynomials, worked on the terms rather than on the
// dense compact matrix: a sparse polynomial of 100,000 variables would need an
// 80 GB matrix. The cells are summed in the order in which the compact form
// sums them (pending terms, then merged ones, fixed values folded alike), so
// the parts, their term order and their coefficients are those of a walk over
// the compact matrix's rows.
#include "binary_polynomial/connected_sub_polynomials.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "binary_polynomial/compact_evaluator/fixed_value_folding.h"
#include "support/error_helpers.h"

namespace oxa {
namespace {

constexpr double kZeroTolerance = std::numeric_limits<double>::epsilon();

// One contribution to a cell of the compact matrix, row <= column.
struct CellTerm {
  uint32_t row;
  uint32_t column;
  double coefficient;
};

// A non-zero cell as seen from one row of the matrix.
struct Neighbour {
  uint32_t column;
  double coefficient;
};

// The unfixed variables numbered in ascending label order, and the folding of
// the polynomial's terms into cell contributions.
class CellCollector {
 public:
  // variables: the polynomial's labels in ascending order, as map keys.
  template <typename VariableMap>
  CellCollector(const VariableMap& variables, const std::unordered_map<uint32_t, bool>& fixed)
      : fixed_(fixed) {
    compact_to_loose_.reserve(variables.size());
    for (const auto& [label, links] : variables) {
      if (!fixed_.empty() && fixed_.count(label) != 0) continue;
      compact_to_loose_.push_back(label);
    }
  }

  void Add(double coefficient, uint32_t i, uint32_t j) {
    if (!(std::fabs(coefficient) > kZeroTolerance)) return;
    // Only the cells matter here: what would fold into the constant is dropped.
    const FoldedTerm folded = FoldTerm(fixed_, i, j);
    if (folded.target != FoldedTerm::Target::kCell) return;
    // Compact numbers follow the label order, so i <= j gives row <= column.
    cells_.push_back({CompactOf(folded.i), CompactOf(folded.j), coefficient});
  }

  const std::vector<uint32_t>& compact_to_loose() const { return compact_to_loose_; }
  std::vector<CellTerm>& cells() { return cells_; }

 private:
  uint32_t CompactOf(uint32_t label) const {
    const auto found = std::lower_bound(compact_to_loose_.begin(), compact_to_loose_.end(), label);
    if (found == compact_to_loose_.end() || *found != label) {
      util::LogicError("Term label is not a variable of the polynomial.",
                       "GetConnectedSubPolynomials");
    }
    return static_cast<uint32_t>(found - compact_to_loose_.begin());
  }

  const std::unordered_map<uint32_t, bool>& fixed_;
  std::vector<uint32_t> compact_to_loose_;
  std::vector<CellTerm> cells_;
};

// Sums the contributions of each cell in their original order and lists the
// cells that are not exactly 0.0 (NaN included) by row, columns ascending, each
// off-diagonal cell under both of its rows.
void BuildRows(std::vector<CellTerm>& cells, size_t n, std::vector<size_t>& row_start,
               std::vector<Neighbour>& neighbours) {
  std::stable_sort(cells.begin(), cells.end(), [](const CellTerm& a, const CellTerm& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  std::vector<CellTerm> sums;
  for (size_t k = 0; k < cells.size();) {
    double sum = 0.0;
    size_t end = k;
    for (; end < cells.size() && cells[end].row == cells[k].row &&
           cells[end].column == cells[k].column;
         ++end) {
      sum += cells[end].coefficient;
    }
    if (sum != 0.0) sums.push_back({cells[k].row, cells[k].column, sum});
    k = end;
  }
  cells.clear();
  cells.shrink_to_fit();

  std::vector<size_t> count(n + 1, 0);
  for (const CellTerm& cell : sums) {
    ++count[cell.row];
    if (cell.row != cell.column) ++count[cell.column];
  }
  row_start.assign(n + 1, 0);
  for (size_t r = 0; r < n; ++r) row_start[r + 1] = row_start[r] + count[r];
  neighbours.resize(row_start[n]);
  // Walking the cells by (row, column), row r first receives its cells (q, r)
  // with q < r in ascending q, then its own (r, c) with c >= r: sorted rows.
  std::vector<size_t> next(row_start.begin(), row_start.end() - 1);
  for (const CellTerm& cell : sums) {
    neighbours[next[cell.row]++] = {cell.column, cell.coefficient};
    if (cell.row != cell.column) neighbours[next[cell.column]++] = {cell.row, cell.coefficient};
  }
}

}  // namespace

std::vector<QuadraticBinaryPolynomial> GetConnectedSubPolynomials(
    QuadraticBinaryPolynomial& polynomial) {
  if (polynomial.terms_.empty() && polynomial.buffer_.empty()) {
    throw std::invalid_argument("QUBO is degree zero.");
  }
  CellCollector collector(polynomial.variables_, polynomial.fixed_variables_);
  collector.cells().reserve(polynomial.buffer_.size() + polynomial.terms_.size());
  for (const auto& term : polynomial.buffer_) collector.Add(term.coefficient_, term.i_, term.j_);
  for (const auto& [key, coefficient] : polynomial.terms_) {
    collector.Add(coefficient, key.first, key.second);
  }
  const std::vector<uint32_t>& compact_to_loose = collector.compact_to_loose();
  const size_t n = compact_to_loose.size();
  std::vector<QuadraticBinaryPolynomial> parts;
  if (n == 0) return parts;

  polynomial.FlushBuffer();  // the cells are taken; merging changes none of them

  std::vector<size_t> row_start;
  std::vector<Neighbour> neighbours;
  BuildRows(collector.cells(), n, row_start, neighbours);

  // Breadth-first from the smallest unvisited number; a number may be queued
  // more than once, later copies are skipped.
  std::vector<char> visited(n, 0);
  std::vector<uint32_t> queue;
  QuadraticBinaryPolynomial current;
  for (uint32_t start = 0; start < n; ++start) {
    if (visited[start]) continue;
    queue.assign(1, start);
    for (size_t head = 0; head < queue.size(); ++head) {
      const uint32_t u = queue[head];
      if (visited[u]) continue;
      visited[u] = 1;
      for (size_t e = row_start[u]; e < row_start[u + 1]; ++e) {
        const Neighbour& cell = neighbours[e];
        if (cell.column >= u) {
          current.AddTerm(cell.coefficient, compact_to_loose[u], compact_to_loose[cell.column]);
        }
        if (cell.column != u && !visited[cell.column]) queue.push_back(cell.column);
      }
    }
    parts.push_back(std::move(current));
    current = QuadraticBinaryPolynomial();
  }
  return parts;
}

std::vector<std::shared_ptr<QuadraticBinaryPolynomial>> GetConnectedSubPolynomials2(
    QuadraticBinaryPolynomial& polynomial) {
  const std::vector<QuadraticBinaryPolynomial> parts = GetConnectedSubPolynomials(polynomial);
  std::vector<std::shared_ptr<QuadraticBinaryPolynomial>> shared;
  shared.reserve(parts.size());
  for (const auto& part : parts) shared.push_back(std::make_shared<QuadraticBinaryPolynomial>(part));
  return shared;
}

}  // namespace oxa
