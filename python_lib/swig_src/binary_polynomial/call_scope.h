// What one call of a flat function holds until it returns.
//
// Python code runs while a call converts its arguments: the `this` attribute
// that the runtime looks up on any object passed where a module object is
// expected can be a property, and a sequence's __len__ or __getitem__ runs too.
// A `this` property can return a pointer object that nothing else holds; the
// runtime would drop it and then read the pointer it carried (and the object
// that the pointer object owned would be gone with it). The runtime's look-up
// therefore hands every pointer object that only it holds to the current call,
// and each wrapper releases what its call was handed when it returns.
//
//   PyObject* found = PyObject_GetAttr(object, this_name);   // new reference
//   oxa::python::HoldForCall(found);   // alive until the current call returns
//
// Python code run by a conversion can switch to another thread, which makes
// calls of its own; each reference is therefore kept with its thread and the
// order in which it was handed over, and a call releases only what its own
// thread was handed since the call began. A wrapper's CallScope (or a
// dispatcher's ReleasedAfter) costs two reads of one counter; the rest runs
// only when something was handed over.
// Everything here runs with the interpreter's global lock held.
#pragma once

#include <Python.h>

#include <cstdint>

namespace oxa {
namespace python {

// How many references calls have been handed so far, on any thread.
extern std::uint64_t call_holds_made __attribute__((visibility("hidden")));

// Takes over `object` (a new reference) until the current call returns. Should
// the list not grow (no memory), the reference is kept for good: a lost
// reference is better than a freed object in use.
void HoldForCall(PyObject* object);

// Drops the references that the calling thread was handed from the `mark`-th
// on, the newest first.
void ReleaseCallHolds(std::uint64_t mark);

// What a dispatcher of overloads returns after the case it picked: releases
// what the call was handed since `mark` (its overload tests' look-ups), if
// anything, on the way.
inline PyObject* ReleasedAfter(std::uint64_t mark, PyObject* result) {
  if (call_holds_made != mark) ReleaseCallHolds(mark);
  return result;
}

// Declared first in every wrapper: what the wrapper's call was handed is
// released when it returns.
class CallScope {
 public:
  CallScope() : mark_(call_holds_made) {}
  ~CallScope() {
    if (call_holds_made != mark_) ReleaseCallHolds(mark_);
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  const std::uint64_t mark_;
};

}  // namespace python
}  // namespace oxa
