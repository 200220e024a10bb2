// Partial evaluation: one pass over the merged terms, two configuration
// look-ups per term.
#include "binary_polynomial/partial_evaluation.h"

#include <utility>

namespace oxa {

std::unique_ptr<QuadraticBinaryPolynomial> ReducePolynomialByConfiguration(
    QuadraticBinaryPolynomial& polynomial, const std::map<uint32_t, bool>& configuration) {
  QuadraticBinaryPolynomial result;
  result.AddConstantTerm(polynomial.GetConstantTerm());

  const auto unassigned = configuration.end();
  const auto end = polynomial.cend();  // merges the pending terms
  for (auto term = polynomial.cbegin(); term != end; ++term) {
    const uint32_t i = term->first.first;
    const uint32_t j = term->first.second;
    const double coefficient = term->second;
    const auto value_i = configuration.find(i);
    const auto value_j = configuration.find(j);
    const bool i_set = value_i != unassigned;
    const bool j_set = value_j != unassigned;
    // A variable set to false makes the whole term vanish.
    if ((i_set && !value_i->second) || (j_set && !value_j->second)) continue;
    if (i_set && j_set) {
      result.AddConstantTerm(coefficient);
    } else if (i_set) {
      result.AddTerm(coefficient, j, j);
    } else if (j_set) {
      result.AddTerm(coefficient, i, i);
    } else {
      result.AddTerm(coefficient, i, j);
    }
  }
  return std::make_unique<QuadraticBinaryPolynomial>(std::move(result));
}

}  // namespace oxa
