// Every typemap of the module, the exception handler and the rules for the
// object itself (self) in one place; the class files only apply them.
//
//   q.evaluate({1: True, 2: False})   # configuration dict -> std::map
//   q._get_fixed_vars()               # std::unordered_map -> new dict
//
// Covered by tests/python/test_module_conventions.py, tests/python/test_own_conversions.py,
// tests/python/test_containers.py (the standard containers) and
// tests/python/test_result_lifetimes.py (results built while Python code runs).

%{
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binary_polynomial/binary_polynomial.h"
#include "binary_polynomial/binary_polynomial_term.h"
#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/connected_sub_polynomials.h"
#include "binary_polynomial/hobo2qubo_agent.h"
#include "binary_polynomial/ising_conversions.h"
#include "binary_polynomial/ising_model.h"
#include "binary_polynomial/partial_evaluation.h"
#include "binary_polynomial/polynomial_reader.h"
#include "binary_polynomial/polynomial_writer.h"
#include "binary_polynomial/preprocessor.h"
#include "binary_polynomial/qbp_from_string.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "container_iterators.h"
#include "polynomial_references.h"
#include "python_conversions.h"
#include "result_copy.h"
#include "support/error_helpers.h"
%}

// An overloaded function whose arguments fit none of its cases raises
// NotImplementedError (with SWIG's listing of the prototypes) rather than
// TypeError. Defined after the runtime, so only the wrappers see it.
//
// Python code that a conversion runs (a `this` property, a sequence's
// __len__ or __getitem__, a dict's items()) can raise an exception that is not
// an Exception: KeyboardInterrupt (Ctrl-C), SystemExit (sys.exit()). It stands
// as raised: neither the argument's error nor the dispatcher's replaces it,
// and a dispatcher tests no further case once an overload's test raised it
// (SWIG_CheckState judges every test of a dispatcher and leaves through its
// `fail` label). Any other error that a failed test raised is cleared, so the
// next test and the case picked run with no error set.
// These run only once a conversion or a test failed: out of line, so that
// the dispatchers keep the size at which GCC inlines their cases'
// conversions of numbers.
%header %{
SWIGINTERNINLINE bool OxaInterrupted() {
  PyObject *const error = PyErr_Occurred();
  return error && !PyErr_GivenExceptionMatches(error, PyExc_Exception);
}

// After an overload's test failed: whether the dispatcher must stop.
SWIGINTERN __attribute__((noinline, cold)) bool OxaTestInterrupted() {
  if (!PyErr_Occurred()) return false;
  if (OxaInterrupted()) return true;
  PyErr_Clear();
  return false;
}

SWIGINTERN __attribute__((noinline, cold)) void OxaSetError(PyObject *type, const char *message) {
  if (!OxaInterrupted()) PyErr_SetString(type, message);
}

#define SWIG_Python_RaiseOrModifyTypeError(message) OxaSetError(PyExc_NotImplementedError, (message))
#undef SWIG_Error
#define SWIG_Error(code, msg) OxaSetError(SWIG_ErrorType(code), (msg))
#undef SWIG_CheckState
#define SWIG_CheckState(r) __extension__({ \
    const int oxa_state = (r); \
    if (!SWIG_IsOK(oxa_state) && OxaTestInterrupted()) goto fail; \
    SWIG_IsOK(oxa_state) ? 1 : 0; })
%}

// ---------------------------------------------------------------------------
// Borrowed results: a pointer object made without ownership (a term lent by
// its polynomial, an element or row of a container, what a holder releases)
// points at memory that the module did not allocate for it, and must never
// own it: neither its death nor a delete_ function may free it. The runtime's
// acquire() and own(True) are therefore replaced at start-up (OxaGuardOwnership,
// called by %init) by versions that raise ValueError for a borrowed pointer
// object and otherwise act as the runtime's: owned objects can be disowned and
// own again. A lent term is known by its record (polynomial_references.h),
// which keeps the hot path of terms on the runtime's own type; every other
// borrowed result gets a pointer object of a subtype of the runtime's with the
// runtime's name (which the runtime's checks accept), made where SWIG makes
// pointer objects: SWIG_NewPointerObj, redefined below after the runtime.
%header %{
static const char *const kOxaBorrowedCannotOwn =
    "This object is borrowed: it cannot own what it points at.";

// The type of borrowed pointer objects other than lent terms, made once; 0
// with the error set when it cannot be made.
SWIGINTERN PyTypeObject *OxaBorrowedType() {
  static PyTypeObject type;
  static bool ready = false;
  if (!ready) {
    PyTypeObject *const base = SwigPyObject_type();
    if (!base) return 0;
    Py_SET_REFCNT(&type, 1);
    type.tp_name = base->tp_name;   // the runtime's checks compare the name
    type.tp_basicsize = base->tp_basicsize;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_doc = base->tp_doc;
    type.tp_base = base;
    if (PyType_Ready(&type) < 0) return 0;
    ready = true;
  }
  return &type;
}

// True with ValueError set for a borrowed pointer object.
SWIGINTERN bool OxaRefusedOwnership(PyObject *pointer) {
  if (Py_TYPE(pointer) == SwigPyObject_type() && !oxa::python::IsLentTerm(pointer)) return false;
  PyErr_SetString(PyExc_ValueError, kOxaBorrowedCannotOwn);
  return true;
}

SWIGINTERN PyObject *OxaAcquire(PyObject *self, PyObject *) {
  if (OxaRefusedOwnership(self)) return NULL;
  ((SwigPyObject *)self)->own = SWIG_POINTER_OWN;
  Py_RETURN_NONE;
}

// own(): the flag as it was; with an argument, acquires (a true value) or
// disowns (a false one), as the runtime's.
SWIGINTERN PyObject *OxaOwn(PyObject *self, PyObject *args) {
  const Py_ssize_t count = PyTuple_GET_SIZE(args);   // as the runtime's own() unpacks it
  if (count > 1) {
    PyErr_Format(PyExc_TypeError, "own expected at most 1 argument, got %zd", count);
    return NULL;
  }
  SwigPyObject *const pointer = (SwigPyObject *)self;
  const int before = pointer->own;
  if (count == 1) {
    const int truth = PyObject_IsTrue(PyTuple_GET_ITEM(args, 0));
    if (truth < 0 || (truth && OxaRefusedOwnership(self))) return NULL;
    pointer->own = truth ? SWIG_POINTER_OWN : 0;
  }
  return PyBool_FromLong(before);
}

SWIGINTERN bool OxaGuardOwnership() {
  static PyMethodDef methods[] = {
    {"acquire", OxaAcquire, METH_NOARGS, "acquires ownership of the pointer"},
    {"own", OxaOwn, METH_VARARGS, "returns/sets ownership of the pointer"},
  };
  PyTypeObject *const type = SwigPyObject_type();
  if (!type) return false;
  for (PyMethodDef &method : methods) {
    PyObject *const descriptor = PyDescr_NewMethod(type, &method);
    const int set = descriptor ? PyDict_SetItemString(type->tp_dict, method.ml_name, descriptor) : -1;
    Py_XDECREF(descriptor);
    if (set < 0) return false;
  }
  PyType_Modified(type);
  return true;
}

// What SWIG_NewPointerObj makes of `pointer`, a new pointer object that it
// takes over: the proxy instance around it where the class of `type` is
// bound, else the pointer object itself. nullptr with the Python error set.
SWIGINTERN PyObject *OxaProxyInstance(PyObject *pointer, swig_type_info *type) {
  SwigPyClientData *const data = type ? (SwigPyClientData *)type->clientdata : 0;
  if (!data) return pointer;
  PyObject *const instance = SWIG_Python_NewShadowInstance(data, pointer);
  Py_DECREF(pointer);
  return instance;
}

// A borrowed result as SWIG_Python_NewPointerObj makes one, with the pointer
// object of the borrowed type.
SWIGINTERN PyObject *OxaNewBorrowedPointerObj(void *ptr, swig_type_info *type, int flags) {
  if (!ptr) return SWIG_Py_Void();
  PyTypeObject *const borrowed = OxaBorrowedType();
  SwigPyObject *const pointer = borrowed ? PyObject_New(SwigPyObject, borrowed) : 0;
  if (!pointer) return 0;
  pointer->ptr = ptr;
  pointer->ty = type;
  pointer->own = 0;
  pointer->next = 0;
  if (flags & SWIG_POINTER_NOSHADOW) return (PyObject *)pointer;
  return OxaProxyInstance((PyObject *)pointer, type);
}

SWIGINTERNINLINE PyObject *OxaNewPointerObj(void *ptr, swig_type_info *type, int flags) {
  return (flags & SWIG_POINTER_OWN) ? SWIG_Python_NewPointerObj(NULL, ptr, type, flags)
                                    : OxaNewBorrowedPointerObj(ptr, type, flags);
}
#undef SWIG_NewPointerObj
#define SWIG_NewPointerObj(ptr, type, flags) OxaNewPointerObj(ptr, type, flags)
#undef SWIG_InternalNewPointerObj
#define SWIG_InternalNewPointerObj(ptr, type, flags) OxaNewPointerObj(ptr, type, flags)
%}
%init %{
  if (!OxaGuardOwnership()) return NULL;
%}

// ---------------------------------------------------------------------------
// The object itself. A method, getter or setter refuses None (or an object that
// delete_ has emptied) with the null-reference ValueError. A destructor
// (where $disown is set) accepts anything of its type, frees only what the
// pointer object owns, and leaves the pointer object empty and not owning, so
// a borrowed object is never freed and an owned one never twice. Defined
// before the standard-library files, so that the iterator class they declare
// (SwigPyIterator) gets it too.
%define OXA_SELF_CONVERSION
  res = SWIG_ConvertPtrAndOwn($input, &argp, $descriptor, ($disown) ? SWIG_POINTER_RELEASE : 0, &own);
  if ($disown) {
    if (res == SWIG_ERROR_RELEASE_NOT_OWNED) { argp = 0; res = SWIG_OK; }
    if (!SWIG_IsOK(res)) { %argument_fail(res, "$type", $symname, $argnum); }
  } else {
    if (!SWIG_IsOK(res)) { %argument_fail(res, "$type", $symname, $argnum); }
    if (!argp) { %argument_nullref("$type", $symname, $argnum); }
  }
  $1 = %reinterpret_cast(argp, $ltype);
%enddef
%typemap(in, noblock=1) SWIGTYPE *self (void *argp = 0, int res = 0, int own = 0) {
  OXA_SELF_CONVERSION
}

// Where a call's arguments are all converted and the library is about to run:
// the first `check` code of a method is its self's. The build step
// (finish_wrapper.py) puts there the checks of the object arguments that Python
// code, run by a later argument's conversion, could have deleted or replaced.
%{
#define OXA_ARGUMENTS_CONVERTED
%}
%typemap(check, noblock=1) SWIGTYPE *self, const SWIGTYPE *self {
  OXA_ARGUMENTS_CONVERTED;
}

// An object argument of a flat function, held for the whole call (the build
// step gives one to each object argument that a later conversion running
// Python code follows, or that the wrapper uses again after converting it;
// see finish_wrapper.py). Its `this` attribute is looked up once, here, and
// the conversion is handed the pointer object found: no second look-up can
// run Python code again or find another object, and the pointer object (with
// what it owns, and the chain that it carries) lives until the call returns,
// whatever the argument's `this` property returned. Where a later argument's
// conversion runs Python code, StillHeld() refuses the call before the
// library runs when the object was deleted (delete_ emptied the pointer
// object that the conversion used, its own or one of its `this` chain: the
// null-reference ValueError) or replaced (its `this` set anew, as __init__
// does, and the old pointer object held by nothing but this call:
// RuntimeError). A replaced object whose old pointer object something else
// still holds is not told apart: the call runs on the object as it was
// converted, which the hold keeps alive. Telling it apart would mean reading
// the argument's `this` again, which can run Python code, or scanning its
// attributes on every call.
%fragment("OxaHeldArgument", "header") %{
// The pointer object of the `this` chain that starts at `head` which a
// conversion to `type` uses: the first of the chain that is of `type` or
// converts to it, as SWIG_Python_ConvertPtrAndOwn walks it (the last one when
// none does, and the conversion failed).
SWIGINTERNINLINE SwigPyObject *OxaConvertedPointer(SwigPyObject *head, swig_type_info *type) {
  while (head->ty != type && head->next && !SWIG_TypeCheck(head->ty->name, type)) {
    head = (SwigPyObject *)head->next;
  }
  return head;
}

class OxaHeldArgument {
 public:
  OxaHeldArgument() : found_(0), first_(0), watched_(0), used_(0), pointer_(0) {}
  ~OxaHeldArgument() {
    if ((PyObject *)used_ != found_) Py_XDECREF(used_);
    Py_XDECREF(found_);
    Py_XDECREF(first_);
  }

  // What the conversion to `type` gets: the pointer object, None as it is,
  // or null for an object that has none (the conversion fails with the usual
  // argument error, or with the error that stands, see OxaInterrupted). Out
  // of line: one copy serves every wrapper, and inlined it made the cases of
  // overloaded functions slower (q.equals(q2) by about 8%).
  __attribute__((noinline)) PyObject *Hold(PyObject *obj, swig_type_info *type) {
    if (obj == Py_None) return obj;
    if (SwigPyObject_Check(obj)) {
      Py_INCREF(obj);
      found_ = obj;
    } else {
      found_ = OxaLookUpThis(obj, &first_);
      if (!found_) return 0;
      // What the argument's `this` returned; held by something else (its
      // instance dict) as well, it is watched.
      PyObject *const direct = first_ ? first_ : found_;
      if (Py_REFCNT(direct) > 1) watched_ = direct;
    }
    // The pointer object that the conversion uses, held itself, as a later
    // append can drop it from the chain.
    used_ = OxaConvertedPointer((SwigPyObject *)found_, type);
    if ((PyObject *)used_ != found_) Py_INCREF(used_);
    pointer_ = used_->ptr;
    return found_;
  }

  // False with the Python error set when the object no longer holds what was
  // converted; `where` is the conversion's "in method ..." text.
  bool StillHeld(const char *where) const {
    if (!found_) return true;
    if (used_->ptr != pointer_) {
      PyErr_Format(PyExc_ValueError, "invalid null reference %s", where);
      return false;
    }
    if (watched_ && Py_REFCNT(watched_) == 1) {
      PyErr_Format(PyExc_RuntimeError,
                   "object deleted or replaced while the call converted its arguments %s", where);
      return false;
    }
    return true;
  }

 private:
  PyObject *found_;        // the pointer object found (held)
  PyObject *first_;        // what the `this` attribute returned, if not found_ (held)
  PyObject *watched_;      // found_ or first_, where something else held it
  SwigPyObject *used_;     // the pointer object converted: found_ or one of its chain (held)
  void *pointer_;          // what that pointer object carried then
};
%}

// ---------------------------------------------------------------------------
// Copies: copy.copy and copy.deepcopy of a proxy object give an independent
// object where its class can be copied through its entries (its clone, its
// copy constructor), and raise TypeError where it cannot; pickling still
// refuses. Proxy methods only: the method table is unchanged. Each class file
// applies one of these to its class.
%pythoncode %{
def _refuse_copy(self, *memo):
    raise TypeError("cannot copy '%s' object" % type(self).__name__)
%}

// Copied by the Python expressions COPY and DEEP_COPY of `self` (and `memo`).
%define OXA_COPIED_AS(CLASS, COPY, DEEP_COPY)
%extend CLASS {
%pythoncode %{
    def __copy__(self):
        return COPY

    def __deepcopy__(self, memo):
        return DEEP_COPY
%}
}
%enddef

// Copied by clone(), which copies everything the object holds.
%define OXA_COPIED_BY_CLONE(CLASS)
OXA_COPIED_AS(CLASS, self.clone(), self.clone())
%enddef

// Copied by the copy constructor of the Python class NAME; its items are
// values, so a deep copy is the same.
%define OXA_COPIED_BY_CONSTRUCTOR(NAME, CLASS...)
%extend CLASS {
%pythoncode %{
    def __copy__(self):
        return NAME(self)

    def __deepcopy__(self, memo):
        return NAME(self)
%}
}
%enddef

%define OXA_NOT_COPIED(CLASS...)
%extend CLASS {
%pythoncode %{
    __copy__ = __deepcopy__ = _refuse_copy
%}
}
%enddef

// An iterator copies to a second iterator at its position over the same
// container (copy()); a deep copy would need a copy of its container, which an
// iterator cannot make.
%extend swig::SwigPyIterator {
%pythoncode %{
    def __copy__(self):
        return self.copy()

    __deepcopy__ = _refuse_copy
%}
}

// SwigPyIterator's incr, decr and advance return the iterator itself, and its
// in-place operators += and -= a reference to it: each call hands back the
// very object it was called on (arg1 and the first item of the arguments), not a
// second, non-owning object that would point at freed memory once the first
// one is gone. The in-place operators therefore keep their object's ownership.
%feature("del", "0") swig::SwigPyIterator::operator+=;
%feature("new", "0") swig::SwigPyIterator::operator+=;
%feature("del", "0") swig::SwigPyIterator::operator-=;
%feature("new", "0") swig::SwigPyIterator::operator-=;
%typemap(out, noblock=1) swig::SwigPyIterator *incr, swig::SwigPyIterator *decr,
    swig::SwigPyIterator *advance, swig::SwigPyIterator & {
  if ((void *)$1 == (void *)arg1) {
    // The object as passed: obj0 now names the pointer object that its
    // conversion found (see OxaHeldArgument).
    $result = PyTuple_GET_ITEM(args, 0);
    Py_INCREF($result);
  } else {
    $result = SWIG_NewPointerObj(%as_voidptr($1), $descriptor, 0);
  }
}

// Iterators of the standard containers (see container_iterators.h): one that
// a change of its container affected raises RuntimeError before any use; one
// compared with or measured against another must walk the same container the
// same way (forward and reverse iterators cannot be compared). The checks run
// after every argument is converted (check typemaps, and the build step's
// checks right before the action), since a conversion can run Python code that
// changes a container.
//
// The checks, each setting the Python error it fails with:
// OxaIteratorGood: no change of the iterator's container affected it.
// OxaIteratorPair: both iterators are good, of one container and one kind.
// OxaIteratorArgument (added to erase and insert by the build step): also walks
// this container; erase needs an element (not the end); the position passed
// on is the iterator's own at that point. OxaIteratorRange: a range must run
// forward from its first iterator to its last.
//
// OxaAttach links a new iterator to the container it was made over.
// OxaWatchChanges watches a call that can move or free elements (the build
// step declares it at the start of the action): once the call is over, also
// when it failed, it stales the iterators that reach what the call moved or
// freed. A vector call inserts or removes elements from index `from` on, or
// (kOxaAtTail) only at its tail; a call that reallocated stales all. A map
// keeps its nodes in place when keys are added; a call that erases a key or
// an iterator's range (OxaWatchErasing...) stales the iterators whose
// position rests on an erased node, and any other call that shrinks a map
// (clear) stales all.
%fragment("OxaIteratorChecks", "header", fragment="SwigPyIterator_T") %{
#include <algorithm>
#include <functional>
#include <iterator>
#include <typeinfo>

namespace swig {
SWIGINTERN bool OxaIteratorGood(const SwigPyIterator *iterator) {
  if (iterator->good()) return true;
  PyErr_SetString(PyExc_RuntimeError, oxa::python::kIteratorOfChangedContainer);
  return false;
}

SWIGINTERN bool OxaIteratorPair(const SwigPyIterator *iterator, const SwigPyIterator *other) {
  if (!OxaIteratorGood(iterator) || !OxaIteratorGood(other)) return false;
  if (other->container() != iterator->container()) {
    PyErr_SetString(PyExc_ValueError, oxa::python::kIteratorsOfDifferentContainers);
    return false;
  }
  try {
    (void)iterator->equal(*other);   // throws for iterators that cannot be compared
  } catch (const std::invalid_argument &) {
    PyErr_SetString(PyExc_ValueError, oxa::python::kIteratorsOfDifferentKinds);
    return false;
  }
  return true;
}

// A position argument, held in a SwigValueWrapper where its type has no
// default constructor.
template <class T> struct OxaPosition { typedef T type; };
template <class T> struct OxaPosition< SwigValueWrapper< T > > { typedef T type; };

template <class Container, class Position>
SWIGINTERN size_t OxaIndex(const Container *container, const Position &position) {
  const typename OxaPosition< Position >::type &at = position;
  return static_cast<size_t>(at - container->begin());
}

template <class Position>
SWIGINTERN bool OxaIteratorArgument(const SwigPyIterator *iterator, const void *container,
                                    bool needs_element, Position &position) {
  if (!OxaIteratorGood(iterator)) return false;
  if (iterator->container() != container) {
    PyErr_SetString(PyExc_ValueError, oxa::python::kIteratorOfAnotherContainer);
    return false;
  }
  if (needs_element) {
    try {
      // A step, not a read of the element: making the element's Python
      // object could run Python code.
      std::unique_ptr<SwigPyIterator>(iterator->copy())->incr();
    } catch (const stop_iteration &) {
      PyErr_SetString(PyExc_ValueError, oxa::python::kIteratorAtEnd);
      return false;
    }
  }
  typedef typename OxaPosition< Position >::type Iterator;
  position = dynamic_cast<const SwigPyIterator_T< Iterator > &>(*iterator).get_current();
  return true;
}

SWIGINTERN bool OxaIteratorRange(const SwigPyIterator *first, const SwigPyIterator *last) {
  std::unique_ptr<SwigPyIterator> walk(first->copy());
  while (!walk->equal(*last)) {
    try {
      walk->incr();
    } catch (const stop_iteration &) {
      PyErr_SetString(PyExc_ValueError, oxa::python::kIteratorsOutOfOrder);
      return false;
    }
  }
  return true;
}

template <class Container>
SWIGINTERN SwigPyIterator *OxaAttach(SwigPyIterator *iterator, const Container *container) {
  // Every iterator is made over its whole container: it reaches every index
  // below the container's size.
  iterator->oxa_attach(container, container->size());
  return iterator;
}

static const size_t kOxaAtTail = static_cast<size_t>(-1);

template <class Container> class OxaChangeWatch;

template <class T, class A>
class OxaChangeWatch< std::vector< T, A > > {
public:
  OxaChangeWatch(const std::vector< T, A > *vector, size_t from)
      : vector_(vector), data_(vector->data()), size_(vector->size()),
        capacity_(vector->capacity()), from_(from) {}
  OxaChangeWatch(const OxaChangeWatch &) = delete;
  ~OxaChangeWatch() {
    if (vector_->data() != data_ || vector_->capacity() != capacity_) {
      oxa::python::StaleAll(vector_);
    } else if (vector_->size() != size_) {
      // No good iterator reaches past the size before the call, so growth at
      // the tail stales nothing and needs no lookup.
      size_t cut = std::min(from_, std::min(size_, vector_->size()));
      if (cut < size_) oxa::python::StaleFrom(vector_, cut);
    }
  }

private:
  const std::vector< T, A > *vector_;
  const T *data_;
  size_t size_, capacity_, from_;
};

template <class K, class T, class C, class A>
class OxaChangeWatch< std::map< K, T, C, A > > {
public:
  OxaChangeWatch(const std::map< K, T, C, A > *map, size_t) : map_(map), size_(map->size()) {}
  OxaChangeWatch(const OxaChangeWatch &) = delete;
  ~OxaChangeWatch() {
    if (map_->size() < size_) oxa::python::StaleAll(map_);
  }

private:
  const std::map< K, T, C, A > *map_;
  size_t size_;
};

// Watches a call that erases the map's elements in [first, last): it stales
// the iterators whose position rests on one of their nodes. An iterator whose
// start node is erased walks back to the map's start from then on.
template <class Map>
class OxaEraseWatch {
public:
  OxaEraseWatch(Map *map, typename Map::const_iterator first, typename Map::const_iterator last)
      : map_(map), size_(map->size()) {
    if (!oxa::python::HasIterators(map)) return;   // nothing to stale: spare the walk
    for (; first != last; ++first) erased_.push_back(static_cast<const void *>(&*first));
    std::sort(erased_.begin(), erased_.end(), std::less<const void *>());
  }
  OxaEraseWatch(const OxaEraseWatch &) = delete;
  ~OxaEraseWatch() {
    if (map_->size() < size_ && !erased_.empty()) oxa::python::StaleIf(map_, &OxaEraseWatch::settle, this);
  }

private:
  bool erased(const void *node) const {
    return node && std::binary_search(erased_.begin(), erased_.end(), node, std::less<const void *>());
  }

  // Whether `iterator` is stale; moves its start where its start node is gone.
  static bool settle(void *iterator, const void *context) {
    const OxaEraseWatch *watch = static_cast<const OxaEraseWatch *>(context);
    SwigPyIterator *it = static_cast<SwigPyIterator *>(iterator);
    const void *nodes[2];
    it->oxa_nodes(nodes);
    if (watch->erased(nodes[0])) return true;
    if (!watch->erased(nodes[1])) return false;
    typename Map::iterator first = watch->map_->begin();
    typename Map::reverse_iterator reverse_first = watch->map_->rend();
    return !it->oxa_restart(typeid(first), &first) && !it->oxa_restart(typeid(reverse_first), &reverse_first);
  }

  Map *map_;
  size_t size_;
  std::vector<const void *> erased_;
};

template <class Map>
SWIGINTERN OxaEraseWatch< Map > OxaWatchErasingKey(Map *map, const typename Map::key_type &key) {
  typename Map::const_iterator found = oxa::python::HasIterators(map) ? map->find(key) : map->end();
  return OxaEraseWatch< Map >(map, found, found == map->end() ? found : std::next(found));
}

template <class Map, class Position>
SWIGINTERN OxaEraseWatch< Map > OxaWatchErasing(Map *map, const Position &position) {
  const typename OxaPosition< Position >::type &at = position;
  return OxaEraseWatch< Map >(map, at, std::next(typename Map::const_iterator(at)));
}

template <class Map, class Position>
SWIGINTERN OxaEraseWatch< Map > OxaWatchErasing(Map *map, const Position &first, const Position &last) {
  const typename OxaPosition< Position >::type &from = first, &to = last;
  return OxaEraseWatch< Map >(map, from, to);
}

template <class Container>
SWIGINTERN OxaChangeWatch< Container > OxaWatchChanges(const Container *container, size_t from) {
  return OxaChangeWatch< Container >(container, from);
}
}  // namespace swig
%}

// (The build step drops this check from the destructor, which takes any
// iterator.)
%typemap(check, noblock=1, fragment="OxaIteratorChecks")
    swig::SwigPyIterator *self, const swig::SwigPyIterator *self {
  OXA_ARGUMENTS_CONVERTED;
  if (!swig::OxaIteratorGood($1)) SWIG_fail;
}
%typemap(in, noblock=1) const swig::SwigPyIterator & (void *argp = 0, int res = 0) {
  res = SWIG_ConvertPtr($input, &argp, $descriptor, 0);
  if (!SWIG_IsOK(res)) { %argument_fail(res, "$type", $symname, $argnum); }
  if (!argp) { %argument_nullref("$type", $symname, $argnum); }
  $1 = %reinterpret_cast(argp, $ltype);
}
%typemap(check, noblock=1, fragment="OxaIteratorChecks") const swig::SwigPyIterator & {
  if (!swig::OxaIteratorPair(arg1, $1)) SWIG_fail;
}

// ---------------------------------------------------------------------------
// Conversions of Python sequences, pairs and dicts into the standard
// containers (VectorUint and the others, their items, and every argument of a
// standard container's type). A read that fails (a __len__ that raises or
// returns a negative number, a __getitem__ that raises below the length, a
// dict's items() that raises) fails the conversion, with the error that the
// read raised set: the wrapper raises the argument's error (see
// OxaInterrupted for the errors that stand), and a dispatcher's test fails.
// SWIG's own conversions converted the null object that a failed read
// returns. These replace them: the reading part of SWIG's sequence
// conversion (the fragment SwigPySequence_Cont; the first definition of a
// fragment is the one used), and, as specialisations more specialised than
// SWIG's, the conversions of the pairs and maps that the module wraps.
// Conversions that succeed read, in the same order, and convert as SWIG's.
//
//   p.has_term(labels)             # any sequence of labels
//   bp.IsingJ({(1, 2): 0.5})       # a dict whose keys are pairs
%fragment("SwigPySequence_Cont", "header", fragment="StdTraits", fragment="SwigPySequence_Base",
          fragment="SwigPyIterator_T") %{
#include <iterator>
#include <stdexcept>

namespace swig {
// Thrown by a read of a Python sequence that failed; the read's error is set.
struct OxaFailedRead : std::invalid_argument {
  OxaFailedRead() : std::invalid_argument("a read of the sequence failed") {}
};

SWIGINTERN size_t OxaReadLength(PyObject *seq) {
  const Py_ssize_t length = PySequence_Size(seq);
  if (length < 0) throw OxaFailedRead();
  return static_cast<size_t>(length);
}

// A new reference.
SWIGINTERN PyObject *OxaReadItem(PyObject *seq, Py_ssize_t index) {
  PyObject *const item = PySequence_GetItem(seq, index);
  if (!item) throw OxaFailedRead();
  return item;
}

// An item of the sequence, read and converted when used. A conversion that
// fails throws std::invalid_argument (swig::as) with its error set.
template <class T>
struct SwigPySequence_Ref {
  SwigPySequence_Ref(PyObject *seq, Py_ssize_t index) : _seq(seq), _index(index) {}

  operator T() const {
    swig::SwigVar_PyObject item = OxaReadItem(_seq, _index);
    return swig::as<T>(item);
  }

private:
  PyObject *_seq;
  Py_ssize_t _index;
};

template <class T>
struct SwigPySequence_ArrowProxy {
  SwigPySequence_ArrowProxy(const T &x) : m_value(x) {}
  const T *operator->() const { return &m_value; }
  operator const T *() const { return &m_value; }
  T m_value;
};

template <class T, class Reference>
struct SwigPySequence_InputIterator {
  typedef SwigPySequence_InputIterator<T, Reference> self;
  typedef std::input_iterator_tag iterator_category;
  typedef Reference reference;
  typedef T value_type;
  typedef T *pointer;
  typedef Py_ssize_t difference_type;

  SwigPySequence_InputIterator(PyObject *seq, Py_ssize_t index) : _seq(seq), _index(index) {}

  reference operator*() const { return reference(_seq, _index); }
  SwigPySequence_ArrowProxy<T> operator->() const { return SwigPySequence_ArrowProxy<T>(operator*()); }
  bool operator==(const self &ri) const { return _index == ri._index && _seq == ri._seq; }
  bool operator!=(const self &ri) const { return !operator==(ri); }
  self &operator++() {
    ++_index;
    return *this;
  }

private:
  PyObject *_seq;
  difference_type _index;
};

// A Python sequence seen as a container (swig::assign fills a standard
// container from it, comparing with end() at each step). Nothing is read
// while an error is set (a `this` look-up before it can leave one, see
// OxaInterrupted).
template <class T>
struct SwigPySequence_Cont {
  typedef SwigPySequence_Ref<T> reference;
  typedef const SwigPySequence_Ref<T> const_reference;
  typedef T value_type;
  typedef T *pointer;
  typedef Py_ssize_t difference_type;
  typedef size_t size_type;
  typedef const pointer const_pointer;
  typedef SwigPySequence_InputIterator<T, reference> iterator;
  typedef SwigPySequence_InputIterator<T, const_reference> const_iterator;

  SwigPySequence_Cont(PyObject *seq) : _seq(0) {
    if (!PySequence_Check(seq)) throw std::invalid_argument("a sequence is expected");
    if (PyErr_Occurred()) throw OxaFailedRead();
    _seq = seq;
    Py_INCREF(_seq);
  }
  SwigPySequence_Cont(const SwigPySequence_Cont &) = delete;
  SwigPySequence_Cont &operator=(const SwigPySequence_Cont &) = delete;
  ~SwigPySequence_Cont() { Py_XDECREF(_seq); }

  size_type size() const { return OxaReadLength(_seq); }
  bool empty() const { return size() == 0; }
  iterator begin() { return iterator(_seq, 0); }
  const_iterator begin() const { return const_iterator(_seq, 0); }
  iterator end() { return iterator(_seq, size()); }
  const_iterator end() const { return const_iterator(_seq, size()); }

  // Whether every item converts (the test of an overload).
  bool check() const {
    const Py_ssize_t length = static_cast<Py_ssize_t>(size());
    for (Py_ssize_t i = 0; i < length; ++i) {
      swig::SwigVar_PyObject item = OxaReadItem(_seq, i);
      if (!swig::check<value_type>(item)) return false;
    }
    return true;
  }

private:
  PyObject *_seq;
};
}  // namespace swig
%}

// A pair from a tuple, another sequence of two items (read before either is
// converted) or a PairUInt.
%fragment("OxaPairConversion", "header", fragment="StdPairTraits") %{
namespace swig {
template <class T, class U>
struct OxaPairConversion {
  typedef std::pair<T, U> value_type;

  static int get_pair(PyObject *first, PyObject *second, value_type **val) {
    if (!val) {
      const int res1 = swig::asval(first, (T *)0);
      if (!SWIG_IsOK(res1)) return res1;
      const int res2 = swig::asval(second, (U *)0);
      if (!SWIG_IsOK(res2)) return res2;
      return res1 > res2 ? res1 : res2;
    }
    std::unique_ptr<value_type> vp(new value_type());
    const int res1 = swig::asval(first, &vp->first);
    if (!SWIG_IsOK(res1)) return res1;
    const int res2 = swig::asval(second, &vp->second);
    if (!SWIG_IsOK(res2)) return res2;
    *val = vp.release();
    return SWIG_AddNewMask(res1 > res2 ? res1 : res2);
  }

  static int asptr(PyObject *obj, value_type **val) {
    int res = SWIG_ERROR;
    if (PyTuple_Check(obj)) {
      if (PyTuple_GET_SIZE(obj) == 2) res = get_pair(PyTuple_GET_ITEM(obj, 0), PyTuple_GET_ITEM(obj, 1), val);
    } else if (PySequence_Check(obj)) {
      if (PySequence_Size(obj) == 2) {
        swig::SwigVar_PyObject first = PySequence_GetItem(obj, 0);
        swig::SwigVar_PyObject second = first ? PySequence_GetItem(obj, 1) : (PyObject *)0;
        if (second) res = get_pair(first, second, val);
      }
    } else {
      value_type *p = 0;
      swig_type_info *descriptor = swig::type_info<value_type>();
      res = descriptor ? SWIG_ConvertPtr(obj, (void **)&p, descriptor, 0) : SWIG_ERROR;
      if (SWIG_IsOK(res) && val) *val = p;
    }
    return res;
  }
};

// Every pair type that the module converts, each before the pairs that hold it.
typedef std::pair< unsigned int, unsigned int > OxaLabelPair;
template <> struct traits_asptr< OxaLabelPair > : OxaPairConversion< unsigned int, unsigned int > {};
template <> struct traits_asptr< std::pair< OxaLabelPair, double > > : OxaPairConversion< OxaLabelPair, double > {};
template <> struct traits_asptr< std::pair< unsigned int, bool > > : OxaPairConversion< unsigned int, bool > {};
template <> struct traits_asptr< std::pair< unsigned int, double > > : OxaPairConversion< unsigned int, double > {};
}  // namespace swig
%}

// A map from a dict (through its items(), as SWIG's) or a map object.
%fragment("OxaMapConversion", "header", fragment="StdMapTraits", fragment="OxaPairConversion") %{
namespace swig {
template <class K, class T, class A>
struct traits_asptr< std::map< K, T, std::less< K >, A > > {
  typedef std::map< K, T, std::less< K >, A > map_type;

  static int asptr(PyObject *obj, map_type **val) {
    int res = SWIG_ERROR;
    if (PyDict_Check(obj)) {
      SwigVar_PyObject items = PyObject_CallMethod(obj, (char *)"items", NULL);
      if (items) items = PySequence_Fast(items, ".items() didn't return a sequence!");
      if (items) res = traits_asptr_stdseq< map_type, std::pair< K, T > >::asptr(items, val);
    } else {
      map_type *p = 0;
      swig_type_info *descriptor = swig::type_info< map_type >();
      res = descriptor ? SWIG_ConvertPtr(obj, (void **)&p, descriptor, 0) : SWIG_ERROR;
      if (SWIG_IsOK(res) && val) *val = p;
    }
    return res;
  }
};
}  // namespace swig
%}

// ---------------------------------------------------------------------------
// Exception handler: every library call runs inside it (functions whose calls
// cannot throw opt out with %noexception). Defined before the standard-library
// files, so that the calls of SwigPyIterator, which they declare, run inside
// it too, behind SWIG's own clauses for the end of an iteration: a copy that
// fails to allocate, or a distance that neither iterator walks, raises
// instead of leaving the wrapper. The build step fails when a wrapper whose
// call can throw has no handler (finish_wrapper.py).
%exception {
  try {
    $action
  } catch (const oxa::StopIterationException&) {
    PyErr_SetNone(PyExc_StopIteration);
    SWIG_fail;
  } catch (const std::exception& e) {
    oxa::python::RaiseRuntimeError(e.what());
    SWIG_fail;
  } catch (...) {
    oxa::python::RaiseRuntimeError("Undefined exception was thrown.");
    SWIG_fail;
  }
}
%noexception swig::SwigPyIterator::~SwigPyIterator;

%include <stdint.i>
%include <std_string.i>
%include <std_shared_ptr.i>
%include <std_pair.i>
%include <std_vector.i>
%include <std_map.i>
%fragment("OxaMapConversion");
%include <attribute.i>
%fragment("OxaIteratorChecks");
%fragment("OxaHeldArgument");

// ---------------------------------------------------------------------------
// The standard vectors (VectorUint and the others). front, back and pop_back
// of an empty vector raise IndexError and change nothing.
%feature("action") std::vector::front %{
  if (arg1->empty()) SWIG_exception_fail(SWIG_IndexError, "front of empty container");
  result = &arg1->front();
%}
%feature("action") std::vector::back %{
  if (arg1->empty()) SWIG_exception_fail(SWIG_IndexError, "back of empty container");
  result = &arg1->back();
%}
%feature("action") std::vector::pop_back %{
  if (arg1->empty()) SWIG_exception_fail(SWIG_IndexError, "pop from empty container");
  arg1->pop_back();
%}

// Slices read, assign and delete as a list's do. The slice's bounds are
// unpacked while the argument is converted (PySlice_Unpack: calls any
// __index__, clamps to Py_ssize_t), so that no Python code runs in the action;
// the action fits them to the vector's length at that moment, which runs no
// Python code, and does the work. The actions name the typemap's local of
// argument 2 (bounds2), the slice's place in every slice method. SWIG's own
// slice functions (swig::getslice and the others) now serve only the
// explicit calls of __getslice__, __setslice__ and __delslice__ (two indices).
%fragment("OxaVectorSlices", "header") %{
namespace swig {
// A slice's bounds as PySlice_Unpack leaves them, not yet fitted to a length.
struct OxaSlice {
  Py_ssize_t start = 0, stop = 0, step = 1;
};

// Fits the bounds to the length of `items`; returns how many items they select.
template <class Sequence>
Py_ssize_t OxaFitSlice(const Sequence &items, OxaSlice &slice) {
  return PySlice_AdjustIndices(static_cast<Py_ssize_t>(items.size()), &slice.start, &slice.stop, slice.step);
}

template <class Sequence>
Sequence *OxaGetSlice(const Sequence &self, OxaSlice slice) {
  const Py_ssize_t count = OxaFitSlice(self, slice);
  std::unique_ptr<Sequence> result(new Sequence());
  result->reserve(static_cast<size_t>(count));
  for (Py_ssize_t k = 0; k < count; ++k) result->push_back(self[slice.start + k * slice.step]);
  return result.release();
}

template <class Sequence>
void OxaSetSlice(Sequence &self, OxaSlice slice, const Sequence &items) {
  if (&items == &self) {   // v[1:] = v: take the items from a copy
    const Sequence copy(items);
    OxaSetSlice(self, slice, copy);
    return;
  }
  const Py_ssize_t count = OxaFitSlice(self, slice);
  const size_t given = items.size();
  if (slice.step == 1) {   // any number of items replaces the range
    const size_t common = std::min(static_cast<size_t>(count), given);
    const typename Sequence::iterator first = self.begin() + slice.start;
    std::copy(items.begin(), items.begin() + common, first);
    if (common < static_cast<size_t>(count)) {
      self.erase(first + common, first + count);
    } else {
      self.insert(first + common, items.begin() + common, items.end());
    }
    return;
  }
  if (given != static_cast<size_t>(count)) {
    char message[128];
    std::snprintf(message, sizeof message,
                  "attempt to assign sequence of size %zu to extended slice of size %zd", given, count);
    throw std::invalid_argument(message);
  }
  for (Py_ssize_t k = 0; k < count; ++k) self[slice.start + k * slice.step] = items[k];
}

template <class Sequence>
void OxaDeleteSlice(Sequence &self, OxaSlice slice) {
  const Py_ssize_t count = OxaFitSlice(self, slice);
  if (count == 0) return;
  if (slice.step < 0) {   // the same items, from the lowest one up
    slice.start += (count - 1) * slice.step;
    slice.step = -slice.step;
  }
  // Moves every kept item behind the first deleted one down over the gaps.
  const Py_ssize_t size = static_cast<Py_ssize_t>(self.size());
  Py_ssize_t kept = slice.start, next = slice.start, deleted = 0;
  for (Py_ssize_t at = slice.start; at < size; ++at) {
    if (deleted < count && at == next) {
      if (++deleted < count) next += slice.step;
    } else {
      self[kept++] = std::move(self[at]);
    }
  }
  self.erase(self.begin() + kept, self.end());
}
}  // namespace swig
%}

%typemap(in, noblock=1, fragment="OxaVectorSlices") PySliceObject *slice (swig::OxaSlice bounds) {
  if (!PySlice_Check($input)) { %argument_fail(SWIG_TypeError, "$type", $symname, $argnum); }
  if (PySlice_Unpack($input, &bounds.start, &bounds.stop, &bounds.step) < 0) SWIG_fail;
  $1 = (PySliceObject *) $input;
  (void)$1;   // the actions read the unpacked slice instead
}
%feature("action") std::vector::__getitem__(PySliceObject *) %{
  result = swig::OxaGetSlice(*arg1, bounds2);
%}
%feature("action") std::vector::__delitem__(PySliceObject *) %{
  swig::OxaDeleteSlice(*arg1, bounds2);
%}
// v.__setitem__(slice) deletes, as in SWIG's library.
%feature("action") std::vector::__setitem__(PySliceObject *) %{
  swig::OxaDeleteSlice(*arg1, bounds2);
%}
// Assignment: SWIG matches this signature only with the vector's item type
// spelt out as it resolves it (unsigned int for uint32_t, but std::pair<
// uint32_t, uint32_t >): each %template of a vector applies it with its item
// type. The build step checks that every slice method got its action.
%define OXA_VECTOR_SLICE_ASSIGNMENT(ITEM...)
%feature("action") std::vector::__setitem__(PySliceObject *, std::vector< ITEM, std::allocator< ITEM > > const &) %{
  swig::OxaSetSlice(*arg1, bounds2, *arg3);
%}
%enddef

// ---------------------------------------------------------------------------
// The maps' keys(), values(), items() and asdict() copy the map's elements
// before they make any Python object: each new object can start a collection,
// whose finalizers (any Python code) can change or delete the map. A change
// made there shows in the next call.
%fragment("OxaMapViews", "header", fragment="StdTraits") %{
namespace swig {
// (key, value) pairs, as SWIG's items() and asdict() take them.
template <class Map>
SWIGINTERN std::pair< typename Map::key_type, typename Map::mapped_type > OxaMapPair(
    const typename Map::value_type &element) {
  return std::pair< typename Map::key_type, typename Map::mapped_type >(element.first, element.second);
}

// Whether a list or dict of SWIG's may hold the map's elements; false with
// OverflowError set if not.
template <class Map>
SWIGINTERN bool OxaMapFits(const Map &map) {
  if (map.size() <= static_cast<size_t>(INT_MAX)) return true;
  PyErr_SetString(PyExc_OverflowError, "map size not valid in python");
  return false;
}

// take(element) of every element of `map`, in order, into `items` (made for
// map.size() items).
template <class Map, class Items, class Take>
SWIGINTERN void OxaMapCopy(const Map &map, Items &items, Take take) {
  for (typename Map::const_iterator at = map.begin(); at != map.end(); ++at) items.push_back(take(*at));
}

// A new list of take(element) over the map's elements in order, each
// converted; nullptr with the Python error set.
template <class Item, class Map, class Take>
SWIGINTERN PyObject *OxaMapList(const Map &map, Take take) {
  if (!OxaMapFits(map)) return NULL;
  oxa::python::ResultCopy< Item > items(map.size());
  OxaMapCopy(map, items, take);
  PyObject *list = PyList_New(static_cast<Py_ssize_t>(items.size()));
  if (!list) return NULL;
  for (size_t k = 0; k < items.size(); ++k) {
    PyObject *item = swig::from(items[k]);
    if (!item) {
      Py_DECREF(list);
      return NULL;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(k), item);
  }
  return list;
}

template <class Map>
SWIGINTERN PyObject *OxaMapKeys(const Map &map) {
  return OxaMapList< typename Map::key_type >(map, [](const typename Map::value_type &element) {
    return element.first;
  });
}

template <class Map>
SWIGINTERN PyObject *OxaMapValues(const Map &map) {
  return OxaMapList< typename Map::mapped_type >(map, [](const typename Map::value_type &element) {
    return element.second;
  });
}

template <class Map>
SWIGINTERN PyObject *OxaMapItems(const Map &map) {
  return OxaMapList< std::pair< typename Map::key_type, typename Map::mapped_type > >(map, OxaMapPair< Map >);
}

template <class Map>
SWIGINTERN PyObject *OxaMapDict(const Map &map) {
  if (!OxaMapFits(map)) return NULL;
  oxa::python::ResultCopy< std::pair< typename Map::key_type, typename Map::mapped_type > > items(map.size());
  OxaMapCopy(map, items, OxaMapPair< Map >);
  PyObject *dict = PyDict_New();
  if (!dict) return NULL;
  for (size_t k = 0; k < items.size(); ++k) {
    swig::SwigVar_PyObject key = swig::from(items[k].first);
    swig::SwigVar_PyObject value = swig::from(items[k].second);
    if (!key || !value || PyDict_SetItem(dict, key, value) < 0) {
      Py_DECREF(dict);
      return NULL;
    }
  }
  return dict;
}
}  // namespace swig
%}
%feature("action") std::map::keys %{
  result = swig::OxaMapKeys(*arg1);
%}
%feature("action") std::map::values %{
  result = swig::OxaMapValues(*arg1);
%}
%feature("action") std::map::items %{
  result = swig::OxaMapItems(*arg1);
%}
%feature("action") std::map::asdict %{
  result = swig::OxaMapDict(*arg1);
%}
%fragment("OxaMapViews");

// Destructors free what their object owns and throw nothing: no handler.
%noexception oxa::QuadraticBinaryPolynomial::~QuadraticBinaryPolynomial;
%noexception oxa::BinaryPolynomialTerm::~BinaryPolynomialTerm;
%noexception oxa::BPConstantIterator::~BPConstantIterator;
%noexception oxa::BinaryPolynomial::~BinaryPolynomial;
%noexception oxa::IsingModel::~IsingModel;
%noexception oxa::CompactQBP::~CompactQBP;
%noexception oxa::Hobo2QuboAgent::~Hobo2QuboAgent;
%noexception oxa::Preprocessor::~Preprocessor;
%noexception oxa::PolynomialWriter::~PolynomialWriter;
%noexception oxa::PolynomialReader::~PolynomialReader;

// The rules for the object itself (above), for the four classes held through a heap
// std::shared_ptr: the destructor deletes the pointer object's shared pointer
// (the generated action deletes `smartarg`) only when the object owns it.
%define OXA_SHARED_SELF(CONST, TYPE)
%typemap(in, noblock=1) CONST TYPE *self (void *argp = 0, int res = 0, int own = 0, std::shared_ptr< CONST TYPE > *smartarg = 0) {
  res = SWIG_ConvertPtrAndOwn($input, &argp, $descriptor(std::shared_ptr< TYPE > *), ($disown) ? SWIG_POINTER_RELEASE : 0, &own);
  if ($disown) {
    if (res == SWIG_ERROR_RELEASE_NOT_OWNED) { argp = 0; res = SWIG_OK; }
    if (!SWIG_IsOK(res)) { %argument_fail(res, "$type", $symname, $argnum); }
  } else {
    if (!SWIG_IsOK(res)) { %argument_fail(res, "$type", $symname, $argnum); }
  }
  smartarg = %reinterpret_cast(argp, std::shared_ptr< CONST TYPE > *);
  $1 = %const_cast((smartarg ? smartarg->get() : 0), $1_ltype);
  if (!($disown) && !$1) { %argument_nullref("$type", $symname, $argnum); }
}
%enddef

%define OXA_SHARED_CLASS(TYPE)
%shared_ptr(TYPE)
OXA_SHARED_SELF(, TYPE)
OXA_SHARED_SELF(const, TYPE)
%enddef

// ---------------------------------------------------------------------------
// Text results: decoded with "surrogateescape"; a text too long for Python's
// size type raises instead of handing out a pointer into a freed string.
%typemap(out) std::string {
  $result = oxa::python::TextToPython($1);
  if (!$result) SWIG_fail;
}

// File names: a str without NUL characters, encoded as UTF-8. None, a text that
// cannot be encoded and a NUL (which would silently cut the name short) are
// refused before the library sees the name.
%typemap(in, noblock=1) const char *filename (Py_ssize_t size = 0) {
  if ($input == Py_None) { %argument_nullref("$type", $symname, $argnum); }
  if (!PyUnicode_Check($input)) { %argument_fail(SWIG_TypeError, "$type", $symname, $argnum); }
  $1 = %const_cast(PyUnicode_AsUTF8AndSize($input, &size), $1_ltype);
  if (!$1) {
    PyErr_Clear();
    SWIG_exception_fail(SWIG_ValueError, "file name cannot be encoded as UTF-8 " "in method '" "$symname" "', argument " "$argnum" " of type '" "$type" "'");
  }
  if (std::strlen($1) != static_cast<size_t>(size)) {
    SWIG_exception_fail(SWIG_ValueError, "embedded null character " "in method '" "$symname" "', argument " "$argnum" " of type '" "$type" "'");
  }
}
%typemap(freearg) const char *filename ""

// ---------------------------------------------------------------------------
// Configurations: a dict of int labels to bool values, converted into a map of
// the calling wrapper's own, one per thread.
%typemap(in) const std::map<uint32_t, bool>& configuration {
  static thread_local std::map<uint32_t, bool> out_map;
  if (!oxa::python::DictToConfiguration($input, out_map)) SWIG_fail;
  $1 = &out_map;
}
%typemap(freearg) const std::map<uint32_t, bool>& configuration ""

// Fixed variables: a new dict, a copy.
%typemap(out) const std::unordered_map<uint32_t, bool>& {
  $result = oxa::python::FixedVariablesToDict(*$1);
  if (!$result) SWIG_fail;
}

// New model objects: the std::unique_ptr that the library returns hands its
// object over to a new std::shared_ptr, which the result owns.
%define OXA_NEW_MODEL_RESULT(TYPE)
%typemap(out) std::unique_ptr< TYPE > {
  std::shared_ptr< TYPE > *smartresult = new std::shared_ptr< TYPE >(static_cast<std::unique_ptr< TYPE >&>($1).release());
  $result = SWIG_NewPointerObj(%as_voidptr(smartresult), $descriptor(std::shared_ptr< TYPE > *), SWIG_POINTER_OWN);
}
%enddef

// ---------------------------------------------------------------------------
// Terms and iterators that point into a BinaryPolynomial (see
// polynomial_references.h). A term object that a polynomial lent is checked
// once every argument is converted and stands for the term stored now; after a call
// through it as self, a coefficient of exactly 0.0 removes the term from its
// polynomial. The lending functions record what they hand out, with the
// polynomial's own shared pointer, which its self typemap keeps in smartarg1
// (OXA_SHARED_SELF). Covered by tests/python/test_binary_polynomial_term.py
// and tests/python/test_binary_polynomial.py.
// The term is resolved after every argument is converted (check typemaps run
// after all conversions), so Python code that a later conversion runs cannot
// remove it from its polynomial between its resolution and the library call.
// The term's pointer object is the one that its conversion found (the build
// step hands each object argument's pointer object to its conversion, see
// OxaHeldArgument), so the look-up below runs no Python code. The loan is
// looked up on the pointer object that the conversion used, which a `this`
// chain can hold further down.
%define OXA_RESOLVE_TERM
  if (resolve$argnum) {
    $1 = oxa::python::ResolveTerm(
        (PyObject *)OxaConvertedPointer(SWIG_Python_GetSwigThis(source$argnum), $descriptor(oxa::BinaryPolynomialTerm *)),
        $1, &lender$argnum);
    if (!$1) SWIG_fail;
  }
%enddef
%typemap(in, noblock=1) oxa::BinaryPolynomialTerm *self (void *argp = 0, int res = 0, int own = 0, oxa::python::TermLender lender, bool resolve = false, PyObject *source = 0),
    const oxa::BinaryPolynomialTerm *self (void *argp = 0, int res = 0, int own = 0, oxa::python::TermLender lender, bool resolve = false, PyObject *source = 0) {
  OXA_SELF_CONVERSION
  resolve = !($disown) && $1;
  source = $input;
}
%typemap(check, noblock=1) oxa::BinaryPolynomialTerm *self, const oxa::BinaryPolynomialTerm *self {
  OXA_ARGUMENTS_CONVERTED;
  OXA_RESOLVE_TERM
}
%typemap(argout, noblock=1) oxa::BinaryPolynomialTerm *self {
  if (!oxa::python::SettleTerm(lender$argnum)) SWIG_fail;
}
%typemap(in, noblock=1) oxa::BinaryPolynomialTerm & (void *argp = 0, int res = 0, oxa::python::TermLender lender, bool resolve = true, PyObject *source = 0) {
  res = SWIG_ConvertPtr($input, &argp, $descriptor, 0);
  if (!SWIG_IsOK(res)) { %argument_fail(res, "$type", $symname, $argnum); }
  if (!argp) { %argument_nullref("$type", $symname, $argnum); }
  $1 = %reinterpret_cast(argp, $ltype);
  source = $input;
}
%typemap(check, noblock=1) oxa::BinaryPolynomialTerm & {
  OXA_RESOLVE_TERM
}

// A term passed by move (BinaryPolynomial_add_term) stays with its Python
// object: a term the object owns is moved from in place (and stays owned,
// emptied); any other term (one lent by a polynomial) is copied first, so the
// polynomial that lent it keeps its term. None passes the overload test and is
// refused here with the null-reference ValueError.
%typemap(in, noblock=1) oxa::BinaryPolynomialTerm && (void *argp = 0, int res = 0, int own = 0, oxa::python::TermLender lender, bool resolve = true, PyObject *source = 0, std::unique_ptr< oxa::BinaryPolynomialTerm > copy) {
  res = SWIG_ConvertPtrAndOwn($input, &argp, $descriptor(oxa::BinaryPolynomialTerm *), 0, &own);
  if (!SWIG_IsOK(res)) { %argument_fail(res, "$type", $symname, $argnum); }
  if (!argp) { %argument_nullref("$type", $symname, $argnum); }
  $1 = %reinterpret_cast(argp, $ltype);
  source = $input;
}
%typemap(check, noblock=1) oxa::BinaryPolynomialTerm && {
  OXA_RESOLVE_TERM
  if (!(own$argnum & SWIG_POINTER_OWN)) {
    copy$argnum.reset(new oxa::BinaryPolynomialTerm(*$1));
    $1 = copy$argnum.get();
  }
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER, noblock=1) oxa::BinaryPolynomialTerm && {
  $1 = SWIG_CheckState(SWIG_ConvertPtr($input, 0, $descriptor(oxa::BinaryPolynomialTerm *), 0));
}

// The loan is recorded on the bare pointer object (of the runtime's type: its
// record marks it borrowed, see OxaGuardOwnership), which runs no Python code,
// and only then is the proxy instance around it made: making that can start
// a collection, whose finalizers (any Python code) can remove the term or
// delete its polynomial or the iterator. The change then shows when the term
// is used.
%define OXA_LEND_TERM(POLYNOMIAL)
  $result = SWIG_Python_NewPointerObj(NULL, %as_voidptr($1), $descriptor(oxa::BinaryPolynomialTerm *), SWIG_POINTER_NOSHADOW);
  if (!$result) SWIG_fail;
  if (!oxa::python::LendTerm($result, POLYNOMIAL, *$1)) {
    Py_DECREF($result);
    $result = 0;
    SWIG_fail;
  }
  $result = OxaProxyInstance($result, $descriptor(oxa::BinaryPolynomialTerm *));
  if (!$result) SWIG_fail;
%enddef
%typemap(out, noblock=1) const oxa::BinaryPolynomialTerm &GetTerm {
  OXA_LEND_TERM(*smartarg1)
}
%typemap(out, noblock=1) const oxa::BinaryPolynomialTerm *deref {
  OXA_LEND_TERM(oxa::python::IteratorPolynomial(*arg1))
}

%typemap(out, noblock=1) oxa::BPConstantIterator *cbegin, oxa::BPConstantIterator *cend {
  if (!oxa::python::TrackIterator($1, *smartarg1)) {
    delete $1;
    SWIG_fail;
  }
  $result = SWIG_NewPointerObj(%as_voidptr($1), $descriptor(oxa::BPConstantIterator *), SWIG_POINTER_OWN);
}
