// Preprocessor: fixes variables of a quadratic binary polynomial whose value can
// be decided in advance for its minima, and the free function Preprocess.
//
// Process lays the polynomial out in compact form (kept sparse: only the
// non-zero cells), negates it (the rules look for maxima of the negation) and then, in several runs over freshly shuffled
// variable orders, applies single-variable, pair and implication rules pass after
// pass. The values fixed in the runs are written into the polynomial's table
// of fixed values, checked as SetFixedVar checks them, once the last run is
// done; its terms and constant are never changed. With
// only_unique_reductions on (the default) only values shared by every minimum
// are fixed when the coefficients are integers, for which the tests on the
// running sums are exact; with real coefficients, rounding can leave a residue
// that fixes a variable whose value differs between two minima (about once in a
// few hundred random real-valued models), and the fixed values still hold
// together in some minimum. With it off ties are broken too.
//
// PreprocessorData is the working state of one run. Everything in it is indexed
// by position: position p stands for the compact label that the run's shuffled
// order puts at p. It keeps the couplings as a sorted list of neighbours per
// position, so that memory and every update follow the terms rather than n^2:
// an absent neighbour is a zero coupling, which no rule or update can tell
// from a stored zero (adding a zero changes at most the sign of a zero).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "preprocessing/neighbour_lists.h"
#include "preprocessing/position_set.h"

namespace oxa {

class CompactQBP;
class SparseCompactQBP;
class QuadraticBinaryPolynomial;

class Preprocessor {
 public:
  class PreprocessorData {
   public:
    // Builds the state of a run over the (negated) compact form: the coupling
    // of positions p and r is cell [order[p]][order[r]] of the form. The form
    // is read only here and need not outlive the state. An order that is not a
    // permutation of the form's compact labels throws std::invalid_argument.
    PreprocessorData(const CompactQBP& qbp, const std::vector<uint32_t>& order);
    PreprocessorData(const SparseCompactQBP& qbp, const std::vector<uint32_t>& order);

    // The compact label at position p; throws std::out_of_range past the end.
    uint32_t shuffle(uint32_t p) const;

    void SetOnlyUniqueReductions(bool only_unique_reductions);
    bool GetOnlyUniqueReductions() const;

    // Read-only views of the state, for inspecting a run.
    // The current coupling of positions p and r, both in play (p = r: the cell
    // as first read, not the running linear coefficient). Once a position has
    // left play its couplings are no longer kept up to date. Positions must lie
    // below n.
    double GetCoupling(uint32_t p, uint32_t r) const;
    const std::vector<double>& GetLinear() const { return linear_; }
    const std::vector<double>& GetPositiveSums() const { return positive_sums_; }
    const std::vector<double>& GetNegativeSums() const { return negative_sums_; }
    int GetFixedCount() const;
    const std::unordered_map<uint32_t, bool>& GetFixed() const;
    // The positions in play, ascending: a list made at each call, so that
    // reading it writes nothing in the state.
    std::vector<uint32_t> GetActive() const;
    const std::vector<bool>& GetUnfixed() const;
    const std::vector<std::pair<uint32_t, uint32_t>>& GetEqualityPairs() const;
    const std::vector<std::pair<uint32_t, uint32_t>>& GetComplementPairs() const;

   private:
    friend class Preprocessor;
    // The search structures of RunPasses, kept up to date by the updates
    // while a run of passes is under way.
    class ScanIndex;

    using Neighbour = NeighbourLists::Neighbour;

    // As the public constructor, reusing the lists of an earlier run (their
    // contents do not matter), so that the runs of one Process do not each
    // allocate and touch fresh memory for every coupling.
    PreprocessorData(const SparseCompactQBP& qbp, const std::vector<uint32_t>& order,
                     NeighbourLists&& storage);

    // Lays the cells (by compact label, i < j, exact zeros left out) out as
    // neighbour lists in run order and sums them.
    template <class Cells>
    void Build(const std::vector<double>& diagonal, const Cells& cells);
    double Coupling(uint32_t p, uint32_t r) const;
    // Takes p out of play.
    void Deactivate(uint32_t p);
    // Tells the running scan that the linear term or a sum of p changed, or
    // that p left play.
    void Changed(uint32_t p);

    size_t n_;
    bool only_unique_reductions_ = true;
    std::vector<double> positive_sums_;
    std::vector<double> negative_sums_;
    std::vector<double> linear_;
    int fixed_count_ = 0;
    std::unordered_map<uint32_t, bool> fixed_;
    std::vector<bool> unfixed_;
    PositionSet in_play_;  // the positions whose unfixed_ flag is true
    std::vector<uint32_t> order_;
    std::vector<std::pair<uint32_t, uint32_t>> equality_pairs_;
    std::vector<std::pair<uint32_t, uint32_t>> complement_pairs_;
    // The merged positions of each kept position, per kind, in the order the
    // pairs were found; lets SetFixed follow a tree without scanning the lists.
    std::vector<std::vector<uint32_t>> complement_children_;
    std::vector<std::vector<uint32_t>> equality_children_;
    // Per position, its neighbours ascending. A list may still name positions
    // that have left play and couplings that became zero; both read as absent.
    NeighbourLists neighbours_;
    std::vector<double> diagonal_;  // the linear terms as first read
    ScanIndex* scan_ = nullptr;  // set only while RunPasses runs
  };

  Preprocessor() = default;

  void SetOnlyUniqueReductions(bool only_unique_reductions);
  bool GetOnlyUniqueReductions() const;
  // Throws std::invalid_argument for a value below 1 and keeps the old one.
  void SetNumShuffles(int num_shuffles);
  int GetNumShuffles() const;
  // 0 draws a fresh seed at every Process.
  void SetRandomSeed(uint64_t random_seed);
  uint64_t GetRandomSeed() const;

  // Passes made by the last Process over all its runs; -1 before the first.
  int GetLoopCount() const;
  // Fixed variables of the polynomial after the last Process; -1 before.
  int GetNumVarsFixed() const;
  // The seed that the last Process used; 0 before the first.
  uint64_t GetLastRandomSeed() const;

  // Fixes variables in q. A polynomial without terms throws
  // std::invalid_argument "QUBO is degree zero." after the seed is recorded and
  // the pass count reset, before q is touched. Any other failure (out of
  // memory) leaves q and the statistics below as they were before the call.
  void Process(QuadraticBinaryPolynomial& q);

  // The rules and updates of one run, on positions of data. The rules return
  // true when they fixed or merged something.
  static bool ApplySingleVarRules(PreprocessorData& data, uint32_t p);
  static bool ApplyPairVarRules(PreprocessorData& data, uint32_t i, uint32_t j);
  static bool ApplyImplicationRules(PreprocessorData& data, uint32_t i, uint32_t j);
  static void SetFixed(PreprocessorData& data, uint32_t p, bool value);
  static void UpdateCoeffsForDrop(PreprocessorData& data, uint32_t p);
  static void UpdateCoeffsForEquality(PreprocessorData& data, uint32_t i, uint32_t j);
  static void UpdateCoeffsForCompliment(PreprocessorData& data, uint32_t i, uint32_t j);

  // The passes of one run: applies the rules pass after pass until a pass
  // fixes nothing or every position is fixed; returns the number of passes.
  // Each scan of a position v tests only the positions below v where a rule
  // can succeed (a stored coupling, a single-variable rule that holds, or a
  // zero coupling whose pair test the rounding filter cannot exclude), in
  // ascending order, so that it ends exactly where testing every position in
  // turn would.
  static int RunPasses(PreprocessorData& data);

 private:

  bool only_unique_reductions_ = true;
  int num_shuffles_ = 2;
  uint64_t random_seed_ = 0;
  int loop_count_ = -1;
  int num_vars_fixed_ = -1;
  uint64_t last_random_seed_ = 0;
};

// Runs a Preprocessor with the default options on q and discards it.
void Preprocess(QuadraticBinaryPolynomial& q);

}  // namespace oxa
