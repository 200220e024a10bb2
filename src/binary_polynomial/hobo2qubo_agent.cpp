// Hobo2QuboAgent: degree reduction by repeated pair substitution, with sparse pair
// counts, a per-variable index of the long terms and a hashed working-term store.
#include "binary_polynomial/hobo2qubo_agent.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "binary_polynomial/vector_hash.h"
#include "support/oxa_logger.h"

namespace oxa {

namespace {

// Packs an ordered pair into one key, the first index in the high 32 bits; for example (3, 7)
// becomes 3 * 2^32 + 7, and InitializeAgent later splits a key back with key >> 32 and a cast to
// 32 bits.
uint64_t PairKey(uint32_t first, uint32_t second) {
  return (static_cast<uint64_t>(first) << 32) | second;
}

// Large inputs of high degree can take long: the caller gets one warning.
bool IsLongConversion(size_t degree, size_t term_count) {
  // Degree above 9 always warns; otherwise the term count must reach the threshold of the degree
  // band, so degree 6 warns from 100000 terms on and degree 3 only from 2000000.
  return degree > 9 || (degree > 8 && term_count >= 10000) ||
         (degree > 5 && term_count >= 100000) || (degree > 3 && term_count >= 1000000) ||
         (degree > 2 && term_count >= 2000000);
}

// Empties a container and gives its memory back.
template <typename Container>
void Release(Container& container) {
  // Swapping with an empty temporary frees the capacity, which clear() would keep.
  Container().swap(container);
}

}  // namespace

// Larger counts sort first, so begin() of the ranking is the next pair. Distinct pairs never tie,
// so the set holds one entry per pair, and erasing an entry needs its exact current count.
bool Hobo2QuboAgent::PairRankOrder::operator()(const PairCount& a, const PairCount& b) const {
  if (a.count != b.count) return a.count > b.count;
  if (a.first != b.first) return a.first < b.first;
  return a.second < b.second;
}

Hobo2QuboAgent::Hobo2QuboAgent() = default;

Hobo2QuboAgent::~Hobo2QuboAgent() = default;

std::unique_ptr<QuadraticBinaryPolynomial> Hobo2QuboAgent::Translate(
    BinaryPolynomial& polynomial) {
  // The table is reset before the degree test, so even a degree of 2 or less leaves a fresh empty
  // table for GetConstraint; the variable count is cleared only when reducing.
  const size_t degree = polynomial.GetDegree();
  // Nothing of an earlier call stands for this one while it can still fail:
  // not its table, and not its count when this call reduces.
  constraint_table_.reset();
  if (degree > 2) num_of_variables_ = 0;
  constraint_table_ = std::make_unique<ConstraintTable>();
  auto result = std::make_unique<QuadraticBinaryPolynomial>();

  if (degree <= 2) {
    if (degree == 0) {
      result->SetConstantTerm(polynomial.GetConstantTerm());
      return result;
    }
    // A one-label term goes in as the cell (x, x); a term without labels sets the constant.
    for (auto it = polynomial.cbegin(); it != polynomial.cend(); ++it) {
      const BinaryPolynomialTerm& term = it->second;
      const std::vector<uint32_t>& labels = term.var_list();
      if (labels.empty()) {
        result->SetConstantTerm(term.coefficient());
      } else {
        result->AddTerm(term.coefficient(), labels[0], labels.size() == 2 ? labels[1] : labels[0]);
      }
    }
    return result;
  }

  size_t num_of_variables = 0;
  try {
    InitializeAgent(polynomial);
    // The three calls must run in this order: CreateNewTerm sets rewritten_terms_ and uses the
    // pair that BuildFrequencyMap chose, and UpdateFrequencyMap consumes both.
    while (BuildFrequencyMap()) {
      CreateNewTerm();
      UpdateFrequencyMap();
    }
    // Walks the store in insertion order and skips dead entries, mapping indices back to labels;
    // any list still longer than two throws.
    for (size_t position = 0; position < working_terms_.size(); ++position) {
      if (!working_alive_[position]) continue;
      const std::vector<uint32_t>& indices = working_terms_[position];
      const double coefficient = working_coefficients_[position];
      switch (indices.size()) {
        case 0:
          result->AddConstantTerm(coefficient);
          break;
        case 1:
          result->AddTerm(coefficient, index_to_label_[indices[0]], index_to_label_[indices[0]]);
          break;
        case 2:
          result->AddTerm(coefficient, index_to_label_[indices[0]], index_to_label_[indices[1]]);
          break;
        default:
          throw std::logic_error("Polynomial still has higher order terms");
      }
    }
    // Only the input's variables are counted, not the auxiliaries; the count is read here because
    // CleanBuffer releases input_var_list_, and it reaches the member only on success.
    num_of_variables = input_var_list_.size();
  } catch (...) {
    // The next Translate must start from an empty working state; the rows made
    // before the failure stay in the table.
    CleanBuffer();
    throw;
  }
  CleanBuffer();
  num_of_variables_ = static_cast<int>(num_of_variables);
  return result;
}

std::unique_ptr<Hobo2QuboAgent::ConstraintTable> Hobo2QuboAgent::GetConstraint() {
  if (!constraint_table_) throw std::logic_error("Constraint table is null. Call Translate() first");
  // Moving out leaves the member null, so a second call throws.
  return std::move(constraint_table_);
}

int Hobo2QuboAgent::GetNumOfVariables() const { return num_of_variables_; }

void Hobo2QuboAgent::InitializeAgent(BinaryPolynomial& polynomial) {
  const size_t term_count = polynomial.GetTermsCount();
  if (IsLongConversion(polynomial.GetDegree(), term_count)) {
    OxaLogger::LoggerInstance()->warn("This conversion may take a long time.");
  }

  // Index k is the k-th label of this list. The lookup below assumes every term label appears in
  // it.
  input_var_list_ = polynomial.GetVarList();
  const size_t var_count = input_var_list_.size();
  index_to_label_.reserve(var_count);
  label_to_index_.reserve(var_count);
  for (size_t index = 0; index < var_count; ++index) {
    index_to_label_.push_back(input_var_list_[index]);
    label_to_index_.emplace(input_var_list_[index], static_cast<uint32_t>(index));
  }

  // The working terms take the polynomial's iteration order; the numbering keeps
  // the label order, so each index list stays ascending.
  working_terms_.reserve(term_count);
  working_coefficients_.reserve(term_count);
  working_hashes_.reserve(term_count);
  working_alive_.reserve(term_count);
  working_index_.reserve(term_count);
  max_label_ = 0;
  for (auto it = polynomial.cbegin(); it != polynomial.cend(); ++it) {
    const std::vector<uint32_t>& labels = it->second.var_list();
    std::vector<uint32_t> indices;
    indices.reserve(labels.size());
    for (const uint32_t label : labels) {
      max_label_ = std::max(max_label_, label);
      indices.push_back(label_to_index_.find(label)->second);
    }
    working_hashes_.push_back(fnv1_hash(indices));
    working_terms_.push_back(std::move(indices));
    working_coefficients_.push_back(it->second.coefficient());
    working_alive_.push_back(true);
    IndexWorkingTerm(working_terms_.size() - 1);
  }
  // The first auxiliary then gets index var_count, one past the input's indices.
  last_index_ = static_cast<uint32_t>(var_count - 1);

  // Count the pairs of every term of more than two indices, then rank them.
  var_terms_.resize(var_count);
  // Each term of more than two indices is registered under every index it holds, and each pair j <
  // k is counted once; because lists ascend, the smaller index comes first. A term {0, 2, 5} adds
  // one to (0, 2), (0, 5) and (2, 5). Positions ascend, so the end() hint is exact.
  for (size_t position = 0; position < working_terms_.size(); ++position) {
    const std::vector<uint32_t>& indices = working_terms_[position];
    if (indices.size() <= 2) continue;
    for (size_t j = 0; j < indices.size(); ++j) {
      var_terms_[indices[j]].insert(var_terms_[indices[j]].end(), position);
      for (size_t k = j + 1; k < indices.size(); ++k) {
        ++frequency_map_[PairKey(indices[j], indices[k])];
      }
    }
  }
  // The ranking is built once here; afterwards only ChangePairCount keeps it in step with the
  // counts.
  for (const auto& [key, count] : frequency_map_) {
    pair_ranking_.insert(
        PairCount{count, static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key)});
  }
}

void Hobo2QuboAgent::CleanBuffer() {
  Release(index_to_label_);
  Release(label_to_index_);
  Release(frequency_map_);
  Release(pair_ranking_);
  Release(input_var_list_);
  Release(working_terms_);
  Release(working_coefficients_);
  Release(working_hashes_);
  Release(working_alive_);
  Release(working_index_);
  Release(var_terms_);
  Release(rewritten_terms_);
  pair_second_ = 0;
  pair_first_ = 0;
  last_index_ = 0;
  max_label_ = 0;
}

bool Hobo2QuboAgent::BuildFrequencyMap() {
  pair_second_ = 0;
  pair_first_ = 0;
  // Every term of more than two indices holds at least one counted pair.
  if (pair_ranking_.empty()) return false;
  // The best pair is the ranking's first entry; nothing is recounted here.
  const PairCount& best = *pair_ranking_.begin();
  pair_first_ = best.first;
  pair_second_ = best.second;
  return true;
}

void Hobo2QuboAgent::CreateNewTerm() {
  // Checked before the increment so that the label cannot wrap to 0.
  if (max_label_ == std::numeric_limits<uint32_t>::max()) {
    throw std::overflow_error("Too many variables for degree reduction.");
  }
  // Both the index and the label go up by one, so the auxiliary exceeds every index and label in
  // use.
  const uint32_t aux = ++last_index_;
  const uint32_t aux_label = ++max_label_;
  index_to_label_.push_back(aux_label);
  label_to_index_.emplace(aux_label, aux);
  var_terms_.emplace_back();

  // The long terms holding both variables of the pair, in store order: walk the
  // shorter of the two per-variable sets and look the other variable up.
  const std::set<size_t>& first_terms = var_terms_[pair_first_];
  const std::set<size_t>& second_terms = var_terms_[pair_second_];
  // Walking the smaller set and binary searching the other index in each ascending list finds the
  // terms that hold both; the set order keeps them in store order.
  const bool walk_first = first_terms.size() <= second_terms.size();
  const std::set<size_t>& walked = walk_first ? first_terms : second_terms;
  const uint32_t other = walk_first ? pair_second_ : pair_first_;
  rewritten_terms_.clear();
  for (const size_t position : walked) {
    const std::vector<uint32_t>& indices = working_terms_[position];
    if (std::binary_search(indices.begin(), indices.end(), other)) {
      rewritten_terms_.push_back(position);
    }
  }

  double positive = 0.0;
  double negative = 0.0;
  for (const size_t position : rewritten_terms_) {
    std::vector<uint32_t>& indices = working_terms_[position];
    indices.erase(std::find(indices.begin(), indices.end(), pair_second_));
    indices.erase(std::find(indices.begin(), indices.end(), pair_first_));
    const double coefficient = working_coefficients_[position];
    if (coefficient >= 0.0) {
      positive += coefficient;
    } else if (coefficient < 0.0) {
      negative += coefficient;
    }  // a NaN goes into neither sum
    indices.push_back(aux);  // the new index exceeds every index in use
    UnindexWorkingTerm(position);
    working_hashes_[position] = fnv1_hash(indices);
    IndexWorkingTerm(position);
  }

  // M exceeds the larger of the summed positive and the summed negative magnitudes: coefficients
  // 3, -5 and 2 give sums 5 and -5, so M = 6. The four terms give 0 when z = x_a * x_b; for
  // example, with all three at 1 the value is 6 - 12 - 12 + 18 = 0.
  const double penalty = std::max(std::fabs(negative), positive) + 1.0;
  AddTerm({pair_first_, pair_second_}, penalty);
  AddTerm({pair_second_, aux}, -2.0 * penalty);
  AddTerm({pair_first_, aux}, -2.0 * penalty);
  AddTerm({aux}, 3.0 * penalty);
  // Indices order labels alike, so pair_second_ maps to the larger label of the row.
  constraint_table_->emplace_back(aux_label, index_to_label_[pair_second_],
                                  index_to_label_[pair_first_], penalty);
}

// For a term {1, 4, 6, 9} rewritten with pair (4, 6) and auxiliary 12 into {1, 9, 12}, the counts
// of (4, 6), (1, 4), (1, 6), (4, 9) and (6, 9) drop, and those of (1, 12) and (9, 12) rise; pairs
// among the kept indices are left alone.
void Hobo2QuboAgent::UpdateFrequencyMap() {
  const uint32_t aux = last_index_;
  for (const size_t position : rewritten_terms_) {
    // The term held the pair and the indices now before the new one.
    const std::vector<uint32_t>& indices = working_terms_[position];
    const size_t rest = indices.size() - 1;
    ChangePairCount(pair_first_, pair_second_, false);
    for (size_t k = 0; k < rest; ++k) {
      const uint32_t index = indices[k];
      ChangePairCount(std::min(index, pair_first_), std::max(index, pair_first_), false);
      ChangePairCount(std::min(index, pair_second_), std::max(index, pair_second_), false);
    }
    var_terms_[pair_first_].erase(position);
    var_terms_[pair_second_].erase(position);
    // A term that still has more than two indices stays counted and is indexed under the
    // auxiliary.
    if (indices.size() > 2) {
      for (size_t k = 0; k < rest; ++k) ChangePairCount(indices[k], aux, true);
      var_terms_[aux].insert(var_terms_[aux].end(), position);
    } else {
      // Now quadratic: the term leaves the counts and the index altogether.
      var_terms_[indices[0]].erase(position);
    }
  }
  rewritten_terms_.clear();
}

// The hash only narrows the search; list equality confirms the match. A sum of exactly 0.0 kills
// the entry in place: it is unindexed, marked dead and its list is freed, so the positions of all
// other entries hold.
void Hobo2QuboAgent::AddTerm(std::vector<uint32_t>&& vars, double coefficient) {
  const unsigned long long hash = fnv1_hash(vars);
  const auto [begin, end] = working_index_.equal_range(hash);
  for (auto it = begin; it != end; ++it) {
    const size_t position = it->second;
    if (working_terms_[position] != vars) continue;
    const double sum = coefficient + working_coefficients_[position];
    if (sum == 0.0) {
      working_index_.erase(it);
      working_alive_[position] = false;
      Release(working_terms_[position]);
    } else {
      working_coefficients_[position] = sum;
    }
    return;
  }
  // No match: the term is appended as a new live entry and indexed under its hash.
  working_terms_.push_back(std::move(vars));
  working_coefficients_.push_back(coefficient);
  working_hashes_.push_back(hash);
  working_alive_.push_back(true);
  IndexWorkingTerm(working_terms_.size() - 1);
}

void Hobo2QuboAgent::ChangePairCount(uint32_t first, uint32_t second, bool increase) {
  const uint64_t key = PairKey(first, second);
  // operator[] creates a zero count for a new pair. The ranking entry is erased under the old
  // count before the change, since the set orders by count; a count that reaches zero leaves both
  // containers.
  uint32_t& count = frequency_map_[key];
  if (count > 0) pair_ranking_.erase(PairCount{count, first, second});
  count = increase ? count + 1 : count - 1;
  if (count > 0) {
    pair_ranking_.insert(PairCount{count, first, second});
  } else {
    frequency_map_.erase(key);
  }
}

void Hobo2QuboAgent::IndexWorkingTerm(size_t position) {
  // Several positions may share a hash; the multimap keeps each of them.
  working_index_.emplace(working_hashes_[position], position);
}

void Hobo2QuboAgent::UnindexWorkingTerm(size_t position) {
  // Among the entries of equal hash, only the one for this position is removed.
  const auto [begin, end] = working_index_.equal_range(working_hashes_[position]);
  for (auto it = begin; it != end; ++it) {
    if (it->second == position) {
      working_index_.erase(it);
      return;
    }
  }
}

}  // namespace oxa
