// NeighbourLists: for each position of a preprocessor run, its neighbours (the
// positions it has a coupling with) and the couplings, ascending by position,
// all in one block of memory.
//
// The lists are laid out back to back with the capacities given at Reset. A
// list that outgrows its place moves to the end of the block, which grows as a
// vector does; the place it left is not reused within the run. One large
// block (rather than a vector per position) can be backed by large pages, so
// that laying out a dense run's couplings does not fault every few kilobytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../../support/large_page_allocator.h"

namespace oxa {

class NeighbourLists {
 public:
  struct Neighbour {
    uint32_t position;
    double coupling;
  };

  // Empties every list and lays out one list per entry of capacities, reusing
  // the block's memory when it is large enough.
  void Reset(const std::vector<uint32_t>& capacities);

  Neighbour* begin(uint32_t p) { return block_.data() + lists_[p].offset; }
  Neighbour* end(uint32_t p) { return begin(p) + lists_[p].size; }
  const Neighbour* begin(uint32_t p) const { return block_.data() + lists_[p].offset; }
  const Neighbour* end(uint32_t p) const { return begin(p) + lists_[p].size; }
  size_t size(uint32_t p) const { return lists_[p].size; }

  // Appends at the end of p's list; the caller keeps the list ascending.
  void Append(uint32_t p, Neighbour neighbour);
  // The entry of r in p's list, or nullptr.
  const Neighbour* Find(uint32_t p, uint32_t r) const;
  // Sets the coupling of r in p's list, inserting r in order when it is absent
  // and the value is not zero. May move p's list (and so every list's memory).
  void Set(uint32_t p, uint32_t r, double value);
  // Replaces p's list by the given ascending one; may move the lists as Set.
  void Assign(uint32_t p, const std::vector<Neighbour>& list);
  // Removes the entries for which remove(entry) holds, keeping the order.
  template <class Remove>
  void EraseIf(uint32_t p, Remove&& remove) {
    Neighbour* const first = begin(p);
    Neighbour* const last = end(p);
    Neighbour* kept = first;
    for (Neighbour* it = first; it != last; ++it) {
      if (!remove(*it)) *kept++ = *it;
    }
    lists_[p].size = static_cast<uint32_t>(kept - first);
  }

 private:
  struct List {
    size_t offset;
    uint32_t size;
    uint32_t capacity;
  };
  // Moves p's list to the end of the block with room for capacity entries.
  void Move(uint32_t p, uint32_t capacity);

  std::vector<List> lists_;
  std::vector<Neighbour, LargePageAllocator<Neighbour>> block_;
};

}  // namespace oxa
