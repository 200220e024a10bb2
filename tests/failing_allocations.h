// Allocation failures on demand, for tests that an operation which runs out of
// memory either finishes or leaves its object as it was.
//
// Include this header in exactly one source file of a test program: it replaces
// the program's global operator new and delete. RunWithFailingAllocations runs
// an operation on copies of a start object with its 1st, 2nd, ... allocation
// failing (and every one after it, until the operation returns) until the
// operation finishes, and checks each failed copy against the start.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

namespace oxa {
namespace testing_allocations {

// Allocations left before they fail; negative: no limit.
inline long allocations_left = -1;

inline void* Allocate(std::size_t size) {
  if (allocations_left == 0) throw std::bad_alloc();
  if (allocations_left > 0) --allocations_left;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace testing_allocations
}  // namespace oxa

// Every form that takes memory from Allocate (the standard library's temporary
// buffers use the no-throw one), and every form that gives it back.
void* operator new(std::size_t size) { return oxa::testing_allocations::Allocate(size); }
void* operator new[](std::size_t size) { return oxa::testing_allocations::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return oxa::testing_allocations::Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// The compiler sees free() on memory from operator new where the deletes are
// inlined; here both go through malloc and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace oxa {

// Runs the operation on copies of start with its 1st, 2nd, ... allocation
// failing until it finishes; after each failure expect_same(copy, start) must
// hold. Returns how many failures were seen. The operation itself runs while
// allocations fail, so it makes no checks: a failed check could not record
// itself, and its std::bad_alloc would pass for the operation's.
template <typename Model>
int RunWithFailingAllocations(const Model& start, const std::function<void(Model&)>& operation,
                              const std::function<void(Model&, const Model&)>& expect_same) {
  for (long allowed = 0;; ++allowed) {
    Model model(start);
    testing_allocations::allocations_left = allowed;
    try {
      operation(model);
      testing_allocations::allocations_left = -1;
      return static_cast<int>(allowed);
    } catch (const std::bad_alloc&) {
      testing_allocations::allocations_left = -1;
      SCOPED_TRACE("failing allocation " + std::to_string(allowed + 1));
      expect_same(model, start);
      if (::testing::Test::HasFailure()) return static_cast<int>(allowed);
    }
  }
}

}  // namespace oxa
