"""The module's method table as Python programs rely on it: every flat
function's name, in table order, block by block; the entries that carry a
docstring; the overloaded entries."""

VECTOR_ENTRIES = (
    "iterator", "__nonzero__", "__bool__", "__len__", "__getslice__",
    "__setslice__", "__delslice__", "__delitem__", "__getitem__",
    "__setitem__", "pop", "append", "empty", "size", "swap", "begin", "end",
    "rbegin", "rend", "clear", "get_allocator", "pop_back", "erase", "new_",
    "push_back", "front", "back", "assign", "resize", "insert", "reserve",
    "capacity", "delete_", "swigregister",
)
MAP_ENTRIES = (
    "iterator", "__nonzero__", "__bool__", "__len__", "__getitem__",
    "__delitem__", "has_key", "keys", "values", "items", "__contains__",
    "key_iterator", "value_iterator", "__setitem__", "asdict", "new_", "empty",
    "size", "swap", "begin", "end", "rbegin", "rend", "clear",
    "get_allocator", "count", "erase", "find", "lower_bound", "upper_bound",
    "delete_", "swigregister",
)


def _block(cls, entries):
    names = []
    for entry in entries:
        if entry in ("new_", "delete_"):
            names.append(entry + cls)
        else:
            names.append(cls + "_" + entry)
    return names


def _holder(cls):
    return [cls + "_release", "delete_" + cls, "new_" + cls, cls + "_swigregister"]


def expected_names():
    names = ["SWIG_PyInstanceMethod_New"]
    names += ["delete_SwigPyIterator"] + _block("SwigPyIterator", (
        "value", "incr", "decr", "distance", "equal", "copy", "next",
        "__next__", "previous", "advance", "__eq__", "__ne__", "__iadd__",
        "__isub__", "__add__", "__sub__", "swigregister"))
    names += ["new_PairUInt", "PairUInt_first_set", "PairUInt_first_get",
              "PairUInt_second_set", "PairUInt_second_get", "delete_PairUInt",
              "PairUInt_swigregister"]
    for vector in ("VectorPair", "VectorUint", "VectorInt", "VectorByte"):
        names += _block(vector, VECTOR_ENTRIES)
    names += _block("MapUIntBool", MAP_ENTRIES)
    names += _block("Hobo2Qubo_Constraint", VECTOR_ENTRIES)
    names += _block("IsingJ", MAP_ENTRIES)
    names += _block("IsingH", MAP_ENTRIES)
    names += _holder("UPQuadraticBinaryPolynomial")
    names += _block("QuadraticBinaryPolynomial", (
        "new_", "equals", "add_term", "add_constant_term", "has_term",
        "remove_var", "remove_term", "get_coefficient", "set_coefficient",
        "_var_list", "clone", "multiply", "square", "sum", "set_fixed_var",
        "remove_fixed_var", "clear_fixed_vars", "_get_fixed_vars", "evaluate",
        "to_string", "export_json", "__repr__", "__eq__", "constant_term_set",
        "constant_term_get", "degree_get", "term_count_get", "var_count_get",
        "delete_", "swigregister"))
    names += _block("BinaryPolynomialTerm", (
        "new_", "__eq__", "__ne__", "__repr__", "delete_", "_var_list", "clone",
        "multiply", "coefficient_set", "coefficient_get", "degree_get",
        "swigregister"))
    names += _holder("UPBinaryPolynomial")
    names += _block("BPConstantIterator", (
        "new_", "inc", "deref", "equals", "delete_", "swigregister"))
    names += _block("BinaryPolynomial", (
        "new_", "equals", "has_term", "get_term", "remove_term",
        "get_coefficient", "set_coefficient", "add_constant_term", "remove_var",
        "_cbegin", "_cend", "multiply", "power", "sum", "to_string", "clone",
        "add_term", "__eq__", "__ne__", "__len__", "__repr__", "_var_list",
        "var_count_get", "term_count_get", "degree_get", "constant_term_set",
        "constant_term_get", "delete_", "swigregister"))
    names += _holder("UPIsingModel")
    names += _block("IsingModel", (
        "__repr__", "clone", "__eq__", "__ne__", "_get_j_terms", "_get_h_terms",
        "add_term", "get_coefficient", "_set_j_terms", "_set_h_terms",
        "has_term", "sum", "multiply_scalar", "fit_into_range",
        "constant_term_set", "constant_term_get", "var_count_get", "new_",
        "delete_", "swigregister"))
    names += _holder("UPCompactQBP")
    names += _block("CompactQBP", (
        "new_", "get_compact_coefficient", "get_loose_coefficient",
        "set_compact_coefficient", "set_loose_coefficient", "loose_to_compact",
        "compact_to_loose", "multiply", "_get_fixed_vars", "to_string",
        "__repr__", "constant_term_set", "constant_term_get", "var_count_get",
        "degree_get", "delete_", "swigregister"))
    names += _block("Hobo2QuboAgent", (
        "new_", "translate", "_get_constraint", "delete_", "var_count_get",
        "swigregister"))
    names += _holder("UPPreprocessor")
    names += _block("Preprocessor", (
        "new_", "process", "only_unique_reductions_set",
        "only_unique_reductions_get", "num_shuffles_set", "num_shuffles_get",
        "random_seed_set", "random_seed_get", "loop_count_get",
        "num_vars_fixed_get", "last_random_seed_get", "delete_",
        "swigregister"))
    names += ["preprocess", "ising_from_qbp", "qbp_from_ising",
              "qbp_from_string", "reduce_qbp_by_configuration"]
    names += _block("PolynomialWriter", (
        "new_", "save", "var_list_included_set", "var_list_included_get",
        "fixed_variables_included_set", "fixed_variables_included_get",
        "delete_", "swigregister"))
    names += _block("PolynomialReader", (
        "new_", "load", "load_compact", "delete_", "swigregister"))
    names += _block("VectorQbp", VECTOR_ENTRIES)
    names += ["get_connected_subpolynomials"]
    return names


# The entries that carry a docstring.
DOCUMENTED = frozenset(
    ["new_QuadraticBinaryPolynomial"]
    + ["QuadraticBinaryPolynomial_" + m for m in (
        "equals", "add_term", "add_constant_term", "has_term", "remove_var",
        "remove_term", "get_coefficient", "set_coefficient", "multiply", "sum",
        "set_fixed_var", "remove_fixed_var", "clear_fixed_vars", "evaluate",
        "to_string", "export_json")]
    + ["BinaryPolynomialTerm_clone", "BinaryPolynomialTerm_multiply"]
    + ["new_BinaryPolynomial"]
    + ["BinaryPolynomial_" + m for m in (
        "equals", "has_term", "get_term", "remove_term", "get_coefficient",
        "set_coefficient", "add_constant_term", "remove_var", "multiply",
        "power", "sum", "to_string", "clone", "__eq__", "__len__", "__repr__")]
    + ["new_IsingModel"]
    + ["IsingModel_" + m for m in (
        "clone", "__eq__", "__ne__", "add_term", "get_coefficient", "has_term",
        "sum", "multiply_scalar", "fit_into_range")]
    + ["new_CompactQBP"]
    + ["CompactQBP_" + m for m in (
        "get_compact_coefficient", "get_loose_coefficient",
        "set_compact_coefficient", "set_loose_coefficient", "loose_to_compact",
        "compact_to_loose", "multiply", "to_string")]
    + ["Preprocessor_process", "preprocess", "ising_from_qbp", "qbp_from_ising",
       "qbp_from_string", "reduce_qbp_by_configuration"]
    + ["new_PolynomialWriter", "PolynomialWriter_save", "new_PolynomialReader",
       "PolynomialReader_load"])


VECTORS = ("VectorPair", "VectorUint", "VectorInt", "VectorByte",
           "Hobo2Qubo_Constraint", "VectorQbp")
MAPS = ("MapUIntBool", "IsingJ", "IsingH")

# The entries that dispatch over several cases: the containers' own (SWIG's
# standard-library wrappers), the iterator's, and the module's classes'.
OVERLOADED = frozenset(
    ["new_" + c for c in VECTORS + MAPS + ("PairUInt",)]
    + [c + "_" + m for c in VECTORS for m in (
        "__setslice__", "__delitem__", "__getitem__", "__setitem__", "erase",
        "resize", "insert")]
    + [c + "_" + m for c in MAPS for m in ("__setitem__", "erase")]
    + ["SwigPyIterator_incr", "SwigPyIterator_decr", "SwigPyIterator___sub__"]
    + ["new_QuadraticBinaryPolynomial", "QuadraticBinaryPolynomial_equals",
       "QuadraticBinaryPolynomial_add_term", "QuadraticBinaryPolynomial_to_string",
       "new_BinaryPolynomial", "BinaryPolynomial_equals", "BinaryPolynomial_multiply",
       "BinaryPolynomial_to_string", "BinaryPolynomial_add_term", "IsingModel_add_term",
       "IsingModel_get_coefficient", "IsingModel_has_term", "CompactQBP_to_string",
       "PolynomialWriter_save"])
