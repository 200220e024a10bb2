// NeighbourLists: for each position of a preprocessor run, its neighbours (the
// positions it has a coupling with) and the couplings, ascending by position,
// all in one block of memory.
//
// The lists are laid out back to back with the capacities given at Reset. A
// list that outgrows its place moves to the end of the block, whose memory
// grows by doubling; the place it left is not reused within the run. One large
// block (rather than a vector per position) lets the operating system back it
// with large pages, so that touching the memory of a dense run's couplings
// does not cost a page fault every few kilobytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oxa {

class NeighbourLists {
 public:
  struct Neighbour {
    uint32_t position;
    double coupling;
  };

  NeighbourLists() = default;
  ~NeighbourLists();
  NeighbourLists(const NeighbourLists& other);
  NeighbourLists& operator=(const NeighbourLists& other);
  NeighbourLists(NeighbourLists&& other) noexcept;
  NeighbourLists& operator=(NeighbourLists&& other) noexcept;

  // Empties every list and lays out one list per entry of capacities, reusing
  // the block when it is large enough.
  void Reset(const std::vector<uint32_t>& capacities);

  Neighbour* begin(uint32_t p) { return block_ + lists_[p].offset; }
  Neighbour* end(uint32_t p) { return block_ + lists_[p].offset + lists_[p].size; }
  const Neighbour* begin(uint32_t p) const { return block_ + lists_[p].offset; }
  const Neighbour* end(uint32_t p) const { return block_ + lists_[p].offset + lists_[p].size; }
  size_t size(uint32_t p) const { return lists_[p].size; }

  // Appends at the end of p's list; the caller keeps the list ascending.
  void Append(uint32_t p, Neighbour neighbour);
  // The entry of r in p's list, or nullptr.
  const Neighbour* Find(uint32_t p, uint32_t r) const;
  // Sets the coupling of r in p's list, inserting r in order when it is absent
  // and the value is not zero.
  void Set(uint32_t p, uint32_t r, double value);
  // Replaces p's list by the given ascending one.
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
  // Makes the block hold at least count entries, keeping the used ones.
  void Reserve(size_t count);

  std::vector<List> lists_;
  Neighbour* block_ = nullptr;
  size_t block_capacity_ = 0;  // entries
  size_t used_ = 0;            // entries laid out so far
};

}  // namespace oxa
