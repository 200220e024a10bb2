"""Who frees what an object points at, and what copies of objects are: a
borrowed object (one that points at memory the module did not allocate for
it) can never be made to own it, owned objects keep their ownership flag as
the runtime has it, and copy.copy and copy.deepcopy give independent objects
or refuse."""

import copy
import pickle

import pytest

import _binary_polynomial as flat
import binary_polynomial as bp

BORROWED = "This object is borrowed: it cannot own what it points at."


def polynomial():
    p = bp.BinaryPolynomial()
    p.add_term(2.0, [1, 2, 3])
    return p


# Every kind of borrowed result that reaches Python, with what it points into
# and the delete_ function of its class. (Element access of a constraint
# table refuses instead of lending its row: test_module_conventions; a
# holder made from Python is empty, so its release hands out nothing.)
def lent_term():
    p = polynomial()
    return p, p.get_term([1, 2, 3]), flat.delete_BinaryPolynomialTerm


def walked_term():
    p = polynomial()
    return p, p._cbegin().deref(), flat.delete_BinaryPolynomialTerm


BORROWED_RESULTS = [lent_term, walked_term]

TAKE_OWNERSHIP = [
    ("thisown", lambda o: setattr(o, "thisown", True)),
    ("thisown with a true value", lambda o: setattr(o, "thisown", 2)),
    ("own(True)", lambda o: o.this.own(True)),
    ("acquire()", lambda o: o.this.acquire()),
]


@pytest.mark.parametrize("take", [t[1] for t in TAKE_OWNERSHIP], ids=[t[0] for t in TAKE_OWNERSHIP])
@pytest.mark.parametrize("borrow", BORROWED_RESULTS, ids=[b.__name__ for b in BORROWED_RESULTS])
def test_borrowed_objects_never_own(borrow, take):
    lender, borrowed, delete = borrow()
    with pytest.raises(ValueError, match="^%s$" % BORROWED):
        take(borrowed)
    assert not borrowed.thisown
    # Neither deleting it by hand nor its death frees the lender's term.
    assert delete(borrowed) is None
    del borrowed
    assert repr(lender) == "2 x_1 x_2 x_3" and lender.get_term([1, 2, 3]).coefficient == 2.0


def test_borrowed_objects_can_be_disowned():
    lender, borrowed, _ = lent_term()
    assert borrowed.this.own() is False
    assert borrowed.this.own(False) is False
    assert borrowed.this.disown() is None
    borrowed.thisown = False
    assert not borrowed.thisown and repr(borrowed) == "2 x_1 x_2 x_3"
    with pytest.raises(TypeError, match="own expected at most 1 argument, got 2"):
        borrowed.this.own(True, True)
    assert type(borrowed.this).__name__ == "SwigPyObject"


def vector_qbp_element():
    q = bp.QuadraticBinaryPolynomial()
    q.add_term(1.0, 1, 2)
    v = bp.VectorQbp()
    v.push_back(q)
    return v[0], flat.delete_QuadraticBinaryPolynomial


# Owned objects of every form: made by a constructor, a clone, an iterator of
# either kind, a new container, an element of a container (a copy of its
# shared pointer).
OWNED = [
    ("term", lambda: (bp.BinaryPolynomialTerm(1.0, [1]), flat.delete_BinaryPolynomialTerm)),
    ("cloned term", lambda: ((lambda p: p.get_term([1, 2, 3]).clone())(polynomial()),
                             flat.delete_BinaryPolynomialTerm)),
    ("term iterator", lambda: (polynomial()._cbegin(), flat.delete_BPConstantIterator)),
    ("polynomial", lambda: (polynomial(), flat.delete_BinaryPolynomial)),
    ("container", lambda: (bp.VectorUint([1, 2]), flat.delete_VectorUint)),
    ("container iterator", lambda: (bp.VectorUint([1, 2]).begin(), flat.delete_SwigPyIterator)),
    ("element of VectorQbp", vector_qbp_element),
]


@pytest.mark.parametrize("make", [o[1] for o in OWNED], ids=[o[0] for o in OWNED])
def test_owned_objects_disown_and_own_again(make):
    owned, delete = make()
    assert owned.thisown
    owned.thisown = False
    assert not owned.thisown
    owned.thisown = True
    assert owned.thisown and owned.this.own(True) is True
    owned.this.disown()
    owned.this.acquire()
    assert owned.thisown
    delete(owned)   # frees it once; its death frees nothing more
    assert not owned.thisown


def test_element_of_a_container_is_a_copy_of_its_pointer():
    element, delete = vector_qbp_element()
    v = bp.VectorQbp([element])
    delete(element)
    assert v[0].to_string() == "x_1 x_2"


# --- copies ------------------------------------------------------------------

def ising():
    m = bp.IsingModel()
    m.add_term(0.5, 1, 2)
    return m


def lent_term_of(p):
    return p.get_term([1, 2, 3])


def constraint_rows():
    return bp.Hobo2Qubo_Constraint(2)


def polynomials():
    return bp.VectorQbp([bp.qbp_from_string("2 x_1 x_2")])


def at_second(container):
    it = container.begin()
    it.incr()
    return it


# Classes that copy: what to copy, a change of the copy, and what shows the
# change. A copy and a deep copy are both independent of their original.
COPIED = [
    ("QuadraticBinaryPolynomial", lambda: bp.qbp_from_string("2 x_1 x_2 + 3 x_1 - 1"),
     lambda c: c.add_term(5.0, 7), repr),
    ("BinaryPolynomial", polynomial, lambda c: c.add_term(1.0, [9]), repr),
    ("IsingModel", ising, lambda c: c.add_term(1.0, 3), repr),
    ("BinaryPolynomialTerm", lambda: bp.BinaryPolynomialTerm(2.0, [1, 2]),
     lambda c: c.multiply(3.0), repr),
    ("PairUInt", lambda: bp.PairUInt(1, 2), lambda c: setattr(c, "first", 9), lambda o: (o.first, o.second)),
    ("VectorPair", lambda: bp.VectorPair([(1, 2)]), lambda c: c.append((3, 4)), list),
    ("VectorUint", lambda: bp.VectorUint([1, 2]), lambda c: c.append(3), list),
    ("VectorInt", lambda: bp.VectorInt([-1]), lambda c: c.append(3), list),
    ("VectorByte", lambda: bp.VectorByte(["a"]), lambda c: c.append("b"), list),
    ("MapUIntBool", lambda: bp.MapUIntBool({1: True}), lambda c: c.__setitem__(2, False), dict),
    ("Hobo2Qubo_Constraint", constraint_rows, lambda c: c.pop(), len),
    ("IsingJ", lambda: bp.IsingJ({(1, 2): 1.0}), lambda c: c.__setitem__((1, 2), 2.0), dict),
    ("IsingH", lambda: bp.IsingH({1: 1.0}), lambda c: c.__setitem__(1, 2.0), dict),
    ("VectorQbp", polynomials, lambda c: c.pop(), len),
]
# Classes that refuse: no entry copies them, or a copy would not be one (a
# writer or reader stands for its file, a holder for the one owner of its
# object, an iterator over a polynomial's terms has no copy).
REFUSED = [
    ("BPConstantIterator", lambda tmp: polynomial()._cbegin()),
    ("CompactQBP", lambda tmp: bp.CompactQBP(bp.qbp_from_string("2 x_1 x_2"))),
    ("Hobo2QuboAgent", lambda tmp: bp.Hobo2QuboAgent()),
    ("Preprocessor", lambda tmp: bp.Preprocessor()),
    ("PolynomialWriter", lambda tmp: bp.PolynomialWriter(str(tmp / "w.txt"))),
    ("PolynomialReader", lambda tmp: reader(tmp)),
    ("UPQuadraticBinaryPolynomial", lambda tmp: bp.UPQuadraticBinaryPolynomial()),
    ("UPBinaryPolynomial", lambda tmp: bp.UPBinaryPolynomial()),
    ("UPIsingModel", lambda tmp: bp.UPIsingModel()),
    ("UPCompactQBP", lambda tmp: bp.UPCompactQBP()),
    ("UPPreprocessor", lambda tmp: bp.UPPreprocessor()),
]


def reader(tmp):
    path = str(tmp / "r.txt")
    bp.PolynomialWriter(path).save(bp.qbp_from_string("2 x_1 x_2"))
    return bp.PolynomialReader(path)


def test_every_class_is_covered():
    classes = {name for name, value in vars(bp).items() if isinstance(value, type) and hasattr(value, "thisown")}
    listed = {case[0] for case in COPIED + REFUSED} | {"SwigPyIterator"}
    assert classes == listed


@pytest.mark.parametrize("how", [copy.copy, copy.deepcopy], ids=["copy", "deepcopy"])
@pytest.mark.parametrize("name, make, change, show", COPIED, ids=[case[0] for case in COPIED])
def test_copies_are_independent(name, make, change, show, how):
    original = make()
    before = show(original)
    duplicate = how(original)
    assert type(duplicate) is type(original) and duplicate is not original
    assert duplicate.this != original.this and duplicate.thisown
    assert show(duplicate) == before
    change(duplicate)
    assert show(original) == before and show(duplicate) != before


@pytest.mark.parametrize("how", [copy.copy, copy.deepcopy], ids=["copy", "deepcopy"])
def test_copy_of_a_lent_term_is_a_term_of_its_own(how):
    p = polynomial()
    duplicate = how(lent_term_of(p))
    assert duplicate.thisown and repr(duplicate) == "2 x_1 x_2 x_3"
    duplicate.coefficient = 5.0
    assert p.get_coefficient([1, 2, 3]) == 2.0


def test_copy_of_polynomials_shares_them_and_a_deep_copy_clones_them():
    v = polynomials()
    copy.copy(v)[0].add_term(1.0, 5)
    assert repr(v[0]) == "x_5 + 2 x_1 x_2"
    copy.deepcopy(v)[0].add_term(1.0, 6)
    assert repr(v[0]) == "x_5 + 2 x_1 x_2"


def test_iterator_copies_its_position_and_refuses_a_deep_copy():
    v = bp.VectorUint([1, 2, 3])
    it = at_second(v)
    duplicate = copy.copy(it)
    duplicate.incr()
    assert (it.value(), duplicate.value()) == (2, 3)
    with pytest.raises(TypeError, match="^cannot copy 'SwigPyIterator' object$"):
        copy.deepcopy(it)


@pytest.mark.parametrize("how", [copy.copy, copy.deepcopy], ids=["copy", "deepcopy"])
@pytest.mark.parametrize("name, make", REFUSED, ids=[case[0] for case in REFUSED])
def test_copies_refused(name, make, how, tmp_path):
    with pytest.raises(TypeError, match="^cannot copy '%s' object$" % name):
        how(make(tmp_path))


@pytest.mark.parametrize("make", [case[1] for case in COPIED] + [lambda: polynomial()._cbegin()],
                         ids=[case[0] for case in COPIED] + ["BPConstantIterator"])
def test_pickling_still_refuses(make):
    with pytest.raises(TypeError, match="cannot pickle 'SwigPyObject' object"):
        pickle.dumps(make())
