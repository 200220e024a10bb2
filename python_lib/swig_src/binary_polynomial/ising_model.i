// IsingModel: J couplings, h fields and a constant over spin variables; and its
// holder UPIsingModel.
//
//   m = binary_polynomial.IsingModel()
//   m.add_term(0.5, 1, 2)    # J(1, 2) += 0.5
//   m.fit_into_range(1.0, 1.0)
//
// Covered by tests/python/test_ising_model.py.

OXA_SHARED_CLASS(oxa::IsingModel)
OXA_HOLDER(UPIsingModel, oxa::IsingModel)
OXA_NEW_MODEL_RESULT(oxa::IsingModel)

%rename(add_term) oxa::IsingModel::AddTerm;
%rename(get_coefficient) oxa::IsingModel::GetCoefficient;
%rename(_set_j_terms) oxa::IsingModel::SetJTerms;
%rename(_set_h_terms) oxa::IsingModel::SetHTerms;
%rename(has_term) oxa::IsingModel::HasTerm;
%rename(sum) oxa::IsingModel::Sum;
%rename(multiply_scalar) oxa::IsingModel::MultiplyScalar;
%rename(fit_into_range) oxa::IsingModel::FitIntoRange;

%attribute(oxa::IsingModel, double, constant_term, GetConstantTerm, SetConstantTerm);
%attribute(oxa::IsingModel, uint32_t, var_count, GetVarCount);

%newobject oxa::IsingModel::clone;
%nopythonmaybecall oxa::IsingModel::__eq__;
%nopythonmaybecall oxa::IsingModel::__ne__;

%feature("docstring") oxa::IsingModel::IsingModel "
A set of quadratic (J) terms, a set of linear (H) terms and a constant term
over spin variables. Supports multiplication by a scalar, addition of Ising
models and scaling of the coefficients into a range.

Attributes:
    constant_term (float): The value of the constant term.
    j_terms (dict): The upper triangular J matrix: each quadratic term, a tuple
        of two ints, mapped to its coefficient, a float:
        {(term_A, term_B):coeff_AB, (term_B, term_C):coeff_BC, ... }
    h_terms (dict): Each linear term, an int, mapped to its coefficient, a
        float: {term:coeff}
    var_count (int): The number of variables occurring in the terms.

The constructor has the following signature: ::

    IsingModel(self)
";
%feature("docstring") oxa::IsingModel::clone "
Clones the Ising model.

This function has the following signature: ::

    clone(self)

Returns:
    IsingModel: A deep copy of the Ising model.
";
%feature("docstring") oxa::IsingModel::__eq__ "
Checks the equality of two Ising models.

This function has the following signature: ::

    __eq__(self, other)

Args:
    other (IsingModel): The model to compare with.

Returns:
    bool: True when the models are identical.
";
%feature("docstring") oxa::IsingModel::__ne__ "
Checks the non-equality of two Ising models.

This function has the following signature: ::

    __ne__(self, other)

Args:
    other (IsingModel): The model to compare with.

Returns:
    bool: True when the models are not identical.
";
%feature("docstring") oxa::IsingModel::AddTerm "
Add a term to the IsingModel.

This function has the following signatures: ::

    add_term(self, coefficient, index)
    add_term(self, coefficient, index_i, index_j)

Args:
    coefficient (float): The coefficient of the term.
    index (int): The variable of the linear term.
    index_i (int): The first variable of the quadratic term.
    index_j (int): The second variable of the quadratic term.
";
%feature("docstring") oxa::IsingModel::GetCoefficient "
Get the coefficient for a given term in the IsingModel.

This function has the following signatures: ::

    get_coefficient(self, index)
    get_coefficient(self, index_i, index_j)

Args:
    index (int): The variable of the linear term.
    index_i (int): The first variable of the quadratic term.
    index_j (int): The second variable of the quadratic term.

Returns:
    float: The coefficient, 0.0 when there is no such term.
";
%feature("docstring") oxa::IsingModel::HasTerm "
Determine whether a term exists in the IsingModel.

This function has the following signatures: ::

    has_term(self, index)
    has_term(self, index_i, index_j)

Args:
    index (int): The variable of the linear term.
    index_i (int): The first variable of the quadratic term.
    index_j (int): The second variable of the quadratic term.

Returns:
    bool: True when the term exists.
";
%feature("docstring") oxa::IsingModel::Sum "
Add an IsingModel to this model.

The H terms, the J terms and the constant terms of the two models are added.

This function has the following signature: ::

    sum(self, model)

Args:
    model (IsingModel): The model to add to this one.
";
%feature("docstring") oxa::IsingModel::MultiplyScalar "
Multiplies a scalar value to each of the terms in the Ising model.

The constant term is multiplied too.

This function has the following signature: ::

    multiply_scalar(self, scalar)

Args:
    scalar (float): The factor.
";
%feature("docstring") oxa::IsingModel::FitIntoRange "
Fits the coefficients of the Ising model into the range.

This works under the assumption that the ranges are symmetric. A negative
bound is taken by its absolute value, and the bound of a family without
terms has no effect.

This function has the following signature: ::

    fit_into_range(self, max_J, max_H)

Args:
    max_J (float): The upper bound of the allowable range of J.
    max_H (float): The upper bound of the allowable range of H.
";

OXA_COPIED_BY_CLONE(oxa::IsingModel)
namespace oxa {

class IsingModel {
 public:
  %extend {
    std::string __repr__() const {
      std::ostringstream out;
      oxa::util::RaiseStreamFailures(out);
      self->Print(out);
      return out.str();
    }
    IsingModel* clone() { return new oxa::IsingModel(*self); }
    bool __eq__(const IsingModel& other) const { return *self == other; }
    bool __ne__(const IsingModel& other) const { return *self != other; }
    // Copies: changing the returned map does not change the model.
    std::map<std::pair<uint32_t, uint32_t>, double> _get_j_terms() { return self->GetJTerms(); }
    std::map<uint32_t, double> _get_h_terms() { return self->GetHTerms(); }
  }
  void AddTerm(double coefficient, uint32_t index);
  void AddTerm(double coefficient, uint32_t index_i, uint32_t index_j);
  double GetCoefficient(uint32_t index) const;
  double GetCoefficient(uint32_t index_i, uint32_t index_j) const;
  void SetJTerms(const std::map<std::pair<uint32_t, uint32_t>, double>& j_terms);
  void SetHTerms(const std::map<uint32_t, double>& h_terms);
  bool HasTerm(uint32_t index) const;
  bool HasTerm(uint32_t index_i, uint32_t index_j) const;
  void Sum(const IsingModel& model);
  void MultiplyScalar(double scalar);
  void FitIntoRange(double max_J, double max_H);
};

}  // namespace oxa

// The J and h maps as the attributes that the class documentation names;
// proxy-only properties over the flat getters and setters, so the method table
// is unchanged. Reading gives a copy; assigning replaces the whole map.
%extend oxa::IsingModel {
%pythoncode %{
    j_terms = property(_get_j_terms, _set_j_terms)
    h_terms = property(_get_h_terms, _set_h_terms)
%}
}
