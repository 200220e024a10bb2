"""Start-up and method table of the extension module: the constant
SHARED_PTR_DISOWN, the type table's capsule, the 498 flat functions in their
fixed order with their calling conventions and docstrings, and the sharing of
type descriptors with a second module built with the same table name."""

import ctypes
import os
import re
import shutil

import pytest

import _binary_polynomial
from method_table import DOCUMENTED, expected_names


def builtin_names(module):
    # Functions enter the module's dict in method-table order.
    return [name for name, value in vars(module).items()
            if type(value).__name__ == "builtin_function_or_method"]


def test_shared_ptr_disown_is_int_zero():
    assert _binary_polynomial.SHARED_PTR_DISOWN == 0
    assert type(_binary_polynomial.SHARED_PTR_DISOWN) is int


def test_method_table_names_in_order():
    names = builtin_names(_binary_polynomial)
    assert len(names) == 498
    assert names == expected_names()
    assert names[0] == "SWIG_PyInstanceMethod_New"
    assert names[-1] == "get_connected_subpolynomials"


def test_type_table_capsule_under_its_name():
    import swig_runtime_data4
    assert type(swig_runtime_data4.type_pointer_capsuleOXA_SWIG).__name__ == "PyCapsule"


def test_no_module_docstring():
    assert _binary_polynomial.__doc__ is None


def test_instance_method_entry_takes_one_object():
    with pytest.raises(TypeError):
        _binary_polynomial.SWIG_PyInstanceMethod_New()
    with pytest.raises(TypeError):
        _binary_polynomial.SWIG_PyInstanceMethod_New(len, len)


def test_docstrings_exactly_on_the_documented_entries():
    documented = {name for name in expected_names()
                  if getattr(_binary_polynomial, name).__doc__ is not None}
    assert documented == DOCUMENTED
    for name in DOCUMENTED:
        assert getattr(_binary_polynomial, name).__doc__.startswith("\n\n"), name


def test_qbp_from_string_docstring():
    doc = _binary_polynomial.qbp_from_string.__doc__
    assert doc.startswith("\n\nGets an equivalent QuadraticBinaryPolynomial from the given string")
    assert _binary_polynomial.get_connected_subpolynomials.__doc__ is None


def test_registration_parses_one_argument():
    with pytest.raises(TypeError):
        _binary_polynomial.IsingModel_swigregister()
    with pytest.raises(TypeError):
        _binary_polynomial.IsingModel_swigregister(object, object)


def wrapper_source():
    # The generated wrapper lies in the build tree, beside the module's folder.
    module_dir = os.path.dirname(_binary_polynomial.__file__)
    path = os.path.join(module_dir, os.pardir, "swig_src", "binary_polynomial",
                        "client_libPYTHON_wrap.cxx")
    if not os.path.exists(path):
        pytest.skip("generated wrapper not found beside the module")
    with open(path, encoding="utf-8") as f:
        return f.read()


def test_generated_table_flags():
    source = wrapper_source()
    table = source[source.index("static PyMethodDef SwigMethods[]"):]
    table = table[:table.index("\n};")]
    entries = re.findall(r'\{ "(\w+)", \w+, (METH_\w+),', table)
    assert [name for name, _ in entries] == expected_names()
    flags = dict(entries)
    assert flags.pop("SWIG_PyInstanceMethod_New") == "METH_O"
    assert set(flags.values()) == {"METH_VARARGS"}
    assert table.rstrip().endswith("{ NULL, NULL, 0, NULL }")


class _TypeInfo(ctypes.Structure):
    # A type descriptor of the runtime: mangled name, readable text (the
    # alternatives separated by "|"), dynamic cast, cast list, client data.
    _fields_ = [("name", ctypes.c_char_p), ("str", ctypes.c_char_p),
                ("dcast", ctypes.c_void_p), ("cast", ctypes.c_void_p),
                ("clientdata", ctypes.c_void_p), ("owndata", ctypes.c_int)]


class _CastInfo(ctypes.Structure):
    _fields_ = [("type", ctypes.POINTER(_TypeInfo)), ("converter", ctypes.c_void_p),
                ("next", ctypes.c_void_p), ("prev", ctypes.c_void_p)]


class _ModuleInfo(ctypes.Structure):
    # What the capsule's pointer leads to: the module's descriptors.
    _fields_ = [("types", ctypes.POINTER(ctypes.POINTER(_TypeInfo))),
                ("size", ctypes.c_size_t), ("next", ctypes.c_void_p),
                ("type_initial", ctypes.c_void_p), ("cast_initial", ctypes.c_void_p),
                ("clientdata", ctypes.c_void_p)]


def type_table():
    """[(readable alternatives, descriptor address, cast list)] of every
    descriptor in the table that the capsule holds."""
    import swig_runtime_data4
    capsule = ctypes.py_object(swig_runtime_data4.type_pointer_capsuleOXA_SWIG)
    api = ctypes.pythonapi
    api.PyCapsule_GetName.restype = ctypes.c_char_p
    api.PyCapsule_GetName.argtypes = [ctypes.py_object]
    api.PyCapsule_GetPointer.restype = ctypes.c_void_p
    api.PyCapsule_GetPointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    assert api.PyCapsule_GetName(capsule) == b"swig_runtime_data4.type_pointer_capsuleOXA_SWIG"
    module = _ModuleInfo.from_address(api.PyCapsule_GetPointer(capsule, api.PyCapsule_GetName(capsule)))
    table = []
    for k in range(module.size):
        descriptor = module.types[k]
        casts = []
        cast = descriptor.contents.cast
        while cast:
            entry = _CastInfo.from_address(cast)
            casts.append(ctypes.addressof(entry.type.contents))
            cast = entry.next
        table.append((descriptor.contents.str.decode().split("|"),
                      ctypes.addressof(descriptor.contents), casts))
    return table


CLASSES = ("QuadraticBinaryPolynomial", "BinaryPolynomial", "BinaryPolynomialTerm",
           "BPConstantIterator", "IsingModel", "CompactQBP", "Hobo2QuboAgent",
           "Preprocessor", "PolynomialWriter", "PolynomialReader")
SHARED = ("QuadraticBinaryPolynomial", "BinaryPolynomial", "IsingModel", "CompactQBP",
          "Preprocessor")
HELD = ("QuadraticBinaryPolynomial", "BinaryPolynomial", "IsingModel", "CompactQBP",
        "Preprocessor")
CONTAINERS = (
    "std::pair< uint32_t,uint32_t > *",
    "std::vector< std::pair< uint32_t,uint32_t > > *",
    "std::vector< uint32_t > *",
    "std::vector< int > *",
    "std::vector< char > *",
    "std::map< uint32_t,bool > *",
    "std::vector< std::tuple< uint32_t,uint32_t,uint32_t,double > > *",
    "std::map< std::pair< uint32_t,uint32_t >,double > *",
    "std::map< uint32_t,double > *",
    "std::vector< std::shared_ptr< oxa::QuadraticBinaryPolynomial > > *",
)
PLAIN_C = ("char *", "signed char *", "unsigned char *", "short *", "unsigned short *",
           "int *", "unsigned int *", "long long *", "unsigned long long *")


def test_type_table_descriptors():
    table = type_table()
    assert len(table) == 63
    texts = {text: names for names, _, _ in table for text in names}
    groups = (["oxa::%s *" % c for c in CLASSES]
              + ["std::shared_ptr< oxa::%s > *" % c for c in SHARED]
              + ["std::unique_ptr< oxa::%s > *" % c for c in HELD]
              + list(CONTAINERS) + ["swig::SwigPyIterator *"] + list(PLAIN_C))
    for text in groups:
        assert text in texts, text
    # One descriptor per type: no two of the groups share one.
    assert len({id(texts[text]) for text in groups}) == len(groups)
    for held in ("BinaryPolynomial", "Preprocessor"):
        assert "std::unique_ptr< oxa::%s >::pointer" % held in texts["oxa::%s *" % held]
    # No type converts to another: each cast list holds the descriptor alone.
    for names, address, casts in table:
        assert casts == [address], names


def test_second_module_shares_descriptors(tmp_path, isolated):
    # A copy of the extension under another name is a second module built with
    # the same type-table name: objects of one pass the other's conversions.
    source = _binary_polynomial.__file__
    suffix = source[source.index(".cpython"):] if ".cpython" in source else ".so"
    shutil.copy(source, tmp_path / ("_binary_polynomial" + suffix))
    isolated("""
        import importlib.machinery, importlib.util, sys
        import _binary_polynomial as first
        spec = importlib.util.spec_from_file_location(
            "_binary_polynomial", %r,
            loader=importlib.machinery.ExtensionFileLoader("_binary_polynomial", %r))
        second = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(second)
        assert second is not first
        q = first.new_QuadraticBinaryPolynomial()
        first.QuadraticBinaryPolynomial_add_term(q, 2.0, 1, 2)
        assert second.QuadraticBinaryPolynomial_get_coefficient(q, 1, 2) == 2.0
    """ % (str(tmp_path / ("_binary_polynomial" + suffix)),
           str(tmp_path / ("_binary_polynomial" + suffix))))


def function_body(source, name):
    """The generated C function behind a table entry."""
    for head in ("SWIGINTERN PyObject *_wrap_%s(PyObject *" % name,
                 "SWIGINTERN PyObject *%s(PyObject *" % name):
        start = source.find(head)
        if start >= 0:
            return source[start:source.index("\n}\n", start)]
    raise AssertionError("no function for " + name)


def test_handler_only_where_a_call_can_throw():
    source = wrapper_source()
    names = expected_names()
    # The classes' and free functions' blocks, between the Ising h map and
    # VectorQbp, and the last entry.
    own = names[names.index("UPQuadraticBinaryPolynomial_release"):names.index("VectorQbp_iterator")]
    own.append("get_connected_subpolynomials")
    dispatchers = {name for name in own if "_wrap_%s__SWIG_0(" % name in source}
    assert dispatchers == {
        "new_QuadraticBinaryPolynomial", "QuadraticBinaryPolynomial_equals",
        "QuadraticBinaryPolynomial_add_term", "QuadraticBinaryPolynomial_to_string",
        "new_BinaryPolynomial", "BinaryPolynomial_equals", "BinaryPolynomial_multiply",
        "BinaryPolynomial_to_string", "BinaryPolynomial_add_term", "IsingModel_add_term",
        "IsingModel_get_coefficient", "IsingModel_has_term", "CompactQBP_to_string",
        "PolynomialWriter_save"}
    without = set(dispatchers)
    without |= {name for name in own if name.startswith("delete_") or name.endswith("_swigregister")
                or name.endswith("_release")}
    without |= {"QuadraticBinaryPolynomial__get_fixed_vars", "Preprocessor_loop_count_get",
                 "Preprocessor_num_vars_fixed_get", "Preprocessor_last_random_seed_get"}
    # The getters of the read/write Preprocessor options share their handler
    # with the setters; they cannot throw, so Python cannot tell.
    either = {"Preprocessor_only_unique_reductions_get", "Preprocessor_num_shuffles_get",
              "Preprocessor_random_seed_get"}
    for name in own:
        if name in either:
            continue
        has_handler = "catch (const std::exception& e)" in function_body(source, name)
        assert has_handler == (name not in without), name
    for name in dispatchers:
        assert "catch (const std::exception& e)" in function_body(source, name + "__SWIG_0"), name
