"""QuadraticBinaryPolynomial from Python: building term by term, merging,
queries, set/remove, fixed variables, scaling, squaring, sums, equality, text
and JSON forms, the attribute functions, the variable list, copies, and the
messages of its four overloaded functions."""

import json

import pytest

import _binary_polynomial as flat
import binary_polynomial as bp

NEW_LISTING = (
    "Wrong number or type of arguments for overloaded function 'new_QuadraticBinaryPolynomial'.\n"
    "  Possible C/C++ prototypes are:\n"
    "    oxa::QuadraticBinaryPolynomial::QuadraticBinaryPolynomial()\n"
    "    oxa::QuadraticBinaryPolynomial::QuadraticBinaryPolynomial(oxa::QuadraticBinaryPolynomial const &)\n")
EQUALS_LISTING = (
    "Wrong number or type of arguments for overloaded function 'QuadraticBinaryPolynomial_equals'.\n"
    "  Possible C/C++ prototypes are:\n"
    "    oxa::QuadraticBinaryPolynomial::Equals(oxa::QuadraticBinaryPolynomial &,double)\n"
    "    oxa::QuadraticBinaryPolynomial::Equals(oxa::QuadraticBinaryPolynomial &)\n")
TO_STRING_LISTING = (
    "Wrong number or type of arguments for overloaded function 'QuadraticBinaryPolynomial_to_string'.\n"
    "  Possible C/C++ prototypes are:\n"
    "    oxa::QuadraticBinaryPolynomial::ToString(bool)\n"
    "    oxa::QuadraticBinaryPolynomial::ToString()\n")


@pytest.fixture
def q():
    return bp.QuadraticBinaryPolynomial()


def polynomial(*terms, constant=0.0):
    q = bp.QuadraticBinaryPolynomial()
    for coefficient, *labels in terms:
        q.add_term(coefficient, *labels)
    q.add_term(constant)
    return q


def test_new_polynomial(q):
    assert (repr(q), q.degree, q.term_count, q.var_count, q.constant_term) == ("0", 0, 0, 0, 0.0)
    assert q.fixed_vars == {}


def test_terms_merge_under_either_label_order(q):
    q.add_term(2.0, 1, 2)
    q.add_term(3.0, 2, 1)
    assert q.get_coefficient(1, 2) == q.get_coefficient(2, 1) == 5.0
    assert q.has_term(2, 1)
    assert (q.degree, q.var_count) == (2, 2)


def test_linear_forms_are_the_same_term(q):
    q.add_term(1.5, 3)
    assert q.has_term(3, 3) and q.degree == 1
    q.add_term(1.5, 3, 3)
    assert q.get_coefficient(3, 3) == 3.0


@pytest.mark.parametrize("args, constant, variables", [
    ((4.0,), 4.0, []), ((1e-20,), 1e-20, []), ((1e-20, 5), 0.0, []),
    ((2.2204460492503131e-16, 5, 6), 0.0, []), ((3e-16, 5, 6), 0.0, [5, 6]),
])
def test_zero_test_of_terms(q, args, constant, variables):
    q.add_term(*args)
    assert q.constant_term == constant
    assert list(q._var_list()) == variables


def test_add_constant_term_and_its_count(q):
    q.add_constant_term(2.5)
    q.add_constant_term(1e-20)
    assert q.constant_term == 2.5 + 1e-20
    with pytest.raises(TypeError):
        flat.QuadraticBinaryPolynomial_add_constant_term(q, 1.0, 2.0)


@pytest.mark.parametrize("label", [-1, 4294967296])
def test_add_term_label_out_of_range(q, label):
    with pytest.raises(NotImplementedError) as raised:
        q.add_term(1.0, label)
    assert "oxa::QuadraticBinaryPolynomial::AddTerm(double,uint32_t,uint32_t)" in str(raised.value)


def test_cancelled_term_leaves(q):
    q.add_term(1.0, 1, 2)
    q.add_term(-1.0, 1, 2)
    assert not q.has_term(1, 2)
    assert q.var_count == 0


def test_fixing_does_not_merge_pending_terms(q):
    q.add_term(1.0, 7)
    q.add_term(-1.0, 7)
    q.set_fixed_var(7, True)
    assert q.fixed_vars == {7: True}
    assert q.term_count == 0
    assert q.fixed_vars == {}


def test_set_coefficient_creates_and_removes(q):
    q.set_coefficient(2.0, 5, 6)
    assert q.var_count == 2 and list(q._var_list()) == [5, 6]
    q.set_fixed_var(5, False)
    q.set_coefficient(0.0, 5, 6)
    assert q.var_count == 0 and q.fixed_vars == {}
    q.set_coefficient(float("nan"), 1, 2)
    assert q.has_term(1, 2)


def test_remove_term_and_var():
    q = polynomial((1.0, 1, 2), (2.0, 2, 3), (3.0, 1), constant=4.0)
    q.set_fixed_var(3, True)
    q.remove_term(2, 3)
    assert q.fixed_vars == {} and q.var_count == 2
    q.remove_var(1)
    assert (q.var_count, q.term_count, q.constant_term) == (0, 1, 4.0)
    q.remove_var(99)
    assert repr(q) == "4"


def test_bool_arguments():
    q = polynomial((1.0, 3))
    with pytest.raises(TypeError) as raised:
        q.set_fixed_var(3, 1)
    assert str(raised.value) == "in method 'QuadraticBinaryPolynomial_set_fixed_var', argument 3 of type 'bool'"
    with pytest.raises(NotImplementedError) as raised:
        q.to_string(1)
    assert str(raised.value) == TO_STRING_LISTING


def test_fix_unknown_variable():
    q = polynomial((1.0, 1))
    with pytest.raises(RuntimeError) as raised:
        q.set_fixed_var(9, True)
    assert str(raised.value) == "Cannot fix variable which is not used in polynomial. in SetFixedVar"
    assert q.fixed_vars == {}


def test_fixed_values_come_and_go():
    q = polynomial((1.0, 1, 2))
    q.set_fixed_var(1, True)
    q.set_fixed_var(1, False)
    assert q.fixed_vars == {1: False}
    q.remove_fixed_var(2)
    q.remove_fixed_var(1)
    assert q.fixed_vars == {}
    q.set_fixed_var(2, True)
    q.clear_fixed_vars()
    assert q.fixed_vars == {}


def test_multiply():
    q = polynomial((2.0, 1, 2), constant=1.0)
    q.set_fixed_var(1, True)
    q.multiply(1.0)
    assert repr(q) == "1 + 2 x_1 x_2" and q.fixed_vars == {1: True}
    q.multiply(-2)
    assert repr(q) == "- 2 - 4 x_1 x_2"
    q.multiply(0.0)
    assert (repr(q), q.fixed_vars, q.constant_term, q.var_count) == ("0", {}, 0.0, 0)


def test_square():
    q = polynomial((1.0, 1), (1.0, 2), constant=1.0)
    q.square()
    assert repr(q) == "1 + 3 x_1 + 3 x_2 + 2 x_1 x_2"
    with pytest.raises(RuntimeError) as raised:
        q.square()
    assert str(raised.value) == (
        "The multiplication will result in a polynomial with degree > 2, convert to "
        "BinaryPolynomial and multiply in Square")
    assert repr(q) == "1 + 3 x_1 + 3 x_2 + 2 x_1 x_2"


def test_values_fixed_after_square_keep_their_order(tmp_path):
    """square() keeps the polynomial's table of fixed values, emptied as
    multiply(0) empties it, so values fixed afterwards come out, and are
    saved, in the order they had when the square cleared the polynomial and
    added its terms."""
    def fixed_after(reset):
        q = bp.QuadraticBinaryPolynomial()
        for v in range(14):
            q.add_term(1.0, v)
            q.set_fixed_var(v, True)
        reset(q)
        for v in (0, 1, 13):
            q.set_fixed_var(v, True)
        return q

    def cleared_and_squared_by_hand(q):
        q.multiply(0.0)
        for k in range(14):
            q.add_term(1.0, k)  # x_k * x_k = x_k
            for m in range(k + 1, 14):
                q.add_term(2.0, k, m)

    squared = fixed_after(lambda q: q.square())
    by_hand = fixed_after(cleared_and_squared_by_hand)
    assert list(squared.fixed_vars) == list(by_hand.fixed_vars) == [13, 1, 0]
    paths = []
    for name, q in (("squared", squared), ("by_hand", by_hand)):
        paths.append(tmp_path / (name + ".qubo"))
        bp.PolynomialWriter(str(paths[-1])).save(q)
    assert paths[0].read_bytes() == paths[1].read_bytes()


def test_sum_with_itself_and_other():
    q = polynomial((1.5, 1, 2), (-1.0, 3), constant=2.0)
    q.sum(q)
    assert repr(q) == "4 - 2 x_3 + 3 x_1 x_2"
    other = polynomial((1.0, 4))
    other.set_fixed_var(4, True)
    q.sum(other)
    assert q.fixed_vars == {} and q.get_coefficient(4, 4) == 1.0
    assert repr(other) == "x_4"


@pytest.mark.parametrize("constant, terms, text", [
    (2.5, [], "2.5"), (-2.5, [], "-2.5"), (-2.5, [(1.0, 1)], "- 2.5 + x_1"),
    (3.0, [(2.0, 0), (-1.0, 1), (1.5, 0, 1)], "3 + 2 x_0 - x_1 + 1.5 x_0 x_1"),
])
def test_text_form(constant, terms, text):
    q = polynomial(*terms, constant=constant)
    assert repr(q) == q.to_string() == q.to_string(False) == text
    assert flat.QuadraticBinaryPolynomial___repr__(q) == text


def test_constant_only_counts():
    q = polynomial(constant=2.5)
    assert (q.degree, q.term_count) == (0, 1)


def test_text_with_meta_data():
    q = polynomial((1.0, 1))
    text = q.to_string(True)
    assert text.startswith("[degree = ") and text.endswith("\nx_1")


def test_export_json():
    q = polynomial((2.0, 1, 2), (-1.0, 3), constant=1.5)
    assert json.loads(q.export_json()) == {"terms": [
        {"coefficient": 1.5},
        {"coefficient": -1, "polynomials": [3]},
        {"coefficient": 2, "polynomials": [1, 2]}]}


def test_equality_tolerance():
    a = polynomial(constant=1.0)
    assert a.equals(polynomial(constant=1.0 + 1e-10))
    assert a == polynomial(constant=1.0 + 1e-10)
    assert not a.equals(polynomial(constant=1.001))
    assert a.equals(polynomial(constant=1.001), 0.01)
    fixed = polynomial((1.0, 1))
    fixed.set_fixed_var(1, True)
    assert fixed == polynomial((1.0, 1))


def test_equality_refusals():
    q = polynomial((1.0, 1))
    with pytest.raises(ValueError) as raised:
        flat.QuadraticBinaryPolynomial___eq__(q, None)
    assert str(raised.value) == ("invalid null reference in method 'QuadraticBinaryPolynomial___eq__', "
                                 "argument 2 of type 'oxa::QuadraticBinaryPolynomial &'")
    with pytest.raises(TypeError):
        flat.QuadraticBinaryPolynomial___eq__(q, 5)
    for args in ((5,), (q, "x"), ()):
        with pytest.raises(NotImplementedError) as raised:
            flat.QuadraticBinaryPolynomial_equals(q, *args)
        assert str(raised.value) == EQUALS_LISTING
    assert not hasattr(flat, "QuadraticBinaryPolynomial___ne__")


def test_reference_arguments_refuse_none():
    with pytest.raises(ValueError) as raised:
        flat.new_QuadraticBinaryPolynomial(None)
    assert str(raised.value) == ("invalid null reference in method 'new_QuadraticBinaryPolynomial', "
                                 "argument 1 of type 'oxa::QuadraticBinaryPolynomial const &'")
    with pytest.raises(ValueError) as raised:
        polynomial().sum(None)
    assert str(raised.value) == ("invalid null reference in method 'QuadraticBinaryPolynomial_sum', "
                                 "argument 2 of type 'oxa::QuadraticBinaryPolynomial const &'")
    with pytest.raises(TypeError):
        polynomial().sum(5)
    with pytest.raises(NotImplementedError) as raised:
        flat.new_QuadraticBinaryPolynomial(5)
    assert str(raised.value) == NEW_LISTING


@pytest.mark.parametrize("make", [lambda q: q.clone(), bp.QuadraticBinaryPolynomial])
def test_copies_are_independent_and_keep_fixed_values(make):
    source = polynomial((1.0, 1, 2), constant=3.0)
    source.set_fixed_var(2, False)
    copy = make(source)
    assert copy == source and copy.fixed_vars == {2: False}
    copy.add_term(5.0, 7)
    copy.clear_fixed_vars()
    assert repr(source) == "3 + x_1 x_2" and source.fixed_vars == {2: False}


def test_var_list_is_a_fresh_vector():
    q = polynomial((1.0, 3, 1))
    first, second = q._var_list(), q._var_list()
    assert first is not second and list(first) == [1, 3]
    first.append(9)
    assert list(second) == [1, 3] and list(q._var_list()) == [1, 3]


def test_constant_term_attribute():
    q = polynomial((1.0, 1))
    q.constant_term = 1e-30
    assert q.constant_term == 1e-30
    assert flat.QuadraticBinaryPolynomial_degree_get(q) == 1
    assert flat.QuadraticBinaryPolynomial_term_count_get(q) == 1


def test_docstrings_of_the_class():
    assert bp.QuadraticBinaryPolynomial.__init__.__doc__.lstrip().startswith(
        "This class builds and stores quadratic binary polynomials.")
    assert flat.QuadraticBinaryPolynomial_equals.__doc__.startswith("\n\nCompare two QUBOs, deep equality.")
    assert flat.QuadraticBinaryPolynomial_export_json.__doc__.startswith(
        "\n\nRetrieves the JSON representation of the QUBO to be used with the GRPC endpoint.")
    assert flat.QuadraticBinaryPolynomial_evaluate.__doc__.startswith(
        "\n\nEvaluates the polynomial for a given configuration and returns the energy.")
