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
