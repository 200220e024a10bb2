// LabelSet: linear probing over a power-of-two table, Fibonacci hashing.
#include "binary_polynomial/label_set.h"

#include <utility>

namespace oxa {

size_t LabelSet::SlotOf(uint32_t label) const {
  // Multiplying by 2^32 / golden ratio spreads runs of labels over the table.
  const size_t mask = slots_.size() - 1;
  size_t slot = static_cast<size_t>((static_cast<uint64_t>(label) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  while (slots_[slot] != kEmptySlot && slots_[slot] != label) slot = (slot + 1) & mask;
  return slot;
}

bool LabelSet::Contains(uint32_t label) const {
  if (label == kEmptySlot) return holds_marker_;
  if (slots_.empty()) return false;
  return slots_[SlotOf(label)] == label;
}

void LabelSet::Insert(uint32_t label) {
  if (label == kEmptySlot) {
    holds_marker_ = true;
    return;
  }
  if ((count_ + 1) * 8 > slots_.size() * 7) Grow();
  const size_t slot = SlotOf(label);
  if (slots_[slot] == label) return;
  slots_[slot] = label;
  ++count_;
}

void LabelSet::Grow() {
  // Built aside and swapped in, so a failed allocation changes nothing.
  LabelSet larger;
  larger.slots_.assign(slots_.empty() ? 16 : 2 * slots_.size(), kEmptySlot);
  for (const uint32_t label : slots_) {
    if (label != kEmptySlot) larger.slots_[larger.SlotOf(label)] = label;
  }
  slots_.swap(larger.slots_);
}

void LabelSet::Clear() {
  std::vector<uint32_t>().swap(slots_);
  count_ = 0;
  holds_marker_ = false;
}

}  // namespace oxa
