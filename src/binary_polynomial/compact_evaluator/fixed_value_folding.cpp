// Folding of fixed values into a term's place in the compact layout.
#include "binary_polynomial/compact_evaluator/fixed_value_folding.h"

namespace oxa {

// A fixed variable at true drops out of the product and one at false zeroes it. Example: i fixed
// true with j free yields the linear cell (j, j).
FoldedTerm FoldTerm(const std::unordered_map<uint32_t, bool>& fixed, uint32_t i, uint32_t j) {
  using Target = FoldedTerm::Target;
  // No fixed variables, so the term keeps its own cell.
  if (fixed.empty()) return {Target::kCell, i, j};
  const auto fixed_i = fixed.find(i);
  const auto fixed_j = fixed.find(j);
  const bool i_fixed = fixed_i != fixed.end();
  const bool j_fixed = fixed_j != fixed.end();
  if (i_fixed && j_fixed) {
    return {fixed_i->second && fixed_j->second ? Target::kConstant : Target::kNothing, i, j};
  }
  if (i_fixed) return {fixed_i->second ? Target::kCell : Target::kNothing, j, j};
  if (j_fixed) return {fixed_j->second ? Target::kCell : Target::kNothing, i, i};
  return {Target::kCell, i, j};
}

}  // namespace oxa
