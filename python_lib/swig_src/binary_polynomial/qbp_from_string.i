// qbp_from_string: reads the polynomial text form ("2 x_2 x_3 + 4 x_4 - 7")
// into a new QuadraticBinaryPolynomial.
//
//   q = binary_polynomial.qbp_from_string("2 x_2 x_3 + 4 x_4 - 7")
//
// Covered by tests/python/test_qbp_from_string.py.

%rename(qbp_from_string) oxa::QBPFromString;

%feature("docstring") oxa::QBPFromString "
Gets an equivalent QuadraticBinaryPolynomial from the given string
representation, such as \"2 x_2 x_3 + 4 x_4 - 7\". The whitespace between
terms and the underscores are optional, and the terms may come in any order.

This function has the following signature: ::

    qbp_from_string(string)

Args:
    string (string): The string representation to convert.

Raises:
    RuntimeError: If the input is not a valid string representation.
";

namespace oxa {
// The whole converted text reaches the parser, NUL characters included.
std::unique_ptr<QuadraticBinaryPolynomial> QBPFromString(const std::string& string);
}  // namespace oxa
