// Hobo2QuboAgent: turns a BinaryPolynomial of any degree into a
// QuadraticBinaryPolynomial by degree reduction.
//
// While some term has more than two variables, the pair of variables held by the
// most such terms (ties go to the smaller pair) is replaced in those terms by a
// new auxiliary variable z, and the penalty M*(x_a*x_b - 2*x_b*z - 2*x_a*z + 3*z)
// is added, which is 0 exactly when z = x_a*x_b and at least M otherwise. Each
// auxiliary variable becomes one row (z, larger label, smaller label, M) of the
// constraint table, which the caller takes over with GetConstraint.
//
// Variables are handled by internal index: 0..n-1 for the input's variables in
// ascending label order, then n, n+1, ... for the auxiliaries, whose labels count
// up from the input's largest label, so both numberings order variables alike.
// The pair counts are kept sparse and updated only for the terms a substitution
// touches, so the cost follows the number of terms, not the square of the
// number of variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "binary_polynomial.h"
#include "quadratic_binary_polynomial.h"

namespace oxa {

class Hobo2QuboAgent {
 public:
  // (auxiliary label, larger label of the replaced pair, smaller label, penalty M)
  using ConstraintRow = std::tuple<uint32_t, uint32_t, uint32_t, double>;
  using ConstraintTable = std::vector<ConstraintRow>;

  Hobo2QuboAgent();
  Hobo2QuboAgent(const Hobo2QuboAgent&) = delete;
  Hobo2QuboAgent& operator=(const Hobo2QuboAgent&) = delete;
  virtual ~Hobo2QuboAgent();

  // The reduced polynomial. A polynomial of degree at most 2 is copied term by
  // term. The input's terms are not changed, but its variable list gets sorted.
  // Throws std::overflow_error when the auxiliary labels would pass 2^32 - 1.
  std::unique_ptr<QuadraticBinaryPolynomial> Translate(BinaryPolynomial& polynomial);

  // Hands over the constraint table of the last Translate; throws std::logic_error
  // when there is none (no Translate yet, the table was already taken, or the
  // last Translate failed before making it). A Translate that fails later
  // leaves the rows made before the failure.
  std::unique_ptr<ConstraintTable> GetConstraint();

  // The number of distinct variables of the last polynomial of degree above 2
  // that was reduced (0 before any, and after a failed reduction).
  int GetNumOfVariables() const;

 private:
  // Pair counts ordered so that the first entry is the pair to substitute next:
  // the largest count, then the smaller first index, then the smaller second.
  struct PairCount {
    uint32_t count;
    uint32_t first;
    uint32_t second;
  };
  struct PairRankOrder {
    bool operator()(const PairCount& a, const PairCount& b) const;
  };

  // Fills the working state from the polynomial and counts its pairs.
  void InitializeAgent(BinaryPolynomial& polynomial);
  // Empties the working state.
  void CleanBuffer();
  // Chooses the pair to substitute; false when no working term has more than two
  // variables.
  bool BuildFrequencyMap();
  // Substitutes a new auxiliary variable for the chosen pair, adds the penalty
  // terms and the constraint row.
  void CreateNewTerm();
  // Brings the pair counts and the per-variable term index up to date with the
  // terms that CreateNewTerm rewrote.
  void UpdateFrequencyMap();
  // Sums a term into the working store, removing a term whose sum is exactly 0.0.
  void AddTerm(std::vector<uint32_t>&& vars, double coefficient);

  void ChangePairCount(uint32_t first, uint32_t second, bool increase);
  void IndexWorkingTerm(size_t position);
  void UnindexWorkingTerm(size_t position);

  // Label of each internal index, and the reverse map.
  std::vector<uint32_t> index_to_label_;
  std::unordered_map<uint32_t, uint32_t> label_to_index_;
  // Number of working terms of more than two indices holding each pair (first <
  // second, packed as first * 2^32 + second), and the same counts in rank order.
  std::unordered_map<uint64_t, uint32_t> frequency_map_;
  std::set<PairCount, PairRankOrder> pair_ranking_;
  std::unique_ptr<ConstraintTable> constraint_table_;
  uint32_t pair_second_ = 0;
  uint32_t pair_first_ = 0;
  uint32_t last_index_ = 0;
  uint32_t max_label_ = 0;
  std::vector<uint32_t> input_var_list_;

  // The working-term store in insertion order: ascending index lists, their
  // coefficients and fnv1_hash values. A removed term stays in place, marked dead,
  // so that positions and order never change.
  std::vector<std::vector<uint32_t>> working_terms_;
  std::vector<double> working_coefficients_;
  std::vector<unsigned long long> working_hashes_;
  std::vector<bool> working_alive_;
  // Live positions by hash; a hit is confirmed by comparing the lists.
  std::unordered_multimap<unsigned long long, size_t> working_index_;
  // For each internal index, the positions of the live terms of more than two
  // indices that hold it, ascending (that is, in store order).
  std::vector<std::set<size_t>> var_terms_;
  // Positions rewritten by the last CreateNewTerm, in store order.
  std::vector<size_t> rewritten_terms_;

  int num_of_variables_ = 0;
};

}  // namespace oxa
