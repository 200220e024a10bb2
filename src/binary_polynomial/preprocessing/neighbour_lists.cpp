// NeighbourLists: the block of memory, the layout of the lists and the edits
// that can move a list.
#include "binary_polynomial/preprocessing/neighbour_lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace oxa {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kSmallPage = size_t{4} << 10;

// Memory for count entries: on Linux mapped directly and, from one large page
// up, marked as a candidate for large pages; elsewhere from the heap.
NeighbourLists::Neighbour* AllocateBlock(size_t count, size_t& bytes) {
  bytes = std::max<size_t>(count, 1) * sizeof(NeighbourLists::Neighbour);
#if defined(__linux__)
  const size_t unit = bytes >= kLargePage ? kLargePage : kSmallPage;
  bytes = (bytes + unit - 1) / unit * unit;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  if (unit == kLargePage) madvise(memory, bytes, MADV_HUGEPAGE);  // advice only
#else
  void* memory = std::malloc(bytes);
  if (memory == nullptr) throw std::bad_alloc();
#endif
  return static_cast<NeighbourLists::Neighbour*>(memory);
}

void FreeBlock(NeighbourLists::Neighbour* block, size_t capacity) {
  if (block == nullptr) return;
#if defined(__linux__)
  munmap(block, capacity * sizeof(NeighbourLists::Neighbour));
#else
  (void)capacity;
  std::free(block);
#endif
}

}  // namespace

NeighbourLists::~NeighbourLists() { FreeBlock(block_, block_capacity_); }

NeighbourLists::NeighbourLists(const NeighbourLists& other) : lists_(other.lists_) {
  Reserve(other.used_);
  if (other.used_ != 0) std::memcpy(block_, other.block_, other.used_ * sizeof(Neighbour));
  used_ = other.used_;
}

NeighbourLists& NeighbourLists::operator=(const NeighbourLists& other) {
  if (this != &other) {
    NeighbourLists copy(other);
    *this = std::move(copy);
  }
  return *this;
}

NeighbourLists::NeighbourLists(NeighbourLists&& other) noexcept
    : lists_(std::move(other.lists_)),
      block_(std::exchange(other.block_, nullptr)),
      block_capacity_(std::exchange(other.block_capacity_, 0)),
      used_(std::exchange(other.used_, 0)) {}

NeighbourLists& NeighbourLists::operator=(NeighbourLists&& other) noexcept {
  if (this != &other) {
    FreeBlock(block_, block_capacity_);
    lists_ = std::move(other.lists_);
    block_ = std::exchange(other.block_, nullptr);
    block_capacity_ = std::exchange(other.block_capacity_, 0);
    used_ = std::exchange(other.used_, 0);
  }
  return *this;
}

void NeighbourLists::Reserve(size_t count) {
  if (count <= block_capacity_ && block_ != nullptr) return;
  size_t bytes = 0;
  Neighbour* const block = AllocateBlock(std::max(count, block_capacity_ * 2), bytes);
  if (used_ != 0) std::memcpy(block, block_, used_ * sizeof(Neighbour));
  FreeBlock(block_, block_capacity_);
  block_ = block;
  block_capacity_ = bytes / sizeof(Neighbour);
}

void NeighbourLists::Reset(const std::vector<uint32_t>& capacities) {
  size_t total = 0;
  for (const uint32_t capacity : capacities) total += capacity;
  used_ = 0;
  if (total > block_capacity_ || block_ == nullptr) {
    FreeBlock(block_, block_capacity_);
    block_ = nullptr;
    block_capacity_ = 0;
    Reserve(total);
  }
  lists_.resize(capacities.size());
  for (size_t p = 0; p < capacities.size(); ++p) {
    lists_[p] = {used_, 0, capacities[p]};
    used_ += capacities[p];
  }
}

void NeighbourLists::Append(uint32_t p, Neighbour neighbour) {
  List& list = lists_[p];
  if (list.size == list.capacity) Move(p, std::max<uint32_t>(4, list.capacity * 2));
  block_[lists_[p].offset + lists_[p].size++] = neighbour;
}

const NeighbourLists::Neighbour* NeighbourLists::Find(uint32_t p, uint32_t r) const {
  const Neighbour* const first = begin(p);
  const Neighbour* const last = end(p);
  const Neighbour* it = std::lower_bound(
      first, last, r, [](const Neighbour& n, uint32_t position) { return n.position < position; });
  return it != last && it->position == r ? it : nullptr;
}

void NeighbourLists::Set(uint32_t p, uint32_t r, double value) {
  Neighbour* first = begin(p);
  Neighbour* last = end(p);
  Neighbour* it = std::lower_bound(
      first, last, r, [](const Neighbour& n, uint32_t position) { return n.position < position; });
  if (it != last && it->position == r) {
    it->coupling = value;
    return;
  }
  if (value == 0.0) return;
  const size_t index = static_cast<size_t>(it - first);
  if (lists_[p].size == lists_[p].capacity) Move(p, std::max<uint32_t>(4, lists_[p].capacity * 2));
  first = begin(p);
  std::memmove(first + index + 1, first + index, (lists_[p].size - index) * sizeof(Neighbour));
  first[index] = {r, value};
  ++lists_[p].size;
}

void NeighbourLists::Assign(uint32_t p, const std::vector<Neighbour>& list) {
  if (list.size() > lists_[p].capacity) Move(p, static_cast<uint32_t>(list.size()));
  if (!list.empty()) std::memcpy(begin(p), list.data(), list.size() * sizeof(Neighbour));
  lists_[p].size = static_cast<uint32_t>(list.size());
}

void NeighbourLists::Move(uint32_t p, uint32_t capacity) {
  Reserve(used_ + capacity);
  List& list = lists_[p];
  if (list.size != 0) std::memcpy(block_ + used_, block_ + list.offset, list.size * sizeof(Neighbour));
  list.offset = used_;
  list.capacity = capacity;
  used_ += capacity;
}

}  // namespace oxa
