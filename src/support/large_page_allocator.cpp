// LargePageAllocator: mapping and releasing the memory.
#include "support/large_page_allocator.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace oxa {
namespace util {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;

// The size actually mapped for a request of bytes.
size_t Mapped(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

}  // namespace

void* AllocateLargePages(size_t bytes) {
#if defined(__linux__)
  if (bytes >= kLargePage) {
    void* memory =
        mmap(nullptr, Mapped(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    madvise(memory, Mapped(bytes), MADV_HUGEPAGE);  // advice only: a refusal changes nothing
    return memory;
  }
#endif
  return ::operator new(bytes);
}

void FreeLargePages(void* memory, size_t bytes) {
  if (memory == nullptr) return;
#if defined(__linux__)
  if (bytes >= kLargePage) {
    munmap(memory, Mapped(bytes));
    return;
  }
#endif
  ::operator delete(memory);
}

}  // namespace util
}  // namespace oxa
