// PositionSet: insertion, removal and the ordered searches over the levels.
#include "binary_polynomial/preprocessing/position_set.h"

namespace oxa {
namespace {

inline size_t Words(size_t bits) { return (bits + 63) / 64; }

}  // namespace

// Levels are added until one fits in a single word: n = 5000 gives 79 words, then 2, then 1. n = 0
// still gets one word, so Contains(0) and the searches have a word to read.
PositionSet::PositionSet(size_t n) : n_(n) {
  size_t bits = n;
  do {
    levels_.emplace_back(Words(bits) == 0 ? 1 : Words(bits), 0);
    bits = levels_.back().size();
  } while (bits > 1);
}

// A word that already had a bit set is already marked on every level above, so the walk up stops
// there.
void PositionSet::Insert(size_t p) {
  for (auto& level : levels_) {
    uint64_t& word = level[p >> 6];
    const bool was_empty = word == 0;
    word |= uint64_t{1} << (p & 63);
    if (!was_empty) return;
    p >>= 6;
  }
}

// Only a word that has just become zero clears its bit one level up.
void PositionSet::Erase(size_t p) {
  for (auto& level : levels_) {
    uint64_t& word = level[p >> 6];
    word &= ~(uint64_t{1} << (p & 63));
    if (word != 0) return;
    p >>= 6;
  }
}

int64_t PositionSet::NextAt(size_t level, size_t p) const {
  const std::vector<uint64_t>& words = levels_[level];
  const size_t w = p >> 6;
  if (w >= words.size()) return -1;
  // Keeps the bits at or after p within word w. When none are left, the level above gives the next
  // non-empty word after w, and the lowest bit of that word is the answer.
  const uint64_t bits = words[w] & (~uint64_t{0} << (p & 63));
  if (bits != 0) return static_cast<int64_t>((w << 6) + __builtin_ctzll(bits));
  if (level + 1 == levels_.size()) return -1;  // the top level is one word
  const int64_t next_word = NextAt(level + 1, w + 1);
  if (next_word < 0) return -1;
  return (next_word << 6) + __builtin_ctzll(words[static_cast<size_t>(next_word)]);
}

int64_t PositionSet::PrevAt(size_t level, size_t p) const {
  // The largest member below p.
  if (p == 0) return -1;
  const std::vector<uint64_t>& words = levels_[level];
  const size_t last = p - 1;
  const size_t w = last >> 6;
  // Keeps bits 0 to (last & 63); the case of 63 is split off because shifting a 64-bit value by 64
  // is undefined.
  const uint64_t mask = (last & 63) == 63 ? ~uint64_t{0} : ((uint64_t{1} << ((last & 63) + 1)) - 1);
  const uint64_t bits = words[w] & mask;
  if (bits != 0) return static_cast<int64_t>((w << 6) + 63 - __builtin_clzll(bits));
  if (level + 1 == levels_.size()) return -1;
  // The level above gives the largest non-empty word below w, and the highest bit of that word is
  // the answer.
  const int64_t prev_word = PrevAt(level + 1, w);
  if (prev_word < 0) return -1;
  return (prev_word << 6) + 63 - __builtin_clzll(words[static_cast<size_t>(prev_word)]);
}

int64_t PositionSet::Next(size_t p) const { return p >= n_ ? -1 : NextAt(0, p); }

// A p at or beyond n is clamped to n, so Prev(n) gives the largest member.
int64_t PositionSet::Prev(size_t p) const { return PrevAt(0, p < n_ ? p : n_); }

std::vector<uint32_t> PositionSet::Members() const {
  std::vector<uint32_t> members;
  const std::vector<uint64_t>& words = levels_[0];
  for (size_t w = 0; w < words.size(); ++w) {
    // bits & (bits - 1) clears the lowest set bit, so each member is visited once, in ascending
    // order.
    for (uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
      members.push_back(static_cast<uint32_t>((w << 6) + __builtin_ctzll(bits)));
    }
  }
  return members;
}

}  // namespace oxa
