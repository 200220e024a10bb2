"""CompactQBP from Python: building the compact form of a polynomial (fixed
values folded in, independent of the polynomial afterwards), reading and writing
coefficients by compact and loose labels, label conversion, scaling, printing,
the attributes constant_term, var_count, degree and fixed_vars, the library's
errors, the argument messages, the to_string dispatch and the docstrings."""

import pytest

from shared_checks import (HUGE_TABLE_REFUSED, HUGE_VARIABLES, assert_self_refused,
                           compact_contents, doc_lines, huge_sparse_polynomial,
                           needs_a_machine_below_the_huge_table, qbp_terms)

TO_STRING_NOT_IMPLEMENTED = (
    "Wrong number or type of arguments for overloaded function 'CompactQBP_to_string'.\n"
    "  Possible C/C++ prototypes are:\n"
    "    oxa::CompactQBP::ToString(bool) const\n"
    "    oxa::CompactQBP::ToString() const\n")


@pytest.fixture
def c15(bp):
    """The compact form of 1 + 3 x_5 + 2 x_1 x_5."""
    return bp.CompactQBP(bp.qbp_from_string("2 x_1 x_5 + 3 x_5 + 1"))


def test_labels_and_coefficients(bp, c15):
    assert (c15.var_count, c15.degree, c15.constant_term) == (2, 2, 1.0)
    assert [c15.compact_to_loose(k) for k in range(2)] == [1, 5]
    assert c15.loose_to_compact(5) == 1
    assert c15.get_compact_coefficient(0, 1) == c15.get_compact_coefficient(1, 0) == 2.0
    assert c15.get_loose_coefficient(5, 1) == 2.0
    assert c15.get_compact_coefficient(1, 1) == 3.0
    assert c15.get_compact_coefficient(0, 0) == 0.0
    assert c15.fixed_vars == {}


def test_fixed_values_fold_in(bp):
    q = bp.qbp_from_string("4 + 2 x_1 x_2 + x_2 x_3 - x_1 + x_4")
    q.set_fixed_var(1, True)
    q.set_fixed_var(4, False)
    c = bp.CompactQBP(q)
    labels, rows, constant = compact_contents(c)
    assert labels == [2, 3]
    assert rows == [[2.0, 1.0], [1.0, 0.0]]
    assert constant == 3.0
    assert c.fixed_vars == {1: True, 4: False}
    assert c._get_fixed_vars() == c.fixed_vars
    # A copy: changing it changes nothing in the form.
    c.fixed_vars[2] = True
    assert c.fixed_vars == {1: True, 4: False}
    with pytest.raises(AttributeError):
        c.fixed_vars = {}


def test_every_variable_fixed_leaves_no_rows(bp):
    q = bp.qbp_from_string("2 x_3 + 1")
    q.set_fixed_var(3, True)
    c = bp.CompactQBP(q)
    assert (c.var_count, c.degree, c.constant_term, repr(c)) == (0, 1, 3.0, "3")


def test_independent_of_the_polynomial(bp):
    q = bp.qbp_from_string("2 x_1 x_5 + 3 x_5 + 1")
    c = bp.CompactQBP(q)
    q.add_term(9.0, 1, 5)
    q.set_fixed_var(5, True)
    c.set_loose_coefficient(-4.0, 1, 1)
    c.constant_term = 8.0
    assert compact_contents(c) == ([1, 5], [[-4.0, 2.0], [2.0, 3.0]], 8.0)
    assert qbp_terms(q) == {(1, 5): 11.0, (5, 5): 3.0}
    assert q.constant_term == 1.0
    del q
    assert c.get_loose_coefficient(1, 5) == 2.0


def test_setting_writes_both_halves_and_degree_follows(c15):
    c15.set_compact_coefficient(5.0, 0, 1)
    assert c15.get_compact_coefficient(1, 0) == 5.0
    c15.set_loose_coefficient(7.0, 5, 1)
    assert c15.get_compact_coefficient(0, 1) == 7.0
    c15.set_compact_coefficient(0.0, 1, 0)
    assert c15.degree == 1
    c15.set_compact_coefficient(2.5, 1, 1)
    assert c15.get_loose_coefficient(5, 5) == 2.5


@pytest.mark.parametrize("factor, rows, constant", [
    (1.0, [[0.0, 2.0], [2.0, 3.0]], 1.0),
    (1.0 + 2.0 ** -52, [[0.0, 2.0], [2.0, 3.0]], 1.0),
    (-0.5, [[0.0, -1.0], [-1.0, -1.5]], -0.5),
    (1e-20, [[0.0, 0.0], [0.0, 0.0]], 0.0),
])
def test_multiply(c15, factor, rows, constant):
    c15.multiply(factor)
    assert compact_contents(c15) == ([1, 5], rows, constant)


def test_attributes(bp, c15):
    c15.constant_term = -2.5
    assert c15.constant_term == -2.5
    for name in ("var_count", "degree"):
        with pytest.raises(AttributeError):
            setattr(c15, name, 1)


def test_printing(flat, c15):
    assert repr(c15) == c15.to_string() == c15.to_string(False) == "1 + 3 x_5 + 2 x_1 x_5"
    assert flat.CompactQBP_to_string(c15) == flat.CompactQBP___repr__(c15)
    assert c15.to_string(True) == (
        "[degree = 2, var_count = 2, term_count = 3, var_frequency =  (1,1) (5,2)]\n"
        "1 + 3 x_5 + 2 x_1 x_5")


LIBRARY_ERRORS = [
    ("CompactQBP_get_compact_coefficient", (2, 0), "CompactQBP::GetCompactCoefficient invalid index"),
    ("CompactQBP_get_compact_coefficient", (0, 2), "CompactQBP::GetCompactCoefficient invalid index"),
    ("CompactQBP_set_compact_coefficient", (1.0, 2, 0),
     "CompactQBP::SetCompactCoefficient invalid index in SetCompactCoefficient"),
    ("CompactQBP_set_compact_coefficient", (1.0, 0, 2),
     "CompactQBP::SetCompactCoefficient invalid index in SetCompactCoefficient"),
    ("CompactQBP_compact_to_loose", (2,), "CompactQBP::CompactToLoose invalid index"),
    # Labels without a compact label fail in the standard map's look-up.
    ("CompactQBP_get_loose_coefficient", (3, 5), None),
    ("CompactQBP_get_loose_coefficient", (5, 7), None),
    ("CompactQBP_set_loose_coefficient", (1.0, 5, 3), None),
    ("CompactQBP_loose_to_compact", (3,), None),
]


@pytest.mark.parametrize("function, args, message", LIBRARY_ERRORS)
def test_library_errors_leave_the_form_unchanged(bp, flat, function, args, message):
    q = bp.qbp_from_string("2 x_1 x_5 + 3 x_5 + 1 + x_3")
    q.set_fixed_var(3, True)
    c = bp.CompactQBP(q)
    before = compact_contents(c)
    with pytest.raises(RuntimeError) as error:
        getattr(flat, function)(c, *args)
    if message is not None:
        assert str(error.value) == message
    assert compact_contents(c) == before


@pytest.mark.parametrize("text", ["5", "0"])
def test_polynomial_without_terms_is_degree_zero(bp, text):
    with pytest.raises(RuntimeError) as error:
        bp.CompactQBP(bp.qbp_from_string(text))
    assert str(error.value) == "QUBO is degree zero."


@needs_a_machine_below_the_huge_table
def test_form_beyond_the_machine_is_refused(bp):
    q = huge_sparse_polynomial()
    with pytest.raises(RuntimeError) as error:
        bp.CompactQBP(q)
    assert HUGE_TABLE_REFUSED.fullmatch(str(error.value)), str(error.value)
    assert (q.var_count, q.term_count) == (HUGE_VARIABLES, HUGE_VARIABLES // 2)


def message(function, position, type_text):
    return "in method '%s', argument %d of type '%s'" % (function, position, type_text)


ARGUMENT_ERRORS = [
    ("CompactQBP_get_compact_coefficient", (-1, 0), OverflowError, 2, "uint32_t"),
    ("CompactQBP_get_compact_coefficient", (0, 2 ** 32), OverflowError, 3, "uint32_t"),
    ("CompactQBP_get_compact_coefficient", (1.0, 0), TypeError, 2, "uint32_t"),
    ("CompactQBP_get_loose_coefficient", (1, "5"), TypeError, 3, "uint32_t"),
    ("CompactQBP_set_compact_coefficient", ("1", 0, 0), TypeError, 2, "double"),
    ("CompactQBP_set_loose_coefficient", (1.0, 1, -5), OverflowError, 4, "uint32_t"),
    ("CompactQBP_loose_to_compact", (-1,), OverflowError, 2, "uint32_t"),
    ("CompactQBP_compact_to_loose", (0.0,), TypeError, 2, "uint32_t"),
    ("CompactQBP_multiply", (None,), TypeError, 2, "double"),
    ("CompactQBP_constant_term_set", ("x",), TypeError, 2, "double"),
]


@pytest.mark.parametrize("function, args, exception, position, type_text", ARGUMENT_ERRORS)
def test_argument_errors(flat, c15, function, args, exception, position, type_text):
    with pytest.raises(exception) as error:
        getattr(flat, function)(c15, *args)
    assert str(error.value) == message(function, position, type_text)


SELF_TYPES = [
    ("CompactQBP_get_compact_coefficient", (0, 0), "oxa::CompactQBP const *"),
    ("CompactQBP_set_compact_coefficient", (1.0, 0, 0), "oxa::CompactQBP *"),
    ("CompactQBP_multiply", (2.0,), "oxa::CompactQBP *"),
    ("CompactQBP__get_fixed_vars", (), "oxa::CompactQBP const *"),
    ("CompactQBP___repr__", (), "oxa::CompactQBP *"),
    ("CompactQBP_constant_term_get", (), "oxa::CompactQBP *"),
    ("CompactQBP_var_count_get", (), "oxa::CompactQBP *"),
    ("CompactQBP_degree_get", (), "oxa::CompactQBP *"),
    ("CompactQBP_to_string", (True,), "oxa::CompactQBP const *"),
]


@pytest.mark.parametrize("function, args, type_text", SELF_TYPES)
def test_self_must_be_a_compact_form(bp, flat, function, args, type_text):
    # The to_string dispatcher tests the type before its case converts it.
    wrong = None if function == "CompactQBP_to_string" else bp.QuadraticBinaryPolynomial()
    assert_self_refused(flat, function, args, type_text, wrong)


def test_constructor_argument_errors(flat):
    with pytest.raises(ValueError) as error:
        flat.new_CompactQBP(None)
    assert str(error.value) == ("invalid null reference in method 'new_CompactQBP', "
                                "argument 1 of type 'oxa::QuadraticBinaryPolynomial const &'")
    with pytest.raises(TypeError) as error:
        flat.new_CompactQBP(1)
    assert str(error.value) == message("new_CompactQBP", 1, "oxa::QuadraticBinaryPolynomial const &")
    with pytest.raises(TypeError):
        flat.new_CompactQBP()


@pytest.mark.parametrize("extra", [(1,), (True, 1), (None,)])
def test_to_string_dispatch_failures(flat, c15, extra):
    for args in ((c15,) + extra, ()):
        with pytest.raises(NotImplementedError) as error:
            flat.CompactQBP_to_string(*args)
        assert str(error.value) == TO_STRING_NOT_IMPLEMENTED


def test_deleted_form_is_refused(flat, c15):
    flat.delete_CompactQBP(c15)
    with pytest.raises(ValueError):
        flat.CompactQBP_var_count_get(c15)
    flat.delete_CompactQBP(c15)   # once more: nothing is freed twice


FIRST_SENTENCES = [
    ("CompactQBP_get_compact_coefficient", "Get coefficient for a pair of compact variable label.",
     "get_compact_coefficient(i, j)"),
    ("CompactQBP_get_loose_coefficient", "Get coefficient for a pair of loose variable label.",
     "get_loose_coefficient(i, j)"),
    ("CompactQBP_set_compact_coefficient", None, "set_compact_coefficient(new_coefficient, i, j)"),
    ("CompactQBP_set_loose_coefficient", None, "set_loose_coefficient(new_coefficient, i, j)"),
    ("CompactQBP_loose_to_compact",
     "Get the equivalent compact variable label for the given loose variable label.", "loose_to_compact(i)"),
    ("CompactQBP_compact_to_loose",
     "Get the equivalent loose variable label for the given compact variable label.", "compact_to_loose(i)"),
    ("CompactQBP_multiply", "Multiply all terms of the polynomial by the given factor.", "multiply(factor)"),
    ("CompactQBP_to_string", "Converts this polynomial into a string.", "to_string(self, meta_data)"),
]


@pytest.mark.parametrize("function, first, signature", FIRST_SENTENCES)
def test_docstrings(flat, function, first, signature):
    lines = doc_lines(getattr(flat, function))
    if first is not None:
        assert lines[2] == first
    assert signature in lines


def test_class_docstring(flat):
    lines = doc_lines(flat.new_CompactQBP)
    for attribute in ("constant_term (float): The value of the constant term.",
                      "degree (int): The degree of the polynomial",
                      "var_count (int): The number of variables occuring in the polynomial.",
                      "fixed_vars (dict): An immutable dictionary of variable to their fixed values."):
        assert attribute in lines
    assert flat.CompactQBP___repr__.__doc__ is None
    assert flat.CompactQBP_var_count_get.__doc__ is None
