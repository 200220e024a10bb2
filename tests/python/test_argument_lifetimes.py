"""Objects that Python code changes while a call converts its arguments.

A call converts its arguments one after the other, and some conversions run
Python code: the `this` attribute of an object passed where a module object is
expected (a property, `__getattr__`), a sequence's `__len__` and
`__getitem__`, a dict subclass's `items()`, a slice bound's `__index__`. That code can delete an object that
the call converted before (`delete_<Class>`) or re-initialise it (`__init__`,
which drops its old pointer object), and a `this` property can return a
pointer object that nothing else holds. No call may then use freed memory:
an earlier argument that was deleted refuses the call with the null-reference
ValueError, one that was replaced with RuntimeError (where nothing else holds
its old pointer object; otherwise the call runs on the object as it was
converted), and a pointer object that only the look-up held lives until the
call returns. Run under the sanitizer build, a read of freed memory fails the
whole suite.
"""

import os
import textwrap

import pytest

import _binary_polynomial as flat
import binary_polynomial as bp
from test_module_conventions import (PLAIN_ONLY, RESIDENT_GROWTH, SANITIZER_ONLY,
                                     assert_nothing_leaks_through_the_module)

REPLACED = "object deleted or replaced while the call converted its arguments "


@pytest.fixture(autouse=True)
def in_own_folder(tmp_path, monkeypatch):
    """Runs the test in a folder of its own, removed with pytest's other
    folders when the session ends: where writer() saves."""
    monkeypatch.chdir(tmp_path)


class Sequence:
    """A label list or pair whose first item runs `action` when it is read."""

    def __init__(self, items, action):
        self.items, self.action = items, action

    def __len__(self):
        return len(self.items)

    def __getitem__(self, index):
        if index == 0:
            self.action()
        return self.items[index]


class Items(dict):
    """A dict whose items() runs `action` first."""

    def __init__(self, items, action):
        super().__init__(items)
        self.action = action

    def items(self):
        self.action()
        return super().items()


class Index:
    """A slice bound whose __index__ runs `action` first."""

    def __init__(self, value, action):
        self.value, self.action = value, action

    def __index__(self):
        self.action()
        return self.value


class Pointing:
    """An object whose `this` runs `action`, then leads to `target`'s."""

    def __init__(self, target, action):
        self.target, self.action = target, action

    @property
    def this(self):
        self.action()
        return self.target.this


class Fresh:
    """An object whose `this` is the pointer object of an object made anew on
    each look-up, which nothing but the look-up holds."""

    def __init__(self, make):
        self.make = make

    @property
    def this(self):
        return self.make().this


def polynomial(*labels):
    p = bp.BinaryPolynomial()
    p.add_term(1.0, list(labels or (1, 2)))
    return p


def quadratic():
    q = bp.QuadraticBinaryPolynomial()
    q.add_term(2.0, 1, 2)
    q.add_term(-1.0, 1)
    return q


def ising():
    m = bp.IsingModel()
    m.add_term(0.5, 1, 2)
    return m


def pairs():
    return bp.VectorPair([(1, 2), (3, 4)])


def polynomials():
    v = bp.VectorQbp()
    v.push_back(quadratic())
    return v


def couplings():
    return bp.IsingJ({(1, 2): 1.0})


def term():
    return bp.BinaryPolynomialTerm(1.0, [1, 2])


def writer():
    """A writer to a file in the current folder: each test of this file runs in
    a folder of its own (in_own_folder), which the child interpreters that it
    starts inherit."""
    return bp.PolynomialWriter("lifetimes.qubo")


def labels():
    return bp.VectorUint([1, 2, 3])


# entry, make the first object, call with an argument whose conversion runs `act`
EARLIER_OBJECT = [
    ("BinaryPolynomial_has_term", polynomial, lambda o, act: o.has_term(Sequence([1, 2], act))),
    ("BinaryPolynomial_get_term", polynomial, lambda o, act: o.get_term(Sequence([1, 2], act))),
    ("BinaryPolynomial_remove_term", polynomial, lambda o, act: o.remove_term(Sequence([1, 2], act))),
    ("BinaryPolynomial_set_coefficient", polynomial,
     lambda o, act: o.set_coefficient(3.0, Sequence([1, 2], act))),
    ("BinaryPolynomial_add_term", polynomial, lambda o, act: o.add_term(3.0, Sequence([1, 2], act))),
    ("BinaryPolynomial_sum", polynomial, lambda o, act: o.sum(Pointing(polynomial(), act))),
    ("BinaryPolynomial_equals", polynomial, lambda o, act: o.equals(Pointing(polynomial(), act))),
    ("BinaryPolynomial_multiply", polynomial, lambda o, act: o.multiply(Pointing(polynomial(), act))),
    ("QuadraticBinaryPolynomial_sum", quadratic, lambda o, act: o.sum(Pointing(quadratic(), act))),
    ("QuadraticBinaryPolynomial___eq__", quadratic, lambda o, act: o == Pointing(quadratic(), act)),
    ("IsingModel__set_j_terms", ising, lambda o, act: o._set_j_terms(Items({(1, 3): 1.0}, act))),
    ("IsingModel__set_h_terms", ising, lambda o, act: o._set_h_terms(Items({4: 1.0}, act))),
    ("IsingModel_sum", ising, lambda o, act: o.sum(Pointing(ising(), act))),
    ("BinaryPolynomialTerm___eq__", term, lambda o, act: o == Pointing(term(), act)),
    ("Preprocessor_process", bp.Preprocessor, lambda o, act: o.process(Pointing(quadratic(), act))),
    ("PolynomialWriter_save", writer, lambda o, act: o.save(Pointing(quadratic(), act))),
    ("Hobo2QuboAgent_translate", bp.Hobo2QuboAgent, lambda o, act: o.translate(Pointing(polynomial(), act))),
    ("VectorPair_append", pairs, lambda o, act: o.append(Sequence([5, 6], act))),
    ("VectorPair_insert", pairs, lambda o, act: o.insert(o.end(), Sequence([5, 6], act))),
    ("VectorPair_assign", pairs, lambda o, act: o.assign(3, Sequence([5, 6], act))),
    ("VectorPair_resize", pairs, lambda o, act: o.resize(5, Sequence([5, 6], act))),
    ("VectorQbp_append", polynomials, lambda o, act: o.append(Pointing(quadratic(), act))),
    ("VectorQbp_insert", polynomials, lambda o, act: o.insert(o.end(), Pointing(quadratic(), act))),
    ("VectorQbp_assign", polynomials, lambda o, act: o.assign(3, Pointing(quadratic(), act))),
    ("VectorQbp_resize", polynomials, lambda o, act: o.resize(5, Pointing(quadratic(), act))),
    ("IsingJ_find", couplings, lambda o, act: o.find(Sequence([1, 2], act))),
    ("IsingJ_count", couplings, lambda o, act: o.count(Sequence([1, 2], act))),
    ("IsingJ_erase", couplings, lambda o, act: o.erase(Sequence([1, 2], act))),
    ("IsingJ___getitem__", couplings, lambda o, act: o[Sequence([1, 2], act)]),
    ("VectorUint_swap", labels, lambda o, act: o.swap(Pointing(labels(), act))),
    ("VectorUint___getitem__", labels, lambda o, act: o[Index(1, act):]),
    ("VectorUint___delitem__", labels, lambda o, act: o.__delitem__(slice(Index(1, act), None))),
    ("SwigPyIterator_distance", lambda: labels().begin(),
     lambda o, act: o.distance(Pointing(o.copy(), act))),
]

IDS = [case[0] for case in EARLIER_OBJECT]


def delete(obj):
    getattr(flat, "delete_" + type(obj).__name__)(obj)


def fresh_this(obj):
    """A new pointer object of obj's class: what __init__ puts in `this`."""
    made = {"BinaryPolynomial": polynomial, "QuadraticBinaryPolynomial": quadratic, "IsingModel": ising,
            "VectorPair": pairs, "VectorQbp": polynomials, "IsingJ": couplings, "VectorUint": labels,
            "BinaryPolynomialTerm": term,
            "Preprocessor": bp.Preprocessor, "PolynomialWriter": writer, "Hobo2QuboAgent": bp.Hobo2QuboAgent,
            "SwigPyIterator": lambda: labels().begin()}[type(obj).__name__]()
    return made.this


def replace(obj):
    obj.this = fresh_this(obj)


@pytest.mark.parametrize("entry, make, call", EARLIER_OBJECT, ids=IDS)
def test_an_object_deleted_by_a_later_conversion_refuses_the_call(entry, make, call):
    obj = make()
    with pytest.raises(ValueError) as raised:
        call(obj, lambda: delete(obj))
    assert str(raised.value).startswith("invalid null reference in method '%s', argument 1 of type" % entry)


@pytest.mark.parametrize("entry, make, call", EARLIER_OBJECT, ids=IDS)
def test_an_object_replaced_by_a_later_conversion_refuses_the_call(entry, make, call):
    obj = make()
    with pytest.raises(RuntimeError) as raised:
        call(obj, lambda: replace(obj))
    assert str(raised.value).startswith(REPLACED + "in method '%s', argument 1 of type" % entry)


@pytest.mark.parametrize("entry, make, call", EARLIER_OBJECT, ids=IDS)
def test_a_later_conversion_that_changes_nothing_lets_the_call_run(entry, make, call):
    obj = make()
    try:
        call(obj, lambda: None)
    except (RuntimeError, ValueError) as error:   # the library's own refusal, if any
        assert REPLACED not in str(error) and "invalid null reference" not in str(error)


def test_reinitialisation_through_init_refuses_the_call():
    p = polynomial()
    with pytest.raises(RuntimeError) as raised:
        p.has_term(Sequence([1, 2], lambda: p.__init__()))
    assert str(raised.value).startswith(REPLACED)
    assert p.term_count == 0   # the new polynomial, untouched by the refused call


def test_an_object_replaced_while_its_old_pointer_object_is_held_elsewhere_runs_as_converted():
    p = polynomial(1, 2)
    old = p.this
    assert p.has_term(Sequence([1, 2], lambda: p.__init__()))   # the polynomial converted
    assert p.term_count == 0 and old.own()   # the new one; the old one lives on


def test_a_pointer_object_of_a_this_chain_deleted_by_a_later_conversion_refuses_the_call():
    p, q = polynomial(1, 2, 3), quadratic()
    q.this.append(p.this)   # as a BinaryPolynomial, q converts as p
    assert flat.BinaryPolynomial_get_coefficient(q, [1, 2, 3]) == 1.0
    with pytest.raises(ValueError) as raised:
        flat.BinaryPolynomial_get_coefficient(q, Sequence([1, 2, 3], lambda: delete(p)))
    assert str(raised.value).startswith(
        "invalid null reference in method 'BinaryPolynomial_get_coefficient', argument 1 of type")


# Calls that take a term, as self or as an argument, given an object whose
# `this` chain holds a lent term further down.
CHAINED_TERM_CALLS = {
    "coefficient": lambda chained: flat.BinaryPolynomialTerm_coefficient_get(chained),
    "coefficient setter": lambda chained: flat.BinaryPolynomialTerm_coefficient_set(chained, 7.0),
    "degree": lambda chained: flat.BinaryPolynomialTerm_degree_get(chained),
    "clone": lambda chained: flat.BinaryPolynomialTerm_clone(chained),
    "equality": lambda chained: bp.BinaryPolynomialTerm(1.0, [4]) == chained,
    "add_term": lambda chained: bp.BinaryPolynomial().add_term(chained),
}


@pytest.mark.parametrize("call", CHAINED_TERM_CALLS.values(), ids=CHAINED_TERM_CALLS.keys())
@pytest.mark.parametrize("gone", ["term removed", "polynomial deleted"])
def test_a_lent_term_down_a_this_chain_is_checked_as_the_term_itself(call, gone):
    p = polynomial(1, 2, 3)
    t = p.get_term([1, 2, 3])
    q = quadratic()
    q.this.append(t.this)   # as a term, q converts as t
    call(q)
    if gone == "term removed":
        p.remove_term([1, 2, 3])
        p.add_term(5.0, [7, 8])   # what a stale loan would read
        message = "This term is no longer stored in its polynomial."
    else:
        delete(p)
        message = "The polynomial of this term no longer exists."
    for checked in (t, q):
        with pytest.raises(RuntimeError) as raised:
            call(checked)
        assert str(raised.value) == message


def test_a_this_chain_cannot_close_a_loop():
    p, q = polynomial(1, 2), quadratic()
    q.this.append(p.this)
    for looping in (q.this, p.this):
        with pytest.raises(ValueError) as raised:
            q.this.append(looping)
        assert str(raised.value) == "Attempt to append a SwigPyObject already in the chain"
    assert flat.BinaryPolynomial_has_term(q, [1, 2])   # the chain still ends
    assert repr(q.this).count("<Swig Object of type") == 2


def test_a_lent_term_removed_by_a_later_conversion_is_not_read():
    p = polynomial()
    t = p.get_term([1, 2])
    with pytest.raises(RuntimeError) as raised:
        t == Pointing(term(), lambda: p.remove_term([1, 2]))
    assert str(raised.value) == "This term is no longer stored in its polynomial."


def test_an_iterator_deleted_by_the_conversion_of_the_range_end_refuses_erase():
    v = labels()
    first = v.begin()
    # The dispatcher tests the range end first, so the emptied first iterator
    # fails its own conversion.
    with pytest.raises(TypeError) as raised:
        v.erase(first, Pointing(v.end(), lambda: flat.delete_SwigPyIterator(first)))
    assert str(raised.value) == ("in method 'VectorUint_erase', argument 2 of type "
                                 "'std::vector< unsigned int >::iterator'")
    assert list(v) == [1, 2, 3]


# Calls whose object comes from a `this` property that made it: the pointer
# object (and the object it owns) lives until the call returns.
def fresh_quadratic():
    return Fresh(quadratic)


FRESH_THIS = [
    ("free function", lambda: flat.QuadraticBinaryPolynomial_get_coefficient(fresh_quadratic(), 1, 2) == 2.0),
    ("overloaded method", lambda: flat.QuadraticBinaryPolynomial_add_term(fresh_quadratic(), 1.0, 3) is None),
    ("constructor", lambda: bp.CompactQBP(fresh_quadratic()).var_count == 2),
    ("copy constructor", lambda: bp.BinaryPolynomial(fresh_quadratic()).term_count == 2),
    ("conversion", lambda: bp.ising_from_qbp(fresh_quadratic()).var_count == 2),
    ("preprocess", lambda: bp.preprocess(fresh_quadratic()) is None),
    ("process", lambda: bp.Preprocessor().process(fresh_quadratic()) is None),
    ("sum", lambda: polynomial().sum(Fresh(polynomial)) is None),
    ("save", lambda: writer().save(fresh_quadratic()) is None),
    ("label list", lambda: polynomial(1, 2, 3).has_term(Fresh(lambda: bp.VectorUint([1, 2, 3])))),
    ("element of a new container", lambda: len(bp.VectorQbp([fresh_quadratic(), fresh_quadratic()])) == 2),
    ("container iterator", lambda: list(flat.VectorUint_iterator(Fresh(labels))) == [1, 2, 3]),
    ("position iterator", lambda: flat.SwigPyIterator_value(flat.VectorUint_begin(Fresh(labels))) == 1),
]


@pytest.mark.parametrize("label, call", FRESH_THIS, ids=[case[0] for case in FRESH_THIS])
def test_an_object_that_only_the_look_up_holds_lives_through_the_call(label, call):
    assert call()


def test_this_chains():
    class Through:   # an object whose `this` is a proxy object
        def __init__(self, proxy):
            self.this = proxy

    class Endless:
        this = property(lambda self: self)

    assert flat.QuadraticBinaryPolynomial_get_coefficient(Through(quadratic()), 1, 2) == 2.0
    with pytest.raises(TypeError) as raised:
        flat.QuadraticBinaryPolynomial_get_coefficient(Endless(), 1, 2)
    assert str(raised.value) == ("in method 'QuadraticBinaryPolynomial_get_coefficient', "
                                 "argument 1 of type 'oxa::QuadraticBinaryPolynomial *'")


# Refused calls of every kind above, round after round: nothing they held or
# converted is left behind.
REFUSED_CALLS = textwrap.dedent("""
    import sys
    sys.path.insert(0, %r)
    import test_argument_lifetimes as cases

    def exercise(rounds):
        for _ in range(rounds):
            for entry, make, call in cases.EARLIER_OBJECT:
                for change in (cases.delete, cases.replace):
                    obj = make()
                    try:
                        call(obj, lambda: change(obj))
                    except (ValueError, RuntimeError):
                        pass
                    else:
                        raise AssertionError("accepted: " + entry)
            for label, call in cases.FRESH_THIS:
                assert call(), label
""") % os.path.dirname(os.path.abspath(__file__))


@PLAIN_ONLY
def test_refused_calls_free_what_they_held(isolated):
    isolated(REFUSED_CALLS + RESIDENT_GROWTH % 150)


@SANITIZER_ONLY
def test_refused_calls_leave_nothing_for_the_leak_detector():
    assert_nothing_leaks_through_the_module(REFUSED_CALLS)
