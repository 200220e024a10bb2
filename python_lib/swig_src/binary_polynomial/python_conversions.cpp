// Conversions of the module's own; see python_conversions.h.
#include "python_conversions.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "result_copy.h"

namespace oxa {
namespace python {

namespace {

constexpr const char kNotDict[] =
    "[PMX_Typemap] PY_DICT_TO_MAP_UINT_BOOL: The input is not a dictionary.";
constexpr const char kBadKey[] =
    "[PMX_Typemap] PY_DICT_TO_MAP_UINT_BOOL: `input_dict_key` must be a PyLong.";
constexpr const char kBadValue[] =
    "[PMX_Typemap] PY_DICT_TO_MAP_UINT_BOOL: `input_dict_value` must be an PyBool.";
constexpr const char kMapTooLarge[] =
    "[Binary_Polynomial_Typemap] MAP_UINT_BOOL_TO_PY_DICT: map size not valid in python";

// Owns one reference and drops it on every way out.
struct Ref {
  explicit Ref(PyObject* object) : object(object) {}
  ~Ref() { Py_XDECREF(object); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  PyObject* release() {
    PyObject* result = object;
    object = nullptr;
    return result;
  }
  PyObject* object;
};

// The dict of the copied fixed variables.
PyObject* EntriesToDict(const ResultCopy<std::pair<uint32_t, bool>>& entries) {
  Ref dict(PyDict_New());
  if (!dict.object) return nullptr;
  for (size_t k = 0; k < entries.size(); ++k) {
    Ref key(PyLong_FromUnsignedLong(entries[k].first));
    if (!key.object) return nullptr;
    if (PyDict_SetItem(dict.object, key.object, entries[k].second ? Py_True : Py_False) < 0) return nullptr;
  }
  return dict.release();
}

}  // namespace

bool DictToConfiguration(PyObject* input, std::map<uint32_t, bool>& out) {
  if (!PyDict_Check(input)) {
    PyErr_SetString(PyExc_TypeError, kNotDict);
    return false;
  }
  out = std::map<uint32_t, bool>();
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t position = 0;
  while (PyDict_Next(input, &position, &key, &value)) {
    if (!PyLong_Check(key)) {
      PyErr_SetString(PyExc_TypeError, kBadKey);
      return false;
    }
    if (!PyBool_Check(value)) {
      PyErr_SetString(PyExc_TypeError, kBadValue);
      return false;
    }
    const long long wide = PyLong_AsLongLong(key);
    // A key outside the signed 64-bit range leaves OverflowError set: refuse it
    // here rather than call the library with an error pending.
    if (wide == -1 && PyErr_Occurred()) return false;
    out.emplace(static_cast<uint32_t>(static_cast<unsigned long long>(wide)), value == Py_True);
  }
  return true;
}

PyObject* FixedVariablesToDict(const std::unordered_map<uint32_t, bool>& fixed) {
  if (fixed.size() > static_cast<size_t>(INT_MAX)) {
    PyErr_SetString(PyExc_OverflowError, kMapTooLarge);
    return nullptr;
  }
  // Every Python object made below can start a collection, whose finalizers
  // can change or delete the map: the dict is built from a copy.
  try {
    ResultCopy<std::pair<uint32_t, bool>> entries(fixed.size());
    for (const auto& entry : fixed) entries.push_back(entry);
    return EntriesToDict(entries);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return nullptr;
  }
}

PyObject* ConstraintTableToList(
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t, double>>& table) {
  Ref list(PyList_New(0));
  if (!list.object) return nullptr;
  for (const auto& [auxiliary, larger, smaller, weight] : table) {
    Ref row(Py_BuildValue("(kkkd)", static_cast<unsigned long>(auxiliary),
                          static_cast<unsigned long>(larger),
                          static_cast<unsigned long>(smaller), weight));
    if (!row.object || PyList_Append(list.object, row.object) < 0) return nullptr;
  }
  return list.release();
}

PyObject* TextToPython(const std::string& text) {
  if (text.size() > static_cast<size_t>(PY_SSIZE_T_MAX)) {
    PyErr_SetString(PyExc_OverflowError, "text result too long for Python");
    return nullptr;
  }
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()),
                              "surrogateescape");
}

void RaiseRuntimeError(const char* message) {
  Ref text(PyUnicode_DecodeUTF8(message, static_cast<Py_ssize_t>(std::strlen(message)),
                                "replace"));
  if (!text.object) return;  // the decoder's own error (memory) stays set
  PyErr_SetObject(PyExc_RuntimeError, text.object);
}

}  // namespace python
}  // namespace oxa
