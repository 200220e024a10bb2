#include "container_iterators.h"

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
const char* const kIteratorsOutOfReach = "The iterators cannot reach each other within the bounds they walk.";

// The good iterators of one container, linked through the iterators
// themselves, so that joining and leaving cost no lookup. A container has an
// entry only while it has good iterators.
struct IteratorList {
  const void* container = nullptr;
  IteratorLink* first = nullptr;

  // Unlinks (and so marks) the iterators for which `affected` holds.
  template <class Affected>
  void Stale(Affected affected) {
    for (IteratorLink* link = first; link != nullptr;) {
      IteratorLink* next = link->next_;   // Leave may free this list: read nothing after it
      if (affected(*link)) link->Leave();
      link = next;
    }
  }
};

namespace {

// Entries stay at their address while the table grows, so links can point at
// them.
std::unordered_map<const void*, IteratorList>& Lists() {
  static auto* const lists = new std::unordered_map<const void*, IteratorList>();
  return *lists;
}

}  // namespace

IteratorLink::IteratorLink(const IteratorLink& other, void* owner)
    : owner_(owner), container_(other.container_), reach_(other.reach_) {
  if (other.list_ != nullptr) Join(other.list_);
}

IteratorLink::~IteratorLink() { Leave(); }

void IteratorLink::Attach(const void* container, std::size_t reach) {
  Leave();
  container_ = container;
  reach_ = reach;
  if (container == nullptr) return;
  IteratorList& list = Lists()[container];
  list.container = container;
  Join(&list);
}

void IteratorLink::Join(IteratorList* list) {
  list_ = list;
  previous_ = nullptr;
  next_ = list->first;
  if (next_ != nullptr) next_->previous_ = this;
  list->first = this;
}

void IteratorLink::Leave() {
  if (list_ == nullptr) return;
  if (previous_ != nullptr) previous_->next_ = next_;
  else list_->first = next_;
  if (next_ != nullptr) next_->previous_ = previous_;
  if (list_->first == nullptr) Lists().erase(list_->container);
  list_ = nullptr;
  previous_ = next_ = nullptr;
}

bool HasIterators(const void* container) {
  return !Lists().empty() && Lists().count(container) != 0;
}

void StaleFrom(const void* container, std::size_t from) {
  auto found = Lists().find(container);
  if (found != Lists().end()) found->second.Stale([from](const IteratorLink& link) { return link.reach_ > from; });
}

void StaleIf(const void* container, bool (*affected)(void* owner, const void* context),
             const void* context) {
  auto found = Lists().find(container);
  if (found != Lists().end()) {
    found->second.Stale([=](const IteratorLink& link) { return affected(link.owner_, context); });
  }
}

void StaleAll(const void* container) {
  auto found = Lists().find(container);
  if (found != Lists().end()) found->second.Stale([](const IteratorLink&) { return true; });
}

}  // namespace python
}  // namespace oxa
