// What a call's result is made of, copied out of the library's container
// before the result's first Python object is made: making one can start a
// garbage collection, whose finalizers (any Python code) can change or delete
// the container. The result is then built from the copy alone.
//
//   ResultCopy<uint32_t> keys(map.size());   // throws std::bad_alloc
//   for (const auto& element : map) keys.push_back(element.first);
//   PyObject* list = PyList_New(keys.size());  // the map is not read again
//
// The first few items stay on the stack, so that a small result costs no
// allocation.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace oxa {
namespace python {

template <class Item, std::size_t kInline = 32>
class ResultCopy {
  static_assert(std::is_trivially_copy_constructible<Item>::value &&
                    std::is_trivially_destructible<Item>::value,
                "items are copied into raw storage and never destroyed");

 public:
  // Room for `capacity` items.
  explicit ResultCopy(std::size_t capacity)
      : items_(capacity <= kInline ? reinterpret_cast<Item*>(inline_)
                                   : static_cast<Item*>(::operator new(capacity * sizeof(Item)))) {}
  ~ResultCopy() {
    if (items_ != reinterpret_cast<Item*>(inline_)) ::operator delete(items_);
  }
  ResultCopy(const ResultCopy&) = delete;
  ResultCopy& operator=(const ResultCopy&) = delete;

  // Within the capacity given.
  void push_back(const Item& item) { new (items_ + size_++) Item(item); }

  std::size_t size() const { return size_; }
  const Item& operator[](std::size_t k) const { return items_[k]; }

 private:
  alignas(Item) unsigned char inline_[kInline * sizeof(Item)];
  Item* items_;
  std::size_t size_ = 0;
};

}  // namespace python
}  // namespace oxa
