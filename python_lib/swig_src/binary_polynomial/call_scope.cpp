// References held for the running calls; see call_scope.h.
#include "call_scope.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <vector>

namespace oxa {
namespace python {

std::uint64_t call_holds_made = 0;

namespace {

struct HeldReference {
  PyObject* object;
  const PyThreadState* thread;
  std::uint64_t order;
};

// The references held for the running calls of every thread, oldest first.
std::vector<HeldReference>& Held() {
  static auto* const held = new std::vector<HeldReference>();
  return *held;
}

}  // namespace

void HoldForCall(PyObject* object) {
  try {
    Held().push_back(HeldReference{object, PyThreadState_Get(), call_holds_made});
  } catch (const std::bad_alloc&) {
    return;  // kept for good, see the header
  }
  ++call_holds_made;
}

void ReleaseCallHolds(std::uint64_t mark) {
  const PyThreadState* const thread = PyThreadState_Get();
  std::vector<HeldReference>& held = Held();
  // One at a time, newest first, taken out before it is dropped: dropping a
  // reference can run Python code that calls the module again, which holds and
  // releases references of its own.
  for (;;) {
    auto mine = std::find_if(held.rbegin(), held.rend(), [&](const HeldReference& h) {
      return h.thread == thread && h.order >= mark;
    });
    if (mine == held.rend()) break;
    PyObject* const object = mine->object;
    held.erase(std::next(mine).base());
    Py_DECREF(object);
  }
  if (held.empty()) std::vector<HeldReference>().swap(held);
}

}  // namespace python
}  // namespace oxa
