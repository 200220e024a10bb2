// Hashes of variable lists.
//
// std::hash<std::vector<uint32_t>> keys the term map of BinaryPolynomial: it folds
// the labels in list order with the classic golden-ratio combine step, so equal
// lists hash equally and the values are the same on every platform. The step is
// written out here rather than taken from a hashing library, whose combine step
// differs between versions. fnv1_hash hashes the index lists of the working terms
// of degree reduction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace std {

template <>
struct hash<std::vector<uint32_t>> {
  size_t operator()(const std::vector<uint32_t>& labels) const noexcept {
    uint64_t seed = 0;
    for (const uint32_t label : labels) {
      seed ^= static_cast<uint64_t>(label) + 0x9e3779b9ULL + (seed << 6) + (seed >> 2);
    }
    return static_cast<size_t>(seed);
  }
};

}  // namespace std

// 64-bit FNV-1 (multiply, then xor) over the elements of the list. The start value
// is the lower half of the usual FNV offset basis; stored hashes depend on it.
template <typename T>
unsigned long long fnv1_hash(const std::vector<T>& list) {
  constexpr unsigned long long kStart = 0x84222325ULL;
  constexpr unsigned long long kPrime = 0x100000001b3ULL;
  unsigned long long hash = kStart;
  for (const T& element : list) {
    hash *= kPrime;
    hash ^= static_cast<unsigned long long>(element);
  }
  return hash;
}
