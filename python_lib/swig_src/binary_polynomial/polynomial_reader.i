// PolynomialReader: opens a polynomial file and loads its polynomial once, as a
// QuadraticBinaryPolynomial or as a CompactQBP.
//
//   q = binary_polynomial.PolynomialReader("model.qubo").load()
//
// Covered by tests/python/test_polynomial_file.py.

%rename(load) oxa::PolynomialReader::Load;
%rename(load_compact) oxa::PolynomialReader::LoadCompact;

%feature("docstring") oxa::PolynomialReader::PolynomialReader "
A class for reading a polynomial out of a file.

The constructor has the following signature: ::

    PolynomialReader(self, filename)
";
%feature("docstring") oxa::PolynomialReader::Load "
Finishes loading the polynomial and returns the result. Only one polynomial is
stored per file and repeated calls to load will result in an error.

The function has the following signature: ::

    load(self)

Returns:
    QuadraticBinaryPolynomial: The loaded polynomial.
";

// A reader stands for its open file.
OXA_NOT_COPIED(oxa::PolynomialReader)
namespace oxa {

class PolynomialReader {
 public:
  PolynomialReader(const char* filename);
  std::unique_ptr<QuadraticBinaryPolynomial> Load();
  std::unique_ptr<CompactQBP> LoadCompact();
};

}  // namespace oxa
