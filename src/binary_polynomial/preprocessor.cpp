// The preprocessor: options, the run driver, the reduction rules and the updates
// of a run's working state.
//
// Every sum is evaluated left to right exactly as the rules state it (the build
// forbids contraction into fused multiply-add), so one seed gives the same
// fixings bit for bit on every build.
#include "binary_polynomial/preprocessor.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>

#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/compact_evaluator/sparse_compact_qbp.h"
#include "binary_polynomial/preprocessing/zero_coupling_filter.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "support/error_helpers.h"
#include "support/random_generator.h"

namespace oxa {
namespace {

// The threshold of the rules: with unique reductions a bound must reach the
// smallest positive normal double, so a tie (a bound of exactly zero) decides
// nothing; without, a zero bound decides too.
double Threshold(bool only_unique_reductions) {
  return only_unique_reductions ? std::numeric_limits<double>::min() : 0.0;
}

// What the pair rule decides for positions i and j with coupling c.
enum class PairOutcome { kNone, kBothZero, kBothOne, kIOneJZero, kIZeroJOne };

// A position's linear term and its sums of positive and negative couplings.
struct Bounds {
  double l;
  double p;
  double n;
};

inline Bounds BoundsOf(const Preprocessor::PreprocessorData& data, uint32_t p) {
  return {data.GetLinear()[p], data.GetPositiveSums()[p], data.GetNegativeSums()[p]};
}

// The pair rule's tests in their order; shared by the rule and the driver's
// scan so that both evaluate exactly the same sums.
inline PairOutcome DecidePair(double c, const Bounds& i, const Bounds& j, double t) {
  if (c >= 0) {
    if ((((i.l + j.l) - c) + i.p) + j.p <= -t) return PairOutcome::kBothZero;
    if (((((-i.l) - j.l) - c) - i.n) - j.n <= -t) return PairOutcome::kBothOne;
  } else if (c < 0) {
    if (((((-i.l) + j.l) + c) - i.n) + j.p <= -t) return PairOutcome::kIOneJZero;
    if ((((i.l - j.l) + c) + i.p) - j.n <= -t) return PairOutcome::kIZeroJOne;
  }
  return PairOutcome::kNone;  // also a NaN coupling
}

// What the implication rule decides for positions i and j with coupling c.
enum class ImplicationOutcome { kNone, kComplement, kEquality };

inline ImplicationOutcome DecideImplication(double c, const Bounds& i, const Bounds& j,
                                            double t) {
  if (c < 0) {
    // A bounds x_i + x_j from below by 1, B from above by 1: x_j = 1 - x_i.
    const bool a = (i.l - c) + i.n >= t || (j.l - c) + j.n >= t;
    if (a && ((i.l + c) + i.p <= -t || (j.l + c) + j.p <= -t)) return ImplicationOutcome::kComplement;
  } else if (c > 0) {
    // A gives x_i <= x_j and B gives x_j <= x_i: x_j = x_i.
    const bool a = (i.l - c) + i.p <= -t || (j.l + c) + j.n >= t;
    if (a && ((i.l + c) + i.n >= t || (j.l - c) + j.p <= -t)) return ImplicationOutcome::kEquality;
  }
  return ImplicationOutcome::kNone;  // no coupling, or a NaN one
}

}  // namespace

// ---------------------------------------------------------------------------
// PreprocessorData

namespace {

void CheckOrder(const std::vector<uint32_t>& order, size_t n) {
  std::vector<bool> seen(n, false);
  bool valid = order.size() == n;
  for (size_t p = 0; valid && p < n; ++p) {
    valid = order[p] < n && !seen[order[p]];
    if (valid) seen[order[p]] = true;
  }
  if (!valid) {
    util::InvalidArgument("Order is not a permutation of the compact labels.", "PreprocessorData");
  }
}

}  // namespace

Preprocessor::PreprocessorData::PreprocessorData(const CompactQBP& qbp,
                                                 const std::vector<uint32_t>& order)
    : n_(qbp.GetNumCompactVars()), order_(order) {
  CheckOrder(order_, n_);
  std::vector<double> diagonal(n_);
  SparseCompactQBP::Cells cells;
  for (uint32_t i = 0; i < n_; ++i) {
    const double* row = qbp.GetCompactRow(i);
    diagonal[i] = row[i];
    for (uint32_t j = i + 1; j < n_; ++j) {
      if (row[j] != 0.0) cells.push_back({i, j, row[j]});  // NaN stays
    }
  }
  Build(diagonal, cells);
}

Preprocessor::PreprocessorData::PreprocessorData(const SparseCompactQBP& qbp,
                                                 const std::vector<uint32_t>& order)
    : PreprocessorData(qbp, order, NeighbourLists()) {}

Preprocessor::PreprocessorData::PreprocessorData(const SparseCompactQBP& qbp,
                                                 const std::vector<uint32_t>& order,
                                                 NeighbourLists&& storage)
    : n_(qbp.GetNumCompactVars()), order_(order), neighbours_(std::move(storage)) {
  CheckOrder(order_, n_);
  Build(qbp.GetDiagonal(), qbp.GetCells());
}

template <class Cells>
void Preprocessor::PreprocessorData::Build(const std::vector<double>& diagonal,
                                           const Cells& cells) {
  const size_t n = n_;
  positive_sums_.assign(n, 0.0);
  negative_sums_.assign(n, 0.0);
  linear_.assign(n, 0.0);
  unfixed_.assign(n, true);
  in_play_ = PositionSet(n);
  for (size_t p = 0; p < n; ++p) in_play_.Insert(p);
  complement_children_.resize(n);
  equality_children_.resize(n);

  std::vector<uint32_t> position_of(n);
  for (size_t p = 0; p < n; ++p) {
    position_of[order_[p]] = static_cast<uint32_t>(p);
    linear_[p] = diagonal[order_[p]];
  }
  diagonal_ = linear_;

  // Each cell is a neighbour in two lists. The cells are dealt out in their
  // own order, which reads them once from start to end, and then each list
  // is put in ascending position order: by a sweep over a stamp array where
  // the list is dense, by sorting where it is sparse.
  std::vector<uint32_t> capacities(n, 0);
  for (const auto& cell : cells) {
    ++capacities[position_of[cell.i]];
    ++capacities[position_of[cell.j]];
  }
  neighbours_.Reset(capacities);
  for (const auto& cell : cells) {
    const uint32_t a = position_of[cell.i];
    const uint32_t b = position_of[cell.j];
    neighbours_.Append(a, {b, cell.value});
    neighbours_.Append(b, {a, cell.value});
  }
  std::vector<uint32_t> stamp;
  std::vector<double> stamped_value;
  for (uint32_t p = 0; p < n; ++p) {
    Neighbour* const first = neighbours_.begin(p);
    Neighbour* const last = neighbours_.end(p);
    if (static_cast<size_t>(last - first) * 8 < n) {
      std::sort(first, last,
                [](const Neighbour& x, const Neighbour& y) { return x.position < y.position; });
      continue;
    }
    if (stamp.empty()) {
      stamp.assign(n, UINT32_MAX);
      stamped_value.assign(n, 0.0);
    }
    for (const Neighbour* it = first; it != last; ++it) {
      stamp[it->position] = p;
      stamped_value[it->position] = it->coupling;
    }
    Neighbour* out = first;
    for (uint32_t r = 0; r < n; ++r) {
      if (stamp[r] == p) *out++ = {r, stamped_value[r]};
    }
  }

  // A sum receives the couplings of its position in ascending order of the
  // other position, the order in which walking the upper triangle row by row
  // reaches them; zero couplings add nothing but the sign of a zero.
  for (size_t p = 0; p < n; ++p) {
    double positive = 0.0;
    double negative = 0.0;
    for (const Neighbour* it = neighbours_.begin(p); it != neighbours_.end(p); ++it) {
      const Neighbour& neighbour = *it;
      if (neighbour.coupling < 0) {
        negative += neighbour.coupling;
      } else {
        positive += neighbour.coupling;
      }
    }
    positive_sums_[p] = positive;
    negative_sums_[p] = negative;
  }
}

uint32_t Preprocessor::PreprocessorData::shuffle(uint32_t p) const { return order_.at(p); }

void Preprocessor::PreprocessorData::SetOnlyUniqueReductions(bool only_unique_reductions) {
  only_unique_reductions_ = only_unique_reductions;
}

bool Preprocessor::PreprocessorData::GetOnlyUniqueReductions() const {
  return only_unique_reductions_;
}

double Preprocessor::PreprocessorData::Coupling(uint32_t p, uint32_t r) const {
  const Neighbour* found = neighbours_.Find(p, r);
  return found != nullptr ? found->coupling : 0.0;
}

double Preprocessor::PreprocessorData::GetCoupling(uint32_t p, uint32_t r) const {
  if (p >= n_ || r >= n_) {
    util::OutOfRange("Position is not below the number of positions.", "GetCoupling");
  }
  return p == r ? diagonal_[p] : Coupling(p, r);
}

int Preprocessor::PreprocessorData::GetFixedCount() const { return fixed_count_; }

const std::unordered_map<uint32_t, bool>& Preprocessor::PreprocessorData::GetFixed() const {
  return fixed_;
}

std::vector<uint32_t> Preprocessor::PreprocessorData::GetActive() const {
  return in_play_.Members();
}

const std::vector<bool>& Preprocessor::PreprocessorData::GetUnfixed() const { return unfixed_; }

const std::vector<std::pair<uint32_t, uint32_t>>&
Preprocessor::PreprocessorData::GetEqualityPairs() const {
  return equality_pairs_;
}

const std::vector<std::pair<uint32_t, uint32_t>>&
Preprocessor::PreprocessorData::GetComplementPairs() const {
  return complement_pairs_;
}

void Preprocessor::PreprocessorData::Deactivate(uint32_t p) {
  if (unfixed_[p]) in_play_.Erase(p);
  unfixed_[p] = false;
  Changed(p);
}

// ---------------------------------------------------------------------------
// The search structures of a run of passes

// Kept current by Changed while RunPasses runs: the positions whose
// single-variable rule holds, and the zero-coupling filter over every position
// in play.
class Preprocessor::PreprocessorData::ScanIndex {
 public:
  ScanIndex(PreprocessorData& data, double threshold)
      : data_(data),
        threshold_(threshold),
        ready_(data.n_),
        filter_(data.n_, threshold, GridExponentOf(data)) {
    for (const uint32_t p : data.in_play_.Members()) {
      if (SingleHolds(p)) ready_.Insert(p);
      filter_.Assign(p, data.linear_[p], data.positive_sums_[p], data.negative_sums_[p]);
    }
    filter_.Build();
    data.scan_ = this;
  }
  ~ScanIndex() { data_.scan_ = nullptr; }
  ScanIndex(const ScanIndex&) = delete;
  ScanIndex& operator=(const ScanIndex&) = delete;

  void Refresh(uint32_t p) {
    if (!data_.unfixed_[p]) {
      ready_.Erase(p);
      filter_.Remove(p);
      return;
    }
    if (SingleHolds(p)) {
      ready_.Insert(p);
    } else {
      ready_.Erase(p);
    }
    filter_.Update(p, data_.linear_[p], data_.positive_sums_[p], data_.negative_sums_[p]);
  }

  // The scan of v below v, after v's own single-variable rule failed, with
  // mark the mark as the scan starts. Visits, in ascending order, only the
  // positions u where something can succeed: u <= mark whose single-variable
  // rule holds, u with a stored coupling, and u that the zero-coupling filter
  // names; at each it applies the rules in the driver's order. Every other u
  // fails all three rules, and nothing changes until a rule succeeds, so the
  // first success is the one that testing every u in turn finds. Returns
  // whether a rule succeeded (and has been applied, drops included).
  bool ScanBelow(uint32_t v, int64_t mark) {
    PreprocessorData& data = data_;
    // Positions out of play and zero couplings read as absent: forget them.
    data.neighbours_.EraseIf(v, [&data](const Neighbour& neighbour) {
      return !data.unfixed_[neighbour.position] || neighbour.coupling == 0.0;
    });
    const Neighbour* const list = data.neighbours_.begin(v);
    const size_t list_size = data.neighbours_.size(v);

    const Bounds bounds_v = BoundsOf(data, v);
    ZeroCouplingFilter::Limits limits;
    const bool filtered = filter_.PrepareScan(bounds_v.l, bounds_v.p, bounds_v.n, limits);
    const int64_t last_single = std::min<int64_t>(mark, static_cast<int64_t>(v) - 1);
    const auto next_single = [&](uint32_t lo) -> int64_t {
      if (static_cast<int64_t>(lo) > last_single) return -1;
      const int64_t u = ready_.Next(lo);
      return u <= last_single ? u : -1;
    };
    const auto next_zero = [&](uint32_t lo) -> int64_t {
      if (lo >= v) return -1;
      const int64_t u = filtered ? filter_.NextCandidate(limits, lo, v) : data.in_play_.Next(lo);
      return u < static_cast<int64_t>(v) ? u : -1;
    };

    size_t k = 0;
    int64_t single = next_single(0);
    int64_t zero = next_zero(0);
    for (;;) {
      const int64_t stored =
          k < list_size && list[k].position < v ? static_cast<int64_t>(list[k].position) : -1;
      int64_t next = -1;
      for (const int64_t candidate : {single, zero, stored}) {
        if (candidate >= 0 && (next < 0 || candidate < next)) next = candidate;
      }
      if (next < 0) return false;
      const uint32_t u = static_cast<uint32_t>(next);
      const double c = stored == next ? list[k].coupling : 0.0;
      if (next <= mark && ApplySingleVarRules(data, u)) {
        UpdateCoeffsForDrop(data, u);
        return true;
      }
      const Bounds bounds_u = BoundsOf(data, u);
      if (DecidePair(c, bounds_v, bounds_u, threshold_) != PairOutcome::kNone) {
        ApplyPairVarRules(data, v, u);
        UpdateCoeffsForDrop(data, v);
        UpdateCoeffsForDrop(data, u);
        return true;
      }
      if (DecideImplication(c, bounds_v, bounds_u, threshold_) != ImplicationOutcome::kNone) {
        ApplyImplicationRules(data, v, u);
        return true;
      }
      if (stored == next) ++k;
      if (single == next) single = next_single(u + 1);
      if (zero == next) zero = next_zero(u + 1);
    }
  }

 private:
  bool SingleHolds(uint32_t p) const {
    const double l = data_.linear_[p];
    return l + data_.negative_sums_[p] >= threshold_ || l + data_.positive_sums_[p] <= -threshold_;
  }

  // Every value that the run can still produce is a sum of the values in play
  // now, so it is a multiple of the power of two that divides all of them.
  static int GridExponentOf(const PreprocessorData& data) {
    int grid = INT_MAX;
    for (const uint32_t p : data.in_play_.Members()) {
      for (const double value :
           {data.linear_[p], data.positive_sums_[p], data.negative_sums_[p]}) {
        grid = std::min(grid, ZeroCouplingFilter::GridExponent(value));
      }
      for (const Neighbour* it = data.neighbours_.begin(p); it != data.neighbours_.end(p); ++it) {
        grid = std::min(grid, ZeroCouplingFilter::GridExponent(it->coupling));
      }
    }
    return grid;
  }

  PreprocessorData& data_;
  const double threshold_;
  PositionSet ready_;
  ZeroCouplingFilter filter_;
};

void Preprocessor::PreprocessorData::Changed(uint32_t p) {
  if (scan_ != nullptr) scan_->Refresh(p);
}

// ---------------------------------------------------------------------------
// Options and statistics

void Preprocessor::SetOnlyUniqueReductions(bool only_unique_reductions) {
  only_unique_reductions_ = only_unique_reductions;
}

bool Preprocessor::GetOnlyUniqueReductions() const { return only_unique_reductions_; }

void Preprocessor::SetNumShuffles(int num_shuffles) {
  if (num_shuffles <= 0) {
    util::InvalidArgument("Number of shuffles cannot be less than 1.", "SetNumShuffles");
  }
  num_shuffles_ = num_shuffles;
}

int Preprocessor::GetNumShuffles() const { return num_shuffles_; }

void Preprocessor::SetRandomSeed(uint64_t random_seed) { random_seed_ = random_seed; }

uint64_t Preprocessor::GetRandomSeed() const { return random_seed_; }

int Preprocessor::GetLoopCount() const { return loop_count_; }

int Preprocessor::GetNumVarsFixed() const { return num_vars_fixed_; }

uint64_t Preprocessor::GetLastRandomSeed() const { return last_random_seed_; }

// ---------------------------------------------------------------------------
// Run driver

void Preprocessor::Process(QuadraticBinaryPolynomial& q) {
  const uint64_t seed = random_seed_ != 0 ? random_seed_ : CreateRandomSeed();
  std::optional<SparseCompactQBP> form;
  try {
    form.emplace(q);
  } catch (const std::invalid_argument&) {
    // The form's one invalid argument, a polynomial without terms: there is
    // nothing to run, but the call counts, with its seed and no passes.
    last_random_seed_ = seed;
    loop_count_ = 0;
    throw;
  }
  SparseCompactQBP& base = *form;
  // The rules search the maxima of the negation, which are the minima of q.
  base.Multiply(-1.0);
  const size_t n = base.GetNumCompactVars();

  // The runs write into a copy of q's fixed table, which replaces q's once no
  // step can fail any more: a call that runs out of memory leaves q and the
  // statistics as they were. The copy keeps the bucket count and growth state
  // of q's table, so the values walk in the order that writing them straight
  // into q would give.
  std::unordered_map<uint32_t, bool> fixed(q.fixed_variables_);
  int loop_count = 0;

  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  // One generator for all runs: each run shuffles the order the last one left.
  RandomGenerator generator(seed);
  UniformRandomBitGenerator bits(generator);

  NeighbourLists lists;  // their memory serves every run
  // Counted from 0 so that the count cannot step past INT_MAX.
  for (int run = 0; run < num_shuffles_; ++run) {
    Shuffle(order, bits);
    PreprocessorData data(base, order, std::move(lists));
    data.SetOnlyUniqueReductions(only_unique_reductions_);
    loop_count += RunPasses(data);
    // Each run starts afresh from base; a later run overwrites what an
    // earlier one fixed.
    for (const auto& [position, value] : data.fixed_) {
      q.SetFixedVarIn(fixed, base.CompactToLoose(data.shuffle(position)), value);
    }
    lists = std::move(data.neighbours_);
  }
  q.fixed_variables_.swap(fixed);
  last_random_seed_ = seed;
  loop_count_ = loop_count;
  num_vars_fixed_ = static_cast<int>(q.fixed_variables_.size());
}

int Preprocessor::RunPasses(PreprocessorData& data) {
  PreprocessorData::ScanIndex index(data, Threshold(data.only_unique_reductions_));
  int passes = 0;
  // The position of the last success, or -1. It is signed on purpose (a
  // position is never below -1) and carries over from pass to pass.
  int64_t mark = -1;
  do {
    data.fixed_count_ = 0;
    const std::vector<uint32_t> snapshot = data.in_play_.Members();
    for (const uint32_t v : snapshot) {
      if (!data.unfixed_[v]) continue;
      if (ApplySingleVarRules(data, v)) {
        UpdateCoeffsForDrop(data, v);
        mark = v;
        continue;
      }
      if (index.ScanBelow(v, mark)) {
        mark = v;
      } else if (data.in_play_.Prev(v) > mark) {
        // The scan passed a position above the mark, which clears it.
        mark = -1;
      }
    }
    ++passes;
  } while (data.fixed_.size() < data.n_ && data.fixed_count_ > 0);
  return passes;
}

// ---------------------------------------------------------------------------
// Rules

bool Preprocessor::ApplySingleVarRules(PreprocessorData& data, uint32_t p) {
  const double t = Threshold(data.only_unique_reductions_);
  const double l = data.linear_[p];
  if (l + data.negative_sums_[p] >= t) {
    SetFixed(data, p, true);
    return true;
  }
  if (l + data.positive_sums_[p] <= -t) {
    SetFixed(data, p, false);
    return true;
  }
  return false;
}

bool Preprocessor::ApplyPairVarRules(PreprocessorData& data, uint32_t i, uint32_t j) {
  const double c = data.Coupling(i, j);
  switch (DecidePair(c, BoundsOf(data, i), BoundsOf(data, j),
                     Threshold(data.only_unique_reductions_))) {
    case PairOutcome::kBothZero:
      SetFixed(data, i, false);
      SetFixed(data, j, false);
      return true;
    case PairOutcome::kBothOne:
      SetFixed(data, i, true);
      SetFixed(data, j, true);
      return true;
    case PairOutcome::kIOneJZero:
      SetFixed(data, i, true);
      SetFixed(data, j, false);
      return true;
    case PairOutcome::kIZeroJOne:
      SetFixed(data, i, false);
      SetFixed(data, j, true);
      return true;
    case PairOutcome::kNone:
      break;
  }
  return false;
}

bool Preprocessor::ApplyImplicationRules(PreprocessorData& data, uint32_t i, uint32_t j) {
  const double c = data.Coupling(i, j);
  switch (DecideImplication(c, BoundsOf(data, i), BoundsOf(data, j),
                            Threshold(data.only_unique_reductions_))) {
    case ImplicationOutcome::kComplement:
      UpdateCoeffsForCompliment(data, i, j);
      data.complement_pairs_.emplace_back(i, j);
      data.complement_children_[i].push_back(j);
      return true;
    case ImplicationOutcome::kEquality:
      UpdateCoeffsForEquality(data, i, j);
      data.equality_pairs_.emplace_back(i, j);
      data.equality_children_[i].push_back(j);
      return true;
    case ImplicationOutcome::kNone:
      break;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Updates

void Preprocessor::SetFixed(PreprocessorData& data, uint32_t p, bool value) {
  // Merge chains can be as long as the run has positions, so the trees of
  // merged positions are walked with an explicit stack rather than by
  // recursion. Children are pushed in reverse, so they come off in the order
  // a recursive walk visits them: the complement children in the order their
  // pairs were found, each with its whole subtree, then the equality children.
  std::vector<std::pair<uint32_t, bool>> pending{{p, value}};
  while (!pending.empty()) {
    const auto [position, fixed_value] = pending.back();
    pending.pop_back();
    data.fixed_[position] = fixed_value;
    ++data.fixed_count_;
    const std::vector<uint32_t>& equal = data.equality_children_[position];
    for (auto it = equal.rbegin(); it != equal.rend(); ++it) pending.emplace_back(*it, fixed_value);
    const std::vector<uint32_t>& complement = data.complement_children_[position];
    for (auto it = complement.rbegin(); it != complement.rend(); ++it) {
      pending.emplace_back(*it, !fixed_value);
    }
  }
}

void Preprocessor::UpdateCoeffsForDrop(PreprocessorData& data, uint32_t p) {
  const auto found = data.fixed_.find(p);
  if (found == data.fixed_.end()) {
    std::fprintf(stderr, "Updating for drop of unfixed variable %u!\n", static_cast<unsigned>(p));
    return;
  }
  data.Deactivate(p);
  const bool one = found->second;
  double* const linear = data.linear_.data();
  double* const positive = data.positive_sums_.data();
  double* const negative = data.negative_sums_.data();
  // Only the neighbours change: a zero coupling would add nothing but the sign
  // of a zero. Each neighbour's updates are its own, so their order is free.
  for (const PreprocessorData::Neighbour* it = data.neighbours_.begin(p);
       it != data.neighbours_.end(p); ++it) {
    const uint32_t u = it->position;
    const double c = it->coupling;
    if (!data.unfixed_[u]) continue;
    // x_p = 1 turns its couplings into linear terms of its neighbours.
    if (one) linear[u] += c;
    if (c > 0) positive[u] -= c;
    if (c < 0) negative[u] -= c;
    data.Changed(u);
  }
}

namespace {

// A position in play (other than i) that neighbours i or j, with its couplings
// a (to i) and b (to j); an absent coupling is 0.0.
struct MergeNeighbour {
  uint32_t u;
  double a;
  double b;
};

// The neighbours of i or j in play, ascending. Ascending order keeps i's sums
// in the order of a walk over every position in play. Collected before any
// update, because setting a coupling can move the lists.
std::vector<MergeNeighbour> UnionOfNeighbours(const NeighbourLists& lists, uint32_t i, uint32_t j,
                                              const std::vector<bool>& in_play) {
  std::vector<MergeNeighbour> merged;
  merged.reserve(lists.size(i) + lists.size(j));
  const NeighbourLists::Neighbour* x = lists.begin(i);
  const NeighbourLists::Neighbour* const x_end = lists.end(i);
  const NeighbourLists::Neighbour* y = lists.begin(j);
  const NeighbourLists::Neighbour* const y_end = lists.end(j);
  while (x != x_end || y != y_end) {
    const uint32_t from_i = x != x_end ? x->position : UINT32_MAX;
    const uint32_t from_j = y != y_end ? y->position : UINT32_MAX;
    const uint32_t u = std::min(from_i, from_j);
    const double a = from_i == u ? (x++)->coupling : 0.0;
    const double b = from_j == u ? (y++)->coupling : 0.0;
    if (u != i && in_play[u]) merged.push_back({u, a, b});
  }
  return merged;
}

}  // namespace

void Preprocessor::UpdateCoeffsForEquality(PreprocessorData& data, uint32_t i, uint32_t j) {
  data.Deactivate(j);
  double* const linear = data.linear_.data();
  double* const positive = data.positive_sums_.data();
  double* const negative = data.negative_sums_.data();
  const double c = data.Coupling(i, j);
  linear[i] = (linear[j] + c) + linear[i];
  negative[i] = 0.0;
  positive[i] = 0.0;
  std::vector<PreprocessorData::Neighbour> merged;
  for (const auto& [u, a, b] : UnionOfNeighbours(data.neighbours_, i, j, data.unfixed_)) {
    const double s = b + a;
    if (s != 0.0) merged.push_back({u, s});  // NaN stays
    data.neighbours_.Set(u, i, s);
    if (s > 0) {
      positive[i] += s;
    } else if (s < 0) {
      negative[i] += s;
    }
    if (b < 0) {
      negative[u] -= b;
    } else if (b > 0) {
      positive[u] -= b;
    }
    if (a < 0) {
      negative[u] -= a;
    } else if (a > 0) {
      positive[u] -= a;
    }
    if (s < 0) {
      negative[u] += s;
    } else if (s > 0) {
      positive[u] += s;
    }
    data.Changed(u);
  }
  data.neighbours_.Assign(i, merged);
  data.Changed(i);
}

void Preprocessor::UpdateCoeffsForCompliment(PreprocessorData& data, uint32_t i, uint32_t j) {
  data.Deactivate(j);
  double* const linear = data.linear_.data();
  double* const positive = data.positive_sums_.data();
  double* const negative = data.negative_sums_.data();
  // c x_i (1 - x_i) vanishes, so the coupling of i and j is not used.
  linear[i] = linear[i] - linear[j];
  negative[i] = 0.0;
  positive[i] = 0.0;
  std::vector<PreprocessorData::Neighbour> merged;
  for (const auto& [u, a, b] : UnionOfNeighbours(data.neighbours_, i, j, data.unfixed_)) {
    const double s = a - b;
    if (s != 0.0) merged.push_back({u, s});  // NaN stays
    data.neighbours_.Set(u, i, s);
    linear[u] = b + linear[u];
    if (s > 0) {
      positive[i] += s;
    } else {
      negative[i] += s;
    }
    if (b < 0) {
      negative[u] -= b;
    } else {
      positive[u] -= b;
    }
    if (a < 0) {
      negative[u] -= a;
    } else {
      positive[u] -= a;
    }
    if (s < 0) {
      negative[u] += s;
    } else {
      positive[u] += s;
    }
    data.Changed(u);
  }
  data.neighbours_.Assign(i, merged);
  data.Changed(i);
}

void Preprocess(QuadraticBinaryPolynomial& q) {
  Preprocessor preprocessor;
  preprocessor.SetOnlyUniqueReductions(true);
  preprocessor.Process(q);
}

}  // namespace oxa
