"""Preprocessor and preprocess from Python: fixing variables in the very
polynomial object passed, with the defaults and with a configured preprocessor,
its option attributes (values, conversions, refusals) and its statistics after
a run and after a failed run, the argument and null-reference messages, and the
docstrings."""

import random

import pytest

from shared_checks import assert_self_refused, doc_lines, line_under

QBP_TYPE = "oxa::QuadraticBinaryPolynomial &"
SELF_TYPE = "oxa::Preprocessor *"


def decided(bp):
    """3 x_1 - 2 x_2 + x_1 x_2: x_1 is 0 and x_2 is 1 in every minimum."""
    return bp.qbp_from_string("3 x_1 - 2 x_2 + x_1 x_2")


def random_qbp(bp, seed):
    rng = random.Random(seed)
    q = bp.QuadraticBinaryPolynomial()
    for i in range(30):
        q.add_term(float(rng.randint(-9, 9) or 1), i)
        for j in rng.sample(range(30), 3):
            q.add_term(float(rng.randint(-9, 9) or 1), i, j)
    return q


def test_new_preprocessor_reads_its_defaults(bp):
    p = bp.Preprocessor()
    assert (p.only_unique_reductions, p.num_shuffles, p.random_seed,
            p.loop_count, p.num_vars_fixed, p.last_random_seed) == (True, 2, 0, -1, -1, 0)


def test_preprocess_fixes_in_the_same_object(bp):
    q = decided(bp)
    alias = q
    assert bp.preprocess(q) is None
    assert alias._get_fixed_vars() == {1: False, 2: True}
    assert q.to_string() == "3 x_1 - 2 x_2 + x_1 x_2"   # the terms stay


def test_process_reports_its_run(bp):
    q = decided(bp)
    p = bp.Preprocessor()
    p.random_seed = 7
    assert p.process(q) is None
    assert q._get_fixed_vars() == {1: False, 2: True}
    assert p.num_vars_fixed == 2 and p.loop_count >= 1 and p.last_random_seed == 7
    p.process(q)
    assert p.last_random_seed == 7


def test_fresh_seed_per_run_when_the_seed_is_zero(bp):
    p = bp.Preprocessor()
    p.process(decided(bp))
    assert 0 <= p.last_random_seed < 2 ** 32
    assert p.random_seed == 0


def test_equal_seeds_give_equal_fixings(bp):
    fixings = []
    for _ in range(2):
        q = random_qbp(bp, 3)
        p = bp.Preprocessor()
        p.random_seed = 12345
        p.num_shuffles = 4
        p.process(q)
        fixings.append((q._get_fixed_vars(), p.loop_count, p.num_vars_fixed))
    assert fixings[0] == fixings[1]


@pytest.mark.parametrize("unique, fixed", [(True, {}), (False, {1: True, 2: False})])
def test_ties_are_fixed_only_when_allowed(bp, unique, fixed):
    q = bp.qbp_from_string("x_1 x_2")   # x_1 x_2 = 0 has three minima
    p = bp.Preprocessor()
    p.only_unique_reductions = unique
    p.random_seed = 3
    p.process(q)
    assert q._get_fixed_vars() == fixed
    assert p.num_vars_fixed == len(fixed)


def test_failed_run_on_a_polynomial_without_terms(bp):
    p = bp.Preprocessor()
    p.random_seed = 11
    p.process(decided(bp))
    assert p.num_vars_fixed == 2
    p.random_seed = 21
    for q in (bp.QuadraticBinaryPolynomial(), bp.qbp_from_string("4")):
        with pytest.raises(RuntimeError) as error:
            p.process(q)
        assert str(error.value) == "QUBO is degree zero."
        assert q._get_fixed_vars() == {}
        assert (p.loop_count, p.last_random_seed, p.num_vars_fixed) == (0, 21, 2)
    with pytest.raises(RuntimeError) as error:
        bp.preprocess(bp.QuadraticBinaryPolynomial())
    assert str(error.value) == "QUBO is degree zero."


# --- options ------------------------------------------------------------------

@pytest.mark.parametrize("attribute, value, read_back", [
    ("only_unique_reductions", False, False),
    ("num_shuffles", 5, 5),
    ("num_shuffles", True, 1),
    ("num_shuffles", 2 ** 31 - 1, 2 ** 31 - 1),
    ("random_seed", 2 ** 64 - 1, 2 ** 64 - 1),
    ("random_seed", 2 ** 63, 2 ** 63),
    ("random_seed", True, 1),
])
def test_options_read_back(bp, attribute, value, read_back):
    p = bp.Preprocessor()
    setattr(p, attribute, value)
    assert getattr(p, attribute) == read_back
    assert type(getattr(p, attribute)) is type(read_back)


@pytest.mark.parametrize("attribute, value, exception, type_text", [
    ("only_unique_reductions", 1, TypeError, "bool"),
    ("only_unique_reductions", None, TypeError, "bool"),
    ("num_shuffles", 2 ** 31, OverflowError, "int"),
    ("num_shuffles", -2 ** 31 - 1, OverflowError, "int"),
    ("num_shuffles", 2.0, TypeError, "int"),
    ("random_seed", -1, OverflowError, "uint64_t"),
    ("random_seed", 2 ** 64, OverflowError, "uint64_t"),
    ("random_seed", 1.0, TypeError, "uint64_t"),
])
def test_option_conversion_errors_change_nothing(bp, attribute, value, exception, type_text):
    p = bp.Preprocessor()
    before = getattr(p, attribute)
    with pytest.raises(exception) as error:
        setattr(p, attribute, value)
    assert str(error.value) == "in method 'Preprocessor_%s_set', argument 2 of type '%s'" % (attribute, type_text)
    assert getattr(p, attribute) == before


@pytest.mark.parametrize("value", [0, -5, -2 ** 31])
def test_fewer_than_one_shuffle_is_refused(bp, value):
    p = bp.Preprocessor()
    with pytest.raises(RuntimeError) as error:
        p.num_shuffles = value
    assert str(error.value) == "Number of shuffles cannot be less than 1. in SetNumShuffles"
    assert p.num_shuffles == 2


@pytest.mark.parametrize("attribute", ["loop_count", "num_vars_fixed", "last_random_seed"])
def test_statistics_are_read_only(bp, attribute):
    with pytest.raises(AttributeError):
        setattr(bp.Preprocessor(), attribute, 1)


# --- argument messages and docstrings ---------------------------------------

SELF_FUNCTIONS = [
    ("Preprocessor_process", "poly"),
    ("Preprocessor_only_unique_reductions_set", True),
    ("Preprocessor_only_unique_reductions_get", None),
    ("Preprocessor_num_shuffles_set", 3),
    ("Preprocessor_num_shuffles_get", None),
    ("Preprocessor_random_seed_set", 3),
    ("Preprocessor_random_seed_get", None),
    ("Preprocessor_loop_count_get", None),
    ("Preprocessor_num_vars_fixed_get", None),
    ("Preprocessor_last_random_seed_get", None),
]


@pytest.mark.parametrize("function, argument", SELF_FUNCTIONS)
def test_first_argument_must_be_a_preprocessor(bp, flat, function, argument):
    args = () if argument is None else (decided(bp) if argument == "poly" else argument,)
    assert_self_refused(flat, function, args, SELF_TYPE, decided(bp))


@pytest.mark.parametrize("function, position, value, exception, prefix", [
    ("Preprocessor_process", 2, None, ValueError, "invalid null reference "),
    ("Preprocessor_process", 2, 1, TypeError, ""),
    ("preprocess", 1, None, ValueError, "invalid null reference "),
    ("preprocess", 1, "x_1", TypeError, ""),
])
def test_polynomial_argument(bp, flat, function, position, value, exception, prefix):
    args = (bp.Preprocessor(),) if position == 2 else ()
    with pytest.raises(exception) as error:
        getattr(flat, function)(*args, value)
    assert str(error.value) == "%sin method '%s', argument %d of type '%s'" % (
        prefix, function, position, QBP_TYPE)


@pytest.mark.parametrize("function, args", [
    ("preprocess", ()),
    ("Preprocessor_loop_count_get", ("extra",)),
    ("Preprocessor_process", ()),
])
def test_wrong_counts_are_the_parsers_type_error(bp, flat, function, args):
    first = () if function == "preprocess" else (bp.Preprocessor(),)
    with pytest.raises(TypeError):
        getattr(flat, function)(*first, *args)


def test_deleted_preprocessor_is_refused(bp, flat):
    p = bp.Preprocessor()
    flat.delete_Preprocessor(p)
    with pytest.raises(ValueError):
        flat.Preprocessor_num_shuffles_get(p)
    flat.delete_Preprocessor(p)
    flat.delete_Preprocessor(None)


def test_docstrings(flat):
    process = doc_lines(flat.Preprocessor_process)
    assert process[2] == "Process the given polynomial applying reductions to fix variables if it can be"
    assert line_under(process, "The function has the following signature: ::") == "process(self, polynomial)"
    assert "polynomial (QuadraticBinaryPolynomial): The polynomial to process." in process
    assert "Returns:" not in process
    preprocess = doc_lines(flat.preprocess)
    assert line_under(preprocess, "This function has the following signatures: ::") == "preprocess(polynomial)"
    assert "polynomial (QuadraticBinaryPolynomial): The polynomial to process." in preprocess
    assert "Returns:" not in preprocess
    assert flat.new_Preprocessor.__doc__ is None
    assert flat.Preprocessor_num_shuffles_get.__doc__ is None
