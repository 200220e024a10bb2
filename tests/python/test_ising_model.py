"""IsingModel and the conversions ising_from_qbp / qbp_from_ising from Python:
adding, reading and replacing couplings and fields (also through the j_terms
and h_terms attributes), sum, scaling, fitting into a range, printing,
equality and clone; the conversions on worked examples and, by brute force over
every assignment, on small random models both ways; the library's errors, the
argument and null-reference messages, the overload listings and the
docstrings."""

import itertools
import math
import random

import pytest

from shared_checks import assert_self_refused, doc_lines, qbp_terms

J_TYPE = ("std::map< std::pair< uint32_t,uint32_t >,double,std::less< std::pair< uint32_t,uint32_t > >,"
          "std::allocator< std::pair< std::pair< uint32_t,uint32_t > const,double > > > const &")
H_TYPE = ("std::map< uint32_t,double,std::less< uint32_t >,"
          "std::allocator< std::pair< uint32_t const,double > > > const &")
SAME_INDICES = "IsingModel::set_j_terms: A quadratic term cannot have the same variable indices."
DESCENDING = "IsingModel::set_j_terms: Terms cannot have indices in descending order."


def model(bp, couplings=None, fields=None, constant=0.0):
    m = bp.IsingModel()
    m.j_terms = couplings or {}
    m.h_terms = fields or {}
    m.constant_term = constant
    return m


def contents(m):
    return dict(m.j_terms), dict(m.h_terms), m.constant_term


def not_implemented(function, prototypes):
    return ("Wrong number or type of arguments for overloaded function '%s'.\n"
            "  Possible C/C++ prototypes are:\n" % function
            + "".join("    %s\n" % p for p in prototypes))


ADD_TERM_PROTOTYPES = ["oxa::IsingModel::AddTerm(double,uint32_t)",
                       "oxa::IsingModel::AddTerm(double,uint32_t,uint32_t)"]
GET_COEFFICIENT_PROTOTYPES = ["oxa::IsingModel::GetCoefficient(uint32_t) const",
                              "oxa::IsingModel::GetCoefficient(uint32_t,uint32_t) const"]
HAS_TERM_PROTOTYPES = ["oxa::IsingModel::HasTerm(uint32_t) const",
                       "oxa::IsingModel::HasTerm(uint32_t,uint32_t) const"]


# --- the model ---------------------------------------------------------------

def test_new_model(bp):
    m = bp.IsingModel()
    assert repr(m) == "J: \n===========\nH: \n===========\n"
    assert (m.var_count, m.constant_term) == (0, 0.0)
    assert m == bp.IsingModel() and not (m != bp.IsingModel())


def test_couplings_in_either_order(bp):
    m = bp.IsingModel()
    m.add_term(0.5, 1, 2)
    m.add_term(0.25, 2, 1)
    assert m.get_coefficient(1, 2) == m.get_coefficient(2, 1) == 0.75
    assert m.has_term(2, 1) and m.var_count == 2
    assert dict(m.j_terms) == {(1, 2): 0.75}


def test_equal_indices_are_the_field(bp):
    m = bp.IsingModel()
    m.add_term(1.5, 3, 3)
    assert m.get_coefficient(3) == 1.5
    assert not m.has_term(3, 3)
    assert repr(m) == "J: \n===========\nH: \n===========\n3 : 1.5\n"


def test_zero_and_tiny_coefficients(bp):
    m = bp.IsingModel()
    m.add_term(0.0, 7)
    assert not m.has_term(7) and m.var_count == 0
    m.add_term(1e-300, 7)
    assert m.has_term(7) and m.get_coefficient(7) == 1e-300


def test_entry_summing_to_zero_stays(bp):
    m = bp.IsingModel()
    m.add_term(1.0, 4)
    m.add_term(-1.0, 4)
    assert m.has_term(4) and m.get_coefficient(4) == 0.0 and m.var_count == 1
    assert m != bp.IsingModel()


def test_get_coefficient(bp):
    m = bp.IsingModel()
    with pytest.raises(RuntimeError) as error:
        m.get_coefficient(3, 3)
    assert str(error.value) == "IsingModel::GetCoefficient: A quadratic term cannot have the same variable indices."
    assert m.get_coefficient(8) == m.get_coefficient(8, 9) == 0.0


def test_printed_form(bp):
    m = model(bp, {(2, 5): -1.0, (0, 1): 0.5}, {4: 2.0, 1: 1e-7}, constant=9.0)
    assert repr(m) == ("J: \n===========\n(0, 1) : 0.5\n(2, 5) : -1\n"
                       "H: \n===========\n1 : 1e-07\n4 : 2\n")


@pytest.mark.parametrize("function, args, prototypes", [
    ("IsingModel_add_term", (1.0, -1), ADD_TERM_PROTOTYPES),
    ("IsingModel_add_term", (1.0, 2 ** 32), ADD_TERM_PROTOTYPES),
    ("IsingModel_add_term", (1.0, 2.0), ADD_TERM_PROTOTYPES),
    ("IsingModel_add_term", (1.0, 1, 2, 3), ADD_TERM_PROTOTYPES),
    ("IsingModel_add_term", ("1", 1), ADD_TERM_PROTOTYPES),
    ("IsingModel_get_coefficient", (), GET_COEFFICIENT_PROTOTYPES),
    ("IsingModel_get_coefficient", (1, -2), GET_COEFFICIENT_PROTOTYPES),
    ("IsingModel_has_term", (), HAS_TERM_PROTOTYPES),
    ("IsingModel_has_term", (1.0,), HAS_TERM_PROTOTYPES),
])
def test_overload_failures(bp, flat, function, args, prototypes):
    with pytest.raises(NotImplementedError) as error:
        getattr(flat, function)(bp.IsingModel(), *args)
    assert str(error.value) == not_implemented(function, prototypes)


@pytest.mark.parametrize("function, args", [
    ("IsingModel_add_term", (1.0, 1)),
    ("IsingModel_add_term", (1.0, 1, 2)),
    ("IsingModel_get_coefficient", (1,)),
    ("IsingModel_has_term", (1, 2)),
])
def test_overloads_with_none_as_self_take_their_case(flat, function, args):
    self_type = "oxa::IsingModel *" if function == "IsingModel_add_term" else "oxa::IsingModel const *"
    with pytest.raises(ValueError) as error:
        getattr(flat, function)(None, *args)
    assert str(error.value) == (
        "invalid null reference in method '%s', argument 1 of type '%s'" % (function, self_type))


# --- replacing the maps -------------------------------------------------------

def test_set_j_terms_keeps_zero_entries(bp):
    m = model(bp, {(7, 8): 3.0})
    m.j_terms = {(1, 2): 0.5, (2, 5): 0.0}
    assert dict(m.j_terms) == {(1, 2): 0.5, (2, 5): 0.0}
    assert m.var_count == 3
    m._set_j_terms({})
    assert dict(m.j_terms) == {} and m.var_count == 0


@pytest.mark.parametrize("couplings, message", [
    ({(2, 1): 1.0}, DESCENDING),
    ({(1, 2): 1.0, (3, 3): 2.0}, SAME_INDICES),
    ({(3, 3): 2.0, (1, 2): 1.0}, SAME_INDICES),
])
def test_refused_couplings_leave_the_model_unchanged(bp, couplings, message):
    m = model(bp, {(7, 8): 3.0}, {1: 1.0}, constant=2.0)
    with pytest.raises(RuntimeError) as error:
        m.j_terms = couplings
    assert str(error.value) == message
    assert contents(m) == ({(7, 8): 3.0}, {1: 1.0}, 2.0)


@pytest.mark.parametrize("function, value", [
    ("IsingModel__set_j_terms", [((1, 2), 1.0)]),
    ("IsingModel__set_j_terms", {1: 1.0}),
    ("IsingModel__set_j_terms", {(1, 2): "x"}),
    ("IsingModel__set_j_terms", {(1, -2): 1.0}),
    ("IsingModel__set_j_terms", None),
    ("IsingModel__set_h_terms", {1: "a"}),
    ("IsingModel__set_h_terms", {1.5: 1.0}),
    ("IsingModel__set_h_terms", [(1, 1.0)]),
    ("IsingModel__set_h_terms", None),
])
def test_map_argument_errors_change_nothing(bp, flat, function, value):
    m = model(bp, {(7, 8): 3.0}, {1: 1.0}, constant=2.0)
    exception, prefix = (ValueError, "invalid null reference ") if value is None else (TypeError, "")
    with pytest.raises(exception) as error:
        getattr(flat, function)(m, value)
    type_text = J_TYPE if function == "IsingModel__set_j_terms" else H_TYPE
    assert str(error.value) == "%sin method '%s', argument 2 of type '%s'" % (prefix, function, type_text)
    assert contents(m) == ({(7, 8): 3.0}, {1: 1.0}, 2.0)


def test_map_arguments_of_every_accepted_form(bp):
    class Couplings(dict):
        pass

    m = bp.IsingModel()
    m.j_terms = {bp.PairUInt(1, 2): 0.5, (3, 4): True}
    assert dict(m.j_terms) == {(1, 2): 0.5, (3, 4): 1.0}
    m.j_terms = bp.IsingJ({(1, 3): 0.25})
    assert dict(m.j_terms) == {(1, 3): 0.25}
    m.j_terms = Couplings({(5, 6): 2})
    assert dict(m.j_terms) == {(5, 6): 2.0}
    # Two keys for one pair: the first one's value stands.
    m.j_terms = {(1, 2): 1.0, bp.PairUInt(1, 2): 9.0}
    assert dict(m.j_terms) == {(1, 2): 1.0}
    m.h_terms = bp.IsingH({4: -1.0})
    assert dict(m.h_terms) == {4: -1.0}


def test_set_h_terms_replaces_only_the_fields(bp):
    m = model(bp, {(1, 2): 1.0}, {5: 5.0, 6: 6.0}, constant=3.0)
    m.h_terms = {0: 1.0, 9: -2.0}
    assert contents(m) == ({(1, 2): 1.0}, {0: 1.0, 9: -2.0}, 3.0)


def test_read_maps_are_copies(bp):
    m = model(bp, {(1, 2): 1.0}, {5: 5.0})
    j, h = m.j_terms, m.h_terms
    assert type(j) is bp.IsingJ and type(h) is bp.IsingH
    j[(1, 2)] = 7.0
    j[(3, 4)] = 1.0
    h[5] = -1.0
    del m
    assert dict(j) == {(1, 2): 7.0, (3, 4): 1.0}   # the copies outlive the model
    m = model(bp, {(1, 2): 1.0}, {5: 5.0})
    m.j_terms[(1, 2)] = 7.0
    assert contents(m) == ({(1, 2): 1.0}, {5: 5.0}, 0.0)


# --- arithmetic ---------------------------------------------------------------

def test_sum(bp):
    a = model(bp, {(1, 2): 1.0}, {1: 1.0}, constant=1.0)
    b = model(bp, {(1, 2): 2.0, (2, 3): 1.0}, {4: 1.0}, constant=2.0)
    a.sum(b)
    assert contents(a) == ({(1, 2): 3.0, (2, 3): 1.0}, {1: 1.0, 4: 1.0}, 3.0)
    assert contents(b) == ({(1, 2): 2.0, (2, 3): 1.0}, {4: 1.0}, 2.0)
    a.sum(a)
    assert contents(a) == ({(1, 2): 6.0, (2, 3): 2.0}, {1: 2.0, 4: 2.0}, 6.0)


@pytest.mark.parametrize("scalar, expected", [
    (1.0, ({(0, 1): 4.0}, {0: -1.0}, 2.0)),
    (0.0, ({(0, 1): 0.0}, {0: -0.0}, 0.0)),
    (-0.5, ({(0, 1): -2.0}, {0: 0.5}, -1.0)),
])
def test_multiply_scalar(bp, scalar, expected):
    m = model(bp, {(0, 1): 4.0}, {0: -1.0}, constant=2.0)
    m.multiply_scalar(scalar)
    assert contents(m) == expected and m.var_count == 2


FIT_CASES = [
    # couplings, fields, constant, (max_J, max_H), expected couplings, fields, constant
    ({(0, 1): 4.0, (1, 2): -2.0}, {0: 1.0}, 2.0, (1.0, 1.0), {(0, 1): 1.0, (1, 2): -0.5}, {0: 0.25}, 0.5),
    ({(0, 1): 4.0, (1, 2): -2.0}, {0: 1.0}, 2.0, (2.0, 0.5), {(0, 1): 2.0, (1, 2): -1.0}, {0: 0.5}, 1.0),
    ({(0, 1): 4.0, (1, 2): -2.0}, {0: 1.0}, 2.0, (-8.0, 100.0), {(0, 1): 8.0, (1, 2): -4.0}, {0: 2.0}, 4.0),
    ({(0, 1): 4.0, (1, 2): -2.0}, {0: 1.0}, 2.0, (4.0, 1.0), {(0, 1): 4.0, (1, 2): -2.0}, {0: 1.0}, 2.0),
    ({}, {3: -0.5}, 1.0, (1.0, 2.0), {}, {3: -2.0}, 4.0),
    ({}, {}, 1.0, (1.0, 2.0), {}, {}, 1.0),
    ({(0, 1): 0.0}, {0: 0.0}, 1.0, (1.0, 2.0), {(0, 1): 0.0}, {0: 0.0}, 1.0),
    ({(1, 2): 0.0}, {0: 2.0}, 3.0, (0.0, 1.0), {(1, 2): 0.0}, {0: 1.0}, 1.5),
]


@pytest.mark.parametrize("couplings, fields, constant, bounds, j, h, c", FIT_CASES)
def test_fit_into_range(bp, couplings, fields, constant, bounds, j, h, c):
    m = model(bp, couplings, fields, constant)
    m.fit_into_range(*bounds)
    assert contents(m) == (j, h, c)


def test_clone_and_equality(bp):
    m = model(bp, {(1, 2): 1.0}, {3: 2.0}, constant=1.0)
    copy = m.clone()
    assert type(copy) is bp.IsingModel and copy.thisown
    assert copy == m and not (copy != m)
    copy.add_term(1.0, 1, 2)
    assert contents(m) == ({(1, 2): 1.0}, {3: 2.0}, 1.0)
    assert copy != m
    del m
    assert contents(copy) == ({(1, 2): 2.0}, {3: 2.0}, 1.0)
    different_constant = model(bp, {(1, 2): 2.0}, {3: 2.0}, constant=0.0)
    assert copy != different_constant


def test_nan_model_is_unequal_to_its_clone(bp):
    m = bp.IsingModel()
    m.add_term(math.nan, 1)
    assert m != m.clone() and not (m == m.clone())
    assert not (m == m)


def test_attributes(bp):
    m = bp.IsingModel()
    m.constant_term = -3.5
    assert m.constant_term == -3.5
    with pytest.raises(AttributeError):
        m.var_count = 3


# --- conversions --------------------------------------------------------------

def test_ising_from_qbp_worked_example(bp):
    q = bp.qbp_from_string("-7 + 4 x_1 + 2 x_1 x_2")
    m = bp.ising_from_qbp(q)
    assert type(m) is bp.IsingModel and m.thisown
    assert contents(m) == ({(1, 2): 0.5}, {1: 2.5, 2: 0.5}, -4.5)
    back = bp.qbp_from_ising(m)
    assert type(back) is bp.QuadraticBinaryPolynomial and back.thisown
    assert qbp_terms(back) == {(1, 1): 4.0, (1, 2): 2.0}
    assert back.constant_term == -7.0 and back._get_fixed_vars() == {}


def test_fixed_variables_are_not_consulted(bp):
    q = bp.qbp_from_string("-7 + 4 x_1 + 2 x_1 x_2")
    plain = bp.ising_from_qbp(q)
    q.set_fixed_var(2, True)
    assert bp.ising_from_qbp(q) == plain
    assert q._get_fixed_vars() == {2: True}


def test_conversion_of_empty_models(bp):
    q = bp.qbp_from_ising(bp.IsingModel())
    assert qbp_terms(q) == {} and q.constant_term == 0.0
    assert contents(bp.ising_from_qbp(bp.QuadraticBinaryPolynomial())) == ({}, {}, 0.0)


def test_results_are_independent_of_their_sources(bp):
    q = bp.qbp_from_string("1 + x_1 x_2")
    m = bp.ising_from_qbp(q)
    m.add_term(5.0, 1, 2)
    assert qbp_terms(q) == {(1, 2): 1.0}
    del q
    back = bp.qbp_from_ising(m)
    m.multiply_scalar(0.0)
    del m
    assert qbp_terms(back) == {(1, 1): -10.0, (1, 2): 21.0, (2, 2): -10.0}
    assert back.constant_term == 6.0


def ising_energy(m, spins):
    energy = m.constant_term
    for (i, j), value in m.j_terms.items():
        energy += value * spins[i] * spins[j]
    for i, value in m.h_terms.items():
        energy += value * spins[i]
    return energy


def random_qbp(bp, rng):
    q = bp.QuadraticBinaryPolynomial()
    labels = rng.sample(range(12), rng.randint(1, 5))
    for k, i in enumerate(labels):
        for j in labels[k:]:
            if rng.random() < 0.7:
                q.add_term(float(rng.randint(-6, 6)), i, j)
    q.add_term(float(rng.randint(-6, 6)))
    return q


def random_ising(bp, rng):
    m = bp.IsingModel()
    labels = rng.sample(range(12), rng.randint(1, 5))
    for k, i in enumerate(labels):
        if rng.random() < 0.7:
            m.add_term(rng.randint(-8, 8) / 4.0, i)
        for j in labels[k + 1:]:
            if rng.random() < 0.7:
                m.add_term(rng.randint(-8, 8) / 4.0, i, j)
    m.constant_term = rng.randint(-8, 8) / 4.0
    return m


def assert_same_energies(q, m):
    """Every assignment of the model's variables has one energy in both forms
    (x = (1 + s) / 2); the coefficients are dyadic, so the sums are exact."""
    q_labels = list(q._var_list())
    labels = sorted(set(q_labels) | set(m.h_terms.keys())
                    | {i for pair in m.j_terms.keys() for i in pair})
    for values in itertools.product((False, True), repeat=len(labels)):
        x = dict(zip(labels, values))
        spins = {i: 1.0 if value else -1.0 for i, value in x.items()}
        assert q.evaluate({i: x[i] for i in q_labels}) == ising_energy(m, spins), x


@pytest.mark.parametrize("seed", range(12))
def test_random_models_keep_their_energies_both_ways(bp, seed):
    rng = random.Random(seed)
    q = random_qbp(bp, rng)
    m = bp.ising_from_qbp(q)
    assert_same_energies(q, m)
    back = bp.qbp_from_ising(m)
    assert qbp_terms(back) == qbp_terms(q) and back.constant_term == q.constant_term

    spin_model = random_ising(bp, rng)
    assert_same_energies(bp.qbp_from_ising(spin_model), spin_model)


# --- argument messages and docstrings ---------------------------------------

NULL_REFERENCES = [
    ("IsingModel___eq__", 2, "oxa::IsingModel const &"),
    ("IsingModel___ne__", 2, "oxa::IsingModel const &"),
    ("IsingModel_sum", 2, "oxa::IsingModel const &"),
    ("qbp_from_ising", 1, "oxa::IsingModel const &"),
    ("ising_from_qbp", 1, "oxa::QuadraticBinaryPolynomial &"),
]


@pytest.mark.parametrize("function, position, type_text", NULL_REFERENCES)
def test_reference_arguments(bp, flat, function, position, type_text):
    self_args = (bp.IsingModel(),) if position == 2 else ()
    wrong = bp.IsingModel() if function == "ising_from_qbp" else bp.QuadraticBinaryPolynomial()
    with pytest.raises(ValueError) as error:
        getattr(flat, function)(*self_args, None)
    assert str(error.value) == "invalid null reference in method '%s', argument %d of type '%s'" % (
        function, position, type_text)
    with pytest.raises(TypeError) as error:
        getattr(flat, function)(*self_args, wrong)
    assert str(error.value) == "in method '%s', argument %d of type '%s'" % (function, position, type_text)


def test_comparing_with_another_type_raises(bp):
    with pytest.raises(TypeError):
        bp.IsingModel() == 1
    with pytest.raises(ValueError):
        bp.IsingModel() != None  # noqa: E711


SELF_CASES = [
    ("IsingModel___repr__", (), "oxa::IsingModel const *"),
    ("IsingModel_clone", (), "oxa::IsingModel *"),
    ("IsingModel__get_j_terms", (), "oxa::IsingModel *"),
    ("IsingModel__set_h_terms", ({},), "oxa::IsingModel *"),
    ("IsingModel_sum", (None,), "oxa::IsingModel *"),
    ("IsingModel_multiply_scalar", (2.0,), "oxa::IsingModel *"),
    ("IsingModel_constant_term_get", (), "oxa::IsingModel *"),
    ("IsingModel_var_count_get", (), "oxa::IsingModel *"),
]


@pytest.mark.parametrize("function, args, type_text", SELF_CASES)
def test_self_messages(bp, flat, function, args, type_text):
    assert_self_refused(flat, function, args, type_text, bp.QuadraticBinaryPolynomial())


@pytest.mark.parametrize("function, args, exception, position, type_text", [
    ("IsingModel_multiply_scalar", ("2",), TypeError, 2, "double"),
    ("IsingModel_fit_into_range", (1.0, None), TypeError, 3, "double"),
    ("IsingModel_constant_term_set", (1j,), TypeError, 2, "double"),
])
def test_value_messages(bp, flat, function, args, exception, position, type_text):
    with pytest.raises(exception) as error:
        getattr(flat, function)(bp.IsingModel(), *args)
    assert str(error.value) == "in method '%s', argument %d of type '%s'" % (function, position, type_text)


@pytest.mark.parametrize("function, args", [
    ("IsingModel_fit_into_range", (1.0,)),
    ("IsingModel_sum", ()),
    ("IsingModel_clone", (1,)),
])
def test_wrong_counts_are_the_parsers_type_error(bp, flat, function, args):
    with pytest.raises(TypeError):
        getattr(flat, function)(bp.IsingModel(), *args)


@pytest.mark.parametrize("function, first, signatures", [
    ("IsingModel_clone", "Clones the Ising model.", ["clone(self)"]),
    ("IsingModel___eq__", "Checks the equality of two Ising models.", ["__eq__(self, other)"]),
    ("IsingModel___ne__", "Checks the non-equality of two Ising models.", ["__ne__(self, other)"]),
    ("IsingModel_add_term", "Add a term to the IsingModel.",
     ["add_term(self, coefficient, index)", "add_term(self, coefficient, index_i, index_j)"]),
    ("IsingModel_get_coefficient", "Get the coefficient for a given term in the IsingModel.",
     ["get_coefficient(self, index)", "get_coefficient(self, index_i, index_j)"]),
    ("IsingModel_has_term", "Determine whether a term exists in the IsingModel.",
     ["has_term(self, index)", "has_term(self, index_i, index_j)"]),
    ("IsingModel_sum", "Add an IsingModel to this model.", ["sum(self, model)"]),
    ("IsingModel_multiply_scalar", "Multiplies a scalar value to each of the terms in the Ising model.",
     ["multiply_scalar(self, scalar)"]),
    ("IsingModel_fit_into_range", "Fits the coefficients of the Ising model into the range.",
     ["fit_into_range(self, max_J, max_H)"]),
    ("ising_from_qbp", "Gets an equivalent IsingModel from the given QuadraticBinaryPolynomial.",
     ["ising_from_qbp(qbp)"]),
    ("qbp_from_ising", "Gets an equivalent QuadraticBinaryPolynomial from the given IsingModel.",
     ["qbp_from_ising(ising)"]),
    ("new_IsingModel", None, ["IsingModel(self)"]),
])
def test_docstrings(flat, function, first, signatures):
    lines = doc_lines(getattr(flat, function))
    if first is not None:
        assert lines[2] == first
    for signature in signatures:
        assert signature in lines


def test_class_docstring_names_the_attributes(flat):
    doc = flat.new_IsingModel.__doc__
    for attribute in ("constant_term (float)", "j_terms (dict)", "h_terms (dict)", "var_count (int)",
                      "{(term_A, term_B):coeff_AB, (term_B, term_C):coeff_BC, ... }", "{term:coeff}"):
        assert attribute in doc
    assert "This works under the assumption that the ranges are symmetric." in \
        " ".join(doc_lines(flat.IsingModel_fit_into_range))
