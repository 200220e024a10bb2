// LargePageAllocator: a standard allocator for the few large arrays whose
// memory a run touches all at once (the couplings of a dense model). From one
// large page (2 MiB) up it maps the memory directly and advises the system to
// back it with large pages, which spares a page fault every 4 KiB; smaller
// requests, and every request off Linux, go to operator new.
#pragma once

#include <cstddef>

namespace oxa {
namespace util {

// Raw memory of at least bytes bytes; throws std::bad_alloc.
void* AllocateLargePages(size_t bytes);
// Releases memory from AllocateLargePages with the same size.
void FreeLargePages(void* memory, size_t bytes);

}  // namespace util

template <class T>
class LargePageAllocator {
 public:
  using value_type = T;

  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) {}  // NOLINT: allocators convert implicitly

  T* allocate(size_t count) { return static_cast<T*>(util::AllocateLargePages(count * sizeof(T))); }
  void deallocate(T* memory, size_t count) { util::FreeLargePages(memory, count * sizeof(T)); }

  template <class U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const LargePageAllocator<U>&) const {
    return false;
  }
};

}  // namespace oxa
