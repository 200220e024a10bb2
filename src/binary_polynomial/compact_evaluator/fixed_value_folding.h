// FoldTerm: where a term c * x_i * x_j of a quadratic polynomial lands once the
// polynomial's fixed values are folded in. The compact form and the split into
// connected sub-polynomials both lay terms out this way, so they share it.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace oxa {

struct FoldedTerm {
  enum class Target {
    kNothing,   // a label fixed to 0: the term vanishes
    kConstant,  // every label fixed to 1: the coefficient adds to the constant
    kCell,      // the cell (i, j) of the free labels; i == j for a linear term
  };
  Target target;
  uint32_t i;
  uint32_t j;
};

// A label fixed to 1 drops out of its term, which then lands on the diagonal of
// the other label; a term of two free labels keeps its cell.
FoldedTerm FoldTerm(const std::unordered_map<uint32_t, bool>& fixed, uint32_t i, uint32_t j);

}  // namespace oxa
