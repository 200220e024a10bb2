"""BinaryPolynomial from Python: building polynomials of any degree, look-ups,
set and remove, adding term objects (owned ones are moved from, borrowed ones
copied), products, powers and sums checked against the polynomial as a
function, equality with and without tolerance, text, the attribute
functions, copies, the messages of the five overloaded functions and of the
argument conversions, and the docstrings."""

import itertools
import os

import pytest

import _binary_polynomial as flat
import binary_polynomial as bp
from shared_checks import binary_polynomial as polynomial
from shared_checks import walk_value as value

NOT_STORED = "There is no term with the specified indices."


def listing(name, *prototypes):
    return ("Wrong number or type of arguments for overloaded function '%s'.\n"
            "  Possible C/C++ prototypes are:\n" % name
            + "".join("    %s\n" % prototype for prototype in prototypes))


NEW_LISTING = listing(
    "new_BinaryPolynomial", "oxa::BinaryPolynomial::BinaryPolynomial()",
    "oxa::BinaryPolynomial::BinaryPolynomial(oxa::QuadraticBinaryPolynomial const &)")
EQUALS_LISTING = listing(
    "BinaryPolynomial_equals", "oxa::BinaryPolynomial::Equals(oxa::BinaryPolynomial &,double const)",
    "oxa::BinaryPolynomial::Equals(oxa::BinaryPolynomial &)")
MULTIPLY_LISTING = listing(
    "BinaryPolynomial_multiply", "oxa::BinaryPolynomial::Multiply(double)",
    "oxa::BinaryPolynomial::Multiply(oxa::BinaryPolynomial const &)")
TO_STRING_LISTING = listing(
    "BinaryPolynomial_to_string", "oxa::BinaryPolynomial::ToString(bool) const",
    "oxa::BinaryPolynomial::ToString() const")
ADD_TERM_LISTING = listing(
    "BinaryPolynomial_add_term", "oxa::BinaryPolynomial::AddTerm(oxa::BinaryPolynomialTerm &&)",
    "oxa::BinaryPolynomial::add_term(double,std::vector< uint32_t,std::allocator< uint32_t > > const &)")


def assignments(labels):
    for bits in itertools.product((0, 1), repeat=len(labels)):
        yield dict(zip(labels, bits))


@pytest.fixture
def p():
    return bp.BinaryPolynomial()


# --- Building and looking up ----------------------------------------------------

def test_new_polynomial(p):
    assert (p.var_list, len(p), p.term_count, p.var_count, p.degree, p.constant_term) == \
        ((), 0, 0, 0, 0, 0.0)
    assert repr(p) == p.to_string() == p.to_string(False) == "0"
    assert p.to_string(True) == "[degree = 0, var_count = 0, term_count = 0, var_frequency = ]\n0"
    assert p._cbegin().equals(p._cend())


def test_terms_are_addressed_by_their_label_set(p):
    p.add_term(3.0, [2, 1, 2])
    assert p.has_term([1, 2]) and p.has_term([2, 1])
    assert p.get_coefficient([1, 2, 1]) == 3.0
    assert (p.var_list, p.degree, p.var_count, len(p)) == ((1, 2), 2, 2, 1)
    assert p.get_term((2, 1)).coefficient == 3.0
    p.add_term(-3.0, [1, 2])
    assert (len(p), p.var_count, p.var_list) == (0, 0, ())


@pytest.mark.parametrize("change", [
    lambda p: p.add_term(0.0, [4]),
    lambda p: p.set_coefficient(0.0, [4]),
    lambda p: p.remove_term([4]),
    lambda p: p.remove_var(4),
    lambda p: p.remove_var(2 ** 32 + 5),
    lambda p: p.add_constant_term(0.0),
])
def test_changes_that_change_nothing(change):
    p = polynomial((1.5, [5]), (2.0, [1, 5, 6]))
    before = p.to_string(True)
    change(p)
    assert p.to_string(True) == before


def test_absent_term(p):
    p.add_term(1.0, [1])
    with pytest.raises(RuntimeError) as raised:
        p.get_term([7])
    assert str(raised.value) == NOT_STORED
    assert p.get_coefficient([7]) == 0.0 and not p.has_term([7])
    assert repr(p) == "x_1"


def test_set_remove_and_constant(p):
    p.set_coefficient(2.0, [3, 1])
    p.set_coefficient(float("nan"), [1, 3])
    assert repr(p) == "nan x_1 x_3"
    p.set_coefficient(0.0, [1, 3])
    p.constant_term = 4.0
    p.add_constant_term(1.0)
    assert (p.constant_term, len(p), p.degree) == (5.0, 1, 0)
    p.constant_term = 0.0
    assert len(p) == 0
    p.add_term(1.0, [1, 2, 3, 4, 5])
    p.add_term(1.0, [5, 6])
    p.remove_var(5)
    assert (len(p), p.var_list) == (0, ())
    p.add_term(1.0, [1, 2])
    p.remove_term([2, 1])
    assert len(p) == 0


def test_built_from_a_quadratic_polynomial():
    q = bp.QuadraticBinaryPolynomial()
    q.add_term(3.0)
    q.add_term(2.0, 0)
    q.add_term(1.5, 1, 0)
    q.add_term(1e-20, 2, 3)
    q.set_fixed_var(1, True)
    text, fixed = repr(q), q.fixed_vars
    p = bp.BinaryPolynomial(q)
    assert sorted((tuple(t._var_list()), t.coefficient) for t in map(p.get_term, ([], [0], [0, 1]))) \
        == [((), 3.0), ((0,), 2.0), ((0, 1), 1.5)]
    assert len(p) == 3 and not p.has_term([2, 3])
    assert (repr(q), q.fixed_vars) == (text, fixed)


# --- Term objects -------------------------------------------------------------------

def test_added_term_object_is_moved_from_when_new(p):
    term = bp.BinaryPolynomialTerm(2.0, [5])
    p.add_term(term)
    assert p.get_coefficient([5]) == 2.0
    assert (term.coefficient, term.degree, len(term._var_list()), term.thisown) == (0.0, 0, 0, True)
    p.add_term(term)
    assert repr(p) == "2 x_5"


def test_added_term_object_is_left_alone_when_summed(p):
    p.add_term(1.0, [5])
    term = bp.BinaryPolynomialTerm(2.0, [5])
    p.add_term(term)
    assert (p.get_coefficient([5]), term.coefficient, repr(term)) == (3.0, 2.0, "2 x_5")


def test_borrowed_term_is_copied_into_another_polynomial():
    lender = polynomial((5.0, [1, 2]))
    borrowed = lender.get_term([1, 2])
    p = bp.BinaryPolynomial()
    p.add_term(borrowed)
    p.add_term(lender._cbegin().deref())
    assert (repr(p), repr(lender), repr(borrowed)) == ("10 x_1 x_2", "5 x_1 x_2", "5 x_1 x_2")
    lender.add_term(borrowed)
    assert borrowed.coefficient == 10.0


def test_deleted_or_missing_term_object(p):
    term = bp.BinaryPolynomialTerm(1.0, [1])
    flat.delete_BinaryPolynomialTerm(term)
    for missing in (term, None):
        with pytest.raises(ValueError) as raised:
            p.add_term(missing)
        assert str(raised.value) == ("invalid null reference in method 'BinaryPolynomial_add_term', "
                                     "argument 2 of type 'oxa::BinaryPolynomialTerm &&'")


# --- Arithmetic against the polynomial as a function -----------------------------

A_TERMS = ((1.0, [1]), (-2.0, [1, 2, 3]), (0.5, []), (3.0, [2, 4]))
B_TERMS = ((2.0, [3]), (1.0, [1, 4]), (-1.0, []))
LABELS = (1, 2, 3, 4)


def test_product_sum_and_power_as_functions():
    a, b = polynomial(*A_TERMS), polynomial(*B_TERMS)
    product, total, cube = a.clone(), a.clone(), a.clone()
    product.multiply(b)
    total.sum(b)
    cube.power(3)
    for x in assignments(LABELS):
        assert value(product, x) == value(a, x) * value(b, x)
        assert value(total, x) == value(a, x) + value(b, x)
        assert value(cube, x) == value(a, x) ** 3
    assert (product.degree, cube.degree) == (4, 4)


def test_operations_with_itself():
    a = polynomial(*A_TERMS)
    doubled, squared = a.clone(), a.clone()
    doubled.sum(doubled)
    squared.multiply(squared)
    for x in assignments(LABELS):
        assert value(doubled, x) == 2 * value(a, x)
        assert value(squared, x) == value(a, x) ** 2


def test_multiply_by_numbers():
    p = polynomial((1.0, [1]), (2.0, [2]))
    p.multiply(2)
    assert (p.get_coefficient([1]), p.get_coefficient([2])) == (2.0, 4.0)
    kept, gone = polynomial((1.0, [1]), (2.0, [2])), polynomial((1.0, [1]), (2.0, [2]))
    kept.multiply(1e-10)
    gone.multiply(1e-20)
    assert (len(kept), len(gone)) == (2, 0)


def test_powers_of_empty_and_zero(p):
    p.power(3)
    assert repr(p) == "0"
    p.power(0)
    assert (repr(p), len(p)) == ("1", 1)
    q = polynomial((2.0, [1, 2]))
    q.power(1)
    assert repr(q) == "2 x_1 x_2"


# --- Comparing, printing, copies -----------------------------------------------------

def test_equality_and_tolerance():
    a = polynomial((1.0, [1, 2]), (2.0, [3]))
    b = polynomial((1.0 + 1e-10, [2, 1]), (2.0, [3]))
    assert a.equals(b) and a == b and not a != b
    assert not a.equals(b, 0.0) and not a.equals(b, -1.0)
    assert bp.BinaryPolynomial().equals(bp.BinaryPolynomial(), -1.0)
    assert a.equals(a) and a == a
    assert a != polynomial((1.0, [1, 2]))
    assert a != polynomial((1.0, [1, 2]), (2.0, [4]))


def test_text_with_meta_data():
    p = polynomial((-1.0, [4]), (2.0, [3, 1]))
    head, terms = p.to_string(True).split("\n")
    assert head == "[degree = 2, var_count = 3, term_count = 2, var_frequency =  (1,1) (3,1) (4,1)]"
    assert terms == repr(p) in ("- x_4 + 2 x_1 x_3", "2 x_1 x_3 - x_4")


def test_clone_is_independent():
    a = polynomial((1.0, [1]))
    copy = a.clone()
    assert copy.thisown and copy == a
    copy.add_term(1.0, [2])
    del a
    assert repr(copy) in ("x_1 + x_2", "x_2 + x_1")


# --- Messages ---------------------------------------------------------------------------

@pytest.mark.parametrize("call, error, message", [
    (lambda p: flat.new_BinaryPolynomial(1), NotImplementedError, NEW_LISTING),
    (lambda p: flat.new_BinaryPolynomial(None), ValueError,
     "invalid null reference in method 'new_BinaryPolynomial', "
     "argument 1 of type 'oxa::QuadraticBinaryPolynomial const &'"),
    (lambda p: flat.BinaryPolynomial_equals(p), NotImplementedError, EQUALS_LISTING),
    (lambda p: flat.BinaryPolynomial_equals(p, p, "x"), NotImplementedError, EQUALS_LISTING),
    (lambda p: flat.BinaryPolynomial_equals(p, None), ValueError,
     "invalid null reference in method 'BinaryPolynomial_equals', argument 2 of type 'oxa::BinaryPolynomial &'"),
    (lambda p: flat.BinaryPolynomial_multiply(p, None), ValueError,
     "invalid null reference in method 'BinaryPolynomial_multiply', "
     "argument 2 of type 'oxa::BinaryPolynomial const &'"),
    (lambda p: flat.BinaryPolynomial_multiply(p, "2"), NotImplementedError, MULTIPLY_LISTING),
    (lambda p: flat.BinaryPolynomial_to_string(p, 1), NotImplementedError, TO_STRING_LISTING),
    (lambda p: flat.BinaryPolynomial_add_term(p, 1.0), NotImplementedError, ADD_TERM_LISTING),
    (lambda p: flat.BinaryPolynomial_add_term(p, 1.0, [1], 2), NotImplementedError, ADD_TERM_LISTING),
    (lambda p: flat.BinaryPolynomial_power(p, 2.0), TypeError,
     "in method 'BinaryPolynomial_power', argument 2 of type 'uint32_t'"),
    (lambda p: flat.BinaryPolynomial_power(p, -1), OverflowError,
     "in method 'BinaryPolynomial_power', argument 2 of type 'uint32_t'"),
    (lambda p: flat.BinaryPolynomial_remove_var(p, -1), OverflowError,
     "in method 'BinaryPolynomial_remove_var', argument 2 of type 'size_t'"),
    (lambda p: flat.BinaryPolynomial_set_coefficient(p, "1", [1]), TypeError,
     "in method 'BinaryPolynomial_set_coefficient', argument 2 of type 'double'"),
    (lambda p: flat.BinaryPolynomial_get_term(p, None), ValueError,
     "invalid null reference in method 'BinaryPolynomial_get_term', "
     "argument 2 of type 'std::vector< uint32_t,std::allocator< uint32_t > > const &'"),
    (lambda p: flat.BinaryPolynomial_has_term(p, [1.5]), TypeError,
     "in method 'BinaryPolynomial_has_term', "
     "argument 2 of type 'std::vector< uint32_t,std::allocator< uint32_t > > const &'"),
    (lambda p: flat.BinaryPolynomial_has_term(bp.QuadraticBinaryPolynomial(), [1]), TypeError,
     "in method 'BinaryPolynomial_has_term', argument 1 of type 'oxa::BinaryPolynomial const *'"),
    (lambda p: flat.BinaryPolynomial_remove_term(bp.QuadraticBinaryPolynomial(), [1]), TypeError,
     "in method 'BinaryPolynomial_remove_term', argument 1 of type 'oxa::BinaryPolynomial *'"),
    (lambda p: flat.BinaryPolynomial_sum(p, None), ValueError,
     "invalid null reference in method 'BinaryPolynomial_sum', argument 2 of type 'oxa::BinaryPolynomial const &'"),
    (lambda p: flat.BinaryPolynomial___eq__(p, 3), TypeError,
     "in method 'BinaryPolynomial___eq__', argument 2 of type 'oxa::BinaryPolynomial &'"),
    (lambda p: flat.BinaryPolynomial___eq__(p, None), ValueError,
     "invalid null reference in method 'BinaryPolynomial___eq__', argument 2 of type 'oxa::BinaryPolynomial &'"),
    (lambda p: flat.BinaryPolynomial___ne__(p, 3), TypeError,
     "in method 'BinaryPolynomial___ne__', argument 2 of type 'oxa::BinaryPolynomial &'"),
    (lambda p: flat.BinaryPolynomial_constant_term_set(p, None), TypeError,
     "in method 'BinaryPolynomial_constant_term_set', argument 2 of type 'double'"),
])
def test_messages(p, call, error, message):
    p.add_term(1.0, [5])
    with pytest.raises(error) as raised:
        call(p)
    assert str(raised.value) == message
    assert repr(p) == "x_5"


def test_large_remove_var_label_and_wrong_counts(p):
    p.add_term(1.0, [5])
    flat.BinaryPolynomial_remove_var(p, 2 ** 64 - 1)
    assert repr(p) == "x_5"
    for name, args in (("BinaryPolynomial_power", (p,)), ("BinaryPolynomial___len__", (p, 1))):
        with pytest.raises(TypeError, match=name):
            getattr(flat, name)(*args)


DOCUMENTED = [
    ("new_BinaryPolynomial", ["BinaryPolynomial(self)"],
     ["degree (int): The maximum degree among all the terms.",
      "var_count (int): The number of variables occurring in the terms.",
      "constant_term (float)", "term_count (int)", "var_list (list)", "QuadraticBinaryPolynomial",
      "The constructor has the following signature: ::"]),
    ("BinaryPolynomial_equals", ["equals(self, other, epsilon)"],
     ["epsilon (float): The precision used in comparing the coefficients (default '1e-9').",
      "other (BinaryPolynomial)", "bool"]),
    ("BinaryPolynomial_has_term", ["has_term(self, indices)"],
     ["Checks whether the polynomial has a term with the given indices.", "indices (list)", "bool"]),
    ("BinaryPolynomial_get_term", ["get_term(self, indices)"],
     ["Returns a term from the polynomial with the specified indices.", "BinaryPolynomialTerm"]),
    ("BinaryPolynomial_remove_term", ["remove_term(self, indices)"],
     ["Removes a term from the BinaryPolynomial with the specified indices."]),
    ("BinaryPolynomial_get_coefficient", ["get_coefficient(self, indices)"],
     ["Returns 0 if there is no term in the polynomial with the requested indices.", "float"]),
    ("BinaryPolynomial_set_coefficient", ["set_coefficient(self, new_coeff, indices)"],
     ["Sets the coefficient of a term specified by its variable indices.", "new_coeff (float)"]),
    ("BinaryPolynomial_add_constant_term", ["add_constant_term(self, constant)"],
     ["Adds to the value of the current constant term.", "constant (float)"]),
    ("BinaryPolynomial_remove_var", ["remove_var(self, index)"],
     ["Remove all terms containing the corresponding variable index.", "index (int)"]),
    ("BinaryPolynomial_multiply", ["multiply(self, coeff)", "multiply(self, other)"],
     ["This function has the following signatures: ::", "coeff (float)", "other (BinaryPolynomial)"]),
    ("BinaryPolynomial_power", ["power(self, exp)"],
     ["Raise BinaryPolynomial to the power of exponent in place.",
      "This function has the following signatures: ::", "exp (float)"]),
    ("BinaryPolynomial_sum", ["sum(self, other)"],
     ["Adds another BinaryPolnomial to this instance.", "other (BinaryPolynomial)"]),
    ("BinaryPolynomial_to_string", ["to_string(self)", "to_string(self, meta_data)"],
     ["Converts this polynomial into a string.", "meta_data (bool", "default 'False'", "string"]),
    ("BinaryPolynomial_clone", ["clone(self)"], ["Clones the BinaryPolynomial."]),
    ("BinaryPolynomial___eq__", ["__eq__(other)"],
     ["the tolerance for equality checking is 1e-9.", "other (BinaryPolynomial)", "bool"]),
    ("BinaryPolynomial___len__", ["__len__()"],
     ["Returns the number of terms in the BinaryPolynomial.", "int"]),
    ("BinaryPolynomial___repr__", ["__repr__(self)"],
     ["This function returns the string representation of the BinaryPolynomial.", "str"]),
]


@pytest.mark.parametrize("name, signatures, phrases", DOCUMENTED)
def test_docstrings(name, signatures, phrases):
    doc = getattr(flat, name).__doc__
    assert doc.startswith("\n\n")
    assert "\n\n" + "\n".join("    " + line for line in signatures) + "\n\n" in doc
    for phrase in phrases:
        assert phrase in doc
    if name != "new_BinaryPolynomial":
        assert "This function has the following signature" in doc


@pytest.mark.parametrize("name", [
    "BinaryPolynomial__cbegin", "BinaryPolynomial__cend", "BinaryPolynomial_add_term",
    "BinaryPolynomial___ne__", "BinaryPolynomial__var_list", "BinaryPolynomial_var_count_get",
    "BinaryPolynomial_term_count_get", "BinaryPolynomial_degree_get",
    "BinaryPolynomial_constant_term_set", "BinaryPolynomial_constant_term_get",
    "delete_BinaryPolynomial", "BinaryPolynomial_swigregister",
])
def test_undocumented_entries(name):
    assert getattr(flat, name).__doc__ is None


@pytest.mark.skipif(os.environ.get("OXA_SANITIZE") == "1",
                    reason="the sanitizer reserves far more address space than any limit")
@pytest.mark.parametrize("operation", ["p.power(12)", "p.multiply(p4)", "p.sum(p4)",
                                       "p4.multiply(p4)"])
def test_operation_that_runs_out_of_memory_leaves_the_polynomials_alone(isolated, operation):
    isolated("""
        import resource
        import binary_polynomial as bp

        p = bp.BinaryPolynomial()
        for i in range(40):
            p.add_term(1.0, [i, i + 100])
        p4 = p.clone()
        p4.power(4)

        def state(x):
            return x.term_count, x.degree, x.var_list, repr(x)

        before = state(p), state(p4)
        # Thread-local data of the module is made at first use: once now, not
        # under the limit, where the loader would abort for want of it.
        try:
            p.get_term([12345])
        except RuntimeError:
            pass
        with open("/proc/self/statm") as f:
            size = int(f.read().split()[0]) * resource.getpagesize()
        _, hard = resource.getrlimit(resource.RLIMIT_AS)
        resource.setrlimit(resource.RLIMIT_AS, (size + (4 << 20), hard))
        try:
            %s
        except (RuntimeError, MemoryError):
            pass
        else:
            raise SystemExit("no failure")
        finally:
            resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
        assert (state(p), state(p4)) == before
    """ % operation)
