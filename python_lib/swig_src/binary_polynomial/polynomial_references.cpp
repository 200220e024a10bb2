// Records of borrowed terms and term iterators; see polynomial_references.h.
#include "polynomial_references.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "python_conversions.h"

namespace oxa {
namespace python {

namespace {

constexpr const char kTermPolynomialGone[] = "The polynomial of this term no longer exists.";
constexpr const char kTermRemoved[] = "This term is no longer stored in its polynomial.";
constexpr const char kIteratorPolynomialGone[] =
    "The polynomial of this iterator no longer exists.";
constexpr const char kIteratorStale[] =
    "Terms were added to or removed from the polynomial after this iterator was made.";

// Sweeps of dead loans start at this many records.
constexpr size_t kFirstSweep = 64;

struct TermLoan {
  std::weak_ptr<const BinaryPolynomial> polynomial;
  std::vector<uint32_t> labels;
  // The stored term as last found; still the one while the count is unchanged.
  const BinaryPolynomialTerm* term;
  uint64_t count;
};

struct IteratorRecord {
  std::weak_ptr<const BinaryPolynomial> polynomial;
  uint64_t count;
};

// Keyed by pointer object; the registry holds one reference to each key.
struct TermLoans {
  std::unordered_map<PyObject*, TermLoan> loans;
  size_t next_sweep = kFirstSweep;

  // Drops the loans whose pointer object only the registry still holds. The
  // references go after the map is consistent again: a pointer object that
  // owns nothing frees nothing else when it dies.
  void Sweep() {
    std::vector<PyObject*> dead;
    for (auto it = loans.begin(); it != loans.end();) {
      if (Py_REFCNT(it->first) == 1) {
        dead.push_back(it->first);
        it = loans.erase(it);
      } else {
        ++it;
      }
    }
    next_sweep = std::max(kFirstSweep, 2 * loans.size());
    for (PyObject* object : dead) Py_DECREF(object);
  }
};

// Never destroyed while the interpreter runs; at exit the maps go without
// touching Python objects.
TermLoans& Loans() {
  static TermLoans loans;
  return loans;
}

std::unordered_map<const BPConstantIterator*, IteratorRecord>& Iterators() {
  static std::unordered_map<const BPConstantIterator*, IteratorRecord> iterators;
  return iterators;
}

}  // namespace

bool LendTerm(PyObject* pointer_object, const std::shared_ptr<const BinaryPolynomial>& polynomial,
              const BinaryPolynomialTerm& term) {
  if (!polynomial) {
    RaiseRuntimeError(kTermPolynomialGone);
    return false;
  }
  try {
    TermLoans& registry = Loans();
    if (registry.loans.size() >= registry.next_sweep) registry.Sweep();
    // A stored term's own list is its key in the polynomial.
    TermLoan loan{polynomial, term.var_list(), &term, polynomial->GetModificationCount()};
    if (registry.loans.insert_or_assign(pointer_object, std::move(loan)).second) {
      Py_INCREF(pointer_object);
    }
    return true;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return false;
  }
}

bool IsLentTerm(PyObject* pointer_object) { return Loans().loans.count(pointer_object) != 0; }

BinaryPolynomialTerm* ResolveTerm(PyObject* pointer_object, const BinaryPolynomialTerm* converted,
                                  TermLender* lender) {
  auto& loans = Loans().loans;
  const auto found = loans.find(pointer_object);
  // A term of its own is as mutable as its pointer object says.
  if (found == loans.end()) return const_cast<BinaryPolynomialTerm*>(converted);
  TermLoan& loan = found->second;
  const std::shared_ptr<const BinaryPolynomial> polynomial = loan.polynomial.lock();
  if (!polynomial) {
    RaiseRuntimeError(kTermPolynomialGone);
    return nullptr;
  }
  if (polynomial->GetModificationCount() != loan.count) {
    try {
      if (!polynomial->HasTerm(loan.labels)) {
        RaiseRuntimeError(kTermRemoved);
        return nullptr;
      }
      loan.term = &polynomial->GetTerm(loan.labels);
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
      return nullptr;
    }
    loan.count = polynomial->GetModificationCount();
  }
  // Polynomials are made non-const; the const comes from the const methods
  // that lent the term.
  lender->polynomial = std::const_pointer_cast<BinaryPolynomial>(polynomial);
  lender->labels = &loan.labels;
  lender->term = const_cast<BinaryPolynomialTerm*>(loan.term);
  return lender->term;
}

bool SettleTerm(const TermLender& lender) {
  if (!lender.polynomial || lender.term->coefficient() != 0.0) return true;
  try {
    lender.polynomial->RemoveTerm(*lender.labels);
    return true;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return false;
  }
}

bool TrackIterator(const BPConstantIterator* iterator,
                   const std::shared_ptr<const BinaryPolynomial>& polynomial) {
  try {
    Iterators().insert_or_assign(iterator,
                                 IteratorRecord{polynomial, polynomial->GetModificationCount()});
    return true;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return false;
  }
}

void ForgetIterator(const BPConstantIterator* iterator) {
  if (iterator) Iterators().erase(iterator);
}

void CheckIterator(const BPConstantIterator& iterator, bool needs_term) {
  if (iterator == BPConstantIterator()) {
    if (needs_term) throw StopIterationException();
    return;
  }
  const auto found = Iterators().find(&iterator);
  const std::shared_ptr<const BinaryPolynomial> polynomial =
      found == Iterators().end() ? nullptr : found->second.polynomial.lock();
  if (!polynomial) throw std::logic_error(kIteratorPolynomialGone);
  if (polynomial->GetModificationCount() != found->second.count) {
    throw std::logic_error(kIteratorStale);
  }
}

std::shared_ptr<const BinaryPolynomial> IteratorPolynomial(const BPConstantIterator& iterator) {
  const auto found = Iterators().find(&iterator);
  return found == Iterators().end() ? nullptr : found->second.polynomial.lock();
}

}  // namespace python
}  // namespace oxa
