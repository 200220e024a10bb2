// TermsByLabel: for each variable label, the stored terms of a BinaryPolynomial
// that hold it, so that the terms of one variable are found without walking the
// others.
//
// It points into the polynomial's term map, whose entries keep their addresses
// until they are erased; the polynomial tells it of every entry it stores or
// erases while it exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "binary_polynomial.h"

namespace oxa {

class TermsByLabel {
 public:
  using Entry = BinaryPolynomialTermMap::value_type;

  // Indexes every term of the map; counts gives the number of terms of each
  // label, so that every list is made at its size.
  TermsByLabel(const BinaryPolynomialTermMap& terms, const std::map<uint32_t, size_t>& counts);

  void Add(const Entry& entry);
  // Forgets the entry under each of its labels; each look-up walks that
  // label's list.
  void Remove(const Entry& entry) noexcept;
  // Forgets every entry that holds label, before they are erased: the label's
  // list, and those entries in the lists of neighbours, which must hold every
  // other label of them. One pass over each of those lists.
  void RemoveTerms(uint32_t label, const std::vector<uint32_t>& neighbours) noexcept;
  // The entries that hold the label (nullptr when none), in no particular order.
  const std::vector<const Entry*>* Find(uint32_t label) const;

 private:
  std::unordered_map<uint32_t, std::vector<const Entry*>> entries_;
};

}  // namespace oxa
