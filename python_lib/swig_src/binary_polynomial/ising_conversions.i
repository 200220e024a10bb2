// ising_from_qbp and qbp_from_ising: the conversions between quadratic binary
// polynomials (x in {0, 1}) and Ising models (s in {-1, 1}, x = (1 + s) / 2).
//
//   m = binary_polynomial.ising_from_qbp(q)
//   q2 = binary_polynomial.qbp_from_ising(m)
//
// Covered by tests/python/test_ising_model.py (conversions).

%rename(ising_from_qbp) oxa::IsingFromQBP;
%rename(qbp_from_ising) oxa::QBPFromIsing;

%feature("docstring") oxa::IsingFromQBP "
Gets an equivalent IsingModel from the given QuadraticBinaryPolynomial.

This function has the following signature: ::

    ising_from_qbp(qbp)

Args:
    qbp (QuadraticBinaryPolynomial): The polynomial to convert.

Returns:
    IsingModel: The equivalent Ising model.
";
%feature("docstring") oxa::QBPFromIsing "
Gets an equivalent QuadraticBinaryPolynomial from the given IsingModel.

This function has the following signature: ::

    qbp_from_ising(ising)

Args:
    ising (IsingModel): The model to convert.

Returns:
    QuadraticBinaryPolynomial: The equivalent polynomial.
";

namespace oxa {
std::unique_ptr<IsingModel> IsingFromQBP(QuadraticBinaryPolynomial& qbp);
std::unique_ptr<QuadraticBinaryPolynomial> QBPFromIsing(const IsingModel& ising);
}  // namespace oxa
