"""get_connected_subpolynomials from Python: the parts as a tuple of owned
polynomials in the order of their smallest label, fixed values folded in, the
source left as it was, the parts outliving it, the degree-zero failure and the
argument messages."""

import pytest

from shared_checks import qbp_terms

QBP_TYPE = "oxa::QuadraticBinaryPolynomial &"


def split(bp, text, fixed=None):
    q = bp.qbp_from_string(text)
    for label, value in (fixed or {}).items():
        q.set_fixed_var(label, value)
    return bp.get_connected_subpolynomials(q)


@pytest.mark.parametrize("text, fixed, parts", [
    ("x_1 x_2 + 2 x_2 x_3 - x_3", None, [{(1, 2): 1.0, (2, 3): 2.0, (3, 3): -1.0}]),
    ("x_3 x_4 + x_1 x_2", None, [{(1, 2): 1.0}, {(3, 4): 1.0}]),
    ("7 + x_5 + 2 x_1 x_2", None, [{(1, 2): 2.0}, {(5, 5): 1.0}]),   # no constant in the parts
    # x_2 fixed to 1 folds into linear terms of x_1 and x_3 and cuts them apart.
    ("x_1 x_2 + 2 x_2 x_3 + x_3", {2: True}, [{(1, 1): 1.0}, {(3, 3): 3.0}]),
    # Fixed to 0 its terms vanish; x_1 keeps a part with no terms.
    ("x_1 x_2 + 2 x_2 x_3 + x_3", {2: False}, [{}, {(3, 3): 1.0}]),
    ("x_1 x_2", {1: True, 2: True}, []),
])
def test_parts(bp, text, fixed, parts):
    result = split(bp, text, fixed)
    assert type(result) is tuple
    assert all(type(p) is bp.QuadraticBinaryPolynomial and p.thisown for p in result)
    assert [qbp_terms(p) for p in result] == parts
    for p in result:
        assert p.constant_term == 0.0
        assert p._get_fixed_vars() == {}


def test_source_is_unchanged_and_parts_outlive_it(bp):
    q = bp.qbp_from_string("4 + x_1 x_2 + x_3 x_4")
    q.set_fixed_var(4, False)
    parts = bp.get_connected_subpolynomials(q)
    assert qbp_terms(q) == {(1, 2): 1.0, (3, 4): 1.0}
    assert q.constant_term == 4.0 and q._get_fixed_vars() == {4: False}
    parts[0].add_term(2.0, 1)
    assert qbp_terms(q) == {(1, 2): 1.0, (3, 4): 1.0}
    del q
    assert [qbp_terms(p) for p in parts] == [{(1, 1): 2.0, (1, 2): 1.0}, {}]


@pytest.mark.parametrize("text", ["5", "0"])
def test_polynomial_without_terms_is_degree_zero(bp, text):
    with pytest.raises(RuntimeError) as error:
        bp.get_connected_subpolynomials(bp.qbp_from_string(text))
    assert str(error.value) == "QUBO is degree zero."


@pytest.mark.parametrize("args, exception, message", [
    ((None,), ValueError, "invalid null reference in method 'get_connected_subpolynomials', argument 1 of type '%s'" % QBP_TYPE),
    ((1,), TypeError, "in method 'get_connected_subpolynomials', argument 1 of type '%s'" % QBP_TYPE),
    ((), TypeError, None),
])
def test_argument_errors(flat, args, exception, message):
    with pytest.raises(exception) as error:
        flat.get_connected_subpolynomials(*args)
    if message is not None:
        assert str(error.value) == message
