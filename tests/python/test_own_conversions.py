"""The module's own conversions: configurations given as dict (with their three
messages, the key rules and the per-thread maps), fixed variables returned as
dict, the constraint table as a list of tuples, copies of the Ising maps, and
new model objects from the library's unique pointers."""

import threading

import pytest

import _binary_polynomial as flat
import binary_polynomial as bp

NOT_DICT = "[PMX_Typemap] PY_DICT_TO_MAP_UINT_BOOL: The input is not a dictionary."
BAD_KEY = "[PMX_Typemap] PY_DICT_TO_MAP_UINT_BOOL: `input_dict_key` must be a PyLong."
BAD_VALUE = "[PMX_Typemap] PY_DICT_TO_MAP_UINT_BOOL: `input_dict_value` must be an PyBool."


@pytest.fixture
def q01():
    """x_0 + 2 x_1 - 3 x_0 x_1 + 0.5"""
    q = bp.QuadraticBinaryPolynomial()
    q.add_term(1.0, 0)
    q.add_term(2.0, 1)
    q.add_term(-3.0, 0, 1)
    q.add_term(0.5)
    return q


class SubDict(dict):
    pass


@pytest.mark.parametrize("configuration, energy", [
    ({0: True, 1: True}, 0.5),
    ({0: True, 1: False}, 1.5),
    ({0: False, 1: True}, 2.5),
    ({True: False, 0: False}, 0.5),          # True is the label 1
    ({1: True, 4294967297: False, 0: False}, 2.5),  # first key naming 1 wins
    ({-4294967295: True, 0: False}, 2.5),    # low 32 bits of -4294967295 is 1
    (SubDict({0: True, 1: True}), 0.5),
])
def test_configuration_conversion(q01, configuration, energy):
    assert q01.evaluate(configuration) == energy


@pytest.mark.parametrize("configuration, text", [
    ([(0, True), (1, True)], NOT_DICT),
    (None, NOT_DICT),
    ({0: True, 1.0: True}, BAD_KEY),
    ({0: True, 1: 1}, BAD_VALUE),
    ({0: 1, 1.0: True}, BAD_VALUE),   # items in order, first bad item decides
    ({"0": 1}, BAD_KEY),             # the key is tested before the value
])
def test_configuration_messages(q01, configuration, text):
    with pytest.raises(TypeError) as raised:
        q01.evaluate(configuration)
    assert str(raised.value) == text


def test_argument_one_converts_first():
    with pytest.raises(TypeError) as raised:
        flat.QuadraticBinaryPolynomial_evaluate(5, [])
    assert "argument 1" in str(raised.value)


def test_key_outside_64_bits_is_refused_before_the_call(q01):
    for key in (2**63, -2**63 - 1, 2**80):
        with pytest.raises(OverflowError):
            q01.evaluate({0: True, 1: True, key: True})
    assert q01.evaluate({0: True, 1: True}) == 0.5


def test_configuration_must_name_exactly_the_variables(q01):
    with pytest.raises(RuntimeError) as raised:
        q01.evaluate({0: True, 1: True, 2: True})
    assert str(raised.value) == (
        "The configuration must contain mappings for all variables! in Evaluate")
    with pytest.raises(RuntimeError):
        q01.evaluate({0: True})


def test_configurations_of_threads_stay_apart(q01):
    results = []

    def worker(value):
        for _ in range(200):
            results.append(q01.evaluate({0: value, 1: value}) == 0.5)
            reduced = bp.reduce_qbp_by_configuration(q01, {0: value})
            results.append(reduced.to_string() == ("1.5 - x_1" if value else "0.5 + 2 x_1"))

    threads = [threading.Thread(target=worker, args=(v,)) for v in (True, False) * 2]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results and all(results)


def test_fixed_variables_dict(q01):
    assert flat.QuadraticBinaryPolynomial__get_fixed_vars(q01) == {}
    q01.add_term(1.0, 3)
    q01.set_fixed_var(3, True)
    fixed = q01._get_fixed_vars()
    assert fixed == {3: True} and type(fixed) is dict
    fixed[0] = False
    assert q01.fixed_vars == {3: True}


def test_constraint_table():
    agent = bp.Hobo2QuboAgent()
    p = bp.BinaryPolynomial()
    p.add_term(1.0, [1, 2])
    agent.translate(p)
    assert flat.Hobo2QuboAgent__get_constraint(agent) == []
    with pytest.raises(RuntimeError) as raised:
        agent._get_constraint()
    assert str(raised.value) == "Constraint table is null. Call Translate() first"
    p.add_term(2.0, [1, 2, 3])
    agent.translate(p)
    rows = agent._get_constraint()
    assert type(rows) is list and len(rows) == 1
    aux, larger, smaller, weight = rows[0]
    assert (aux, larger, smaller) == (4, 2, 1) and type(weight) is float


def test_ising_maps_are_copies():
    m = bp.IsingModel()
    m.add_term(0.5, 1, 2)
    m.add_term(1.5, 3)
    j = flat.IsingModel__get_j_terms(m)
    h = flat.IsingModel__get_h_terms(m)
    assert isinstance(j, bp.IsingJ) and isinstance(h, bp.IsingH)
    assert dict(j) == {(1, 2): 0.5} and dict(h) == {3: 1.5}
    j[(4, 5)] = 2.0
    h[3] = 7.0
    assert dict(m._get_j_terms()) == {(1, 2): 0.5}
    assert dict(m._get_h_terms()) == {3: 1.5}


def test_new_model_objects_are_owned_and_independent():
    q = bp.qbp_from_string("2 x_2 x_3 + 4 x_4 - 7")
    assert isinstance(q, bp.QuadraticBinaryPolynomial) and q.thisown
    m = bp.ising_from_qbp(q)
    assert isinstance(m, bp.IsingModel) and m.thisown
    back = bp.qbp_from_ising(m)
    del q, m
    assert back.to_string() == "- 7 + 4 x_4 + 2 x_2 x_3"
