// LabelSet: a set of uint32_t labels in one flat table with open addressing.
//
// Four bytes a slot and a load kept between 7/16 and 7/8, so a label costs 4.6
// to 9.2 bytes, where a node-based set costs 40 or more. Labels are only added
// and looked up; Clear releases the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace oxa {

class LabelSet {
 public:
  bool Contains(uint32_t label) const;
  // Adds the label; a failed allocation leaves the set as it was.
  void Insert(uint32_t label);
  size_t Size() const { return count_ + (holds_marker_ ? 1 : 0); }
  void Clear();

 private:
  // Marks an empty slot; the label with this value is held by a flag instead.
  static constexpr uint32_t kEmptySlot = std::numeric_limits<uint32_t>::max();

  size_t SlotOf(uint32_t label) const;
  void Grow();

  std::vector<uint32_t> slots_;  // empty, or a power of two of them
  size_t count_ = 0;             // labels in slots_
  bool holds_marker_ = false;
};

}  // namespace oxa
