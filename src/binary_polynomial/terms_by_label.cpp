// The per-label lists of the stored terms of a BinaryPolynomial.
#include "binary_polynomial/terms_by_label.h"

#include <algorithm>
#include <utility>

namespace oxa {

namespace {

// The gone terms are dropped once they outnumber this share of the stored
// ones (and a small floor), so that purges cost a fixed amount per removal.
constexpr size_t kGoneShare = 4;
constexpr size_t kGoneFloor = 64;

}  // namespace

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

std::vector<const TermsByLabel::Entry*> TermsByLabel::Find(uint32_t label) const {
  std::vector<const Entry*> found;
  const auto list = entries_.find(label);
  if (list == entries_.end()) return found;
  for (const Entry* entry : list->second) {
    if (!Gone(entry)) found.push_back(entry);
  }
  return found;
}

void TermsByLabel::Reserve(size_t gone) {
  // Geometric growth: a reserve on every removal must not move every gone
  // term kept so far each time.
  const size_t needed = gone_.size() + gone;
  if (needed > gone_.capacity()) gone_.reserve(std::max(needed, 2 * gone_.capacity()));
}

void TermsByLabel::Bury(BinaryPolynomialTermMap::node_type&& node, size_t live_terms) {
  // A stored term never has the coefficient 0.0, so 0.0 marks a gone one.
  node.mapped().set_coefficient(0.0);
  gone_.push_back(std::move(node));
  if (gone_.size() > std::max(kGoneFloor, live_terms / kGoneShare)) Purge();
}

void TermsByLabel::RemoveLabel(uint32_t label) noexcept { entries_.erase(label); }

void TermsByLabel::Purge() noexcept {
  for (auto list = entries_.begin(); list != entries_.end();) {
    std::vector<const Entry*>& held = list->second;
    held.erase(std::remove_if(held.begin(), held.end(), Gone), held.end());
    list = held.empty() ? entries_.erase(list) : std::next(list);
  }
  gone_.clear();
}

}  // namespace oxa
