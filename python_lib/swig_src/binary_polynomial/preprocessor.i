// Preprocessor and preprocess: fix the variables of a QuadraticBinaryPolynomial
// whose value is the same in every optimal solution; and the holder
// UPPreprocessor.
//
//   binary_polynomial.preprocess(q)          # default options
//   pre = binary_polynomial.Preprocessor()
//   pre.random_seed = 7
//   pre.process(q)
//
// Covered by tests/python/test_preprocessor.py.

OXA_HOLDER(UPPreprocessor, oxa::Preprocessor)

// The type table carries the shared-pointer descriptor of Preprocessor beside
// those of the model classes, although no wrapped signature uses it.
%types(std::shared_ptr< oxa::Preprocessor > *);

%rename(process) oxa::Preprocessor::Process;
%rename(preprocess) oxa::Preprocess;

// The read-only attributes read plain members and cannot fail. A feature reaches
// an attribute only when it stands before the attribute's declaration.
%noexception oxa::Preprocessor::loop_count;
%noexception oxa::Preprocessor::num_vars_fixed;
%noexception oxa::Preprocessor::last_random_seed;

%attribute(oxa::Preprocessor, bool, only_unique_reductions, GetOnlyUniqueReductions, SetOnlyUniqueReductions);
%attribute(oxa::Preprocessor, int, num_shuffles, GetNumShuffles, SetNumShuffles);
%attribute(oxa::Preprocessor, uint64_t, random_seed, GetRandomSeed, SetRandomSeed);
%attribute(oxa::Preprocessor, int, loop_count, GetLoopCount);
%attribute(oxa::Preprocessor, int, num_vars_fixed, GetNumVarsFixed);
%attribute(oxa::Preprocessor, uint64_t, last_random_seed, GetLastRandomSeed);


%feature("docstring") oxa::Preprocessor::Process "
Process the given polynomial applying reductions to fix variables if it can be
proven that they take one value in all optimal solutions.

A variable is fixed when it has that value in all optimal solutions; the
reduced variables are fixed directly in the given polynomial.

The function has the following signature: ::

    process(self, polynomial)

Args:
    polynomial (QuadraticBinaryPolynomial): The polynomial to process.
";
%feature("docstring") oxa::Preprocess "
Finds and fixes the variables that always take one value in all minimal
solutions, and sets them as fixed in the given polynomial directly.

This function has the following signatures: ::

    preprocess(polynomial)

Args:
    polynomial (QuadraticBinaryPolynomial): The polynomial to process.
";

OXA_NOT_COPIED(oxa::Preprocessor)
namespace oxa {

class Preprocessor {
 public:
  Preprocessor();
  void Process(QuadraticBinaryPolynomial& polynomial);
};

void Preprocess(QuadraticBinaryPolynomial& polynomial);

}  // namespace oxa
