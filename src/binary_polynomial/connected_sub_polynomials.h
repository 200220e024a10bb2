// Split of a quadratic binary polynomial into its connected sub-polynomials:
// the parts whose variables are linked by non-zero quadratic terms.
#pragma once

#include <memory>
#include <vector>

#include "quadratic_binary_polynomial.h"

namespace oxa {

// The parts in ascending order of their smallest label. The polynomial is seen
// as its compact form: the unfixed variables, pending and merged terms summed,
// the fixed values folded in. A part holds the linear terms of its variables
// and each quadratic term among them once, added in breadth-first order of the
// variables; it has no constant and no fixed variables. A variable without a
// non-zero coefficient forms a part of its own without terms; when every
// variable is fixed there is no part. Throws std::invalid_argument "QUBO is
// degree zero." for a polynomial without terms. Merges the pending terms
// (unless every variable is fixed); nothing else of the polynomial changes.
std::vector<QuadraticBinaryPolynomial> GetConnectedSubPolynomials(
    QuadraticBinaryPolynomial& polynomial);

// The same parts, each copied into a new shared polynomial.
std::vector<std::shared_ptr<QuadraticBinaryPolynomial>> GetConnectedSubPolynomials2(
    QuadraticBinaryPolynomial& polynomial);

}  // namespace oxa
