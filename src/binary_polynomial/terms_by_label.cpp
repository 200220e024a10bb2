// The per-label lists of the stored terms of a BinaryPolynomial.
#include "binary_polynomial/terms_by_label.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace oxa {

TermsByLabel::TermsByLabel(const BinaryPolynomialTermMap& terms,
                           const std::map<uint32_t, size_t>& counts) {
  entries_.reserve(counts.size());
  for (const auto& [label, count] : counts) entries_[label].reserve(count);
  for (const Entry& entry : terms) {
    for (const uint32_t label : entry.first) entries_.find(label)->second.push_back(&entry);
  }
}

void TermsByLabel::Add(const Entry& entry) {
  for (const uint32_t label : entry.first) entries_[label].push_back(&entry);
}

void TermsByLabel::Remove(const Entry& entry) noexcept {
  for (const uint32_t label : entry.first) {
    const auto list = entries_.find(label);
    if (list == entries_.end()) continue;
    std::vector<const Entry*>& held = list->second;
    // The order within a list means nothing, so the last entry fills the gap.
    const auto position = std::find(held.rbegin(), held.rend(), &entry);
    if (position == held.rend()) continue;
    *position = held.back();
    held.pop_back();
    if (held.empty()) entries_.erase(list);
  }
}

void TermsByLabel::RemoveTerms(uint32_t label, const std::vector<uint32_t>& neighbours) noexcept {
  for (const uint32_t neighbour : neighbours) {
    const auto list = entries_.find(neighbour);
    if (list == entries_.end()) continue;
    std::vector<const Entry*>& held = list->second;
    held.erase(std::remove_if(held.begin(), held.end(),
                              [label](const Entry* entry) {
                                return std::binary_search(entry->first.begin(),
                                                          entry->first.end(), label);
                              }),
               held.end());
    if (held.empty()) entries_.erase(list);
  }
  entries_.erase(label);
}

const std::vector<const TermsByLabel::Entry*>* TermsByLabel::Find(uint32_t label) const {
  const auto list = entries_.find(label);
  return list == entries_.end() ? nullptr : &list->second;
}

}  // namespace oxa
