// The Python extension module `_binary_polynomial`: every model class and free
// function of the library, as flat functions that the generated proxy module
// `binary_polynomial` turns into Python classes.
//
//   import binary_polynomial as bp
//   q = bp.QuadraticBinaryPolynomial()
//   q.add_term(2.0, 1, 2)
//   bp.preprocess(q)
//
// Tests: tests/python/test_*.py (one per wrapped header).
//
// The method table is one ordered whole: SWIG emits the entries in declaration
// order, so the files below are included in the table's order and each class is
// declared by hand (an %include of the library headers would leak friends and
// internal steps, and would not keep the order). The build post-processes the
// generated wrapper (see finish_wrapper.py): among other things it drops the
// per-class `_swiginit` entries and `SWIG_PyStaticMethod_New`.
%module binary_polynomial

// One type table for every module built with this name, shared through the
// capsule "swig_runtime_data4.type_pointer_capsuleOXA_SWIG". The macro must be
// defined before the runtime code, which only %begin guarantees.
%begin %{
#define SWIG_TYPE_TABLE OXA_SWIG
// Every wrapper releases what its call held (call_scope.h); the runtime's
// `this` look-up, which comes before the module's own headers, hands it over.
#define PY_SSIZE_T_CLEAN
#include "call_scope.h"
%}

%include "oxa_typemaps.i"
%include "holders.i"

// Containers of the standard library, in table order.
%include "containers.i"

// The model classes and free functions, in table order. Each class file opens
// with its holder class where it has one.
%include "quadratic_binary_polynomial.i"
%include "binary_polynomial_term.i"
%include "binary_polynomial.i"
%include "ising_model.i"
%include "compact_qbp.i"
%include "hobo2qubo_agent.i"
%include "preprocessor.i"
%include "ising_conversions.i"
%include "qbp_from_string.i"
%include "partial_evaluation.i"
%include "polynomial_writer.i"
%include "polynomial_reader.i"
%include "connected_sub_polynomials.i"
