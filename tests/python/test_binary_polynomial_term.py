"""BinaryPolynomialTerm and BPConstantIterator from Python: building terms
(normalised labels, zero terms, text), exact equality, coefficient writes,
copies, argument messages and docstrings; walking a polynomial's terms; and
the guards on objects that point into a polynomial: a borrowed term after its
polynomial is gone or its term removed, an iterator after its polynomial is
gone or gained or lost terms, deref and inc at the end, a write of 0.0 through
a borrowed term, and delete_ by hand on borrowed and deleted objects."""

import pytest

import _binary_polynomial as flat
import binary_polynomial as bp

NAN = float("nan")


def polynomial(*terms):
    p = bp.BinaryPolynomial()
    for coefficient, labels in terms:
        p.add_term(coefficient, labels)
    return p


def walk(p):
    """The terms of p as (labels, coefficient), in the map's order."""
    seen = []
    it, end = p._cbegin(), p._cend()
    while not it.equals(end):
        term = it.deref()
        seen.append((tuple(term._var_list()), term.coefficient))
        it.inc()
    return seen


# --- Terms of their own ---------------------------------------------------------

@pytest.mark.parametrize("coefficient, labels, var_list, degree, text", [
    (2.0, [3, 1, 3], (1, 3), 2, "2 x_1 x_3"),
    (0.0, [1, 2], (), 0, "0"),
    (-1.0, [], (), 0, "- 1"),
    (1.0, [4], (4,), 1, "x_4"),
    (-1.0, [4], (4,), 1, "- x_4"),
    (-2.5, [], (), 0, "- 2.5"),
    (NAN, [2, 1], (1, 2), 2, "nan x_1 x_2"),
])
def test_new_term(coefficient, labels, var_list, degree, text):
    term = bp.BinaryPolynomialTerm(coefficient, labels)
    assert tuple(term._var_list()) == var_list
    assert term.degree == degree
    assert repr(term) == text
    assert term.thisown


@pytest.mark.parametrize("labels", [[5, 2, 5], (5, 2, 5), bp.VectorUint([5, 2, 5])])
def test_labels_of_any_sequence_are_copied(labels):
    term = bp.BinaryPolynomialTerm(1.5, labels)
    assert tuple(term._var_list()) == (2, 5)
    assert list(labels) == [5, 2, 5]


@pytest.mark.parametrize("left, right, equal", [
    ((2.0, [1, 2]), (2.0, [2, 1]), True),
    ((2.0, [1, 2]), (2.0000001, [1, 2]), False),
    ((2.0, [1, 2]), (2.0, [1, 3]), False),
    ((2.0, [1]), (2.0, [1, 2]), False),
    ((NAN, [1]), (NAN, [1]), False),
])
def test_equality_is_exact(left, right, equal):
    a, b = bp.BinaryPolynomialTerm(*left), bp.BinaryPolynomialTerm(*right)
    assert (a == b, a != b) == (equal, not equal)


def test_nan_term_is_unequal_to_itself():
    term = bp.BinaryPolynomialTerm(NAN, [1])
    assert not flat.BinaryPolynomialTerm___eq__(term, term)
    assert flat.BinaryPolynomialTerm___ne__(term, term)


def test_zero_coefficient_empties_for_good():
    term = bp.BinaryPolynomialTerm(2.0, [1, 2])
    term.coefficient = 0.0
    assert (term.degree, len(term._var_list()), repr(term)) == (0, 0, "0")
    term.coefficient = 5.0
    assert (term.degree, repr(term)) == (0, "5")


def test_multiply_and_same_value():
    term = bp.BinaryPolynomialTerm(2.0, [1])
    term.multiply(-1.5)
    assert term.coefficient == -3.0
    term.coefficient = -3.0
    assert repr(term) == "- 3 x_1"
    term.multiply(0)
    assert repr(term) == "0" and term.degree == 0


def test_var_list_and_clone_are_copies():
    term = bp.BinaryPolynomialTerm(2.0, [1, 2])
    labels = term._var_list()
    labels.append(9)
    assert labels is not term._var_list() and tuple(term._var_list()) == (1, 2)
    copy = term.clone()
    assert copy.thisown and copy == term
    copy.coefficient = 7.0
    assert term.coefficient == 2.0
    del term
    assert repr(copy) == "7 x_1 x_2"


@pytest.mark.parametrize("call, error, message", [
    (lambda t: flat.BinaryPolynomialTerm_multiply(t, "2"), TypeError,
     "in method 'BinaryPolynomialTerm_multiply', argument 2 of type 'double'"),
    (lambda t: flat.BinaryPolynomialTerm_coefficient_set(t, None), TypeError,
     "in method 'BinaryPolynomialTerm_coefficient_set', argument 2 of type 'double'"),
    (lambda t: flat.BinaryPolynomialTerm___eq__(t, None), ValueError,
     "invalid null reference in method 'BinaryPolynomialTerm___eq__', "
     "argument 2 of type 'oxa::BinaryPolynomialTerm &'"),
    (lambda t: flat.BinaryPolynomialTerm___ne__(t, None), ValueError,
     "invalid null reference in method 'BinaryPolynomialTerm___ne__', "
     "argument 2 of type 'oxa::BinaryPolynomialTerm &'"),
    (lambda t: flat.BinaryPolynomialTerm___eq__(t, 1), TypeError,
     "in method 'BinaryPolynomialTerm___eq__', argument 2 of type 'oxa::BinaryPolynomialTerm &'"),
    (lambda t: flat.BinaryPolynomialTerm_clone(bp.BinaryPolynomial()), TypeError,
     "in method 'BinaryPolynomialTerm_clone', argument 1 of type 'oxa::BinaryPolynomialTerm const *'"),
    (lambda t: flat.BinaryPolynomialTerm_degree_get(None), ValueError,
     "invalid null reference in method 'BinaryPolynomialTerm_degree_get', "
     "argument 1 of type 'oxa::BinaryPolynomialTerm *'"),
    (lambda t: flat.new_BinaryPolynomialTerm(1.0, None), ValueError,
     "invalid null reference in method 'new_BinaryPolynomialTerm', "
     "argument 2 of type 'std::vector< uint32_t,std::allocator< uint32_t > > const &'"),
    (lambda t: flat.new_BinaryPolynomialTerm(1.0, [-1]), TypeError,
     "in method 'new_BinaryPolynomialTerm', "
     "argument 2 of type 'std::vector< uint32_t,std::allocator< uint32_t > > const &'"),
    (lambda t: flat.BPConstantIterator_equals(bp.BPConstantIterator(), None), ValueError,
     "invalid null reference in method 'BPConstantIterator_equals', "
     "argument 2 of type 'oxa::BPConstantIterator const &'"),
    (lambda t: flat.BPConstantIterator_inc(t), TypeError,
     "in method 'BPConstantIterator_inc', argument 1 of type 'oxa::BPConstantIterator *'"),
])
def test_argument_messages(call, error, message):
    with pytest.raises(error) as raised:
        call(bp.BinaryPolynomialTerm(1.0, [1]))
    assert str(raised.value) == message


@pytest.mark.parametrize("call, name", [
    (lambda: flat.new_BinaryPolynomialTerm(1.0), "new_BinaryPolynomialTerm"),
    (lambda: flat.BinaryPolynomialTerm_multiply(bp.BinaryPolynomialTerm(1.0, [1])),
     "BinaryPolynomialTerm_multiply"),
    (lambda: flat.new_BPConstantIterator(1), "new_BPConstantIterator"),
    (lambda: flat.BPConstantIterator_equals(bp.BPConstantIterator()), "BPConstantIterator_equals"),
])
def test_wrong_count_is_the_interpreters_type_error(call, name):
    with pytest.raises(TypeError, match=name):
        call()


def test_docstrings():
    assert flat.BinaryPolynomialTerm_clone.__doc__ == (
        "\n\nClones the polynomial term.\n\nThis function has the following signature: ::\n\n"
        "    clone(self)\n\nreturns:\n    BinaryPolynomialTerm: Clone of the BinaryPolynomialTerm.\n\n")
    assert flat.BinaryPolynomialTerm_multiply.__doc__ == (
        "\n\nMultiply the term by a factor.\n\nThis function has the following signature: ::\n\n"
        "    multiply(self, constant)\n\nArgs:\n    constant (float): The factor to be multiplied.\n\n")


# --- Walking the terms of a polynomial -------------------------------------------

def test_walk_visits_every_term_once():
    p = polynomial((3.0, [1, 2, 3]), (-1.0, [4]), (2.5, []), (1.0, [2, 1]))
    assert sorted(walk(p)) == [((), 2.5), ((1, 2), 1.0), ((1, 2, 3), 3.0), ((4,), -1.0)]


def test_walk_of_a_constant_gives_one_term():
    p = polynomial((4.0, []))
    it = p._cbegin()
    term = it.deref()
    assert (term.degree, len(term._var_list()), term.coefficient) == (0, 0, 4.0)
    it.inc()
    assert it.equals(p._cend())


@pytest.mark.parametrize("terms", [(), ((1.0, [1]),), ((1.0, [1]), (2.0, [1, 2, 3]))])
def test_end_is_one_position_for_all(terms):
    p = polynomial(*terms)
    fresh = bp.BPConstantIterator()
    assert fresh.equals(p._cend()) and p._cend().equals(fresh)
    assert p._cbegin().equals(p._cend()) == (not terms)


def test_iterators_advance_independently():
    p = polynomial((1.0, [1]), (2.0, [2]))
    first, second = p._cbegin(), p._cbegin()
    first.inc()
    assert not first.equals(second)
    assert first.deref() != second.deref()
    second.inc()
    assert first.equals(second)


def test_each_deref_is_a_new_object_for_the_same_term():
    p = polynomial((2.0, [1]))
    it = p._cbegin()
    a, b = it.deref(), it.deref()
    assert a is not b and a == b and not a.thisown
    a.coefficient = 3.0
    assert b.coefficient == 3.0 == p.get_coefficient([1])


@pytest.mark.parametrize("call", [flat.BPConstantIterator_deref, flat.BPConstantIterator_inc])
def test_end_raises_stop_iteration(call):
    p = polynomial((1.0, [1]))
    it = p._cbegin()
    it.inc()
    for end in (it, p._cend(), bp.BPConstantIterator()):
        with pytest.raises(StopIteration):
            call(end)


# --- Borrowed terms ----------------------------------------------------------------

def test_borrowed_term_sees_and_changes_the_stored_term():
    p = polynomial((2.0, [1, 2]))
    term = p.get_term([2, 1])
    p.add_term(1.0, [1, 2])
    assert term.coefficient == 3.0
    term.multiply(2.0)
    term.coefficient += 1.0
    assert p.get_coefficient([1, 2]) == 7.0


def test_borrowed_term_survives_other_terms_coming_and_going():
    p = polynomial((2.0, [1, 2]))
    term = p.get_term([1, 2])
    for label in range(10, 200):   # enough to rehash the map several times
        p.add_term(1.0, [label])
    for label in range(10, 100):
        p.remove_term([label])
    p.multiply(2.0)
    assert (term.coefficient, repr(term)) == (4.0, "4 x_1 x_2")


@pytest.mark.parametrize("write", [
    lambda term: setattr(term, "coefficient", 0.0),
    lambda term: term.multiply(0.0),
    lambda term: flat.BinaryPolynomialTerm_coefficient_set(term, -0.0),
])
def test_zero_written_through_a_borrowed_term_removes_the_term(write):
    p = polynomial((2.0, [1, 2]), (1.0, [3]))
    term = p.get_term([1, 2])
    write(term)
    assert not p.has_term([1, 2])
    assert (p.term_count, p.var_list, p.degree) == (1, (3,), 1)
    with pytest.raises(RuntimeError, match="no longer stored"):
        term.coefficient


def test_tiny_product_through_a_borrowed_term_keeps_the_term():
    p = polynomial((2.0, [1]))
    p.get_term([1]).multiply(1e-300)
    assert p.get_coefficient([1]) == 2e-300


def test_borrowed_term_after_removal_and_polynomial_death(isolated):
    isolated("""
        import gc
        import pytest
        import binary_polynomial as bp

        p = bp.BinaryPolynomial()
        p.add_term(2.0, [1, 2])
        p.add_term(1.0, [3])
        removed, kept, walked = p.get_term([1, 2]), p.get_term([3]), p._cbegin().deref()
        p.remove_term([1, 2])
        for use in (lambda: removed.coefficient, lambda: repr(removed), lambda: removed.clone(),
                    lambda: removed.multiply(2.0), lambda: removed == kept, lambda: kept != removed,
                    lambda: p.add_term(removed)):
            with pytest.raises(RuntimeError, match="This term is no longer stored in its polynomial."):
                use()
        p.remove_var(3)
        with pytest.raises(RuntimeError, match="no longer stored"):
            kept.degree
        # The labels stored again: the object stands for the new term on them.
        p.add_term(5.0, [2, 1])
        assert removed.coefficient == 5.0

        lent = p.get_term([1, 2])
        del p
        gc.collect()
        for term in (lent, removed, walked):
            with pytest.raises(RuntimeError, match="The polynomial of this term no longer exists."):
                term.coefficient
        q = bp.BinaryPolynomial()
        with pytest.raises(RuntimeError, match="no longer exists"):
            q.add_term(lent)
        assert repr(q) == "0"
    """)


def test_iterator_after_changes_and_polynomial_death(isolated):
    isolated("""
        import gc
        import pytest
        import binary_polynomial as bp

        STALE = "Terms were added to or removed from the polynomial after this iterator was made."
        p = bp.BinaryPolynomial()
        p.add_term(2.0, [1, 2])
        p.add_term(1.0, [3])
        it = p._cbegin()
        # Coefficient changes leave the iterator good.
        p.add_term(1.0, [1, 2])
        p.set_coefficient(4.0, [3])
        p.multiply(2.0)
        it.deref()
        for change in (lambda: p.add_term(1.0, [7]), lambda: p.remove_term([7]),
                       lambda: p.set_coefficient(0.0, [3]), lambda: p.multiply(p),
                       lambda: p.power(0)):
            it = p._cbegin()
            change()
            for use in (it.deref, it.inc, lambda: it.equals(p._cend())):
                with pytest.raises(RuntimeError, match=STALE):
                    use()
        # The end position refers to no term: still comparable, still at its end.
        end = p._cend()
        p.add_term(1.0, [8])
        assert end.equals(bp.BPConstantIterator())
        with pytest.raises(StopIteration):
            end.deref()

        it = p._cbegin()
        del p
        gc.collect()
        for use in (it.deref, it.inc, lambda: it.equals(end), lambda: end.equals(it)):
            with pytest.raises(RuntimeError, match="The polynomial of this iterator no longer exists."):
                use()
    """)


def test_delete_by_hand(isolated):
    isolated("""
        import binary_polynomial as bp
        import _binary_polynomial as flat

        p = bp.BinaryPolynomial()
        p.add_term(2.0, [1, 2])
        borrowed = p.get_term([1, 2])
        walked = p._cbegin().deref()
        for term in (borrowed, walked, borrowed):
            assert flat.delete_BinaryPolynomialTerm(term) is None
        assert repr(borrowed) == "2 x_1 x_2" and repr(p) == "2 x_1 x_2"

        own = bp.BinaryPolynomialTerm(1.0, [1])
        flat.delete_BinaryPolynomialTerm(own)
        flat.delete_BinaryPolynomialTerm(own)
        assert not own.thisown
        it = p._cbegin()
        flat.delete_BPConstantIterator(it)
        flat.delete_BPConstantIterator(it)
        flat.delete_BPConstantIterator(None)
        flat.delete_BinaryPolynomialTerm(None)
        try:
            it.inc()
        except ValueError as error:
            assert "invalid null reference in method 'BPConstantIterator_inc'" in str(error)
        else:
            raise AssertionError("a deleted iterator was used")
        del own, it
    """)


def test_long_walk_keeps_the_terms_still_held():
    # Many borrowed objects die during a long walk and their records are
    # swept; the ones still held stay good.
    p = polynomial(*((float(k), [k, k + 1]) for k in range(1, 20001)))
    kept, total = [], 0.0
    it, end = p._cbegin(), p._cend()
    while not it.equals(end):
        term = it.deref()
        total += term.coefficient
        if len(kept) < 50:
            kept.append(term)
        it.inc()
    assert total == sum(range(1, 20001))
    assert all(term.coefficient == term._var_list()[0] for term in kept)
