// reduce_qbp_by_configuration: a new polynomial with the values of a partial
// configuration substituted.
//
//   r = binary_polynomial.reduce_qbp_by_configuration(q, {1: True})
//
// Covered by tests/python/test_partial_evaluation.py.

%rename(reduce_qbp_by_configuration) oxa::ReducePolynomialByConfiguration;

%feature("docstring") oxa::ReducePolynomialByConfiguration "
Partially evaluate a QuadraticBinaryPolynomial using the given configuration

The variables of the new polynomial are those of the given one without the
configured ones, whose values are substituted; variables that the
configuration does not name stay with their terms.

This function has the following signature: ::

    reduce_qbp_by_configuration(qbp, configuration)

Args:
    qbp (QuadraticBinaryPolynomial): The QuadraticBinaryPolynomial to reduce.
    configuration (dict): The configuration used to reduce the QBP.

Returns:
    QuadraticBinaryPolynomial: The new reduced QuadraticBinaryPolynomial.
";

namespace oxa {
std::unique_ptr<QuadraticBinaryPolynomial> ReducePolynomialByConfiguration(
    QuadraticBinaryPolynomial& qbp, const std::map<uint32_t, bool>& configuration);
}  // namespace oxa
