// Conversions between Python objects and the library's values that the module
// does by its own code rather than through SWIG's standard typemaps: the
// configuration dictionary, the fixed-variable dictionary, the constraint table
// of degree reduction, the connected sub-polynomials, text results and the
// translation of library exceptions into Python exceptions.
//
// Every function that returns a PyObject* returns a new reference, or nullptr
// with a Python exception set. Every function runs with the interpreter's global
// lock held, as all calls into the module do.
#pragma once

#include <Python.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace oxa {

class QuadraticBinaryPolynomial;

// Raised by the module's own guards (a term iterator at its end); the
// exception handler turns it into Python's StopIteration.
class StopIterationException : public std::exception {
 public:
  const char* what() const noexcept override { return "StopIteration"; }
};

namespace python {

// Fills `out` (emptied first) from a dict of int labels to bool values; the
// label is the key's low 32 bits and the first key naming a label wins. Returns
// false with a TypeError set for a non-dict, a non-int key or a non-bool value,
// and with the interpreter's OverflowError for a key outside the signed 64-bit
// range. `out` then holds the items converted so far.
bool DictToConfiguration(PyObject* input, std::map<uint32_t, bool>& out);

// A new dict from label to bool; a copy of the fixed variables, taken before
// any Python object is made (making one can run Python code that changes or
// deletes the map).
PyObject* FixedVariablesToDict(const std::unordered_map<uint32_t, bool>& fixed);

// A new list of (auxiliary, larger, smaller, weight) tuples in row order.
PyObject* ConstraintTableToList(
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t, double>>& table);

// Decodes UTF-8 text with "surrogateescape", so bytes that are not UTF-8
// survive as lone surrogates; OverflowError for a text longer than Python's
// size type can index.
PyObject* TextToPython(const std::string& text);

// Sets RuntimeError with the message, decoded from UTF-8 with replacement
// characters: a library message may hold a multi-byte character cut in two
// (the parser's window), and strict decoding would lose the whole message.
void RaiseRuntimeError(const char* message);

}  // namespace python
}  // namespace oxa
