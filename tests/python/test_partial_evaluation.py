"""reduce_qbp_by_configuration from Python: substituting a partial
configuration into a new polynomial, the configuration dict's conversion and
messages, the source left as it was, the result's independence, and the
docstring."""

import pytest

from shared_checks import doc_lines, qbp_terms

QBP_TYPE = "oxa::QuadraticBinaryPolynomial &"


@pytest.fixture
def q(bp):
    """5 + 2 x_1 x_2 + 3 x_1 - x_3 with x_3 fixed to 1."""
    q = bp.qbp_from_string("5 + 2 x_1 x_2 + 3 x_1 - x_3")
    q.set_fixed_var(3, True)
    return q


@pytest.mark.parametrize("configuration, terms, constant", [
    ({}, {(1, 1): 3.0, (1, 2): 2.0, (3, 3): -1.0}, 5.0),
    ({1: True}, {(2, 2): 2.0, (3, 3): -1.0}, 8.0),
    ({1: False}, {(3, 3): -1.0}, 5.0),
    ({1: True, 2: True, 3: False}, {}, 10.0),
    ({2: False, 3: True}, {(1, 1): 3.0}, 4.0),
    ({9: True}, {(1, 1): 3.0, (1, 2): 2.0, (3, 3): -1.0}, 5.0),   # not a variable: ignored
    ({True: True}, {(2, 2): 2.0, (3, 3): -1.0}, 8.0),            # the key True is label 1
    ({1: True, 4294967297: False}, {(2, 2): 2.0, (3, 3): -1.0}, 8.0),  # same label: first wins
    ({-1: True}, {(1, 1): 3.0, (1, 2): 2.0, (3, 3): -1.0}, 5.0),  # label 4294967295
])
def test_reduction(bp, q, configuration, terms, constant):
    reduced = bp.reduce_qbp_by_configuration(q, configuration)
    assert type(reduced) is bp.QuadraticBinaryPolynomial and reduced.thisown
    assert qbp_terms(reduced) == terms
    assert reduced.constant_term == constant
    assert reduced._get_fixed_vars() == {}
    # The given polynomial keeps its terms, constant and fixed variables.
    assert qbp_terms(q) == {(1, 1): 3.0, (1, 2): 2.0, (3, 3): -1.0}
    assert q.constant_term == 5.0
    assert q._get_fixed_vars() == {3: True}


def test_parts_examples(bp):
    q = bp.qbp_from_string("2 x_1 x_2 + 3 x_1")
    assert bp.reduce_qbp_by_configuration(q, {1: True}).to_string() == "3 + 2 x_2"
    assert bp.reduce_qbp_by_configuration(q, {1: False}).to_string() == "0"


def test_result_is_independent_of_its_source(bp, q):
    reduced = bp.reduce_qbp_by_configuration(q, {})
    reduced.add_term(7.0, 1, 2)
    q.add_term(1.0, 8)
    del q
    assert qbp_terms(reduced) == {(1, 1): 3.0, (1, 2): 9.0, (3, 3): -1.0}


CONFIGURATION_ERRORS = [
    ([(1, True)], "[PMX_Typemap] PY_DICT_TO_MAP_UINT_BOOL: The input is not a dictionary."),
    (None, "[PMX_Typemap] PY_DICT_TO_MAP_UINT_BOOL: The input is not a dictionary."),
    ({1.0: True}, "[PMX_Typemap] PY_DICT_TO_MAP_UINT_BOOL: `input_dict_key` must be a PyLong."),
    ({1: 1}, "[PMX_Typemap] PY_DICT_TO_MAP_UINT_BOOL: `input_dict_value` must be an PyBool."),
    # Items in order, the key before the value: the first bad item decides.
    ({1: 1, 2.0: True}, "[PMX_Typemap] PY_DICT_TO_MAP_UINT_BOOL: `input_dict_value` must be an PyBool."),
    ({"1": 0}, "[PMX_Typemap] PY_DICT_TO_MAP_UINT_BOOL: `input_dict_key` must be a PyLong."),
]


@pytest.mark.parametrize("configuration, message", CONFIGURATION_ERRORS)
def test_configuration_errors(flat, q, configuration, message):
    with pytest.raises(TypeError) as error:
        flat.reduce_qbp_by_configuration(q, configuration)
    assert str(error.value) == message


@pytest.mark.parametrize("polynomial, exception, message", [
    (None, ValueError, "invalid null reference in method 'reduce_qbp_by_configuration', argument 1 of type '%s'" % QBP_TYPE),
    (1, TypeError, "in method 'reduce_qbp_by_configuration', argument 1 of type '%s'" % QBP_TYPE),
])
def test_polynomial_errors_come_before_the_configurations(flat, polynomial, exception, message):
    with pytest.raises(exception) as error:
        flat.reduce_qbp_by_configuration(polynomial, [1])
    assert str(error.value) == message


def test_wrong_argument_count(flat, q):
    with pytest.raises(TypeError):
        flat.reduce_qbp_by_configuration(q)


def test_docstring(flat):
    lines = doc_lines(flat.reduce_qbp_by_configuration)
    # The whole first line, exactly: it carries no period.
    assert lines[2] == "Partially evaluate a QuadraticBinaryPolynomial using the given configuration"
    assert "reduce_qbp_by_configuration(qbp, configuration)" in lines
    assert "qbp (QuadraticBinaryPolynomial): The QuadraticBinaryPolynomial to reduce." in lines
    assert "configuration (dict): The configuration used to reduce the QBP." in lines
    assert "QuadraticBinaryPolynomial: The new reduced QuadraticBinaryPolynomial." in lines
