// Hobo2QuboAgent: degree reduction of a BinaryPolynomial to a quadratic one,
// with the table of the auxiliary variables it introduced.
//
//   agent = binary_polynomial.Hobo2QuboAgent()
//   q = agent.translate(p)
//   rows = agent._get_constraint()   # [(aux, larger, smaller, weight), ...]
//
// Covered by tests/test_hobo2qubo_agent.py.

%rename(translate) oxa::Hobo2QuboAgent::Translate;
%attribute(oxa::Hobo2QuboAgent, int, var_count, GetNumOfVariables);

// The table that the agent hands over becomes a list of 4-tuples; the table
// itself is freed.
%typemap(out) oxa::Hobo2QuboAgent::ConstraintTable* {
  std::unique_ptr<oxa::Hobo2QuboAgent::ConstraintTable> table($1);
  if (!table) {
    $result = SWIG_Py_Void();
  } else {
    $result = oxa::python::ConstraintTableToList(*table);
    if (!$result) SWIG_fail;
  }
}

OXA_NOT_COPIED(oxa::Hobo2QuboAgent)
namespace oxa {

class Hobo2QuboAgent {
 public:
  typedef std::vector<std::tuple<uint32_t, uint32_t, uint32_t, double>> ConstraintTable;
  Hobo2QuboAgent();
  std::unique_ptr<QuadraticBinaryPolynomial> Translate(BinaryPolynomial& polynomial);
  %extend {
    // Takes the table of the last translation out of the agent.
    ConstraintTable* _get_constraint() { return self->GetConstraint().release(); }
  }
  ~Hobo2QuboAgent();
};

}  // namespace oxa

%clear oxa::Hobo2QuboAgent::ConstraintTable*;
