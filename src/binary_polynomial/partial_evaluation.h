// Partial evaluation of a quadratic binary polynomial: the variables that a
// configuration assigns are replaced by their values, the others stay.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "quadratic_binary_polynomial.h"

namespace oxa {

// A new polynomial with the assigned variables substituted: a term with a
// variable set to false vanishes, a variable set to true drops out of its term
// (a term whose variables are all true adds to the constant). Labels that are
// not variables are ignored; fixed values are neither applied nor copied. The
// polynomial's pending terms are merged, nothing else of it changes.
std::unique_ptr<QuadraticBinaryPolynomial> ReducePolynomialByConfiguration(
    QuadraticBinaryPolynomial& polynomial, const std::map<uint32_t, bool>& configuration);

}  // namespace oxa
