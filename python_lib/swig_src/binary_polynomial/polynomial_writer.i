// PolynomialWriter: saves one QuadraticBinaryPolynomial or CompactQBP into a
// polynomial file.
//
//   w = binary_polynomial.PolynomialWriter("model.qubo")
//   w.fixed_variables_included = False
//   w.save(q)
//
// Covered by tests/python/test_polynomial_file.py.

%rename(save) oxa::PolynomialWriter::Save;

%attribute(oxa::PolynomialWriter, bool, var_list_included, GetVarListIncluded, SetVarListIncluded);
%attribute(oxa::PolynomialWriter, bool, fixed_variables_included, GetFixedVariablesIncluded, SetFixedVariablesIncluded);

%feature("docstring") oxa::PolynomialWriter::PolynomialWriter "
A class for writing a polynomial out to a file.

Attributes:
    var_list_included (bool): If the variable labels are included with the
        polynomial.
    fixed_variables_included (bool): If any fixed variables on the
        polynomial should be written.

The constructor has the following signature: ::

    PolynomialWriter(self, filename)
";
%feature("docstring") oxa::PolynomialWriter::Save "
Saves the given polynomial into the file. This finalizes the write and no
further calls to save may be made to the same writer.

The function has the following signature: ::

    save(self, poly)

Args:
    poly (QuadraticBinaryPolynomial): The polynomial to save.
";

// A writer stands for its file and what it wrote to it.
OXA_NOT_COPIED(oxa::PolynomialWriter)
namespace oxa {

class PolynomialWriter {
 public:
  PolynomialWriter(const char* filename);
  void Save(QuadraticBinaryPolynomial& polynomial);
  void Save(const CompactQBP& compact);
};

}  // namespace oxa
