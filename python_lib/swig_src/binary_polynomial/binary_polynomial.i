// BinaryPolynomial: polynomials of any degree over 0/1 variables, with the
// iterator BPConstantIterator over their terms; and the holder
// UPBinaryPolynomial.
//
//   p = binary_polynomial.BinaryPolynomial()
//   p.add_term(3.0, [1, 2, 3])
//   p.power(2)
//
// Covered by tests/test_binary_polynomial.py.

OXA_HOLDER(UPBinaryPolynomial, oxa::BinaryPolynomial)

// A term iterator has no copy among its entries.
OXA_NOT_COPIED(oxa::BPConstantIterator)
namespace oxa {

// One position in a polynomial's term map; each Python object owns its copy.
// Every use is checked first (polynomial_references.h): at the end deref and
// inc raise StopIteration, and an iterator whose polynomial died or gained or
// lost terms raises RuntimeError.
class BPConstantIterator {
 public:
  BPConstantIterator();
  %extend {
    void inc() {
      oxa::python::CheckIterator(*self, true);
      ++(*self);
    }
    const BinaryPolynomialTerm* deref() {
      oxa::python::CheckIterator(*self, true);
      return &(*self)->second;
    }
    bool equals(const BPConstantIterator& other) {
      oxa::python::CheckIterator(*self, false);
      oxa::python::CheckIterator(other, false);
      return *self == other;
    }
    ~BPConstantIterator() {
      oxa::python::ForgetIterator(self);
      delete self;
    }
  }
};

}  // namespace oxa

// Declared after the holder, whose release() hands out a bare pointer.
OXA_SHARED_CLASS(oxa::BinaryPolynomial)

%rename(equals) oxa::BinaryPolynomial::Equals;
%rename(has_term) oxa::BinaryPolynomial::HasTerm;
%rename(get_term) oxa::BinaryPolynomial::GetTerm;
%rename(remove_term) oxa::BinaryPolynomial::RemoveTerm;
%rename(get_coefficient) oxa::BinaryPolynomial::GetCoefficient;
%rename(set_coefficient) oxa::BinaryPolynomial::SetCoefficient;
%rename(add_constant_term) oxa::BinaryPolynomial::AddConstantTerm;
%rename(remove_var) oxa::BinaryPolynomial::RemoveVar;
%rename(_cbegin) oxa::BinaryPolynomial::cbegin;
%rename(_cend) oxa::BinaryPolynomial::cend;
%rename(multiply) oxa::BinaryPolynomial::Multiply;
%rename(power) oxa::BinaryPolynomial::Power;
%rename(sum) oxa::BinaryPolynomial::Sum;
%rename(to_string) oxa::BinaryPolynomial::ToString;
%rename(add_term) oxa::BinaryPolynomial::AddTerm;

%attribute(oxa::BinaryPolynomial, size_t, var_count, GetVarsCount);
%attribute(oxa::BinaryPolynomial, size_t, term_count, GetTermsCount);
%attribute(oxa::BinaryPolynomial, size_t, degree, GetDegree);
%attribute(oxa::BinaryPolynomial, double, constant_term, GetConstantTerm, SetConstantTerm);

%newobject oxa::BinaryPolynomial::cbegin;
%newobject oxa::BinaryPolynomial::cend;
%newobject oxa::BinaryPolynomial::clone;
%nopythonmaybecall oxa::BinaryPolynomial::__eq__;
%nopythonmaybecall oxa::BinaryPolynomial::__ne__;

%feature("docstring") oxa::BinaryPolynomial::BinaryPolynomial "
A polynomial of any degree over binary variables.

Polynomials of degree 2 are better kept in a QuadraticBinaryPolynomial.

Attributes:
    degree (int): The maximum degree among all the terms.
    constant_term (float): The value of the constant term.
    term_count (int): The number of terms, the constant term included.
    var_count (int): The number of variables occurring in the terms.
    var_list (list): The variables occurring in the terms, ascending.

The constructor has the following signature: ::

    BinaryPolynomial(self)
";
%feature("docstring") oxa::BinaryPolynomial::Equals "
Compares two polynomials.

This function has the following signature: ::

    equals(self, other, epsilon)

Args:
    other (BinaryPolynomial): The polynomial to compare with.
    epsilon (float): The precision used in comparing the coefficients (default '1e-9').

Returns:
    bool: True when the polynomials are equal.
";
%feature("docstring") oxa::BinaryPolynomial::HasTerm "
Checks whether the polynomial has a term with the given indices.

This function has the following signature: ::

    has_term(self, indices)

Args:
    indices (list): The variables of the term.

Returns:
    bool: True when the term exists.
";
%feature("docstring") oxa::BinaryPolynomial::GetTerm "
Returns a term from the polynomial with the specified indices.

This function has the following signature: ::

    get_term(self, indices)

Args:
    indices (list): The variables of the term.

Returns:
    BinaryPolynomialTerm: The term.
";
%feature("docstring") oxa::BinaryPolynomial::RemoveTerm "
Removes a term from the BinaryPolynomial with the specified indices.

This function has the following signature: ::

    remove_term(self, indices)

Args:
    indices (list): The variables of the term.
";
%feature("docstring") oxa::BinaryPolynomial::GetCoefficient "
Returns the coefficient of a term.

Returns 0 if there is no term in the polynomial with the requested indices.

This function has the following signature: ::

    get_coefficient(self, indices)

Args:
    indices (list): The variables of the term.

Returns:
    float: The coefficient.
";
%feature("docstring") oxa::BinaryPolynomial::SetCoefficient "
Sets the coefficient of a term specified by its variable indices.

This function has the following signature: ::

    set_coefficient(self, new_coeff, indices)

Args:
    new_coeff (float): The new coefficient.
    indices (list): The variables of the term.
";
%feature("docstring") oxa::BinaryPolynomial::AddConstantTerm "
Adds to the value of the current constant term.

This function has the following signature: ::

    add_constant_term(self, constant)

Args:
    constant (float): The value to add.
";
%feature("docstring") oxa::BinaryPolynomial::RemoveVar "
Remove all terms containing the corresponding variable index.

This function has the following signature: ::

    remove_var(self, index)

Args:
    index (int): The variable.
";
%feature("docstring") oxa::BinaryPolynomial::Multiply "
Multiplies each term of the polynomial by a factor or by another polynomial.

This function has the following signatures: ::

    multiply(self, coeff)
    multiply(self, other)

Args:
    coeff (float): The factor.
    other (BinaryPolynomial): The polynomial to multiply by.
";
%feature("docstring") oxa::BinaryPolynomial::Power "
Raise BinaryPolynomial to the power of exponent in place.

This function has the following signatures: ::

    power(self, exp)

Args:
    exp (float): The exponent.
";
%feature("docstring") oxa::BinaryPolynomial::Sum "
Adds another BinaryPolnomial to this instance.

This function has the following signature: ::

    sum(self, other)

Args:
    other (BinaryPolynomial): The polynomial to add.
";
%feature("docstring") oxa::BinaryPolynomial::ToString "
Converts this polynomial into a string.

This function has the following signature: ::

    to_string(self)
    to_string(self, meta_data)

Args:
    meta_data (bool): Adds a line of meta data in front (default 'False').

Returns:
    string: The string representation of this polynomial.
";
%feature("docstring") oxa::BinaryPolynomial::clone "
Clones the BinaryPolynomial.

This function has the following signature: ::

    clone(self)

Returns:
    BinaryPolynomial: The cloned BinaryPolynomial instance.
";
%feature("docstring") oxa::BinaryPolynomial::__eq__ "
Compares two polynomials; the tolerance for equality checking is 1e-9.

This function has the following signature: ::

    __eq__(other)

Args:
    other (BinaryPolynomial): The polynomial to compare with.

Returns:
    bool: True when the polynomials are equal.
";
%feature("docstring") oxa::BinaryPolynomial::__len__ "
Returns the number of terms in the BinaryPolynomial.

This function has the following signature: ::

    __len__()

Returns:
    int: The number of terms, the constant term included.
";
%feature("docstring") oxa::BinaryPolynomial::__repr__ "
This function returns the string representation of the BinaryPolynomial.

This function has the following signature: ::

    __repr__(self)

Returns:
    str: The string representation.
";

OXA_COPIED_BY_CLONE(oxa::BinaryPolynomial)
namespace oxa {

class BinaryPolynomial {
 public:
  BinaryPolynomial();
  BinaryPolynomial(const QuadraticBinaryPolynomial& q);
  bool Equals(BinaryPolynomial& other, double const epsilon = 1e-9);
  bool HasTerm(const std::vector<uint32_t>& indices) const;
  const BinaryPolynomialTerm& GetTerm(const std::vector<uint32_t>& indices) const;
  void RemoveTerm(const std::vector<uint32_t>& indices);
  double GetCoefficient(const std::vector<uint32_t>& indices) const;
  void SetCoefficient(double new_coeff, const std::vector<uint32_t>& indices);
  void AddConstantTerm(double constant);
  void RemoveVar(size_t index);
  %extend {
    BPConstantIterator* cbegin() const { return new oxa::BPConstantIterator(self->cbegin()); }
    BPConstantIterator* cend() const { return new oxa::BPConstantIterator(self->cend()); }
  }
  void Multiply(double coeff);
  void Multiply(const BinaryPolynomial& other);
  void Power(uint32_t exp);
  void Sum(const BinaryPolynomial& other);
  std::string ToString(bool meta_data = false) const;
  %extend {
    BinaryPolynomial* clone() const { return new oxa::BinaryPolynomial(*self); }
  }
  void AddTerm(BinaryPolynomialTerm&& term);
  %extend {
    // Builds its own term from a copy of the labels, so the caller's sequence
    // is never changed.
    void add_term(double coefficient, const std::vector<uint32_t>& indices) {
      std::vector<uint32_t> labels(indices);
      oxa::BinaryPolynomialTerm term(coefficient, std::move(labels), false);
      self->AddTerm(std::move(term));
    }
    bool __eq__(BinaryPolynomial& other) { return self->Equals(other, 1e-9); }
    bool __ne__(BinaryPolynomial& other) { return !self->Equals(other, 1e-9); }
    size_t __len__() const { return self->GetTermsCount(); }
    std::string __repr__() const { return self->ToString(false); }
    std::vector<uint32_t> _var_list() { return self->GetVarList(); }
  }
};

}  // namespace oxa

// The attribute that the class documentation names; a read-only view built on
// the flat function, so it adds no entry to the module.
%extend oxa::BinaryPolynomial {
%pythoncode %{
    var_list = property(_var_list)
%}
}
