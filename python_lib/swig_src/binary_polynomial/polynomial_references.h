// Python objects that point into a BinaryPolynomial without owning it: borrowed
// terms (get_term, an iterator's deref) and term iterators (_cbegin, _cend).
// The library lets such pointers dangle once the polynomial dies or its terms
// change; Python code must never reach freed memory, so the module keeps a
// record beside each such object and checks it before every use.
//
// - A borrowed term's pointer object is recorded with a weak pointer to its
//   polynomial and the term's label list. The object stands for the term that
//   the polynomial stores on those labels: usable while the polynomial lives and
//   stores such a term, RuntimeError otherwise. While the polynomial's
//   modification count is the one seen last, the stored address is reused
//   without a look-up. The registry holds a reference to every recorded pointer
//   object, so no other object can take its address; records whose object only
//   the registry still holds are dropped in sweeps spaced by twice the number of
//   records kept, so lending stays constant time on average.
// - A write through a borrowed term that leaves its coefficient exactly 0.0
//   removes the term from its polynomial, as the polynomial's own
//   set_coefficient does (it stores no zero coefficient).
// - A term iterator owns its heap copy, which is recorded with a weak pointer to
//   the polynomial and the polynomial's modification count when it was made,
//   and forgotten when the copy is deleted. A position before the end is usable
//   while the polynomial lives and the count is unchanged (adding or removing a
//   term may rehash or free its node); RuntimeError otherwise. The end position
//   points at nothing and can always be compared; deref and inc there raise
//   StopIteration.
//
// Objects that were not recorded (terms made from Python, new iterators) pass
// unchecked. Everything here runs with the interpreter's global lock held.
#pragma once

#include <Python.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "binary_polynomial/binary_polynomial.h"
#include "binary_polynomial/binary_polynomial_term.h"

namespace oxa {
namespace python {

// What a term object stood for during one call: the lending polynomial (kept
// alive for the call) and the stored term, or nothing for a term of its own.
struct TermLender {
  std::shared_ptr<BinaryPolynomial> polynomial;
  const std::vector<uint32_t>* labels = nullptr;
  BinaryPolynomialTerm* term = nullptr;
};

// Records `pointer_object`, the new pointer object of a term lent by
// `polynomial`. Runs no Python code, so the lending wrapper calls it before it
// makes the proxy instance (whose making can run Python code that changes the
// polynomial). False with MemoryError set when the record cannot be made.
bool LendTerm(PyObject* pointer_object, const std::shared_ptr<const BinaryPolynomial>& polynomial,
              const BinaryPolynomialTerm& term);

// Whether `pointer_object` is the pointer object of a lent term (one that
// someone besides the registry holds).
bool IsLentTerm(PyObject* pointer_object);

// The term that `pointer_object` stands for: `converted` (what its pointer
// holds) when it was not lent, else the stored term, with `lender` filled in.
// nullptr with RuntimeError set when a lent term is no longer stored.
BinaryPolynomialTerm* ResolveTerm(PyObject* pointer_object, const BinaryPolynomialTerm* converted,
                                  TermLender* lender);

// After a call through a lent term: a coefficient of exactly 0.0 removes the
// term from its polynomial. Does nothing for a term of its own. False with
// MemoryError set when the removal fails.
bool SettleTerm(const TermLender& lender);

// Records a new heap copy of an iterator over `polynomial`'s terms. False with
// MemoryError set when the record cannot be made.
bool TrackIterator(const BPConstantIterator* iterator,
                   const std::shared_ptr<const BinaryPolynomial>& polynomial);

// Forgets the record of an iterator copy that is being deleted (nullptr: none).
void ForgetIterator(const BPConstantIterator* iterator);

// Checks an iterator before use. Throws StopIterationException at the end
// position when a term is needed (deref, inc), and std::logic_error when the
// iterator is no longer good.
void CheckIterator(const BPConstantIterator& iterator, bool needs_term);

// The polynomial of a checked iterator before the end, to lend its term.
std::shared_ptr<const BinaryPolynomial> IteratorPolynomial(const BPConstantIterator& iterator);

}  // namespace python
}  // namespace oxa
