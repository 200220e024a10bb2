// get_connected_subpolynomials: splits a polynomial into the parts that its
// couplings connect, as a tuple of new polynomials; and the container
// VectorQbp.
//
//   parts = binary_polynomial.get_connected_subpolynomials(q)
//
// Covered by tests/python/test_connected_sub_polynomials.py.

OXA_VECTOR_SLICE_ASSIGNMENT(std::shared_ptr< oxa::QuadraticBinaryPolynomial >)
// A copy holds the same polynomials, as a list's copy does; a deep copy holds
// clones of them.
OXA_COPIED_AS(std::vector<std::shared_ptr<oxa::QuadraticBinaryPolynomial>>, VectorQbp(self),
              VectorQbp([None if p is None else p.clone() for p in self]))
%template(VectorQbp) std::vector<std::shared_ptr<oxa::QuadraticBinaryPolynomial>>;

%rename(get_connected_subpolynomials) oxa::GetConnectedSubPolynomials2;

// The parts become a tuple of ordinary polynomial objects, each the only owner
// of its polynomial.
%typemap(out) std::vector<std::shared_ptr<oxa::QuadraticBinaryPolynomial>> {
  const std::vector<std::shared_ptr<oxa::QuadraticBinaryPolynomial>> parts($1);
  if (parts.size() > static_cast<size_t>(INT_MAX)) {
    PyErr_SetString(PyExc_OverflowError, "sequence size not valid in python");
    SWIG_fail;
  }
  $result = PyTuple_New(static_cast<Py_ssize_t>(parts.size()));
  if (!$result) SWIG_fail;
  for (size_t k = 0; k < parts.size(); ++k) {
    std::unique_ptr<std::shared_ptr<oxa::QuadraticBinaryPolynomial>> part(
        new std::shared_ptr<oxa::QuadraticBinaryPolynomial>(parts[k]));
    PyObject *item = SWIG_NewPointerObj(%as_voidptr(part.get()),
        $descriptor(std::shared_ptr<oxa::QuadraticBinaryPolynomial> *), SWIG_POINTER_OWN);
    if (!item) {
      Py_DECREF($result);
      $result = 0;
      SWIG_fail;
    }
    part.release();  // the item owns it now
    PyTuple_SET_ITEM($result, static_cast<Py_ssize_t>(k), item);
  }
}

namespace oxa {
std::vector<std::shared_ptr<QuadraticBinaryPolynomial>> GetConnectedSubPolynomials2(
    QuadraticBinaryPolynomial& polynomial);
}  // namespace oxa

%clear std::vector<std::shared_ptr<oxa::QuadraticBinaryPolynomial>>;
