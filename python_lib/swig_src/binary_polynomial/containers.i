// The standard containers that the module wraps, with SWIG's own behaviour
// (indexing, slicing, iteration, conversion from Python sequences and dicts):
// PairUInt, VectorPair, VectorUint, VectorInt, VectorByte, MapUIntBool,
// Hobo2Qubo_Constraint, IsingJ and IsingH. VectorQbp stands with the connected
// sub-polynomials, where its entries belong in the table.
//
//   labels = binary_polynomial.VectorUint([3, 1, 2])
//   labels.append(7)
//
// Their iterators are checked before every use (container_iterators.h and the
// build step finish_wrapper.py). The vectors' slices behave as a list's and
// their ends refuse an empty vector (oxa_typemaps.i); a vector's slice
// assignment needs its item type spelt out (OXA_VECTOR_SLICE_ASSIGNMENT).
//
// Each copies through its copy constructor (OXA_COPIED_BY_CONSTRUCTOR).
//
// Covered by tests/python/test_module_start.py (method table),
// tests/python/test_containers.py (iterators, ends and slices) and
// tests/python/test_ownership_and_copies.py (copies).
OXA_COPIED_BY_CONSTRUCTOR(PairUInt, std::pair<uint32_t, uint32_t>)
%template(PairUInt) std::pair<uint32_t, uint32_t>;
OXA_VECTOR_SLICE_ASSIGNMENT(std::pair< uint32_t, uint32_t >)
OXA_COPIED_BY_CONSTRUCTOR(VectorPair, std::vector<std::pair<uint32_t, uint32_t>>)
%template(VectorPair) std::vector<std::pair<uint32_t, uint32_t>>;
OXA_VECTOR_SLICE_ASSIGNMENT(unsigned int)
OXA_COPIED_BY_CONSTRUCTOR(VectorUint, std::vector<uint32_t>)
%template(VectorUint) std::vector<uint32_t>;
OXA_VECTOR_SLICE_ASSIGNMENT(int)
OXA_COPIED_BY_CONSTRUCTOR(VectorInt, std::vector<int>)
%template(VectorInt) std::vector<int>;
OXA_VECTOR_SLICE_ASSIGNMENT(char)
OXA_COPIED_BY_CONSTRUCTOR(VectorByte, std::vector<char>)
%template(VectorByte) std::vector<char>;
OXA_COPIED_BY_CONSTRUCTOR(MapUIntBool, std::map<uint32_t, bool>)
%template(MapUIntBool) std::map<uint32_t, bool>;
OXA_VECTOR_SLICE_ASSIGNMENT(std::tuple< unsigned int, unsigned int, unsigned int, double >)
OXA_COPIED_BY_CONSTRUCTOR(Hobo2Qubo_Constraint, std::vector<std::tuple<uint32_t, uint32_t, uint32_t, double>>)
%template(Hobo2Qubo_Constraint) std::vector<std::tuple<uint32_t, uint32_t, uint32_t, double>>;
OXA_COPIED_BY_CONSTRUCTOR(IsingJ, std::map<std::pair<uint32_t, uint32_t>, double>)
%template(IsingJ) std::map<std::pair<uint32_t, uint32_t>, double>;
OXA_COPIED_BY_CONSTRUCTOR(IsingH, std::map<uint32_t, double>)
%template(IsingH) std::map<uint32_t, double>;
