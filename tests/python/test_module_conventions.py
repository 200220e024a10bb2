"""Conventions that every flat function shares: argument conversion by native
type with its messages, overload dispatch and its NotImplementedError listing,
the refusal of None as the object itself, the exception handler, the ownership
forms of results (constructor form, owned, borrowed), destruction, and the
holder classes."""

import ctypes
import math
import os
import textwrap

import pytest

import _binary_polynomial as flat
import binary_polynomial as bp
from conftest import run_python
from method_table import OVERLOADED, expected_names

ADD_TERM_LISTING = (
    "Wrong number or type of arguments for overloaded function "
    "'QuadraticBinaryPolynomial_add_term'.\n"
    "  Possible C/C++ prototypes are:\n"
    "    oxa::QuadraticBinaryPolynomial::AddTerm(double,uint32_t,uint32_t)\n"
    "    oxa::QuadraticBinaryPolynomial::AddTerm(double)\n"
    "    oxa::QuadraticBinaryPolynomial::AddTerm(double,uint32_t)\n")
LABELS_TYPE = "std::vector< uint32_t,std::allocator< uint32_t > > const &"


def message(function, position, type_text):
    return "in method '%s', argument %d of type '%s'" % (function, position, type_text)


@pytest.fixture
def q():
    return flat.new_QuadraticBinaryPolynomial()


# --- Conversions by native type -------------------------------------------

@pytest.mark.parametrize("value, expected", [
    (2.5, 2.5), (3, 3.0), (True, 1.0), (2**53 + 1, float(2**53)),
    (float("inf"), math.inf)])
def test_double_accepts_floats_and_ints(q, value, expected):
    flat.QuadraticBinaryPolynomial_constant_term_set(q, value)
    assert flat.QuadraticBinaryPolynomial_constant_term_get(q) == expected


class FloatLike:
    def __float__(self):
        return 1.0


@pytest.mark.parametrize("value, error", [
    ("1.0", TypeError), (None, TypeError), (1j, TypeError), (FloatLike(), TypeError),
    (10**400, TypeError)])
def test_double_refuses_other_values(q, value, error):
    with pytest.raises(error) as raised:
        flat.QuadraticBinaryPolynomial_set_coefficient(q, value, 1, 2)
    assert str(raised.value) == message("QuadraticBinaryPolynomial_set_coefficient", 2, "double")


@pytest.mark.parametrize("value, error", [
    (-1, OverflowError), (2**32, OverflowError), (3.0, TypeError), ("3", TypeError),
    (None, TypeError)])
def test_uint32_refuses(q, value, error):
    with pytest.raises(error) as raised:
        flat.QuadraticBinaryPolynomial_has_term(q, 1, value)
    assert str(raised.value) == message("QuadraticBinaryPolynomial_has_term", 3, "uint32_t")


def test_uint32_accepts_its_range_and_bool(q):
    flat.QuadraticBinaryPolynomial_add_term(q, 1.0, 0, 2**32 - 1)
    assert flat.QuadraticBinaryPolynomial_has_term(q, 2**32 - 1, False)


@pytest.mark.parametrize("value, error", [
    (2**31, OverflowError), (-2**31 - 1, OverflowError), (2.0, TypeError)])
def test_int_range(value, error):
    pre = flat.new_Preprocessor()
    with pytest.raises(error) as raised:
        flat.Preprocessor_num_shuffles_set(pre, value)
    assert str(raised.value) == message("Preprocessor_num_shuffles_set", 2, "int")


def test_size_t_takes_values_past_32_bits():
    p = flat.new_BinaryPolynomial()
    flat.BinaryPolynomial_add_term(p, 1.0, [5])
    flat.BinaryPolynomial_remove_var(p, 2**32 + 5)
    assert flat.BinaryPolynomial_has_term(p, [5])
    with pytest.raises(OverflowError):
        flat.BinaryPolynomial_remove_var(p, -1)
    with pytest.raises(OverflowError):
        flat.BinaryPolynomial_remove_var(p, 2**64)


def test_uint64_full_range():
    pre = flat.new_Preprocessor()
    flat.Preprocessor_random_seed_set(pre, 2**64 - 1)
    assert flat.Preprocessor_random_seed_get(pre) == 2**64 - 1
    for bad in (-1, 2**64):
        with pytest.raises(OverflowError):
            flat.Preprocessor_random_seed_set(pre, bad)


@pytest.mark.parametrize("value", [1, 0, None, "True", 1.0])
def test_bool_takes_only_bool(q, value):
    flat.QuadraticBinaryPolynomial_add_term(q, 1.0, 3)
    with pytest.raises(TypeError) as raised:
        flat.QuadraticBinaryPolynomial_set_fixed_var(q, 3, value)
    assert str(raised.value) == message("QuadraticBinaryPolynomial_set_fixed_var", 3, "bool")


def test_std_string_conversions():
    with pytest.raises(ValueError) as raised:
        flat.qbp_from_string(None)
    assert str(raised.value) == (
        "invalid null reference in method 'qbp_from_string', argument 1 of type 'std::string const &'")
    with pytest.raises(TypeError) as raised:
        flat.qbp_from_string(b"x_1")
    assert str(raised.value) == message("qbp_from_string", 1, "std::string const &")
    # A text that cannot be encoded as UTF-8 is refused cleanly.
    with pytest.raises(TypeError):
        flat.qbp_from_string("x_1 \ud800")


@pytest.mark.parametrize("labels", [(2, 1, 2), [2, 1, 2], range(1, 3), bp.VectorUint([2, 1, 2])])
def test_label_sequences(labels):
    term = flat.new_BinaryPolynomialTerm(1.0, labels)
    assert list(flat.BinaryPolynomialTerm__var_list(term)) == [1, 2]


@pytest.mark.parametrize("labels", [[1.5], [-1], [2**32], "12", {1: 2}, {1, 2}, 7, [1, "2"]])
def test_label_sequences_refused(labels):
    with pytest.raises(TypeError) as raised:
        flat.new_BinaryPolynomialTerm(1.0, labels)
    assert str(raised.value) == message("new_BinaryPolynomialTerm", 2, LABELS_TYPE)


def test_label_sequence_none():
    with pytest.raises(ValueError) as raised:
        flat.new_BinaryPolynomialTerm(1.0, None)
    assert str(raised.value) == "invalid null reference " + message(
        "new_BinaryPolynomialTerm", 2, LABELS_TYPE)


def test_object_of_another_class_refused(q):
    with pytest.raises(TypeError) as raised:
        flat.QuadraticBinaryPolynomial_sum(q, flat.new_IsingModel())
    assert str(raised.value) == message(
        "QuadraticBinaryPolynomial_sum", 2, "oxa::QuadraticBinaryPolynomial const &")


def test_proxy_instance_and_pointer_object_both_accepted():
    q = bp.QuadraticBinaryPolynomial()
    q.add_term(1.0, 1, 2)
    assert flat.QuadraticBinaryPolynomial_var_count_get(q) == 2
    assert flat.QuadraticBinaryPolynomial_var_count_get(q.this) == 2


# --- Argument counts and overload dispatch ---------------------------------

def test_wrong_count_without_overloads_is_type_error(q):
    with pytest.raises(TypeError):
        flat.QuadraticBinaryPolynomial_add_constant_term(q, 1.0, 2.0)
    with pytest.raises(TypeError):
        flat.QuadraticBinaryPolynomial_square()


def parser_message(format, given):
    """The TypeError text of the interpreter's tuple parser for a tuple of
    `given` items and the format, the reference for every entry's count check."""
    outputs = [ctypes.c_void_p() for _ in range(format.index(":"))]
    with pytest.raises(TypeError) as raised:
        ctypes.pythonapi.PyArg_ParseTuple(ctypes.py_object((None,) * given), format.encode(),
                                          *map(ctypes.byref, outputs))
    return str(raised.value)


@pytest.mark.parametrize("name, given, text", [
    ("QuadraticBinaryPolynomial_evaluate", 1,
     "QuadraticBinaryPolynomial_evaluate() takes exactly 2 arguments (1 given)"),
    ("qbp_from_string", 0, "qbp_from_string() takes exactly 1 argument (0 given)"),
    ("new_UPIsingModel", 1, "new_UPIsingModel() takes exactly 0 arguments (1 given)"),
    ("IsingModel_swigregister", 2, "swigregister() takes exactly 1 argument (2 given)"),
])
def test_wrong_count_messages(name, given, text):
    with pytest.raises(TypeError) as raised:
        getattr(flat, name)(*(None,) * given)
    assert str(raised.value) == text


TOO_MANY = 8   # more arguments than any entry takes
# The iterator's binary operators follow the runtime's operator convention:
# arguments they cannot take, a wrong count included, answer NotImplemented so
# that Python can try the reflected operation.
ITERATOR_OPERATORS = ("SwigPyIterator___eq__", "SwigPyIterator___ne__", "SwigPyIterator___add__")


@pytest.mark.parametrize("name", ITERATOR_OPERATORS)
def test_iterator_operators_answer_not_implemented(name):
    for given in (0, 1, 3, TOO_MANY):
        assert getattr(flat, name)(*(None,) * given) is NotImplemented


@pytest.mark.parametrize("name", [name for name in expected_names()[1:]
                                  if name not in OVERLOADED and name not in ITERATOR_OPERATORS])
def test_every_entry_without_overloads_parses_with_its_format(name):
    # The entry's format is one "O" per argument, a colon and its Python name
    # ("swigregister" for the registration entries): a wrong count raises the
    # interpreter's own TypeError, worded from that format.
    label = "swigregister" if name.endswith("_swigregister") else name
    function = getattr(flat, name)
    with pytest.raises(TypeError) as raised:
        function(*(None,) * TOO_MANY)
    counts = [n for n in range(TOO_MANY)
              if parser_message("O" * n + ":" + label, TOO_MANY) == str(raised.value)]
    assert len(counts) == 1, str(raised.value)
    arity = counts[0]
    for given in {0, arity - 1, arity + 1} - {arity, -1}:
        with pytest.raises(TypeError) as raised:
            function(*(None,) * given)
        assert str(raised.value) == parser_message("O" * arity + ":" + label, given)
    if label != "swigregister":   # binding None would unbind the proxy class
        try:
            function(*(None,) * arity)
        except (TypeError, ValueError) as error:
            assert "takes exactly" not in str(error)


@pytest.mark.parametrize("args", [
    (1.0, 1, 2, 3), (1.0, -1), (1.0, 2**32), (1.0, 1, -1), ("1", 1), ()])
def test_overload_without_fitting_case(q, args):
    with pytest.raises(NotImplementedError) as raised:
        flat.QuadraticBinaryPolynomial_add_term(q, *args)
    assert str(raised.value) == ADD_TERM_LISTING


def test_overload_cases_by_count(q):
    flat.QuadraticBinaryPolynomial_add_term(q, 4.0)
    flat.QuadraticBinaryPolynomial_add_term(q, 1.5, 3)
    flat.QuadraticBinaryPolynomial_add_term(q, 2.0, 1, 2)
    assert flat.QuadraticBinaryPolynomial_to_string(q) == "4 + 1.5 x_3 + 2 x_1 x_2"


def test_none_picks_the_object_case(q):
    with pytest.raises(ValueError) as raised:
        flat.QuadraticBinaryPolynomial_equals(q, None, 0.5)
    assert str(raised.value) == "invalid null reference " + message(
        "QuadraticBinaryPolynomial_equals", 2, "oxa::QuadraticBinaryPolynomial &")


def test_const_member_prototype_listing():
    c = None
    with pytest.raises(NotImplementedError) as raised:
        flat.CompactQBP_to_string(c, 1)
    assert str(raised.value).splitlines()[2:] == [
        "    oxa::CompactQBP::ToString(bool) const", "    oxa::CompactQBP::ToString() const"]


def test_equality_refuses_foreign_objects():
    q = bp.QuadraticBinaryPolynomial()
    with pytest.raises(TypeError):
        q == 5
    with pytest.raises(ValueError):
        q == None  # noqa: E711 -- the entry itself is under test
    m = bp.IsingModel()
    with pytest.raises(TypeError):
        m != q


# --- The object itself -----------------------------------------------------

@pytest.mark.parametrize("function, type_text", [
    (flat.QuadraticBinaryPolynomial_square, "oxa::QuadraticBinaryPolynomial *"),
    (flat.QuadraticBinaryPolynomial_clone, "oxa::QuadraticBinaryPolynomial const *"),
    (flat.QuadraticBinaryPolynomial_degree_get, "oxa::QuadraticBinaryPolynomial *"),
    (flat.BinaryPolynomial_degree_get, "oxa::BinaryPolynomial *"),
    (flat.IsingModel___repr__, "oxa::IsingModel const *"),
    (flat.CompactQBP_degree_get, "oxa::CompactQBP *"),
    (flat.BinaryPolynomialTerm_degree_get, "oxa::BinaryPolynomialTerm *"),
    (flat.Hobo2QuboAgent_var_count_get, "oxa::Hobo2QuboAgent *"),
    (flat.Preprocessor_loop_count_get, "oxa::Preprocessor *"),
    (flat.PolynomialReader_load, "oxa::PolynomialReader *"),
    (flat.VectorUint_size, "std::vector< uint32_t > const *"),
    (flat.SwigPyIterator_value, "swig::SwigPyIterator const *"),
    (flat.SwigPyIterator_next, "swig::SwigPyIterator *"),
])
def test_none_as_self_is_refused(function, type_text):
    with pytest.raises(ValueError) as raised:
        function(None)
    assert str(raised.value) == "invalid null reference " + message(
        function.__name__, 1, type_text)


def test_none_as_self_of_setters_and_methods():
    with pytest.raises(ValueError):
        flat.QuadraticBinaryPolynomial_constant_term_set(None, 1.0)
    with pytest.raises(ValueError):
        flat.QuadraticBinaryPolynomial_add_term(None, 1.0, 1, 2)
    with pytest.raises(ValueError):
        flat.PolynomialWriter_var_list_included_set(None, True)


@pytest.mark.parametrize("name", [
    "QuadraticBinaryPolynomial", "BinaryPolynomial", "IsingModel", "CompactQBP",
    "BinaryPolynomialTerm", "BPConstantIterator", "Hobo2QuboAgent", "Preprocessor",
    "PolynomialWriter", "PolynomialReader", "UPIsingModel", "VectorUint"])
def test_delete_accepts_none(name):
    assert getattr(flat, "delete_" + name)(None) is None


# --- Exception handler -----------------------------------------------------

def test_library_exception_becomes_runtime_error(q):
    with pytest.raises(RuntimeError) as raised:
        flat.QuadraticBinaryPolynomial_set_fixed_var(q, 9, True)
    assert str(raised.value) == "Cannot fix variable which is not used in polynomial. in SetFixedVar"
    with pytest.raises(RuntimeError) as raised:
        flat.BinaryPolynomial_get_term(flat.new_BinaryPolynomial(), [7])
    assert str(raised.value) == "There is no term with the specified indices."
    agent = flat.new_Hobo2QuboAgent()
    with pytest.raises(RuntimeError) as raised:
        flat.Hobo2QuboAgent__get_constraint(agent)
    assert str(raised.value) == "Constraint table is null. Call Translate() first"


def test_message_that_is_not_utf8_still_reaches_python():
    # The parser reports the single byte it found, here the first byte of a
    # two-byte character: the message is not valid UTF-8, and reaches Python
    # with a replacement character in that place.
    with pytest.raises(RuntimeError) as raised:
        flat.qbp_from_string("x_1 " + "\u00e9" * 100 + " +")
    text = str(raised.value)
    assert text.startswith("Expected an operator (either + or -) but found '\ufffd'\n[Error at #4]: x_1 ")


@pytest.mark.skipif(os.environ.get("OXA_SANITIZE") == "1",
                    reason="the sanitizer reserves more address space than the limit leaves")
def test_allocation_failure_outside_the_call_raises(isolated):
    # A string argument whose copy cannot be allocated: the conversion throws
    # before the library runs, and the wrapper raises instead of ending the
    # process.
    assert isolated("""
        import os, resource
        import binary_polynomial as bp
        text = "x_1 + " * (50 << 20)
        pages = int(open("/proc/self/statm").read().split()[0])
        room = pages * os.sysconf("SC_PAGE_SIZE") + len(text) * 3 // 2
        resource.setrlimit(resource.RLIMIT_AS, (room, resource.getrlimit(resource.RLIMIT_AS)[1]))
        try:
            bp.qbp_from_string(text)
        except RuntimeError as error:
            print(error)
    """) == "std::bad_alloc\n"


def test_failed_call_leaves_object_unchanged(q):
    flat.QuadraticBinaryPolynomial_add_term(q, 1.0, 1, 2)
    with pytest.raises(RuntimeError):
        flat.QuadraticBinaryPolynomial_square(q)
    assert flat.QuadraticBinaryPolynomial_to_string(q) == "x_1 x_2"


# --- Ownership forms -------------------------------------------------------

def test_constructor_form_is_bare_owning_pointer_object():
    raw = flat.new_QuadraticBinaryPolynomial()
    assert type(raw).__name__ == "SwigPyObject"
    assert raw.own()
    term = flat.new_BinaryPolynomialTerm(1.0, [1])
    assert term.own()


def test_owned_results_are_proxy_instances():
    q = bp.QuadraticBinaryPolynomial()
    q.add_term(1.0, 1, 2)
    clone = q.clone()
    assert isinstance(clone, bp.QuadraticBinaryPolynomial) and clone.thisown
    assert isinstance(q._var_list(), bp.VectorUint) and q._var_list().thisown
    del q
    assert clone.to_string() == "x_1 x_2"


def test_iterator_steps_hand_back_the_iterator_itself():
    # Stepping an iterator returns the object it was called on, which owns the
    # iterator: a step of a temporary iterator stays usable.
    v = bp.VectorUint([1, 2, 3, 4])
    it = v.iterator()
    assert it.incr() is it and it.value() == 2
    assert it.advance(2) is it and it.value() == 4
    assert it.decr() is it and it.value() == 3
    start = it
    it -= 2
    assert it is start and it.thisown and it.value() == 1
    it += 1
    assert it is start and it.thisown and it.value() == 2
    assert v.iterator().incr().value() == 2
    assert v.iterator().advance(3).value() == 4


def test_constraint_rows_are_not_lent_untied():
    # A row has no class, so its object cannot be tied to its table (a borrowed
    # element keeps its container alive through an attribute): element access
    # raises instead of handing out an object that could outlive the row.
    rows = bp.Hobo2Qubo_Constraint(2)
    for access in (lambda: rows[0], rows.front, rows.back):
        with pytest.raises(AttributeError):
            access()
    assert len(rows) == 2


def test_borrowed_term_does_not_own():
    p = bp.BinaryPolynomial()
    p.add_term(2.0, [1, 2])
    term = p.get_term([1, 2])
    assert not term.thisown
    del term
    assert p.get_coefficient([1, 2]) == 2.0


def test_arguments_stay_owned():
    q = bp.QuadraticBinaryPolynomial()
    q.add_term(1.0, 1, 2)
    other = bp.QuadraticBinaryPolynomial()
    other.sum(q)
    bp.preprocess(q)
    assert q.thisown and other.to_string() == "x_1 x_2"


def test_delete_by_hand_then_use(isolated):
    isolated("""
        import _binary_polynomial as flat
        import binary_polynomial as bp
        # A shared-pointer class: deleting by hand empties the object, and its
        # death frees nothing twice.
        q = bp.QuadraticBinaryPolynomial()
        q.add_term(1.0, 1, 2)
        flat.delete_QuadraticBinaryPolynomial(q)
        assert not q.thisown
        try:
            q.to_string()
        except ValueError as e:
            assert "invalid null reference" in str(e)
        else:
            raise AssertionError("used after delete")
        flat.delete_QuadraticBinaryPolynomial(q)
        del q
        # A plain class, owned: freed once.
        t = bp.BinaryPolynomialTerm(1.0, [1])
        flat.delete_BinaryPolynomialTerm(t)
        flat.delete_BinaryPolynomialTerm(t)
        del t
        # A borrowed term: delete_ frees nothing of the polynomial's.
        p = bp.BinaryPolynomial()
        p.add_term(2.0, [3])
        borrowed = p.get_term([3])
        flat.delete_BinaryPolynomialTerm(borrowed)
        del borrowed
        assert p.get_coefficient([3]) == 2.0
        assert p.to_string() == "2 x_3"
        print("ok")
    """)


def test_clone_outlives_source():
    q = bp.QuadraticBinaryPolynomial()
    q.add_term(1.0, 4, 5)
    clone = q.clone()
    flat.delete_QuadraticBinaryPolynomial(q)
    del q
    assert clone.get_coefficient(5, 4) == 1.0


# --- Holders ---------------------------------------------------------------

@pytest.mark.parametrize("holder, model", [
    ("UPQuadraticBinaryPolynomial", "oxa::QuadraticBinaryPolynomial"),
    ("UPBinaryPolynomial", "oxa::BinaryPolynomial"),
    ("UPIsingModel", "oxa::IsingModel"),
    ("UPCompactQBP", "oxa::CompactQBP"),
    ("UPPreprocessor", "oxa::Preprocessor")])
def test_holders(holder, model):
    raw = getattr(flat, "new_" + holder)()
    assert raw.own()
    assert getattr(flat, holder + "_release")(raw) is None
    assert getattr(flat, holder + "_release")(raw) is None
    proxy = getattr(bp, holder)()
    assert proxy.release() is None
    with pytest.raises(TypeError) as raised:
        getattr(flat, holder + "_release")(5)
    assert str(raised.value) == message(
        holder + "_release", 1, "std::unique_ptr< %s > *" % model)
    assert getattr(flat, "delete_" + holder)(raw) is None
    assert not raw.own()


@pytest.mark.skipif(os.environ.get("OXA_SANITIZE") == "1",
                    reason="the sanitizer keeps freed memory in quarantine")
def test_objects_made_from_python_are_freed(isolated):
    # Every kind of owned result, made and dropped many times: the resident
    # memory must not grow with the number of rounds.
    printed = isolated("""
        import os, tempfile
        import binary_polynomial as bp

        def resident_mib():
            with open("/proc/self/statm") as f:
                return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20

        folder = tempfile.mkdtemp()   # in the child's own temporary folder
        path = os.path.join(folder, "round.qubo")

        def round_trip():
            q = bp.QuadraticBinaryPolynomial()
            for i in range(200):
                q.add_term(1.0 + i, i, i + 1)
            copies = [q.clone(), bp.QuadraticBinaryPolynomial(q), q._var_list(),
                      bp.ising_from_qbp(q), bp.CompactQBP(q), bp.BinaryPolynomial(q),
                      bp.get_connected_subpolynomials(q)]
            bp.PolynomialWriter(path).save(q)
            copies.append(bp.PolynomialReader(path).load())
            p = copies[5]
            term = p.get_term([0, 1])
            copies += [term.clone(), bp.BinaryPolynomialTerm(2.0, [1, 2, 3]), p._cbegin(),
                       bp.Hobo2QuboAgent(), bp.Preprocessor(), bp.UPIsingModel(),
                       copies[2].get_allocator(), list(bp.Hobo2Qubo_Constraint(2))]

        for _ in range(50):
            round_trip()
        before = resident_mib()
        for _ in range(500):
            round_trip()
        grown = resident_mib() - before
        assert grown < 20, "resident memory grew by %.1f MiB" % grown
    """)
    assert printed == ""   # no warning of an object that could not be destroyed


# Refused label lists and J/h maps: each call converts thousands of items into
# a new container before the last item fails.
REFUSED_CONVERSIONS = textwrap.dedent("""
    import _binary_polynomial as flat
    import binary_polynomial as bp

    b = bp.BinaryPolynomial()
    b.add_term(1.0, [1, 2])
    m = bp.IsingModel()
    labels = list(range(3000))
    couplings = {(i, i + 1): 1.0 for i in range(2000)}
    fields = {i: 1.0 for i in range(2000)}
    refused = [
        (flat.BinaryPolynomial_has_term, b, labels + [-1]),
        (flat.BinaryPolynomial_has_term, b, labels + [1.5]),
        (flat.BinaryPolynomial_get_term, b, labels + [-1]),
        (flat.BinaryPolynomial_remove_term, b, labels + [2**32]),
        (flat.BinaryPolynomial_set_coefficient, b, 1.0, labels + ["7"]),
        (flat.new_BinaryPolynomialTerm, 2.0, labels + [-1]),
        (flat.IsingModel__set_j_terms, m, {**couplings, "x": 1.0}),
        (flat.IsingModel__set_j_terms, m, {**couplings, (5000, 5001): "x"}),
        (flat.IsingModel__set_j_terms, m, {**couplings, (1, -2): 1.0}),
        (flat.IsingModel__set_j_terms, m, {**couplings, (1, 2, 3): 1.0}),
        (flat.IsingModel__set_h_terms, m, {**fields, 5000: "x"}),
        (flat.IsingModel__set_h_terms, m, {**fields, -1: 1.0}),
    ]

    def exercise(rounds):
        for _ in range(rounds):
            for function, *args in refused:
                try:
                    function(*args)
                except TypeError:
                    pass
                else:
                    raise AssertionError("accepted: %s" % function.__name__)
""")


# Owned objects of every class made by the flat functions alone, without the
# proxy module that binds the classes.
UNBOUND_OBJECTS = textwrap.dedent("""
    import os, sys, tempfile
    import _binary_polynomial as flat
    assert "binary_polynomial" not in sys.modules

    path = os.path.join(tempfile.mkdtemp(), "round.qubo")   # in the child's own temporary folder

    def exercise(rounds):
        for _ in range(rounds):
            q = flat.new_QuadraticBinaryPolynomial()
            for i in range(100):
                flat.QuadraticBinaryPolynomial_add_term(q, 1.0 + i, i, i + 1)
            p = flat.new_BinaryPolynomial(q)
            term = flat.BinaryPolynomial_get_term(p, [0, 1])
            labels = flat.QuadraticBinaryPolynomial__var_list(q)
            writer = flat.new_PolynomialWriter(path)
            flat.PolynomialWriter_save(writer, q)
            made = [flat.QuadraticBinaryPolynomial_clone(q), flat.ising_from_qbp(q),
                    flat.new_CompactQBP(q), flat.get_connected_subpolynomials(q),
                    flat.PolynomialReader_load(flat.new_PolynomialReader(path)),
                    flat.BinaryPolynomialTerm_clone(term), flat.new_BinaryPolynomialTerm(2.0, [1, 2]),
                    flat.BinaryPolynomial__cbegin(p), flat.new_Hobo2QuboAgent(),
                    flat.new_Preprocessor(), flat.new_UPIsingModel(), flat.VectorUint_iterator(labels),
                    flat.new_PairUInt(1, 2), flat.new_MapUIntBool(),
                    flat.IsingModel__get_j_terms(flat.ising_from_qbp(q))]
            # Types that have no class at all: allocators and constraint rows.
            rows = flat.new_Hobo2Qubo_Constraint()
            flat.Hobo2Qubo_Constraint_resize(rows, 2)
            made += [flat.VectorUint_get_allocator(labels), flat.IsingJ_get_allocator(flat.new_IsingJ()),
                     flat.Hobo2Qubo_Constraint_pop(rows),
                     flat.SwigPyIterator_next(flat.Hobo2Qubo_Constraint_iterator(rows))]
""")

RESIDENT_GROWTH = textwrap.dedent("""
    import os

    def resident_mib():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20

    exercise(50)
    before = resident_mib()
    exercise(%d)
    grown = resident_mib() - before
    assert grown < 10, "resident memory grew by %%.1f MiB" %% grown
""")

LEAK_CHECK = textwrap.dedent("""
    import ctypes
    exercise(3)
    ctypes.CDLL(None).__lsan_do_recoverable_leak_check()
    print("checked")
""")


def leak_reports_through_the_module(code):
    """Runs code that defines exercise(rounds) in a child interpreter with the
    leak detector on; returns its reports whose allocation passed through this
    module (the interpreter itself keeps a few blocks that the detector
    reports), and what the child printed."""
    done = run_python(code + LEAK_CHECK,
                      ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:leak_check_at_exit=0")
    assert done.returncode == 0 and "checked" in done.stdout, done.stderr
    return [report for report in done.stderr.split("\n\n")
            if " leak of " in report and "binary_polynomial" in report], done.stdout


def assert_nothing_leaks_through_the_module(code):
    """Fails on any leak report of leak_reports_through_the_module(code);
    returns what the child printed."""
    ours, printed = leak_reports_through_the_module(code)
    assert not ours, "\n\n".join(ours)
    return printed


SANITIZER_ONLY = pytest.mark.skipif(os.environ.get("OXA_SANITIZE") != "1",
                                    reason="needs the leak detector of the sanitizer build")
PLAIN_ONLY = pytest.mark.skipif(os.environ.get("OXA_SANITIZE") == "1",
                                reason="the sanitizer keeps freed memory in quarantine")


@PLAIN_ONLY
def test_refused_conversions_free_their_temporaries(isolated):
    isolated(REFUSED_CONVERSIONS + RESIDENT_GROWTH % 2000)


@SANITIZER_ONLY
def test_refused_conversions_leave_nothing_for_the_leak_detector():
    assert_nothing_leaks_through_the_module(REFUSED_CONVERSIONS)


@PLAIN_ONLY
def test_objects_of_unbound_classes_are_freed(isolated):
    # No class is bound, so each owned object is destroyed by its class's
    # delete_ function directly: no memory grows and no warning is printed.
    printed = isolated(UNBOUND_OBJECTS + RESIDENT_GROWTH % 300)
    assert printed == ""


@SANITIZER_ONLY
def test_objects_of_unbound_classes_leave_nothing_for_the_leak_detector():
    printed = assert_nothing_leaks_through_the_module(UNBOUND_OBJECTS)
    assert printed == "checked\n"
