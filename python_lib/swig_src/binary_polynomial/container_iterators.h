// Iterators over the standard containers that Python holds (VectorUint, IsingJ
// and the others). A container iterator points into its container's storage;
// once the container moves or frees its elements, the iterator would read or
// write freed memory. The module therefore gives each container that has live
// iterators a stamp, renews the stamp before any call that can move or free
// elements (or delete the container), and lets an iterator be used only while
// its container still carries the stamp that the iterator was made with.
//
// Every iterator is made over a container object and keeps that object alive;
// it records the container's address and stamp when it is made (or copied) and
// drops its record when it is deleted. The stamps of a container are kept only
// while it has live iterators. Everything here runs with the interpreter's
// global lock held.
#pragma once

#include <cstdint>

namespace oxa {
namespace python {

// Messages of the checks (ValueError for a wrong pairing, RuntimeError for a
// changed container).
extern const char* const kIteratorOfChangedContainer;
extern const char* const kIteratorOfAnotherContainer;
extern const char* const kIteratorsOfDifferentContainers;
extern const char* const kIteratorsOfDifferentKinds;
extern const char* const kIteratorAtEnd;
extern const char* const kIteratorsOutOfOrder;

// A new iterator over `container` (nullptr: none): returns the stamp to keep.
std::uint64_t IteratorMade(const void* container);

// A copy of an iterator over `container` was made; it keeps the same stamp.
void IteratorCopied(const void* container);

// An iterator over `container` is deleted.
void IteratorGone(const void* container);

// `container` is about to move or free elements, or to be deleted: its
// iterators made until now are no longer good.
void ContainerChanging(const void* container);

// Whether an iterator made over `container` with `stamp` may still be used.
bool IteratorGood(const void* container, std::uint64_t stamp);

}  // namespace python
}  // namespace oxa
