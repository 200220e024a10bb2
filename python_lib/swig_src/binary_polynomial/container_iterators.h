// Iterators over the standard containers that Python holds (VectorUint, IsingJ
// and the others). A container iterator points into its container's storage;
// once the container moves or frees an element that the iterator can still
// reach, the iterator would read or write freed memory. The module therefore
// links every live iterator to its container, and each call that moves or
// frees elements (or deletes the container) marks the iterators it affects;
// a marked iterator is never used again.
//
// What an iterator can reach: a vector iterator walks its container's indexes
// below its reach, the container's size when the iterator was made (a forward
// one up to its end, a reverse one back up to its start); a change at an index
// at or above the reach leaves it good. A map iterator walks nodes, all of
// which stay in place when keys are added; it is affected when the node of its
// position (for a reverse one, the node after its element) is erased. One
// whose start, the node it walks back to, is erased walks back to the map's
// start from then on.
//
// Every iterator is made over a container object and keeps that object alive.
// Everything here runs with the interpreter's global lock held.
#pragma once

#include <cstddef>

namespace oxa {
namespace python {

// Messages of the checks (ValueError for a wrong pairing, RuntimeError for a
// changed container, and for a distance that neither iterator walks).
extern const char* const kIteratorOfChangedContainer;
extern const char* const kIteratorOfAnotherContainer;
extern const char* const kIteratorsOfDifferentContainers;
extern const char* const kIteratorsOfDifferentKinds;
extern const char* const kIteratorAtEnd;
extern const char* const kIteratorsOutOfOrder;
extern const char* const kIteratorsOutOfReach;

struct IteratorList;

// One iterator's link to its container, a member of the iterator `owner`. A
// link is good from Attach until a change of its container affects it; a link
// never attached is not good. A copy is linked to the same container with the
// same reach.
class IteratorLink {
 public:
  explicit IteratorLink(void* owner) : owner_(owner) {}
  IteratorLink(const IteratorLink& other, void* owner);
  IteratorLink(const IteratorLink&) = delete;
  IteratorLink& operator=(const IteratorLink&) = delete;
  ~IteratorLink();

  // Links the iterator to `container`, whose elements it can reach below
  // index `reach` (vectors; ignored for maps).
  void Attach(const void* container, std::size_t reach);

  bool good() const { return list_ != nullptr; }
  const void* container() const { return container_; }

 private:
  friend struct IteratorList;
  friend void StaleFrom(const void*, std::size_t);
  friend void StaleIf(const void*, bool (*)(void*, const void*), const void*);
  void Join(IteratorList* list);
  void Leave();

  void* owner_;
  const void* container_ = nullptr;
  std::size_t reach_ = 0;
  IteratorList* list_ = nullptr;   // null once the iterator is no longer good
  IteratorLink* previous_ = nullptr;
  IteratorLink* next_ = nullptr;
};

// Whether `container` has good iterators.
bool HasIterators(const void* container);

// Marks the iterators of `container` that can reach index `from` or above
// (vectors; 0 marks every iterator that reaches an element).
void StaleFrom(const void* container, std::size_t from);

// Marks the iterators of `container` for which `affected(owner, context)`
// holds (`owner` as given to their links).
void StaleIf(const void* container, bool (*affected)(void* owner, const void* context),
             const void* context);

// Marks every iterator of `container`: its elements moved to another
// container, its storage was replaced, or it is about to be deleted.
void StaleAll(const void* container);

}  // namespace python
}  // namespace oxa
