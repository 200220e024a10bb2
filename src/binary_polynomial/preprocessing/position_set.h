// PositionSet: an ordered set of the positions 0..n-1 of a preprocessor run, as
// a bit per position with summary levels above it (a bit per non-empty word of
// the level below), so that the next member at or after a position and the
// last member before one are found in a few word operations at any n.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oxa {

class PositionSet {
 public:
  // An empty set over the positions 0..n-1.
  explicit PositionSet(size_t n = 0);

  size_t Capacity() const { return n_; }
  bool Contains(size_t p) const { return (levels_[0][p >> 6] >> (p & 63)) & 1u; }
  void Insert(size_t p);
  void Erase(size_t p);

  // The smallest member at or after p, or -1.
  int64_t Next(size_t p) const;
  // The largest member below p, or -1.
  int64_t Prev(size_t p) const;

  // Every member, ascending.
  std::vector<uint32_t> Members() const;

 private:
  int64_t NextAt(size_t level, size_t p) const;
  int64_t PrevAt(size_t level, size_t p) const;

  size_t n_;
  // levels_[0] holds a bit per position; levels_[k + 1] a bit per non-zero word
  // of levels_[k]; the last level is a single word.
  std::vector<std::vector<uint64_t>> levels_;
};

}  // namespace oxa
