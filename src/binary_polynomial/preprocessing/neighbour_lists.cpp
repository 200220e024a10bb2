// NeighbourLists: the layout of the lists and the edits that can move a list.
#include "binary_polynomial/preprocessing/neighbour_lists.h"

#include <algorithm>
#include <cstring>

namespace oxa {
namespace {

// Orders a list entry against a bare position for std::lower_bound; the searches using it depend
// on every list being kept in ascending position order.
bool Before(const NeighbourLists::Neighbour& neighbour, uint32_t position) {
  return neighbour.position < position;
}

}  // namespace

// Offsets are the running sum of the capacities: capacities {2, 0, 3} give offsets 0, 2, 2 and a
// block of 5 entries, with every size set to 0.
void NeighbourLists::Reset(const std::vector<uint32_t>& capacities) {
  size_t total = 0;
  lists_.resize(capacities.size());
  for (size_t p = 0; p < capacities.size(); ++p) {
    lists_[p] = {total, 0, capacities[p]};
    total += capacities[p];
  }
  block_.clear();
  block_.resize(total);
}

void NeighbourLists::Append(uint32_t p, Neighbour neighbour) {
  // A full list moves to the end of the block with double its room, and at least 4: capacity 0
  // becomes 4, and 4 becomes 8.
  if (lists_[p].size == lists_[p].capacity) Move(p, std::max<uint32_t>(4, lists_[p].capacity * 2));
  block_[lists_[p].offset + lists_[p].size++] = neighbour;
}

const NeighbourLists::Neighbour* NeighbourLists::Find(uint32_t p, uint32_t r) const {
  const Neighbour* const last = end(p);
  const Neighbour* const it = std::lower_bound(begin(p), last, r, Before);
  return it != last && it->position == r ? it : nullptr;
}

void NeighbourLists::Set(uint32_t p, uint32_t r, double value) {
  Neighbour* const last = end(p);
  Neighbour* const it = std::lower_bound(begin(p), last, r, Before);
  if (it != last && it->position == r) {
    it->coupling = value;
    return;
  }
  // An absent r with a zero value adds nothing. A present r set to zero keeps its entry, holding
  // 0.0.
  if (value == 0.0) return;
  // The index is taken before Move, which can reallocate the block and leave begin(p) and it
  // pointing at freed memory.
  const size_t index = static_cast<size_t>(it - begin(p));
  if (lists_[p].size == lists_[p].capacity) Move(p, std::max<uint32_t>(4, lists_[p].capacity * 2));
  Neighbour* const first = begin(p);
  // The range shifts one entry up within the list and overlaps itself, so memmove and not memcpy.
  std::memmove(first + index + 1, first + index, (lists_[p].size - index) * sizeof(Neighbour));
  first[index] = {r, value};
  ++lists_[p].size;
}

void NeighbourLists::Assign(uint32_t p, const std::vector<Neighbour>& list) {
  if (list.size() > lists_[p].capacity) Move(p, static_cast<uint32_t>(list.size()));
  std::copy(list.begin(), list.end(), begin(p));
  lists_[p].size = static_cast<uint32_t>(list.size());
}

void NeighbourLists::Move(uint32_t p, uint32_t capacity) {
  // Copying by index after the resize keeps the source valid when the block reallocates; the old
  // place stays in the block, unused.
  const size_t offset = block_.size();
  block_.resize(offset + capacity);
  List& list = lists_[p];
  std::copy(block_.begin() + static_cast<std::ptrdiff_t>(list.offset),
            block_.begin() + static_cast<std::ptrdiff_t>(list.offset + list.size),
            block_.begin() + static_cast<std::ptrdiff_t>(offset));
  list.offset = offset;
  list.capacity = capacity;
}

}  // namespace oxa
