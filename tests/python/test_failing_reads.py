"""Sequences, pairs and dicts whose reads fail while a call converts them.

A label list, a pair or a dict of couplings is read by the conversion of its
argument: `__len__`, `__getitem__`, a dict's `items()`. A read that fails is a
failed conversion: the call refuses as it refuses any argument it cannot take
(the argument's TypeError, or the dispatcher's NotImplementedError of an
overloaded entry) and changes nothing. KeyboardInterrupt and SystemExit, which
are not Exceptions, are raised as themselves (Ctrl-C and sys.exit() behave as
anywhere in Python). Each entry runs its cases in a child interpreter, so a
crash fails that entry's cases and not the run.
"""

import json
import os
import textwrap

import pytest

import _binary_polynomial as flat
import binary_polynomial as bp
from conftest import run_python
from test_module_conventions import (PLAIN_ONLY, RESIDENT_GROWTH, SANITIZER_ONLY,
                                     assert_nothing_leaks_through_the_module)


class Failing:
    """A sequence of `length` copies of `item` whose reads fail as told:
    `length` may be an exception, which __len__ raises, or negative;
    __getitem__ raises `error` from the index `first_bad` on."""

    def __init__(self, length, item=1, error=None, first_bad=0):
        self.length, self.item, self.error, self.first_bad = length, item, error, first_bad

    def __len__(self):
        if isinstance(self.length, BaseException):
            raise self.length
        return self.length

    def __getitem__(self, index):
        if self.error is not None and index >= self.first_bad:
            raise self.error
        if not 0 <= index < self.length:
            raise IndexError(index)
        return self.item


class Items(dict):
    """A dict whose items() returns `items`, or raises it, or (a function)
    returns what it makes."""

    def __init__(self, items):
        super().__init__({(1, 2): 1.0})
        self.given = items

    def items(self):
        if isinstance(self.given, BaseException):
            raise self.given
        return self.given() if callable(self.given) else self.given


class FailingThis(list):
    """A list of labels whose `this` look-up raises `error`."""

    def __init__(self, error):
        super().__init__([1, 2, 3])
        self.error = error

    @property
    def this(self):
        raise self.error


def failing_reads(length, item):
    """(label, object) for each way the reads of a sequence of `length`
    items fail."""
    return [
        ("__len__ raises", Failing(LookupError("no length"))),
        ("__len__ negative", Failing(-1)),
        ("__getitem__ KeyError", Failing(length, item, KeyError(0))),
        ("__getitem__ TypeError", Failing(length, item, TypeError("no item"))),
        ("__getitem__ IndexError below the length", Failing(length, item, IndexError(1), first_bad=1)),
        ("memoryview of no dimension", memoryview(bytes(4)).cast("I", [])),
        ("memoryview of two dimensions", memoryview(bytes(4 * length)).cast("I", [length, 1])),
    ]


def generator_that_fails():
    yield ((3, 4), 1.0)
    raise ValueError("no more items")


def failing_dicts(key, value, failing_keys):
    dicts = [
        ("items() raises", Items(KeyError("items"))),
        ("items() returns no sequence", Items(42)),
        ("items() iteration fails", Items(generator_that_fails)),
    ]
    dicts += [("item " + label, Items([(key, value), obj])) for label, obj in failing_reads(2, key)]
    if failing_keys:   # hashable sequences as keys
        dicts += [("key " + label, {obj: value}) for label, obj in failing_reads(2, 1)
                  if isinstance(obj, Failing)]
    return dicts


# What each kind of argument is given: the ways its reads fail, and the
# errors that stand (raised as themselves), each made anew per case.
FAILING = {
    "labels": lambda: failing_reads(3, 1),
    "pair": lambda: failing_reads(2, 1),
    "pairs": lambda: failing_reads(3, (1, 2)) + [
        ("item " + label, [(1, 2), obj]) for label, obj in failing_reads(2, 1)],
    "couplings": lambda: failing_dicts((1, 3), 0.5, failing_keys=True),
    "fields": lambda: failing_dicts(4, 0.5, failing_keys=False),
    "flags": lambda: failing_dicts(4, True, failing_keys=False),
}

STANDING_ERRORS = [KeyboardInterrupt, SystemExit]


def standing(kind, error):
    """(label, object) for each place where `error` (an instance) is raised
    while an argument of `kind` is read."""
    if kind in ("couplings", "fields", "flags"):
        places = [("items()", Items(error))]
        if kind == "couplings":
            places.append(("a key's __getitem__", {Failing(2, 1, error): 0.5}))
        return places
    length, item = {"labels": (3, 1), "pair": (2, 1), "pairs": (3, (1, 2))}[kind]
    places = [("__len__", Failing(error)), ("__getitem__", Failing(length, item, error, first_bad=1))]
    if kind == "labels":
        places.append(("`this`", FailingThis(error)))
    if kind == "pairs":
        places.append(("an item's __getitem__", [(1, 2), Failing(2, 1, error)]))
    return places


def polynomial():
    p = bp.BinaryPolynomial()
    p.add_term(2.0, [1, 2, 3])
    return p


def ising():
    m = bp.IsingModel()
    m.add_term(0.5, 1, 2)
    m.add_term(0.25, 3)
    return m


# entry, kind of argument, make the object called, call it with the argument
ENTRIES = [
    # flat functions
    ("BinaryPolynomial_has_term", "labels", polynomial, lambda p, a: p.has_term(a)),
    ("BinaryPolynomial_get_coefficient", "labels", polynomial, lambda p, a: p.get_coefficient(a)),
    ("BinaryPolynomial_remove_term", "labels", polynomial, lambda p, a: p.remove_term(a)),
    ("BinaryPolynomial_set_coefficient", "labels", polynomial, lambda p, a: p.set_coefficient(5.0, a)),
    ("BinaryPolynomial_get_term", "labels", polynomial, lambda p, a: p.get_term(a)),
    ("IsingModel__set_j_terms", "couplings", ising, lambda m, a: m._set_j_terms(a)),
    ("IsingModel__set_h_terms", "fields", ising, lambda m, a: m._set_h_terms(a)),
    # overloaded
    ("BinaryPolynomial_add_term", "labels", polynomial, lambda p, a: p.add_term(1.0, a)),
    # constructors
    ("new_BinaryPolynomialTerm", "labels", lambda: None, lambda _, a: bp.BinaryPolynomialTerm(1.0, a)),
    ("new_VectorUint", "labels", lambda: None, lambda _, a: bp.VectorUint(a)),
    ("new_VectorPair", "pairs", lambda: None, lambda _, a: bp.VectorPair(a)),
    ("new_PairUInt", "pair", lambda: None, lambda _, a: bp.PairUInt(a)),
    ("new_IsingJ", "couplings", lambda: None, lambda _, a: bp.IsingJ(a)),
    ("new_IsingH", "fields", lambda: None, lambda _, a: bp.IsingH(a)),
    ("new_MapUIntBool", "flags", lambda: None, lambda _, a: bp.MapUIntBool(a)),
    # container methods
    ("VectorUint___setitem__", "labels", lambda: bp.VectorUint([7, 8]),
     lambda v, a: v.__setitem__(slice(0, 1), a)),
    ("VectorPair_append", "pair", lambda: bp.VectorPair([(1, 2)]), lambda v, a: v.append(a)),
    ("VectorPair_insert", "pair", lambda: bp.VectorPair([(1, 2)]), lambda v, a: v.insert(v.end(), a)),
    ("IsingJ_find", "pair", lambda: bp.IsingJ({(1, 2): 1.0}), lambda m, a: m.find(a)),
    ("IsingJ___setitem__", "pair", lambda: bp.IsingJ({(1, 2): 1.0}), lambda m, a: m.__setitem__(a, 2.0)),
]
ENTRY = {entry[0]: entry for entry in ENTRIES}


def snapshot(obj):
    if obj is None:
        return None
    if isinstance(obj, (bp.VectorUint, bp.VectorPair)):
        return repr(list(obj))
    if hasattr(obj, "items"):
        return repr(list(obj.items()))
    return str(obj)


def outcome(make, call, argument):
    """What calling with `argument` did: the exception's type and message,
    the exception itself, and whether the object called stayed as it was."""
    obj = make()
    before = snapshot(obj)
    try:
        call(obj, argument)
    except BaseException as error:   # KeyboardInterrupt and SystemExit too
        return type(error).__name__, str(error), error, snapshot(obj) == before
    return None, None, None, snapshot(obj) == before


def outcomes(name):
    """Run in a child: each case of the entry `name` against its usual
    refusal (an object that no conversion takes)."""
    _, kind, make, call = ENTRY[name]
    refusal = outcome(make, call, object())[:2]
    results = {"usual": list(refusal)}
    for label, argument in FAILING[kind]():
        kind_, message, _, unchanged = outcome(make, call, argument)
        results[label] = [kind_, message, unchanged]
    for error_type in STANDING_ERRORS:
        error = error_type("raised")
        for place, argument in standing(kind, error):
            kind_, _, raised, unchanged = outcome(make, call, argument)
            results["%s from %s" % (error_type.__name__, place)] = [kind_, raised is error, unchanged]
    return results


CHILD = textwrap.dedent("""
    import json, sys
    sys.path.insert(0, %r)
    import test_failing_reads as cases
    print(json.dumps(cases.outcomes(%r)))
""")

_children = {}


def child_outcomes(name):
    if name not in _children:
        done = run_python(CHILD % (os.path.dirname(os.path.abspath(__file__)), name))
        _children[name] = (json.loads(done.stdout) if done.returncode == 0 else
                           "child exited with %d\n%s" % (done.returncode, done.stderr[-3000:]))
    found = _children[name]
    if isinstance(found, str):
        pytest.fail(found)
    return found


FAILING_CASES = [(entry[0], label) for entry in ENTRIES for label, _ in FAILING[entry[1]]()]
STANDING_CASES = [(entry[0], "%s from %s" % (error.__name__, place))
                  for entry in ENTRIES for error in STANDING_ERRORS
                  for place, _ in standing(entry[1], error("raised"))]


@pytest.mark.parametrize("entry, case", FAILING_CASES, ids=["%s-%s" % c for c in FAILING_CASES])
def test_a_failed_read_refuses_the_call_as_any_argument_it_cannot_take(entry, case):
    found = child_outcomes(entry)
    usual_type, usual_message = found["usual"]
    assert usual_type == ("NotImplementedError" if "Wrong number or type" in usual_message else "TypeError")
    error_type, message, unchanged = found[case]
    assert (error_type, message) == (usual_type, usual_message)
    assert unchanged


@pytest.mark.parametrize("entry, case", STANDING_CASES, ids=["%s-%s" % c for c in STANDING_CASES])
def test_keyboard_interrupt_and_system_exit_are_raised_as_themselves(entry, case):
    error_type, itself, unchanged = child_outcomes(entry)[case]
    assert error_type == case.split(" ")[0] and itself
    assert unchanged


class ThisRaises:
    """An object whose `this` look-up raises `error`."""

    def __init__(self, error):
        self.error = error

    @property
    def this(self):
        raise self.error


THIS_RAISES = [
    ("flat", lambda o: flat.QuadraticBinaryPolynomial_get_coefficient(o, 1, 2)),
    ("flat, held for a later conversion", lambda o: flat.BinaryPolynomial_has_term(o, [1, 2])),
    ("overloaded", lambda o: polynomial().equals(o)),
    ("constructor", lambda o: bp.CompactQBP(o)),
]


@pytest.mark.parametrize("error_type", STANDING_ERRORS)
@pytest.mark.parametrize("label, call", THIS_RAISES, ids=[case[0] for case in THIS_RAISES])
def test_keyboard_interrupt_and_system_exit_from_this_are_raised_as_themselves(label, call, error_type):
    error = error_type("raised")
    with pytest.raises(error_type) as raised:
        call(ThisRaises(error))
    assert raised.value is error
    with pytest.raises((TypeError, NotImplementedError)):   # any other error: the usual refusal
        call(ThisRaises(LookupError("raised")))


def test_a_list_of_good_labels_still_converts():
    # The same reads succeed as before: a sequence type of the user's own.
    p = polynomial()
    assert p.has_term(Failing(3, 1)) is False
    p.add_term(1.0, Failing(2, 7))
    assert p.has_term([7])
    assert list(bp.VectorPair(Failing(2, (1, 2)))) == [(1, 2), (1, 2)]
    assert dict(bp.IsingJ(Items([((5, 6), 1.5)])).items()) == {(5, 6): 1.5}


# Every refused call of the table, round after round: nothing is left behind.
REFUSED_CALLS = textwrap.dedent("""
    import sys
    sys.path.insert(0, %r)
    import test_failing_reads as cases

    def exercise(rounds):
        for _ in range(rounds):
            for name in cases.ENTRY:
                cases.outcomes(name)
""") % os.path.dirname(os.path.abspath(__file__))


@PLAIN_ONLY
def test_refused_calls_free_what_they_read(isolated):
    isolated(REFUSED_CALLS + RESIDENT_GROWTH % 100)


@SANITIZER_ONLY
def test_refused_calls_leave_nothing_for_the_leak_detector():
    assert_nothing_leaks_through_the_module(REFUSED_CALLS)
