#include "container_iterators.h"

#include <cstddef>
#include <unordered_map>

namespace oxa {
namespace python {

const char* const kIteratorOfChangedContainer =
    "The container of this iterator changed after the iterator was made.";
const char* const kIteratorOfAnotherContainer = "The iterator does not belong to this container.";
const char* const kIteratorsOfDifferentContainers = "The iterators belong to different containers.";
const char* const kIteratorsOfDifferentKinds = "The iterators are of different kinds.";
const char* const kIteratorAtEnd = "The iterator is at the end of its container.";
const char* const kIteratorsOutOfOrder = "The iterators do not delimit a range of this container.";

namespace {

struct Stamp {
  std::uint64_t value;
  std::size_t iterators;
};

// Stamps of the containers that have live iterators, by container address.
// Stamps are never reused, so a container made later at a freed container's
// address never carries an old iterator's stamp.
std::unordered_map<const void*, Stamp>& Stamps() {
  static auto* const stamps = new std::unordered_map<const void*, Stamp>();
  return *stamps;
}

std::uint64_t NextStamp() {
  static std::uint64_t last = 0;
  return ++last;
}

}  // namespace

std::uint64_t IteratorMade(const void* container) {
  if (container == nullptr) return 0;
  auto inserted = Stamps().try_emplace(container, Stamp{0, 0});
  if (inserted.second) inserted.first->second.value = NextStamp();
  ++inserted.first->second.iterators;
  return inserted.first->second.value;
}

void IteratorCopied(const void* container) {
  if (container == nullptr) return;
  auto found = Stamps().find(container);
  if (found != Stamps().end()) ++found->second.iterators;
}

void IteratorGone(const void* container) {
  if (container == nullptr) return;
  auto found = Stamps().find(container);
  if (found != Stamps().end() && --found->second.iterators == 0) Stamps().erase(found);
}

void ContainerChanging(const void* container) {
  if (container == nullptr) return;
  auto found = Stamps().find(container);
  if (found != Stamps().end()) found->second.value = NextStamp();
}

bool IteratorGood(const void* container, std::uint64_t stamp) {
  if (container == nullptr) return false;
  auto found = Stamps().find(container);
  return found != Stamps().end() && found->second.value == stamp;
}

}  // namespace python
}  // namespace oxa
