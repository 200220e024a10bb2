// LabelLinks: the pool of links with its free list and its growth.
#include "binary_polynomial/label_links.h"

#include <new>
#include <utility>

namespace oxa {

LabelLinks::LabelLinks(LabelLinks&& other) noexcept
    : links_(std::move(other.links_)), free_(other.free_) {
  other.links_.clear();
  other.free_ = kEnd;
}

LabelLinks& LabelLinks::operator=(LabelLinks&& other) noexcept {
  if (this != &other) {
    links_ = std::move(other.links_);
    free_ = other.free_;
    other.links_.clear();
    other.free_ = kEnd;
  }
  return *this;
}

uint32_t LabelLinks::Prepend(uint32_t label, uint32_t head) {
  if (free_ != kEnd) {
    const uint32_t index = free_;
    free_ = links_[index].next;
    links_[index] = {label, head};
    return index;
  }
  // kEnd names no link, so the pool stops one short of it.
  if (links_.size() >= kEnd - 1) throw std::bad_alloc();
  if (links_.size() == links_.capacity()) {
    // A quarter more each time rather than double: the spare room stays small
    // beside the links in use, and the copies still cost a constant per link.
    links_.reserve(links_.size() + links_.size() / 4 + 16);
  }
  links_.push_back({label, head});
  return static_cast<uint32_t>(links_.size() - 1);
}

uint32_t LabelLinks::Release(uint32_t index) {
  const uint32_t next = links_[index].next;
  links_[index].next = free_;
  free_ = index;
  return next;
}

void LabelLinks::Clear() {
  std::vector<Link>().swap(links_);
  free_ = kEnd;
}

}  // namespace oxa
