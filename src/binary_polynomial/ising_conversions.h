// Conversions between Ising models (spins s in {-1, +1}) and quadratic binary
// polynomials (x in {0, 1}) under s = 2x - 1, so that both take the same value
// on corresponding assignments. Each builds a new object; fixed variables of a
// polynomial are neither read nor produced.
#pragma once

#include <memory>

#include "ising_model.h"
#include "quadratic_binary_polynomial.h"

namespace oxa {

// Quadratic coefficients 4·J_ab, linear coefficients 2·h_a - 2·(sum of the
// couplings of a), constant c - (sum of h) + (sum of J). Coefficients that come
// out exactly 0.0 are not added.
std::unique_ptr<QuadraticBinaryPolynomial> QBPFromIsing(const IsingModel& model);

// J_ab = w_ab / 4, h_a = w_aa / 2 + (sum of the quadratic coefficients of a) / 4,
// constant c + (sum of w_aa) / 2 + (sum of w_ab) / 4. Couplings and fields that
// come out exactly 0.0 get no entry. Non-const because reading the polynomial
// merges its pending terms; it is not changed otherwise.
std::unique_ptr<IsingModel> IsingFromQBP(QuadraticBinaryPolynomial& polynomial);

}  // namespace oxa
