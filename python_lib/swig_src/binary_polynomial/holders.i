// The holder classes UPQuadraticBinaryPolynomial, UPBinaryPolynomial,
// UPIsingModel, UPCompactQBP and UPPreprocessor: Python classes over a heap
// std::unique_ptr of a model class. A holder made from Python is empty from
// birth to death; release() takes the object out (None when empty).
//
//   h = binary_polynomial.UPIsingModel()
//   h.release()        # None
//
// Covered by tests/python/test_module_conventions.py (holders).
//
// std::unique_ptr is declared here by hand with the three members that the
// holders offer, in the order of their entries: release, delete_, new_.
namespace std {
template <class T>
class unique_ptr {
 public:
  typedef T* pointer;
  pointer release();
  ~unique_ptr();
  unique_ptr();
};
}  // namespace std

%define OXA_HOLDER(NAME, TYPE)
OXA_NOT_COPIED(std::unique_ptr< TYPE >)
%noexception std::unique_ptr< TYPE >::release;
%noexception std::unique_ptr< TYPE >::~unique_ptr;
%template(NAME) std::unique_ptr< TYPE >;
%enddef
