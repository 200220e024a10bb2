// TermsByLabel: for each variable label, the stored terms of a BinaryPolynomial
// that hold it, so that the terms of one variable are found without walking the
// others.
//
// The lists point into the polynomial's term map, whose entries keep their
// addresses while stored. A term that leaves the map is handed over here and
// kept, marked as gone, so that the lists may still point to it: a removal
// then costs only its own terms, and the lists drop the gone terms all at once
// when they make up a fair share of what the lists hold.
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
  // The stored terms that hold the label, in no particular order.
  std::vector<const Entry*> Find(uint32_t label) const;
  // Makes room for that many more gone terms, so that Bury cannot fail.
  void Reserve(size_t gone);
  // Takes a term that left the map; live_terms is the number still stored.
  // Cannot fail after Reserve.
  void Bury(BinaryPolynomialTermMap::node_type&& node, size_t live_terms);
  // Forgets the label's list, whose terms have all gone.
  void RemoveLabel(uint32_t label) noexcept;

 private:
  static bool Gone(const Entry* entry) { return entry->second.coefficient() == 0.0; }
  // Drops the gone terms from every list and frees them.
  void Purge() noexcept;

  std::unordered_map<uint32_t, std::vector<const Entry*>> entries_;
  std::vector<BinaryPolynomialTermMap::node_type> gone_;
};

}  // namespace oxa
