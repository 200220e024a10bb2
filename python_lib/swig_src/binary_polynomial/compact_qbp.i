// CompactQBP: a quadratic polynomial laid out densely over compact labels
// 0 .. var_count-1, with the maps to and from the polynomial's own (loose)
// labels; and its holder UPCompactQBP.
//
//   c = binary_polynomial.CompactQBP(q)
//   c.get_loose_coefficient(5, 1)
//
// Covered by tests/python/test_compact_qbp.py.

OXA_SHARED_CLASS(oxa::CompactQBP)
OXA_HOLDER(UPCompactQBP, oxa::CompactQBP)
OXA_NEW_MODEL_RESULT(oxa::CompactQBP)

%rename(get_compact_coefficient) oxa::CompactQBP::GetCompactCoefficient;
%rename(get_loose_coefficient) oxa::CompactQBP::GetLooseCoefficient;
%rename(set_compact_coefficient) oxa::CompactQBP::SetCompactCoefficient;
%rename(set_loose_coefficient) oxa::CompactQBP::SetLooseCoefficient;
%rename(loose_to_compact) oxa::CompactQBP::LooseToCompact;
%rename(compact_to_loose) oxa::CompactQBP::CompactToLoose;
%rename(multiply) oxa::CompactQBP::Multiply;
%rename(_get_fixed_vars) oxa::CompactQBP::GetFixedVariables;
%rename(to_string) oxa::CompactQBP::ToString;

%attribute(oxa::CompactQBP, double, constant_term, GetConstantValue, SetConstantValue);
%attribute(oxa::CompactQBP, size_t, var_count, GetNumCompactVars);
%attribute(oxa::CompactQBP, size_t, degree, GetDegree);

%feature("docstring") oxa::CompactQBP::CompactQBP "
This class stores a quadratic binary polynomial in a compact representation
for improved performance.

Coefficients may be referenced with 'loose' labels, those of the
QuadraticBinaryPolynomial it was built from, or with 'compact' labels,
assigned in a sequential and contiguous ordering.

Attributes:
    constant_term (float): The value of the constant term.
    degree (int): The degree of the polynomial
    var_count (int): The number of variables occuring in the polynomial.
    fixed_vars (dict): An immutable dictionary of variable to their fixed values.
        These variables do not exist in the polynomial: they have been
        evaluated and collapsed into the remaining terms during the conversion.
";
%feature("docstring") oxa::CompactQBP::GetCompactCoefficient "
Get coefficient for a pair of compact variable label.

Passing the same label for i and j gives the linear terms.

This function has the following signature: ::

    get_compact_coefficient(i, j)

Args:
    i (int): The first variable label.
    j (int): The second variable label.

Returns:
    float: The coefficient.
";
%feature("docstring") oxa::CompactQBP::GetLooseCoefficient "
Get coefficient for a pair of loose variable label.

Passing the same label for i and j gives the linear terms.

This function has the following signature: ::

    get_loose_coefficient(i, j)

Args:
    i (int): The first variable label.
    j (int): The second variable label.

Returns:
    float: The coefficient.
";
%feature("docstring") oxa::CompactQBP::SetCompactCoefficient "
Set coefficient for a pair of compact variable label.

This function has the following signature: ::

    set_compact_coefficient(new_coefficient, i, j)

Args:
    new_coefficient (float): The new coefficient value.
    i (int): The first variable label.
    j (int): The second variable label.
";
%feature("docstring") oxa::CompactQBP::SetLooseCoefficient "
Set coefficient for a pair of loose variable label.

This function has the following signature: ::

    set_loose_coefficient(new_coefficient, i, j)

Args:
    new_coefficient (float): The new coefficient value.
    i (int): The first variable label.
    j (int): The second variable label.
";
%feature("docstring") oxa::CompactQBP::LooseToCompact "
Get the equivalent compact variable label for the given loose variable label.

This function has the following signature: ::

    loose_to_compact(i)

Args:
    i (int): The loose variable label to convert.

Returns:
    int: The compact label.
";
%feature("docstring") oxa::CompactQBP::CompactToLoose "
Get the equivalent loose variable label for the given compact variable label.

This function has the following signature: ::

    compact_to_loose(i)

Args:
    i (int): The compact variable label to convert.

Returns:
    int: The loose label.
";
%feature("docstring") oxa::CompactQBP::Multiply "
Multiply all terms of the polynomial by the given factor.

The constant term is multiplied too.

This function has the following signature: ::

    multiply(factor)

Args:
    factor (float): The factor to multiply all terms in the polynomial by.
";
%feature("docstring") oxa::CompactQBP::ToString "
Converts this polynomial into a string.

This function has the following signatures: ::

    to_string(self)
    to_string(self, meta_data)

Args:
    meta_data (bool): Adds meta data (default False).

Returns:
    string: The string representation of this polynomial.
";

// No entry copies a compact form.
OXA_NOT_COPIED(oxa::CompactQBP)
namespace oxa {

class CompactQBP {
 public:
  CompactQBP(const QuadraticBinaryPolynomial& polynomial);
  double GetCompactCoefficient(uint32_t i, uint32_t j) const;
  double GetLooseCoefficient(uint32_t i, uint32_t j) const;
  void SetCompactCoefficient(double new_coefficient, uint32_t i, uint32_t j);
  void SetLooseCoefficient(double new_coefficient, uint32_t i, uint32_t j);
  uint32_t LooseToCompact(uint32_t i) const;
  uint32_t CompactToLoose(uint32_t i) const;
  void Multiply(double factor);
  const std::unordered_map<uint32_t, bool>& GetFixedVariables() const;
  std::string ToString(bool meta_data) const;
  %extend {
    // The library has no argument-less form; Python's to_string() needs one.
    std::string ToString() const { return self->ToString(false); }
    std::string __repr__() { return self->ToString(false); }
  }
};

}  // namespace oxa

// The fixed variables as the attribute that the class documentation names; a
// proxy-only property over _get_fixed_vars, so the method table is unchanged.
%extend oxa::CompactQBP {
%pythoncode %{
    fixed_vars = property(_get_fixed_vars)
%}
}
