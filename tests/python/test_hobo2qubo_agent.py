"""Hobo2QuboAgent from Python: reducing polynomials of degree 3 and 4 to
quadratic ones, checked by brute force (the minimum over the auxiliary
variables equals the original value at every assignment), the table of
auxiliary variables, low degrees copied as they are, the variable count,
argument messages, and the failures: a table fetched twice or before any
translation, and auxiliary labels past the largest label."""

import itertools

import pytest

import _binary_polynomial as flat
import binary_polynomial as bp
from shared_checks import binary_polynomial as polynomial
from shared_checks import walk_value as value

NO_TABLE = "Constraint table is null. Call Translate() first"


@pytest.fixture
def agent():
    return bp.Hobo2QuboAgent()


DEGREE_3 = ((2.0, [1, 2, 3]), (-3.0, [2, 3, 4]), (1.0, [1, 4]), (-1.0, [3]), (0.5, []))
DEGREE_4 = ((-4.0, [0, 1, 2, 3]), (3.0, [1, 2, 3]), (2.0, [0, 2, 3, 5]), (-1.0, [5, 1]),
            (1.5, [2]), (-2.0, [0, 3, 5]), (1.0, []))


@pytest.mark.parametrize("terms", [DEGREE_3, DEGREE_4], ids=["degree 3", "degree 4"])
def test_reduction_keeps_every_minimum(agent, terms):
    p = polynomial(*terms)
    before = p.to_string(True)
    q = agent.translate(p)
    table = agent._get_constraint()
    originals = p.var_list
    auxiliaries = [row[0] for row in table]
    assert q.degree <= 2 and table
    assert auxiliaries == list(range(max(originals) + 1, max(originals) + 1 + len(table)))
    assert set(q._var_list()) <= set(originals) | set(auxiliaries)
    for aux, larger, smaller, weight in table:
        assert larger > smaller and weight > 0.0
    assert agent.var_count == len(originals)
    assert p.to_string(True) == before
    used = tuple(q._var_list())
    for bits in itertools.product((False, True), repeat=len(originals)):
        x = dict(zip(originals, bits))
        values = []
        for aux_bits in itertools.product((False, True), repeat=len(auxiliaries)):
            full = dict(x)
            full.update(zip(auxiliaries, aux_bits))
            values.append(q.evaluate({label: full[label] for label in used}))
        assert min(values) == pytest.approx(value(p, x), abs=1e-9)


@pytest.mark.parametrize("terms", [
    ((2.0, [1, 2]), (-1.0, [3]), (4.0, [])),
    ((-1.0, [3]),),
    ((4.0, []),),
    (),
])
def test_low_degree_is_copied(agent, terms):
    first = agent.translate(polynomial((1.0, [1, 2, 3])))
    agent._get_constraint()
    q = agent.translate(polynomial(*terms))
    assert agent._get_constraint() == []
    assert agent.var_count == 3
    expected = bp.QuadraticBinaryPolynomial()
    for coefficient, labels in terms:
        expected.add_term(coefficient, *labels)
    assert q == expected and q.constant_term == expected.constant_term
    assert first.degree == 2


def test_single_cubic_term(agent):
    assert agent.var_count == 0
    q = agent.translate(polynomial((1.0, [1, 2, 3])))
    table = agent._get_constraint()
    assert len(table) == 1 and table[0][0] == 4 and 4 in q._var_list()
    aux, larger, smaller, weight = table[0]
    assert (type(aux), type(larger), type(smaller), type(weight)) == (int, int, int, float)
    assert agent.var_count == 3


def test_table_of_the_last_translation_read_once(agent):
    with pytest.raises(RuntimeError) as raised:
        agent._get_constraint()
    assert str(raised.value) == NO_TABLE
    agent.translate(polynomial((1.0, [1, 2, 3])))
    agent.translate(polynomial((1.0, [10, 11, 12, 13])))
    table = agent._get_constraint()
    assert table[0][0] == 14 and len(table) == 2
    with pytest.raises(RuntimeError) as raised:
        agent._get_constraint()
    assert str(raised.value) == NO_TABLE


def test_result_outlives_agent_and_argument():
    agent = bp.Hobo2QuboAgent()
    p = polynomial((1.0, [1, 2, 3]))
    q = agent.translate(p)
    text = repr(q)
    del agent, p
    assert q.thisown and repr(q) == text


def test_auxiliary_labels_past_the_largest_label(agent):
    p = polynomial((1.0, [1, 2, 4294967295]))
    with pytest.raises(RuntimeError) as raised:
        agent.translate(p)
    assert str(raised.value) == "Too many variables for degree reduction."
    assert agent.var_count == 0
    assert agent.translate(polynomial((1.0, [1, 2, 3]))).degree == 2


@pytest.mark.parametrize("call, error, message", [
    (lambda a: flat.Hobo2QuboAgent_translate(a, None), ValueError,
     "invalid null reference in method 'Hobo2QuboAgent_translate', argument 2 of type 'oxa::BinaryPolynomial &'"),
    (lambda a: flat.Hobo2QuboAgent_translate(a, bp.QuadraticBinaryPolynomial()), TypeError,
     "in method 'Hobo2QuboAgent_translate', argument 2 of type 'oxa::BinaryPolynomial &'"),
    (lambda a: flat.Hobo2QuboAgent_translate(bp.BinaryPolynomial(), bp.BinaryPolynomial()), TypeError,
     "in method 'Hobo2QuboAgent_translate', argument 1 of type 'oxa::Hobo2QuboAgent *'"),
    (lambda a: flat.Hobo2QuboAgent_translate(None, bp.BinaryPolynomial()), ValueError,
     "invalid null reference in method 'Hobo2QuboAgent_translate', argument 1 of type 'oxa::Hobo2QuboAgent *'"),
    (lambda a: flat.Hobo2QuboAgent__get_constraint(1), TypeError,
     "in method 'Hobo2QuboAgent__get_constraint', argument 1 of type 'oxa::Hobo2QuboAgent *'"),
    (lambda a: flat.Hobo2QuboAgent_var_count_get(None), ValueError,
     "invalid null reference in method 'Hobo2QuboAgent_var_count_get', argument 1 of type 'oxa::Hobo2QuboAgent *'"),
])
def test_argument_messages(agent, call, error, message):
    with pytest.raises(error) as raised:
        call(agent)
    assert str(raised.value) == message


def test_no_docstrings_and_deletion():
    names = ["new_Hobo2QuboAgent", "Hobo2QuboAgent_translate", "Hobo2QuboAgent__get_constraint",
             "delete_Hobo2QuboAgent", "Hobo2QuboAgent_var_count_get", "Hobo2QuboAgent_swigregister"]
    assert all(getattr(flat, name).__doc__ is None for name in names)
    agent = bp.Hobo2QuboAgent()
    agent.translate(polynomial((1.0, [1, 2, 3])))
    flat.delete_Hobo2QuboAgent(agent)
    flat.delete_Hobo2QuboAgent(agent)
    assert not agent.thisown
    with pytest.raises(ValueError):
        agent.var_count
