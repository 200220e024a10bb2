"""Brings SWIG's generated wrapper and proxy module to the module's method table
and conventions: the table's entries, argument parsing, destruction and the
conversion of sequences.

SWIG 4.1 adds entries that the module does not offer: one `<Class>_swiginit`
per class (the proxy constructors call it to store the new pointer object as
`this`) and `SWIG_PyStaticMethod_New` (for static methods, which the module
has none of). It also registers the `<Class>_swigregister` entries as METH_O,
where the module parses a one-item tuple with "O:swigregister".

This script drops those entries from the wrapper's method table, makes the
registration entries METH_VARARGS with a tuple parse, and rewrites the proxy
constructors to store the result of `new_<Class>` as `this` themselves.

When an owning pointer object dies, the runtime calls the class's `delete_`
function with a temporary pointer object that does not own the pointer (the
functions are METH_VARARGS). The module's `delete_` functions free only what
their argument owns, so that a borrowed object is never freed by hand; the
script lets the temporary own the pointer for the call, so the object that died
is freed. Afterwards the temporary owns nothing, whatever the call did.

SWIG 4.1 unpacks each function's argument tuple with PyArg_UnpackTuple, whose
message for a wrong count differs from the module's. The script makes every
such call (and each registration entry's) an OxaParseArguments with the
format of the interpreter's tuple parser: one "O" per argument, a colon and
the function's Python name. A tuple of the function's count has its items
taken directly, as the parser would take them; any other count goes to the
parser, so it raises the interpreter's own TypeError ("f() takes exactly 2
arguments (1 given)") while a call with the right count does not pay for
reading the format. Overloaded functions count the items before any case
parses and keep raising NotImplementedError.

SWIG's conversion of a Python sequence (or dict) into a new standard container
allocates the container and loses it when an element fails to convert. The
script holds the new container in a std::unique_ptr until it is filled, so
every refused conversion frees what it made.

An owned pointer object whose class was never bound (the extension imported
without the proxy module, which binds every class) has no destroy function, so
the runtime would print a warning and lose what it points at. The same holds
for the few owned results of types that have no class at all (the containers'
allocators, the constraint table's rows). The script adds a table from each
class's descriptor (the one its registration binds) to its delete_ function,
and from each such type's descriptor to a plain delete of that type; the
runtime's deallocation falls back on them. The build fails when an owned
result has a type that neither table covers.

A container's element access that hands out a borrowed pointer object ties
it to its container through an attribute; a bare pointer object (a type with no
class, such as the constraint table's rows) cannot take one, and the wrapper
returned its result with that error still set (SystemError). The script makes
such a call fail with the error instead, so no untied borrowed object escapes.

SWIG's iterators over the standard containers point into their container's
storage unchecked (see container_iterators.h for the checks that the module
adds). The script links each SwigPyIterator to the container that the call
making it converted, makes every position iterator (begin, end, find, erase and
insert results) hold its container and stop at its bounds as the iterator()
ones do, and checks the iterator arguments of erase and insert. The checks run
after every argument is converted, right before the action, since converting
an argument can run Python code that changes the container. Every call that
can move or free elements is watched: what it did stales the iterators that
it affected.

An iterator's element becomes its Python object from a copy, and next()
steps on before it makes that object: making a Python object can start a
collection whose finalizers change the container or delete the iterator
(copy_iterator_values).

The vectors' slice methods do their work in actions of the module's own (see
oxa_typemaps.i), which SWIG attaches only where a signature matches; the script
fails the build when a slice method of a vector kept SWIG's own action.

Python code runs while a call converts its arguments: the `this` attribute
that the runtime looks up on an object passed where a module object is
expected can be a property, and sequences run __len__ and __getitem__. The
runtime's look-up dropped what it found before reading it, and followed a
`this` chain without end. The script makes it follow a chain only as deep as
the interpreter's recursion limit allows and hand a pointer object that only
the look-up holds to the current call (call_scope.h), gives every wrapper the
scope that releases it. Where a later argument's conversion can run Python
code, each earlier object argument is looked up once and held for the call
(OxaHeldArgument in oxa_typemaps.i) and checked before the library runs: one
that was deleted in the meantime refuses the call, as does one replaced while
nothing but the call holds its old pointer object. Calls whose
later arguments are numbers, file names or configuration dicts run no Python
code and get no such check. An argument that the wrapper uses again after its
conversion (a new iterator's container, a term's pointer object) is held too,
so that the use sees the pointer object that was converted.

A pointer object carries a chain of further pointer objects (`this.append`),
which conversions walk to find one of the type they need. SWIG's append
linked a pointer object that was already in the chain, closing a loop that
every later walk followed for ever (a conversion hung, repr overflowed the
stack), and lost the reference to the chain that the appended object carried.
There is no hook for the runtime's own methods: the script makes append refuse
a pointer object already in the chain with ValueError and drop the replaced
chain's reference.

A C++ exception that leaves a wrapper ends the process. Every call that can
throw runs inside the module's handler (%exception in oxa_typemaps.i; the
build fails when a wrapper's call has none, see check_handlers). Around the
call, SWIG's conversions and result code allocate too (a string argument's
copy, a new iterator, a check's copy of an iterator), and SWIG offers no hook
around a whole wrapper: the script makes each wrapper's body a function try
block whose handler raises RuntimeError with the exception's text, as the
module's handler does. It costs nothing until something throws.

Usage: finish_wrapper.py WRAPPER_IN WRAPPER_OUT PROXY_IN PROXY_OUT
"""

import re
import sys

TABLE_START = "static PyMethodDef SwigMethods[] = {"
DROPPED_ENTRY = re.compile(r'^\s*\{ "(\w+_swiginit|SWIG_PyStaticMethod_New)", \w+, METH_\w+, NULL\},\n')
REGISTER_ENTRY = re.compile(r'(\{ "\w+_swigregister", \w+_swigregister, )METH_O(, NULL\})')
REGISTER_UNPACK = 'if (!SWIG_Python_UnpackTuple(args, "swigregister", 1, 1, &obj)) return NULL;'
REGISTER_PARSE = 'if (!OxaParseArguments(args, "O:swigregister", &obj)) return NULL;'
PROXY_INIT = re.compile(r"_binary_polynomial\.\w+_swiginit\(self, (_binary_polynomial\.new_\w+\([\w, *]*\))\)")
PROXY_STATIC = "_swig_new_static_method = _binary_polynomial.SWIG_PyStaticMethod_New\n"
UNPACK_CALL = re.compile(r'PyArg_UnpackTuple\(args, "(\w+)", (\d+), (\d+)((?:, &obj\d+)*)\)')
# The runtime's own method SwigPyObject.own takes an optional argument; it is
# not a table entry and keeps its unpacking.
RUNTIME_UNPACK = 'PyArg_UnpackTuple(args, "own", 0, 1, &val)'
PARSE_ARGUMENTS = """
/* Takes a flat function's arguments from its argument tuple (METH_VARARGS:
   always a tuple). With the function's count of items the tuple parser would
   check nothing and store each item, borrowed, in its place: the items are
   taken directly. Any other count goes to the parser with the function's
   format, which raises the interpreter's own TypeError. */
template <class... Objects>
SWIGINTERNINLINE int OxaParseArguments(PyObject *args, const char *format, Objects... objects) {
  const Py_ssize_t count = sizeof...(Objects);
  if (PyTuple_GET_SIZE(args) != count) return PyArg_ParseTuple(args, format, objects...);
  PyObject **const places[] = {objects..., NULL};
  for (Py_ssize_t k = 0; k < count; ++k) *places[k] = PyTuple_GET_ITEM(args, k);
  return 1;
}
"""
SEQUENCE_NEW = ("\t    sequence *pseq = new sequence();\n"
                "\t    assign(swigpyseq, pseq);\n"
                "\t    *seq = pseq;\n")
SEQUENCE_NEW_HELD = ("\t    std::unique_ptr<sequence> pseq(new sequence());\n"
                     "\t    assign(swigpyseq, pseq.get());\n"
                     "\t    *seq = pseq.release();\n")
REGISTER_BINDING = re.compile(
    r"SWIGINTERN PyObject \*(\w+)_swigregister\([^{]*\{[^}]*?SWIG_TypeNewClientData\((SWIGTYPE_\w+), ")
DEALLOC_START = "SWIGRUNTIME void\nSwigPyObject_dealloc(PyObject *v)\n"
DEALLOC_UNBOUND = ("    } \n#if !defined(SWIG_PYTHON_SILENT_MEMLEAK)\n    else {\n"
                   "      const char *name = SWIG_TypePrettyName(ty);\n")
DEALLOC_UNBOUND_DESTROYED = ("    } else if (OxaDestroyUnbound(v)) {\n"
                             "      /* destroyed by its class's delete_ function */\n"
                             "    }\n#if !defined(SWIG_PYTHON_SILENT_MEMLEAK)\n    else {\n"
                             "      const char *name = SWIG_TypePrettyName(ty);\n")
OWNED_RESULT = re.compile(r"SWIG_NewPointerObj\([^;]*?(SWIGTYPE_\w+),\s*SWIG_POINTER_OWN")
OWNED_NEW = re.compile(r"SWIG_NewPointerObj\(\(new ([^;(]+?)\((?:result|static_cast< const [^;]*? >\(_e\))\)\),\s*(SWIGTYPE_\w+),\s*SWIG_POINTER_OWN")
PLAIN_DELETE = "static void OxaDelete%d(void *p) { delete static_cast< %s * >(p); }\n"
UNBOUND_DESTROY = """
/* Destroys an owned pointer object whose class was never bound: with the
   class's delete_ function, through a temporary that owns the pointer for the
   call (as for a bound class), or for a type without a class with a plain
   delete. Returns 0 for a type in neither table. */
SWIGINTERN int OxaDestroyUnbound(PyObject *v) {
  static swig_type_info **const types[] = {
%s
  };
  static const PyCFunction destroyers[] = {
%s
  };
  static swig_type_info **const plain_types[] = {
%s
  };
  static void (*const plain_deleters[])(void *) = {
%s
  };
  SwigPyObject *sobj = (SwigPyObject *)v;
  for (size_t k = 0; k < sizeof(plain_types) / sizeof(plain_types[0]); ++k) {
    if (*plain_types[k] != sobj->ty) continue;
    plain_deleters[k](sobj->ptr);
    return 1;
  }
  for (size_t k = 0; k < sizeof(types) / sizeof(types[0]); ++k) {
    if (*types[k] != sobj->ty) continue;
    PyObject *type = NULL, *value = NULL, *traceback = NULL;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject *tmp = SwigPyObject_New(sobj->ptr, sobj->ty, 0);
    PyObject *args = tmp ? PyTuple_Pack(1, tmp) : NULL;
    PyObject *res = NULL;
    if (args) {
      ((SwigPyObject *)tmp)->own = SWIG_POINTER_OWN;
      res = destroyers[k](NULL, args);
      ((SwigPyObject *)tmp)->own = 0;
    }
    if (!res) PyErr_WriteUnraisable(NULL);
    Py_XDECREF(res);
    Py_XDECREF(args);
    Py_XDECREF(tmp);
    PyErr_Restore(type, value, traceback);
    return 1;
  }
  return 0;
}

"""
BACK_REFERENCE = re.compile(r"\(void\)(swig::container_owner<[^;]*?>::back_reference\(resultobj, obj0\));")
BACK_REFERENCE_CHECKED = (r"if (!\1 && PyErr_Occurred()) {\n"
                          r"    Py_DECREF(resultobj);\n"
                          r"    resultobj = 0;\n"
                          r"    SWIG_fail;\n"
                          r"  }")
ITERATOR_BASE = ("  struct SwigPyIterator {\n  private:\n    SwigPtr_PyObject _seq;\n\n"
                 "  protected:\n    SwigPyIterator(PyObject *seq) : _seq(seq)\n    {\n    }\n      \n"
                 "  public:\n    virtual ~SwigPyIterator() {}\n")
ITERATOR_BASE_CHECKED = """  // The map node (element address) that a position rests on: the element
  // itself, or for a reverse position the one after it; none for the end.
  template <class Position>
  const void *oxa_node(const Position &position, const Position &, const Position &last)
  {
    return position == last ? 0 : static_cast<const void *>(&*position);
  }

  template <class Position>
  const void *oxa_node(const std::reverse_iterator<Position> &position,
                       const std::reverse_iterator<Position> &first, const std::reverse_iterator<Position> &)
  {
    return position == first ? 0 : static_cast<const void *>(&*position.base());
  }

  // The node that an iterator over [first, last) walks back to.
  template <class Position>
  const void *oxa_start_node(const Position &first, const Position &last)
  {
    return oxa_node(first, first, last);
  }

  template <class Position>
  const void *oxa_start_node(const std::reverse_iterator<Position> &first,
                             const std::reverse_iterator<Position> &last)
  {
    return oxa_node(last, first, last);
  }

  // The bound that an iterator over [first, last) walks back to.
  template <class Position>
  Position &oxa_start_bound(Position &first, Position &)
  {
    return first;
  }

  template <class Position>
  std::reverse_iterator<Position> &oxa_start_bound(std::reverse_iterator<Position> &,
                                                   std::reverse_iterator<Position> &last)
  {
    return last;
  }

  struct SwigPyIterator {
  private:
    SwigPtr_PyObject _seq;
    // The link to the container walked (the object behind _seq); see
    // container_iterators.h.
    oxa::python::IteratorLink oxa_link;

  protected:
    SwigPyIterator(PyObject *seq) : _seq(seq), oxa_link(this)
    {
    }

    SwigPyIterator(const SwigPyIterator &other) : _seq(other._seq), oxa_link(other.oxa_link, this)
    {
    }

  public:
    virtual ~SwigPyIterator() {}

    // Links a new iterator to its container, the one that the call making it
    // converted (a second lookup through _seq could run Python code that
    // changes the container between the two).
    void oxa_attach(const void *container, size_t reach) { oxa_link.Attach(container, reach); }
    const void *container() const { return oxa_link.container(); }
    bool good() const { return oxa_link.good(); }

    // The map nodes that this iterator rests on (its position's and its
    // start's); none for other iterators.
    virtual void oxa_nodes(const void *nodes[2]) const { nodes[0] = nodes[1] = 0; }

    // Moves the start of a map iterator whose start node is erased to the
    // map's start now, `*start` (a position of the type `type`). Returns
    // whether this iterator is of that type.
    virtual bool oxa_restart(const std::type_info &, const void *) { return false; }
"""
CLOSED_BOUNDS = "  protected:\n    out_iterator begin;\n    out_iterator end;\n  };\n"
CLOSED_BOUNDS_NODES = """    void oxa_nodes(const void *nodes[2]) const
    {
      nodes[0] = oxa_node(base::current, begin, end);
      nodes[1] = oxa_start_node(begin, end);
    }

    bool oxa_restart(const std::type_info &type, const void *start)
    {
      if (type != typeid(out_iterator)) return false;
      oxa_start_bound(begin, end) = *static_cast<const out_iterator *>(start);
      return true;
    }

  protected:
    out_iterator begin;
    out_iterator end;
  };
"""
ITERATOR_DISTANCE = "\treturn std::distance(current, iters->get_current());\n"
ITERATOR_DISTANCE_BOUNDED = ("\treturn oxa_distance(iters->get_current(), iter,\n"
                             "\t    typename std::iterator_traits<out_iterator>::iterator_category());\n")
ITERATOR_CURRENT = "  protected:\n    out_iterator current;\n  };\n"
ITERATOR_CURRENT_WALKED = """  private:
    // Steps from this iterator to `other` over the same container: a
    // subtraction for random access; otherwise a forward walk within the
    // container's bounds (every iterator of the module stops at its
    // container's end) from this one to `other`, or else from `other` to this
    // one, so that a position behind this one is found instead of walking off
    // the container. (Copies of the runtime's iterators walk forward only.)
    // Iterators that neither walk reaches (a map iterator's bounds are its
    // map's ends when it was made) throw std::out_of_range, which the
    // module's handler turns into RuntimeError.
    ptrdiff_t oxa_distance(const out_iterator &other, const SwigPyIterator &,
                           std::random_access_iterator_tag) const
    {
      return std::distance(current, other);
    }

    template <class Category>
    ptrdiff_t oxa_distance(const out_iterator &, const SwigPyIterator &other, Category) const
    {
      for (int backward = 0; backward < 2; ++backward) {
        std::unique_ptr<SwigPyIterator> walk(backward ? other.copy() : copy());
        const SwigPyIterator &target = backward ? static_cast<const SwigPyIterator &>(*this) : other;
        ptrdiff_t steps = 0;
        try {
          for (; !walk->equal(target); ++steps) walk->incr();
          return backward ? -steps : steps;
        } catch (const stop_iteration &) {
        }
      }
      throw std::out_of_range(oxa::python::kIteratorsOutOfReach);
    }

  protected:
    out_iterator current;
  };
"""
OPEN_ITERATOR = re.compile(r"swig::make_output_iterator\(static_cast< const ([^&;]*?)::(reverse_iterator|iterator) & >\(result\)\)")
HELPER_ITERATOR = re.compile(
    r"return (swig::make_output_(?:key_|value_)?iterator\(self->begin\(\), self->begin\(\), self->end\(\), \*PYTHON_SELF\));")
VECTORS = ("VectorPair", "VectorUint", "VectorInt", "VectorByte", "Hobo2Qubo_Constraint", "VectorQbp")
MAPS = ("MapUIntBool", "IsingJ", "IsingH")
CONTAINERS = VECTORS + MAPS
# Calls that can move or free elements. Each is watched (see OxaWatchChanges in
# oxa_typemaps.i): what it did to the container's storage and size decides
# which iterators it stales, so a call that moved and freed nothing (an item
# replaced in place, a reserve within the capacity, a missing key) stales none.
CHANGING = ("__setslice__", "__delslice__", "__delitem__", "__setitem__", "pop", "append", "swap",
            "clear", "pop_back", "erase", "push_back", "assign", "resize", "insert", "reserve")
# Where in a vector such a call inserts or removes elements: at its position
# argument, at the tail (the sizes before and after tell where), or somewhere
# that only the action knows (a slice, normalised inside it, or an index).
AT_POSITION = ("erase", "insert")
AT_TAIL = ("append", "push_back", "pop", "pop_back", "resize", "assign", "reserve", "clear")
WATCH = "\n    auto oxa_watch = swig::OxaWatchChanges(arg1, %s);"
ERASE_WATCH = "\n    auto oxa_watch = swig::OxaWatchErasing(arg1, %s);"
ERASE_KEY_WATCH = "\n    auto oxa_watch = swig::OxaWatchErasingKey(arg1, *arg2);"
STALE_ALL = "\n  oxa::python::StaleAll(arg1);"
STALE_SWAPPED = ("\n  if (arg1 != arg2) {\n    oxa::python::StaleAll(arg1);\n"
                 "    oxa::python::StaleAll(arg2);\n  }")
WRAPPER_HEAD = "\nSWIGINTERN PyObject *_wrap_"
FAIL_LABEL = "\nfail:"
CASE = re.compile(r"__SWIG_\d+$")
WRAPPER_OPENING = "(PyObject *self, PyObject *args) {\n"
WRAPPER_GUARDED_OPENING = "(PyObject *self, PyObject *args) try {\n"
WRAPPER_CLOSING = "\n}\n"
WRAPPER_GUARD = """
} catch (...) {
  return OxaRaiseEscaped();
}
"""
# One out-of-line translation for all the guards keeps each wrapper's own
# code small.
RAISE_ESCAPED = """
/* Raises the exception being handled as the module's handler would:
   RuntimeError with its text. */
SWIGINTERN PyObject *OxaRaiseEscaped() {
  try {
    throw;
  } catch (const std::exception &e) {
    oxa::python::RaiseRuntimeError(e.what());
  } catch (...) {
    oxa::python::RaiseRuntimeError("Undefined exception was thrown.");
  }
  return NULL;
}
"""
HANDLER = "} catch (...) {"
# Wrappers without the exception handler, whose calls cannot throw: the
# destructors, the holders' release, the fixed-variable getter, the getters
# of Preprocessor and the members of PairUInt.
NO_HANDLER = re.compile(r"(?:delete_\w+|UP\w+_release|QuadraticBinaryPolynomial__get_fixed_vars|"
                        r"Preprocessor_\w+_get|PairUInt_(?:first|second)_[gs]et)$")
# The C-linkage block that holds the wrappers; the argument helper (a template)
# goes before it.
WRAPPERS_START = '#ifdef __cplusplus\nextern "C" {\n#endif' + WRAPPER_HEAD
ACTION = "\n  {\n    try {\n"
ITERATOR_SELF_CHECK = "\n  if (!swig::OxaIteratorGood(arg1)) SWIG_fail;"
ITERATOR_ARGUMENT = re.compile(r"\n(\s*)arg(\d) = iter_t->get_current\(\);\n")
SLICE_ARGUMENT = "\n  PySliceObject *arg2 = (PySliceObject *) 0 ;\n"
SLICE_ACTION = re.compile(r"\n\s*(?:result = )?swig::Oxa(?:Get|Set|Delete)Slice\(\*arg1, bounds2[,)]")
# Per vector: __getitem__, __delitem__ and the two __setitem__ of a slice.
SLICE_METHODS = 4
APPEND_LINK = ("  ((SwigPyObject *)next)->next = sobj->next;\n"
               "  sobj->next = next;\n"
               "  Py_INCREF(next);\n")
APPEND_LINK_CHECKED = """  PyObject *link, *replaced = ((SwigPyObject *)next)->next;
  for (link = v; link; link = ((SwigPyObject *)link)->next) {
    if (link == next) {
      PyErr_SetString(PyExc_ValueError, "Attempt to append a SwigPyObject already in the chain");
      return NULL;
    }
  }
  ((SwigPyObject *)next)->next = sobj->next;
  sobj->next = next;
  Py_INCREF(next);
  Py_XDECREF(replaced);
"""
DEALLOC_CALL = "res = SWIG_Python_CallFunctor(destroy, tmp);"
DEALLOC_OWNED_CALL = ("((SwigPyObject *)tmp)->own = SWIG_POINTER_OWN;\n"
                      "          res = SWIG_Python_CallFunctor(destroy, tmp);\n"
                      "          ((SwigPyObject *)tmp)->own = 0;")


# An iterator's element becomes a Python object from a copy, after the step.
ITERATOR_NEXT = ("    PyObject *next()     \n    {\n      SWIG_PYTHON_THREAD_BEGIN_BLOCK; // disable threads       \n"
                 "      PyObject *obj = value();\n      incr();       \n")
ITERATOR_NEXT_COPIED = """    // Steps on and returns the Python object of the element stepped over.
    virtual PyObject *oxa_next() = 0;

    PyObject *next()     
    {
      SWIG_PYTHON_THREAD_BEGIN_BLOCK; // disable threads       
      PyObject *obj = oxa_next();
"""
OPEN_VALUE = "    PyObject *value() const {\n      return from(static_cast<const value_type&>(*(base::current)));\n    }\n"
OPEN_VALUE_COPIED = """    PyObject *value() const {
      const value_type item(*(base::current));
      return from(item);
    }

    PyObject *oxa_next() {
      const value_type item(*(base::current));
      ++base::current;
      return from(item);
    }
"""
CLOSED_VALUE = ("    PyObject *value() const {\n      if (base::current == end) {\n\tthrow stop_iteration();\n"
                "      } else {\n\treturn from(static_cast<const value_type&>(*(base::current)));\n      }\n    }\n")
CLOSED_VALUE_COPIED = """    PyObject *value() const {
      if (base::current == end) throw stop_iteration();
      const value_type item(*(base::current));
      return from(item);
    }

    PyObject *oxa_next() {
      if (base::current == end) throw stop_iteration();
      const value_type item(*(base::current));
      ++base::current;
      return from(item);
    }
"""

GET_SWIG_THIS = re.compile(r"SWIGRUNTIME SwigPyObject \*\nSWIG_Python_GetSwigThis\(PyObject \*pyobj\) \n\{\n.*?\n\}\n", re.S)
GET_SWIG_THIS_SLOW = "#else\n  obj = PyObject_GetAttr(pyobj,SWIG_This());\n  if (obj) {\n    Py_DECREF(obj);\n"
GET_SWIG_THIS_HELD = """/* Follows `this` attributes on from `current` (a new reference, or 0 when the
   attribute was missing) to a pointer object; see OxaLookUpThis. */
SWIGRUNTIME PyObject *
OxaFollowThis(PyObject *current, PyObject **first)
{
  int depth = 0;
  if (current && first) {
    Py_INCREF(current);
    *first = current;
  }
  while (current && !SwigPyObject_Check(current)) {
    PyObject *next = 0;
    if (Py_EnterRecursiveCall(" while looking up 'this'") == 0) {
      ++depth;
      next = PyObject_GetAttr(current, SWIG_This());
    }
    Py_DECREF(current);
    current = next;
  }
  while (depth-- > 0) Py_LeaveRecursiveCall();
  /* An object without a pointer object fails its conversion with the
     argument's error; an error that is not an Exception (KeyboardInterrupt)
     stands instead. */
  if (!current && PyErr_Occurred() && PyErr_ExceptionMatches(PyExc_Exception)) PyErr_Clear();
  return current;
}

/* Looks up `this` on `obj`, which is not a pointer object itself, and follows
   `this` attributes on to a pointer object. Returns a new reference, or 0 when
   there is none (with no error set, but for one that is not an Exception);
   when the first attribute found is not the pointer object, stores it in
   *first (a new reference; 0 otherwise). Each step can run Python code (a
   property, __getattr__); a chain that does not end stops at the
   interpreter's recursion limit. */
SWIGRUNTIMEINLINE PyObject *
OxaLookUpThis(PyObject *obj, PyObject **first)
{
  PyObject *found = PyObject_GetAttr(obj, SWIG_This());
  if (first) *first = 0;
  if (found && SwigPyObject_Check(found))   /* a proxy's own pointer object */
    return found;
  return OxaFollowThis(found, first);
}

/* The pointer object found stays alive for the rest of the call: through
   whoever else holds it, or, when the look-up holds it alone (a `this`
   property that made it), through the call itself (call_scope.h). */
SWIGRUNTIME SwigPyObject *
SWIG_Python_GetSwigThis(PyObject *pyobj)
{
  PyObject *obj;
  if (SwigPyObject_Check(pyobj))
    return (SwigPyObject *) pyobj;
  obj = OxaLookUpThis(pyobj, 0);
  if (!obj)
    return 0;
  if (Py_REFCNT(obj) == 1)
    oxa::python::HoldForCall(obj);
  else
    Py_DECREF(obj);
  return (SwigPyObject *) obj;
}
"""
CALL_SCOPE = "\n  oxa::python::CallScope oxa_call;"
DISPATCH_MARK = "\n  const std::uint64_t oxa_mark = oxa::python::call_holds_made;"
DISPATCH_CASE = re.compile(r"^( +)return (_wrap_\w+__SWIG_\d+\(self, args\));$", re.M)
DISPATCH_FAIL = "\nfail:"
DISPATCH_RELEASE = "\n  if (oxa::python::call_holds_made != oxa_mark) oxa::python::ReleaseCallHolds(oxa_mark);"
PARSE_LINE = re.compile(r"^.*\bargs\b.*&obj0\b.*$", re.M)
# An object's conversion: the function, the argument's index and the type asked.
OBJECT_CONVERSION = re.compile(r"\b(SWIG_ConvertPtr(?:AndOwn)?)\(obj(\d+), [^,;]+, ([^,;]+),")
# Conversions that run no Python code: numbers (exact int, float and bool
# checks), file names (str only) and configuration dicts (read without calls).
QUIET_CONVERSION = re.compile(
    r"SWIG_AsVal_(?:double|float|bool|int|long|long_SS_long|unsigned_SS_int|unsigned_SS_long|"
    r"unsigned_SS_long_SS_long|size_t|ptrdiff_t|short|unsigned_SS_short|signed_SS_char|"
    r"unsigned_SS_char|char)\(obj\d+|PyUnicode_Check\(obj\d+\)|obj\d+ == Py_None|DictToConfiguration\(obj\d+")
ARGUMENTS_CONVERTED = "OXA_ARGUMENTS_CONVERTED;"
WHERE = r'"in method \'" "[^"]*" "\', argument " "%d"" of type \'" "[^"]*""\'"'


def look_up_this(head):
    """Replaces the runtime's `this` look-up (see the module's docstring)."""
    found = GET_SWIG_THIS.findall(head)
    if len(found) != 1 or GET_SWIG_THIS_SLOW not in found[0]:
        fail("unexpected SWIG_Python_GetSwigThis; has SWIG's output changed?")
    return head.replace(found[0], GET_SWIG_THIS_HELD)


def release_after_dispatch(name, body):
    """A dispatcher releases what its overload tests were handed (rarely
    anything) once the case it picked returns."""
    body = body.replace("{\n", "{" + DISPATCH_MARK + "\n", 1)
    body, cases = DISPATCH_CASE.subn(r"\1return oxa::python::ReleasedAfter(oxa_mark, \2);", body)
    if cases == 0 or body.count(DISPATCH_FAIL) != 1:
        fail("unexpected dispatcher " + name)
    return body.replace(DISPATCH_FAIL, DISPATCH_FAIL + DISPATCH_RELEASE)


def hold_arguments(name, body):
    """Gives the wrapper `name` its call scope, holds its object arguments and
    checks those that a later conversion could have deleted or replaced."""
    if is_dispatcher(body):
        return release_after_dispatch(name, body)
    body = body.replace("{\n", "{" + CALL_SCOPE + "\n", 1)
    parse = PARSE_LINE.search(body)
    if not parse:   # no arguments
        return body
    count = len(re.findall(r"\n  PyObject \* obj\d+ = 0 ;", body))
    quiet, uses = [], []
    for k in range(count):
        use = re.compile(r"^.*\bobj%d\b.*$" % k, re.M).search(body, parse.end())
        if not use:
            fail("no conversion of argument %d in %s" % (k + 1, name))
        quiet.append(bool(QUIET_CONVERSION.search(use.group(0))))
        uses.append(use)
    # An object argument is held where a later conversion can run Python code
    # (it is checked before the library runs) or where the wrapper uses the
    # argument again after converting it (a new iterator keeps its container,
    # a term is resolved through its pointer object): those uses get the pointer
    # object found. Elsewhere the runtime's look-up is all it takes.
    held, watched = [], []
    for k in reversed(range(count)):
        use = uses[k]
        line = use.group(0)
        converted = OBJECT_CONVERSION.search(line)
        if not converted:
            if re.search(r"\bSWIG_ConvertPtr(?:AndOwn)?\(obj%d\b" % k, line):
                fail("unexpected object conversion of argument %d in %s" % (k + 1, name))
            continue
        if converted.group(2) != str(k):
            continue
        checked = not all(quiet[k + 1:])
        used_again = re.search(r"\bobj%d\b" % k, body[use.end():]) or "= &obj%d;" % k in body
        if not checked and not used_again:
            continue
        line = line.replace("%s(obj%d," % (converted.group(1), k),
                            "%s(obj%d = oxa_arg%d.Hold(obj%d, %s)," % (converted.group(1), k, k, k,
                                                                      converted.group(3)), 1)
        body = body[:use.start()] + line + body[use.end():]
        held.insert(0, k)
        if checked:
            watched.insert(0, k)
    if not held:
        return body
    declarations = "".join("\n  OxaHeldArgument oxa_arg%d;" % k for k in held)
    body = body.replace(CALL_SCOPE, CALL_SCOPE + declarations, 1)
    if not watched:
        return body
    if body.count(ARGUMENTS_CONVERTED) != 1:
        fail("no single end of the argument conversions in " + name)
    checks = []
    for k in watched:
        where = re.search(WHERE % (k + 1), body)
        if not where:
            fail("no argument message for argument %d of %s" % (k + 1, name))
        checks.append("if (!oxa_arg%d.StillHeld(%s)) SWIG_fail;" % (k, where.group(0)))
    return body.replace(ARGUMENTS_CONVERTED, "\n  ".join(checks), 1)


def edit_wrappers(head, edit):
    """Each wrapper function of `head` replaced by edit(name, body), where the
    body runs from the name to the next wrapper (or the end)."""
    parts = head.split(WRAPPER_HEAD)
    if len(parts) < 500:
        fail("wrappers not found; has SWIG's output changed?")
    for k in range(1, len(parts)):
        parts[k] = edit(parts[k][:parts[k].index("(")], parts[k])
    return WRAPPER_HEAD.join(parts)


def is_dispatcher(body):
    """Whether a wrapper only picks the case of an overloaded function."""
    return "Py_ssize_t argc;" in body


def refuse_this_loops(head):
    """SwigPyObject.append refuses to close a loop (see the module's
    docstring)."""
    if head.count(APPEND_LINK) != 1:
        fail("unexpected SwigPyObject_append; has SWIG's output changed?")
    return head.replace(APPEND_LINK, APPEND_LINK_CHECKED)


def guard_wrappers(head):
    """Makes the body of every wrapper a function try block (see the module's
    docstring): no C++ exception of its conversions or its result leaves it.
    The cases of an overloaded function are called only by its dispatcher,
    whose guard covers them (guards of their own would also grow the
    dispatcher, into which GCC inlines them, past the size at which it stops
    inlining the conversions of numbers)."""
    def guard(name, body):
        if CASE.search(name):
            return body
        opening = body.find(WRAPPER_OPENING)
        closing = body.find(WRAPPER_CLOSING, body.find(FAIL_LABEL))
        if opening < 0 or body.find(FAIL_LABEL) < 0 or closing < 0 or closing < opening:
            fail("unexpected shape of the wrapper " + name)
        body = body[:closing] + WRAPPER_GUARD + body[closing + len(WRAPPER_CLOSING):]
        return body[:opening] + WRAPPER_GUARDED_OPENING + body[opening + len(WRAPPER_OPENING):]
    head = edit_wrappers(head, guard)
    first = head.find(WRAPPERS_START)
    return head[:first] + RAISE_ESCAPED + "\n" + head[first:]


def hold_all_arguments(head):
    return edit_wrappers(look_up_this(head), hold_arguments)


def fail(message):
    sys.exit("finish_wrapper.py: " + message)


def parse_tuple(match):
    name, low, high, objects = match.group(1), match.group(2), match.group(3), match.group(4)
    count = objects.count("&obj")
    if not (int(low) == int(high) == count):
        fail("unexpected argument unpacking for %s" % name)
    return 'OxaParseArguments(args, "%s:%s"%s)' % ("O" * count, name, objects)


def fix_argument_parsing(head):
    head, parses = UNPACK_CALL.subn(parse_tuple, head)
    first = head.find(WRAPPERS_START)
    if parses == 0 or head.count("PyArg_UnpackTuple(") != 1 or RUNTIME_UNPACK not in head \
            or head.count(WRAPPERS_START) != 1 or head.find("OxaParseArguments(") < first:
        fail("unexpected argument unpacking in the wrapper; has SWIG's output changed?")
    return head[:first] + PARSE_ARGUMENTS + "\n" + head[first:]


def hold_new_sequence(head):
    if head.count(SEQUENCE_NEW) != 1:
        fail("expected one sequence conversion that allocates its container")
    return head.replace(SEQUENCE_NEW, SEQUENCE_NEW_HELD)


def destroy_unbound(head, registers):
    bindings = REGISTER_BINDING.findall(head)
    if len(bindings) != registers or head.count(DEALLOC_START) != 1 or head.count(DEALLOC_UNBOUND) != 1:
        fail("unexpected registration or deallocation code; has SWIG's output changed?")
    for name, _ in bindings:
        if "SWIGINTERN PyObject *_wrap_delete_%s(PyObject *self, PyObject *args)" % name not in head:
            fail("no delete_ function for the registered class " + name)
    bound = {descriptor for _, descriptor in bindings}
    plain = {}
    for cpp_type, descriptor in OWNED_NEW.findall(head):
        if descriptor not in bound:
            plain.setdefault(descriptor, cpp_type)
    uncovered = set(OWNED_RESULT.findall(head)) - bound - set(plain)
    if uncovered:
        fail("owned results without a way to destroy them: %s" % ", ".join(sorted(uncovered)))
    if not plain:
        fail("expected owned results of types without a class; has SWIG's output changed?")
    head = head.replace(DEALLOC_START, "SWIGINTERN int OxaDestroyUnbound(PyObject *v);\n\n" + DEALLOC_START)
    head = head.replace(DEALLOC_UNBOUND, DEALLOC_UNBOUND_DESTROYED)
    plain = sorted(plain.items())
    head += "\n" + "".join(PLAIN_DELETE % (k, cpp_type) for k, (_, cpp_type) in enumerate(plain))
    return head + UNBOUND_DESTROY % (
        ",\n".join("    &%s" % descriptor for _, descriptor in bindings),
        ",\n".join("    _wrap_delete_%s" % name for name, _ in bindings),
        ",\n".join("    &%s" % descriptor for descriptor, _ in plain),
        ",\n".join("    OxaDelete%d" % k for k in range(len(plain))))


def check_back_references(head):
    head, checks = BACK_REFERENCE.subn(BACK_REFERENCE_CHECKED, head)
    if checks == 0 or "(void)swig::container_owner" in head:
        fail("unexpected back references of container elements")
    return head


def watch_changes(name, body):
    """The code that the wrapper `name` runs before its action and the watch
    that it declares at the start of the action, for a call that can move or
    free elements; (None, None) for any other call."""
    name = re.sub(r"__SWIG_\d+$", "", name)
    if name.startswith("delete_"):
        return (STALE_ALL, None) if name[len("delete_"):] in CONTAINERS else (None, None)
    methods = [name[len(c) + 1:] for c in CONTAINERS if name.startswith(c + "_")]
    if not methods or methods[0] not in CHANGING:
        return None, None
    method = methods[0]
    if method == "swap":   # the elements move to the other container
        return STALE_SWAPPED, None
    if name.startswith(MAPS):
        iterators = len(ITERATOR_ARGUMENT.findall(body))
        if method == "erase" and iterators:
            return None, ERASE_WATCH % ", ".join("arg%d" % k for k in range(2, iterators + 2))
        if method in ("erase", "__delitem__") or (method == "__setitem__" and '"OOO:' not in body):
            return None, ERASE_KEY_WATCH   # a key (__setitem__ without a value deletes)
        where = "swig::kOxaAtTail"
    elif method in AT_TAIL:
        where = "swig::kOxaAtTail"
    elif method in AT_POSITION:
        where = "swig::OxaIndex(arg1, arg2)"
    else:
        where = "0"
    return None, WATCH % where


def check_iterator_arguments(name, body):
    """Checks each iterator argument of erase and insert against the container
    after every argument is converted (a later conversion can run Python code
    that changes the container), and takes its position anew from the checked
    iterator. Returns the checks."""
    arguments = ITERATOR_ARGUMENT.findall(body)
    if not arguments:
        return ""
    method = re.sub(r"__SWIG_\d+$", "", name).rsplit("_", 1)[-1]
    if method not in ("erase", "insert") or len(arguments) > 2:
        fail("unexpected iterator arguments in " + name)
    ranged = len(arguments) == 2
    checks = ""
    for _, argument in arguments:
        checks += "\n  if (!swig::OxaIteratorArgument(iter%s, arg1, %s, arg%s)) SWIG_fail;" % (
            argument, "true" if method == "erase" and not ranged else "false", argument)
    if ranged:
        checks += "\n  if (!swig::OxaIteratorRange(iter%s, iter%s)) SWIG_fail;" % (
            arguments[0][1], arguments[1][1])
    return checks


def check_container_iterators(head):
    head, bases = head.replace(ITERATOR_BASE, ITERATOR_BASE_CHECKED), head.count(ITERATOR_BASE)
    if head.count(ITERATOR_DISTANCE) != 1 or head.count(ITERATOR_CURRENT) != 1:
        fail("unexpected iterator template; has SWIG's output changed?")
    head = head.replace(ITERATOR_DISTANCE, ITERATOR_DISTANCE_BOUNDED)
    head = head.replace(ITERATOR_CURRENT, ITERATOR_CURRENT_WALKED)
    if head.count(CLOSED_BOUNDS) != 1:
        fail("unexpected closed iterator template; has SWIG's output changed?")
    head = head.replace(CLOSED_BOUNDS, CLOSED_BOUNDS_NODES)

    def closed(match):
        ends = ("rbegin", "rend") if match.group(2) == "reverse_iterator" else ("begin", "end")
        return ("swig::OxaAttach(swig::make_output_iterator(static_cast< const %s::%s & >(result), "
                "arg1->%s(), arg1->%s(), obj0), arg1)" % (match.group(1), match.group(2), ends[0], ends[1]))

    head, opened = OPEN_ITERATOR.subn(closed, head)
    left_open = re.search(r"make_output_iterator\(static_cast<[^;]*?>\(result\)\)", head)
    head, helpers = HELPER_ITERATOR.subn(r"return swig::OxaAttach(\1, self);", head)
    # Every iterator made (but in the factories' own definitions) is attached.
    unattached = re.search(r"(?<!OxaAttach\(swig::)\bmake_output_\w*iterator\((?!const OutIter)", head)
    if bases != 1 or opened == 0 or helpers == 0 or left_open or unattached:
        fail("unexpected container iterators; has SWIG's output changed?")
    changed = set()

    def check(name, body):
        if is_dispatcher(body):   # its cases do the work
            return body
        if name == "delete_SwigPyIterator":
            if body.count(ITERATOR_SELF_CHECK) != 1:
                fail("unexpected destructor of SwigPyIterator")
            body = body.replace(ITERATOR_SELF_CHECK, "")
        checks = check_iterator_arguments(name, body)
        before, watch = watch_changes(name, body)
        if checks or before or watch:
            if ACTION not in body:
                fail("no action block in " + name)
            action = "\n  {" + watch + "\n    try {\n" if watch else ACTION
            body = body.replace(ACTION, (checks or "") + (before or "") + action, 1)
        if before or watch:
            changed.add(re.sub(r"__SWIG_\d+$", "", name))
        return body

    head = edit_wrappers(head, check)
    if any("delete_" + c not in changed or c + "_clear" not in changed for c in CONTAINERS):
        fail("container wrappers not found; has SWIG's output changed?")
    return head


def check_handlers(head):
    """Fails the build when a wrapper runs its call outside a handler that
    catches every C++ exception (one that leaves a wrapper ends the process),
    unless its call cannot throw (NO_HANDLER)."""
    bare = [name for name, body in wrapper_bodies(head)
            if not is_dispatcher(body) and HANDLER not in body and not NO_HANDLER.match(name)]
    if bare:
        fail("wrappers whose call runs outside the exception handler: " + ", ".join(bare))


def wrapper_bodies(head):
    """(name, body) of each wrapper function, its body up to its failure exit."""
    for part in head.split(WRAPPER_HEAD)[1:]:
        yield part[:part.index("(")], part[:part.find(FAIL_LABEL)]


def copy_iterator_values(head):
    """Makes a container iterator's elements into Python objects from copies,
    and steps next() on before it makes the object of the element it passed.
    Making a Python object can start a collection, whose finalizers (any
    Python code) can change the container or delete the iterator; SWIG's
    value() made the object from the element in place (a pair's tuple before
    it read the pair) and next() stepped the iterator after it. SWIG's
    iterator templates offer no hook for either, hence the rewrite; the new
    step is pure virtual, so an iterator class that the rewrite missed fails
    to compile."""
    for old, new in ((ITERATOR_NEXT, ITERATOR_NEXT_COPIED), (OPEN_VALUE, OPEN_VALUE_COPIED),
                     (CLOSED_VALUE, CLOSED_VALUE_COPIED)):
        if head.count(old) != 1:
            fail("unexpected iterator element access; has SWIG's output changed?")
        head = head.replace(old, new)
    return head


def check_slice_actions(head):
    slices = [body for body in head.split(WRAPPER_HEAD)[1:] if SLICE_ARGUMENT in body]
    if len(slices) != SLICE_METHODS * len(VECTORS) or not all(SLICE_ACTION.search(body) for body in slices):
        fail("a vector's slice method without the module's action; see OXA_VECTOR_SLICE_ASSIGNMENT")


def fix_wrapper(text):
    start = text.find(TABLE_START)
    if start < 0:
        fail("no method table in the wrapper")
    end = text.find("\n};", start)
    head, table, tail = text[:start], text[start:end], text[end:]
    lines = table.splitlines(keepends=True)
    kept = [line for line in lines if not DROPPED_ENTRY.match(line)]
    if len(lines) - len(kept) < 2:
        fail("expected _swiginit entries to drop; has SWIG's output changed?")
    table, registers = REGISTER_ENTRY.subn(r"\1METH_VARARGS\2", "".join(kept))
    if registers == 0 or "METH_O" in table.replace("SWIG_PyInstanceMethod_New, METH_O", ""):
        fail("unexpected calling conventions in the method table")
    head, unpacks = head.replace(REGISTER_UNPACK, REGISTER_PARSE), head.count(REGISTER_UNPACK)
    if unpacks != registers:
        fail("found %d registration entries but %d registration bodies" % (registers, unpacks))
    if head.count(DEALLOC_CALL) != 1:
        fail("expected one destroy call in the runtime's deallocation")
    head = head.replace(DEALLOC_CALL, DEALLOC_OWNED_CALL)
    head = hold_new_sequence(check_back_references(fix_argument_parsing(head)))
    head = check_container_iterators(head)
    head = copy_iterator_values(head)
    check_slice_actions(head)
    check_handlers(head)
    head = hold_all_arguments(refuse_this_loops(head))
    head = guard_wrappers(head)
    head = destroy_unbound(head, registers)
    return head + table + tail


def fix_proxy(text):
    text, inits = PROXY_INIT.subn(r"self.this = \1", text)
    if inits == 0 or PROXY_STATIC not in text or "_swiginit" in text:
        fail("unexpected proxy module; has SWIG's output changed?")
    return text.replace(PROXY_STATIC, "")


def main(argv):
    if len(argv) != 5:
        fail("usage: finish_wrapper.py WRAPPER_IN WRAPPER_OUT PROXY_IN PROXY_OUT")
    with open(argv[1], encoding="utf-8") as f:
        wrapper = fix_wrapper(f.read())
    with open(argv[3], encoding="utf-8") as f:
        proxy = fix_proxy(f.read())
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(wrapper)
    with open(argv[4], "w", encoding="utf-8") as f:
        f.write(proxy)


if __name__ == "__main__":
    main(sys.argv)
