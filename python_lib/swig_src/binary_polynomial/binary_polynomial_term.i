// BinaryPolynomialTerm: one term c * x_a * x_b * ... of a polynomial of any
// degree. A term made from Python is owned by its object; one handed out by a
// polynomial (get_term, the term iterator) is borrowed from it.
//
//   t = binary_polynomial.BinaryPolynomialTerm(2.0, [3, 1, 3])
//   repr(t)            # '2 x_1 x_3'
//
// Covered by tests/test_binary_polynomial_term.py.

%rename(multiply) oxa::BinaryPolynomialTerm::Multiply;

%attribute(oxa::BinaryPolynomialTerm, double, coefficient, coefficient, set_coefficient);
%attribute(oxa::BinaryPolynomialTerm, size_t, degree, degree);

%newobject oxa::BinaryPolynomialTerm::_var_list;
%newobject oxa::BinaryPolynomialTerm::clone;
%nopythonmaybecall oxa::BinaryPolynomialTerm::__eq__;
%nopythonmaybecall oxa::BinaryPolynomialTerm::__ne__;

%feature("docstring") oxa::BinaryPolynomialTerm::clone "
Clones the polynomial term.

This function has the following signature: ::

    clone(self)

returns:
    BinaryPolynomialTerm: Clone of the BinaryPolynomialTerm.
";
%feature("docstring") oxa::BinaryPolynomialTerm::Multiply "
Multiply the term by a factor.

This function has the following signature: ::

    multiply(self, constant)

Args:
    constant (float): The factor to be multiplied.
";

// A copy of a lent term is a term of its own, as clone() makes it.
OXA_COPIED_BY_CLONE(oxa::BinaryPolynomialTerm)
namespace oxa {

class BinaryPolynomialTerm {
 public:
  // The labels are copied, then sorted and cleaned of repeats by the term.
  %extend {
    BinaryPolynomialTerm(double coefficient, const std::vector<uint32_t>& labels) {
      std::vector<uint32_t> copy(labels);
      return new oxa::BinaryPolynomialTerm(coefficient, std::move(copy), false);
    }
    // Exact comparison, no tolerance: a NaN coefficient equals nothing.
    bool __eq__(BinaryPolynomialTerm& other) const {
      return self->coefficient() == other.coefficient() && oxa::IsSameTerm()(*self, other);
    }
    bool __ne__(BinaryPolynomialTerm& other) const {
      return !(self->coefficient() == other.coefficient() && oxa::IsSameTerm()(*self, other));
    }
    std::string __repr__() const { return self->ToString(); }
  }
  ~BinaryPolynomialTerm();
  %extend {
    std::vector<uint32_t>* _var_list() const { return new std::vector<uint32_t>(self->var_list()); }
    BinaryPolynomialTerm* clone() const { return new oxa::BinaryPolynomialTerm(*self); }
  }
  void Multiply(double constant);
};

}  // namespace oxa
