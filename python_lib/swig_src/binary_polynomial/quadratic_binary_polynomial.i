// QuadraticBinaryPolynomial: quadratic polynomials over 0/1 variables, with
// their fixed variables; and its holder UPQuadraticBinaryPolynomial.
//
//   q = binary_polynomial.QuadraticBinaryPolynomial()
//   q.add_term(2.0, 1, 2)           # 2 x_1 x_2
//   q.evaluate({1: True, 2: True})  # 2.0
//
// Covered by tests/python/test_quadratic_binary_polynomial.py.

OXA_SHARED_CLASS(oxa::QuadraticBinaryPolynomial)
OXA_HOLDER(UPQuadraticBinaryPolynomial, oxa::QuadraticBinaryPolynomial)
OXA_NEW_MODEL_RESULT(oxa::QuadraticBinaryPolynomial)

%rename(equals) oxa::QuadraticBinaryPolynomial::Equals;
%rename(add_term) oxa::QuadraticBinaryPolynomial::AddTerm;
%rename(add_constant_term) oxa::QuadraticBinaryPolynomial::AddConstantTerm;
%rename(has_term) oxa::QuadraticBinaryPolynomial::HasTerm;
%rename(remove_var) oxa::QuadraticBinaryPolynomial::RemoveVar;
%rename(remove_term) oxa::QuadraticBinaryPolynomial::RemoveTerm;
%rename(get_coefficient) oxa::QuadraticBinaryPolynomial::GetCoefficient;
%rename(set_coefficient) oxa::QuadraticBinaryPolynomial::SetCoefficient;
%rename(multiply) oxa::QuadraticBinaryPolynomial::Multiply;
%rename(square) oxa::QuadraticBinaryPolynomial::Square;
%rename(sum) oxa::QuadraticBinaryPolynomial::Sum;
%rename(set_fixed_var) oxa::QuadraticBinaryPolynomial::SetFixedVar;
%rename(remove_fixed_var) oxa::QuadraticBinaryPolynomial::RemoveFixedVar;
%rename(clear_fixed_vars) oxa::QuadraticBinaryPolynomial::ClearFixedVars;
%rename(_get_fixed_vars) oxa::QuadraticBinaryPolynomial::GetFixedVariables;
%rename(evaluate) oxa::QuadraticBinaryPolynomial::Evaluate;
%rename(to_string) oxa::QuadraticBinaryPolynomial::ToString;
%rename(export_json) oxa::QuadraticBinaryPolynomial::ExportJson;

%attribute(oxa::QuadraticBinaryPolynomial, double, constant_term, GetConstantTerm, SetConstantTerm);
%attribute(oxa::QuadraticBinaryPolynomial, size_t, degree, GetDegree);
%attribute(oxa::QuadraticBinaryPolynomial, size_t, term_count, GetNumTerms);
%attribute(oxa::QuadraticBinaryPolynomial, size_t, var_count, GetNumVars);

%newobject oxa::QuadraticBinaryPolynomial::_var_list;
%newobject oxa::QuadraticBinaryPolynomial::clone;
%noexception oxa::QuadraticBinaryPolynomial::GetFixedVariables;
%nopythonmaybecall oxa::QuadraticBinaryPolynomial::__eq__;

%feature("docstring") oxa::QuadraticBinaryPolynomial::QuadraticBinaryPolynomial "
This class builds and stores quadratic binary polynomials.

A polynomial holds quadratic terms coeff * x_i * x_j, linear terms
coeff * x_i and a constant term over binary variables x_i in {0, 1}, and
beside them the values to which variables have been fixed.

Attributes:
    constant_term (float): The value of the constant term.
    degree (int): The degree of the polynomial: 0, 1 or 2.
    term_count (int): The number of terms, the constant term counted when
        it is not zero.
    var_count (int): The number of variables occurring in the terms.
    fixed_vars (dict): The variables fixed to a value, mapped to that value.

The constructor has the following signature: ::

    QuadraticBinaryPolynomial(self)
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::Equals "
Compare two QUBOs, deep equality.

The constants, the terms and their coefficients are compared within the
tolerance; fixed variables are not compared.

This function has the following signatures: ::

    equals(self, other)
    equals(self, other, epsilon)

Args:
    other (QuadraticBinaryPolynomial): The polynomial to compare with.
    epsilon (float): The tolerance of the comparison (default '1e-9').

Returns:
    bool: True when the polynomials are equal.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::AddTerm "
Adds a term coeff * x_i * x_j to the current polynomial.

Without variables the coefficient is added to the constant term. With one
variable, or twice the same one, the term is the linear term coeff * x_i.

This function has the following signatures: ::

    add_term(self, coeff)
    add_term(self, coeff, i)
    add_term(self, coeff, i, j)

Args:
    coeff (float): The coefficient of the term.
    i (int): The first variable of the term.
    j (int): The second variable of the term.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::AddConstantTerm "
Increment the value of the constant term.

This function has the following signature: ::

    add_constant_term(value)

Args:
    value (float): The value to add to the constant term.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::HasTerm "
This allows user to check if a certain term is already added to the polynomial.

This function has the following signature: ::

    has_term(self, i, j)

Args:
    i (int): The first variable of the term.
    j (int): The second variable of the term; the same as i for a linear term.

Returns:
    bool: True when the polynomial has the term.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::RemoveVar "
Remove a variable and all its associated terms from the current terms.

This function has the following signature: ::

    remove_var(self, index)

Args:
    index (int): The variable to remove.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::RemoveTerm "
Remove a term from the current set of terms.

This function has the following signature: ::

    remove_term(i, j)

Args:
    i (int): The first variable of the term.
    j (int): The second variable of the term.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::GetCoefficient "
This allows user to get the current coefficient of a term in the polynomial.

This function has the following signature: ::

    get_coefficient(self, i, j)

Args:
    i (int): The first variable of the term.
    j (int): The second variable of the term.

Returns:
    float: The coefficient of the term, 0.0 when there is no such term.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::SetCoefficient "
This allows user to set the coefficient of a term in the polynomial.

This function has the following signature: ::

    set_coefficient(self, coeff, i, j)

Args:
    coeff (float): The new coefficient of the term.
    i (int): The first variable of the term.
    j (int): The second variable of the term.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::Multiply "
Multiply the current terms by a factor.

The constant term is multiplied too.

This function has the following signature: ::

    multiply(self, constant)

Args:
    constant (float): The factor.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::Sum "
Adds the terms from the given polynomial to the current polynomial.

This function has the following signature: ::

    sum(self, other)

Args:
    other (QuadraticBinaryPolynomial): The polynomial to add.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::SetFixedVar "
Sets the fixed value of a variable.

This function has the following signature: ::

    set_fixed_var(self, variable, value)

Args:
    variable (int): The variable to fix.
    value (bool): The value to fix it to.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::RemoveFixedVar "
Removes the given variable from the set of fixed variables.

This function has the following signature: ::

    remove_fixed_var(self, variable)

Args:
    variable (int): The variable to unfix.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::ClearFixedVars "
Clears all fixed variables.

This function has the following signature: ::

    clear_fixed_vars(self)
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::Evaluate "
Evaluates the polynomial for a given configuration and returns the energy.

This function has the following signature: ::

    evaluate(self, configuration)

Args:
    configuration (dict): The mapping of variables to their assigned values.

Return:
    double: The resulting energy value.

Throws:
    RuntimeError: If the configuration does not contain a value for each
        variable of the polynomial.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::ToString "
Converts this polynomial into a string.

This function has the following signatures: ::

    to_string(self)
    to_string(self, meta_data)

Args:
    meta_data (bool): Adds a line of meta data in front (default 'False').

Returns:
    string: The string representation of this polynomial, \"0\" for an empty
    polynomial without meta data.
";
%feature("docstring") oxa::QuadraticBinaryPolynomial::ExportJson "
Retrieves the JSON representation of the QUBO to be used with the GRPC endpoint.

This function has the following signature: ::

    export_json(self)

Returns:
    str: The JSON text.
";

OXA_COPIED_BY_CLONE(oxa::QuadraticBinaryPolynomial)
namespace oxa {

class QuadraticBinaryPolynomial {
 public:
  QuadraticBinaryPolynomial();
  QuadraticBinaryPolynomial(const QuadraticBinaryPolynomial& other);
  bool Equals(QuadraticBinaryPolynomial& other, double epsilon = 1e-9);
  void AddTerm(double coeff, uint32_t i, uint32_t j);
  // The constant and linear forms; unlike the term forms the constant form
  // has no zero test.
  %extend {
    void AddTerm(double coeff) { self->AddConstantTerm(coeff); }
    void AddTerm(double coeff, uint32_t i) { self->AddTerm(coeff, i, i); }
  }
  void AddConstantTerm(double value);
  bool HasTerm(uint32_t i, uint32_t j);
  void RemoveVar(uint32_t index);
  void RemoveTerm(uint32_t i, uint32_t j);
  double GetCoefficient(uint32_t i, uint32_t j);
  void SetCoefficient(double coeff, uint32_t i, uint32_t j);
  // A fresh copy of the variable list, owned by the VectorUint it becomes.
  %extend {
    std::vector<uint32_t>* _var_list() {
      return new std::vector<uint32_t>(self->GetVarList());
    }
    QuadraticBinaryPolynomial* clone() const { return new oxa::QuadraticBinaryPolynomial(*self); }
  }
  void Multiply(double constant);
  void Square();
  void Sum(const QuadraticBinaryPolynomial& other);
  void SetFixedVar(uint32_t variable, bool value);
  void RemoveFixedVar(uint32_t variable);
  void ClearFixedVars();
  const std::unordered_map<uint32_t, bool>& GetFixedVariables() const;
  double Evaluate(const std::map<uint32_t, bool>& configuration) const;
  std::string ToString(bool meta_data = false);
  std::string ExportJson();
  // The proxy's repr and == (tolerance 1e-9); == refuses anything but a
  // polynomial instead of answering NotImplemented.
  %extend {
    std::string __repr__() { return self->ToString(false); }
    bool __eq__(QuadraticBinaryPolynomial& other) { return self->Equals(other, 1e-9); }
  }
};

}  // namespace oxa

// The attribute that the class documentation names; a read-only view built on
// the flat function, so it adds no entry to the module.
%extend oxa::QuadraticBinaryPolynomial {
%pythoncode %{
    fixed_vars = property(_get_fixed_vars)
%}
}
