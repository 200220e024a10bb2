// LabelLinks: many singly linked lists of labels in one pool of 8-byte links.
//
// A list is named by the index of its first link (kEnd for an empty list); the
// owner keeps that index. Freed links are reused before the pool grows, and the
// pool grows by a quarter at a time, so it holds little more than the links in
// use. The pool knows nothing about what a label means: an owner whose entries
// can go away without a search for their link leaves such links in place and
// frees them when a walk of the list finds them out of date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace oxa {

class LabelLinks {
 public:
  static constexpr uint32_t kEnd = std::numeric_limits<uint32_t>::max();

  struct Link {
    uint32_t label;
    uint32_t next;
  };

  LabelLinks() = default;
  LabelLinks(const LabelLinks&) = default;
  LabelLinks& operator=(const LabelLinks&) = default;
  // A moved-from pool is empty.
  LabelLinks(LabelLinks&& other) noexcept;
  LabelLinks& operator=(LabelLinks&& other) noexcept;
  ~LabelLinks() = default;

  // Puts a link holding the label in front of the list that starts at head and
  // returns the new first index. On a failed allocation the pool is unchanged.
  uint32_t Prepend(uint32_t label, uint32_t head);
  // Room for this many links in all, allocated at once.
  void Reserve(size_t links) { links_.reserve(links); }
  const Link& at(uint32_t index) const { return links_[index]; }
  // Frees the link and returns the index of the one that followed it.
  uint32_t Release(uint32_t index);

  // Links allocated, free ones included: what the pool occupies.
  size_t slots() const { return links_.size(); }
  // Frees every link and the pool's memory.
  void Clear();

 private:
  std::vector<Link> links_;
  uint32_t free_ = kEnd;  // first free link; free links are chained through next
};

}  // namespace oxa
