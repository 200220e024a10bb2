"""Objects that Python code changes while a call builds its result.

A call that turns an object's contents into Python objects (a dict of fixed
variables, a lent term, a container's element or its lists of keys and
items) can start a garbage collection with each object it makes, and the
collection runs finalizers: any Python code. That code can change the object
whose contents the call is reading, or delete it, or delete the iterator that
the call steps. No call may then read freed memory, hang or hand out a mixed
result: the result is what the object held when the call began to build it,
and the change shows from the next call on.

Each case springs a collection (collection_trap.collect_inside) at the first
object of the result's type that the call makes, and runs in a child
interpreter, so that a crash fails that case alone. Under the sanitizer build,
a read of freed memory is such a crash.
"""

import os
import textwrap

import pytest

import _binary_polynomial as flat
import binary_polynomial as bp
from collection_trap import collect_inside

CHANGED = "The container of this iterator changed after the iterator was made."
TERM_REMOVED = "This term is no longer stored in its polynomial."
POLYNOMIAL_GONE = "The polynomial of this term no longer exists."


def delete(obj):
    getattr(flat, "delete_" + type(obj).__name__)(obj)


def raises(kind, message=None):
    """What a check expects of the next call: an error of this kind (and text)."""
    return ("raises", kind, message)


def outcome(call):
    """The next call's result, or ("raises", kind, message) for its error."""
    try:
        return call()
    except (RuntimeError, ValueError, StopIteration) as error:
        return ("raises", type(error), str(error) or None)


def matches(found, expected):
    if isinstance(expected, tuple) and expected[:1] == ("raises",):
        kind, message = expected[1:]
        return found[:2] == ("raises", kind) and (message is None or found[2].startswith(message))
    return found == expected


# ---------------------------------------------------------------------------
# The fixed variables (a new dict) of a polynomial and of its compact form.

FIXED = {1: False, 2: True, 3: False, 4: True, 5: False}


def fixed_quadratic():
    q = bp.QuadraticBinaryPolynomial()
    for label in range(1, 40):
        q.add_term(1.0, label, label + 1)
    for label, value in FIXED.items():
        q.set_fixed_var(label, value)
    return q


def fix_more(q):
    """Fixes so many variables that the fixed-variable table rehashes."""
    for label in range(6, 40):
        q.set_fixed_var(label, True)


def compact():
    return bp.CompactQBP(fixed_quadratic())


NULL_REFERENCE = raises(ValueError, "invalid null reference")

# name: make, change, what the next read of fixed_vars gives
FIXED_VARIABLES = {
    "polynomial deleted": (fixed_quadratic, delete, NULL_REFERENCE),
    "polynomial re-initialised": (fixed_quadratic, lambda q: q.__init__(), {}),
    "fixed variables cleared": (fixed_quadratic, lambda q: q.clear_fixed_vars(), {}),
    "fixed variables rehashed": (fixed_quadratic, fix_more, {**FIXED, **dict.fromkeys(range(6, 40), True)}),
    "compact form deleted": (compact, delete, NULL_REFERENCE),
    "compact form re-initialised": (compact, lambda c: c.__init__(bp.qbp_from_string("x_1 x_2")), {}),
}


def run_fixed_variables(name):
    make, change, then = FIXED_VARIABLES[name]
    obj = make()
    got = collect_inside(lambda: obj.fixed_vars, lambda: change(obj), emptied=["dict"])
    assert got == FIXED, got
    assert matches(outcome(lambda: obj.fixed_vars), then)


# ---------------------------------------------------------------------------
# Terms that a polynomial lends (get_term, a term iterator's deref): the loan
# is recorded from the term as the call found it.

def polynomial():
    p = bp.BinaryPolynomial()
    p.add_term(2.0, [1, 2])
    return p


LENT_TERM_CHANGES = {
    "term removed": (lambda p, it: p.remove_term([1, 2]), raises(RuntimeError, TERM_REMOVED)),
    "polynomial deleted": (lambda p, it: delete(p), raises(RuntimeError, POLYNOMIAL_GONE)),
    "polynomial re-initialised": (lambda p, it: p.__init__(), raises(RuntimeError, POLYNOMIAL_GONE)),
    "iterator deleted": (lambda p, it: delete(it), 2.0),
}
LENDERS = {
    "get_term": lambda p, it, labels: flat.BinaryPolynomial_get_term(p, labels),
    "deref": lambda p, it, labels: flat.BPConstantIterator_deref(it),
}
# (A get_term keeps a re-initialised polynomial's old pointer object for the
# call, and steps no iterator.)
LENT_TERM_CASES = ([("get_term", name) for name in ("term removed", "polynomial deleted")]
                   + [("deref", name) for name in LENT_TERM_CHANGES])


def run_lent_term(lender, name):
    lend = LENDERS[lender]
    change, then = LENT_TERM_CHANGES[name]
    p = polynomial()
    # Labels in a VectorUint: converting a list looks for its `this` first,
    # and the AttributeError made there would start the collection too early.
    it, labels = p._cbegin(), bp.VectorUint([1, 2])
    lend(p, it, labels)   # the first call's checks make p's instance dict
    term = collect_inside(lambda: lend(p, it, labels), lambda: change(p, it))
    assert type(term) is bp.BinaryPolynomialTerm
    assert matches(outcome(lambda: term.coefficient), then)
    if then == 2.0:
        assert list(term._var_list()) == [1, 2]


# ---------------------------------------------------------------------------
# Elements of the standard containers through their iterators: value() and
# previous() at the first element, next() from it. Each gives the first
# element as it was; the iterator then tells the change.

CONTAINERS = {
    "VectorPair": (lambda: bp.VectorPair([(1, 2), (3, 4)]), (1, 2), (3, 4)),
    "IsingJ": (lambda: bp.IsingJ({(1, 2): 0.5, (3, 4): 1.5}), ((1, 2), 0.5), ((3, 4), 1.5)),
    "IsingJ keys": (lambda: bp.IsingJ({(1, 2): 0.5, (3, 4): 1.5}), (1, 2), (3, 4)),
    "IsingH": (lambda: bp.IsingH({1: 0.5, 3: 1.5}), (1, 0.5), (3, 1.5)),
    "MapUIntBool": (lambda: bp.MapUIntBool({1: True, 3: False}), (1, True), (3, False)),
    "VectorQbp": (lambda: bp.VectorQbp([bp.qbp_from_string("2 x_1 x_2"), bp.qbp_from_string("x_3")]),
                  "2 x_1 x_2", "x_3"),
}


def first_iterator(kind, container):
    """An iterator at the first element (keys only for "IsingJ keys")."""
    return container.key_iterator() if kind == "IsingJ keys" else container.begin()


def grow(container):
    """Adds elements: a vector reallocates; a map gains keys below its own."""
    for k in range(10, 90):
        if isinstance(container, bp.VectorPair):
            container.append((k, k))
        elif isinstance(container, bp.IsingJ):
            container[(k, k + 1)] = 1.0
        else:
            container[k] = True if isinstance(container, bp.MapUIntBool) else 1.0


def erase_first(container):
    if isinstance(container, bp.VectorPair):
        del container[0]
    else:
        container.erase(container.begin())


def element(value):
    """An element as the cases compare it (a polynomial by its text)."""
    return repr(value) if isinstance(value, bp.QuadraticBinaryPolynomial) else value


STALE = raises(RuntimeError, CHANGED)

# name, change, and what the iterator's value() gives after the call, for a
# vector and for a map: after value() or previous() (at the first element),
# after next() (at the second); "second" or an error.
ELEMENT_CHANGES = {
    "container cleared": (lambda c, it: c.clear(), None, (STALE, STALE)),
    "container deleted": (lambda c, it: delete(c), (STALE, STALE), (STALE, STALE)),
    "container grown": (lambda c, it: grow(c), (STALE, STALE), None),
    "first element erased": (lambda c, it: erase_first(c), (STALE, STALE), (STALE, "second")),
    "iterator deleted": (lambda c, it: delete(it), (NULL_REFERENCE, NULL_REFERENCE),
                         (NULL_REFERENCE, NULL_REFERENCE)),
}
MAP_KINDS = ["IsingJ", "IsingJ keys", "IsingH", "MapUIntBool"]
STEPS = {"value": flat.SwigPyIterator_value, "next": flat.SwigPyIterator_next,
         "previous": flat.SwigPyIterator_previous}
# A cleared vector keeps its storage and a map its nodes when it grows, so
# those changes free nothing that a call reads; a VectorQbp's element is
# copied before its object is made, but next() then stepped the iterator.
ELEMENT_CASES = ([(kind, step, name) for kind in MAP_KINDS for step in STEPS
                  for name in ("container cleared", "container deleted", "first element erased")]
                 + [("VectorPair", step, name) for step in STEPS
                    for name in ("container deleted", "container grown", "first element erased")]
                 + [(kind, "next", "iterator deleted") for kind in MAP_KINDS + ["VectorPair", "VectorQbp"]])


def run_element(kind, step, name):
    make, first, second = CONTAINERS[kind]
    change, vector_then, map_then = ELEMENT_CHANGES[name]
    container = make()
    it = first_iterator(kind, container)
    if step == "previous":
        it.incr()
    got = collect_inside(lambda: STEPS[step](it), lambda: change(container, it), emptied=["pair"])
    assert element(got) == first, got
    then = (vector_then if kind in ("VectorPair", "VectorQbp") else map_then)[step == "next"]
    then = second if then == "second" else then
    assert matches(outcome(lambda: element(it.value())), then)


# ---------------------------------------------------------------------------
# The lists and dicts of a map's keys, values and items.

MAPS = {
    "IsingJ": (lambda: bp.IsingJ({(100, 200): 0.5, (300, 400): 1.5, (500, 600): 2.5}),
               {(100, 200): 0.5, (300, 400): 1.5, (500, 600): 2.5}),
    "IsingH": (lambda: bp.IsingH({100: 0.5, 300: 1.5, 500: 2.5}), {100: 0.5, 300: 1.5, 500: 2.5}),
    "MapUIntBool": (lambda: bp.MapUIntBool({100: True, 300: False, 500: True}), {100: True, 300: False, 500: True}),
}
VIEWS = {
    "keys": (lambda d: list(d.keys()), "list"),
    "values": (lambda d: list(d.values()), "list"),
    "items": (lambda d: list(d.items()), "list"),
    "asdict": (dict, "dict"),
}
MAP_CHANGES = {
    "map cleared": (lambda m: m.clear(), lambda d: {}),
    "map deleted": (delete, lambda d: NULL_REFERENCE),
    "map grown": (grow, None),
    "first key erased": (lambda m: m.erase(m.begin()), lambda d: dict(list(d.items())[1:])),
}


def run_map_view(kind, view, name):
    make, contents = MAPS[kind]
    expect, emptied = VIEWS[view]
    change, after = MAP_CHANGES[name]
    m = make()
    call = getattr(flat, "%s_%s" % (kind, view))
    # An IsingJ's keys and items are tuples that start the collection too.
    got = collect_inside(lambda: call(m), lambda: change(m), emptied=[emptied, "pair"])
    assert got == expect(contents), got
    if after is None:   # grown: the old contents and more
        found = outcome(lambda: call(m))
        assert len(found) > len(contents) and all(item in found for item in expect(contents))
    else:
        then = after(contents)
        assert matches(outcome(lambda: call(m)), then if then is NULL_REFERENCE else expect(then))


# ---------------------------------------------------------------------------
# Every case in a child interpreter.

CASES = ([("fixed_vars", (name,)) for name in FIXED_VARIABLES]
         + [("lent_term", case) for case in LENT_TERM_CASES]
         + [("element", case) for case in ELEMENT_CASES]
         + [("map_view", (kind, view, name)) for kind in MAPS for view in VIEWS for name in MAP_CHANGES])

RUNNERS = {"fixed_vars": run_fixed_variables, "lent_term": run_lent_term, "element": run_element,
           "map_view": run_map_view}

# A child that hangs ends at the alarm.
CHILD = textwrap.dedent("""
    import signal
    import sys
    signal.alarm(60)
    sys.path.insert(0, %r)
    import test_result_lifetimes as cases
    cases.RUNNERS[%r](*%r)
    print("checked")
""")


@pytest.mark.parametrize("group, case", CASES, ids=["%s: %s" % (group, ", ".join(case)) for group, case in CASES])
def test_a_change_during_the_result_shows_in_the_next_call(isolated, group, case):
    here = os.path.dirname(os.path.abspath(__file__))
    assert isolated(CHILD % (here, group, case)) == "checked\n"
