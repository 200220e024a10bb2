// The preprocessor: options, the run driver, the reduction rules and the updates
// of a run's working state.
//
// Every sum is evaluated left to right exactly as the rules state it (the build
// forbids contraction into fused multiply-add), so one seed gives the same
// fixings bit for bit on every build.
#include "binary_polynomial/preprocessor.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <numeric>

#include "binary_polynomial/compact_evaluator/compact_qbp.h"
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

Preprocessor::PreprocessorData::PreprocessorData(const CompactQBP& qbp,
                                                 const std::vector<uint32_t>& order)
    : PreprocessorData(qbp, order, nullptr) {}

Preprocessor::PreprocessorData::PreprocessorData(const CompactQBP& qbp,
                                                 const std::vector<uint32_t>& order,
                                                 std::unique_ptr<double[]>&& storage)
    : n_(qbp.GetNumCompactVars()), matrix_(std::move(storage)), order_(order) {
  const size_t n = n_;
  std::vector<bool> seen(n, false);
  bool valid = order_.size() == n;
  for (size_t p = 0; valid && p < n; ++p) {
    valid = order_[p] < n && !seen[order_[p]];
    if (valid) seen[order_[p]] = true;
  }
  if (!valid) {
    util::InvalidArgument("Order is not a permutation of the compact labels.", "PreprocessorData");
  }

  positive_sums_.assign(n, 0.0);
  negative_sums_.assign(n, 0.0);
  linear_.assign(n, 0.0);
  unfixed_.assign(n, true);
  active_.resize(n);
  std::iota(active_.begin(), active_.end(), 0u);
  complement_children_.resize(n);
  equality_children_.resize(n);

  // The run's own copy of the cells, permuted into run order once, so that the
  // rules read rows by position without going through the order. Each row is
  // summed while it is fresh: over the upper triangle of the run order, every
  // sum receives its couplings in the order p ascending, then r ascending.
  if (!matrix_) matrix_.reset(new double[n * n]);
  double* const positive = positive_sums_.data();
  double* const negative = negative_sums_.data();
  for (size_t p = 0; p < n; ++p) {
    const double* source = qbp.GetCompactRow(order_[p]);
    double* const row = Row(static_cast<uint32_t>(p));
    for (size_t r = 0; r < n; ++r) row[r] = source[order_[r]];
    for (size_t r = p + 1; r < n; ++r) {
      const double c = row[r];
      if (c < 0) {
        negative[p] += c;
        negative[r] += c;
      } else {
        positive[p] += c;
        positive[r] += c;
      }
    }
    linear_[p] = row[p];
  }
}

uint32_t Preprocessor::PreprocessorData::shuffle(uint32_t p) const { return order_.at(p); }

void Preprocessor::PreprocessorData::SetOnlyUniqueReductions(bool only_unique_reductions) {
  only_unique_reductions_ = only_unique_reductions;
}

bool Preprocessor::PreprocessorData::GetOnlyUniqueReductions() const {
  return only_unique_reductions_;
}

double Preprocessor::PreprocessorData::GetCoupling(uint32_t p, uint32_t r) const {
  if (p >= n_ || r >= n_) {
    util::OutOfRange("Position is not below the number of positions.", "GetCoupling");
  }
  return Row(p)[r];
}

int Preprocessor::PreprocessorData::GetFixedCount() const { return fixed_count_; }

const std::unordered_map<uint32_t, bool>& Preprocessor::PreprocessorData::GetFixed() const {
  return fixed_;
}

const std::vector<uint32_t>& Preprocessor::PreprocessorData::GetActive() const { return active_; }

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
  const auto it = std::lower_bound(active_.begin(), active_.end(), p);
  if (it != active_.end() && *it == p) active_.erase(it);
  unfixed_[p] = false;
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
  // The seed and the pass count are recorded before anything can fail.
  last_random_seed_ = random_seed_ != 0 ? random_seed_ : CreateRandomSeed();
  loop_count_ = 0;

  CompactQBP base(q);
  // The rules search the maxima of the negation, which are the minima of q.
  base.Multiply(-1.0);
  const size_t n = base.GetNumCompactVars();

  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  // One generator for all runs: each run shuffles the order the last one left.
  RandomGenerator generator(last_random_seed_);
  UniformRandomBitGenerator bits(generator);

  std::unique_ptr<double[]> cells;  // one allocation of the n^2 cells for all runs
  // Counted from 0 so that the count cannot step past INT_MAX.
  for (int run = 0; run < num_shuffles_; ++run) {
    Shuffle(order, bits);
    PreprocessorData data(base, order, std::move(cells));
    data.SetOnlyUniqueReductions(only_unique_reductions_);
    loop_count_ += RunPasses(data);
    // Each run starts afresh from base; a later run overwrites what an
    // earlier one fixed.
    for (const auto& [position, value] : data.fixed_) {
      q.SetFixedVar(base.CompactToLoose(data.shuffle(position)), value);
    }
    cells = std::move(data.matrix_);
  }
  num_vars_fixed_ = static_cast<int>(q.GetFixedVariables().size());
}

int Preprocessor::RunPasses(PreprocessorData& data) {
  const double t = Threshold(data.only_unique_reductions_);
  int passes = 0;
  // The position of the last success, or -1. It is signed on purpose (a
  // position is never below -1) and carries over from pass to pass.
  int64_t mark = -1;
  do {
    data.fixed_count_ = 0;
    const std::vector<uint32_t> snapshot = data.active_;
    for (const uint32_t v : snapshot) {
      if (!data.unfixed_[v]) continue;
      if (ApplySingleVarRules(data, v)) {
        UpdateCoeffsForDrop(data, v);
        mark = v;
        continue;
      }
      // The positions below v still in play are exactly the leading entries
      // of active_. Every success changes active_ or the sums and ends this
      // scan, so until then v's bounds and row stay as read here.
      const std::vector<uint32_t>& active = data.active_;
      const Bounds bounds_v = BoundsOf(data, v);
      const double* const row_v = data.Row(v);
      for (size_t k = 0; k < active.size() && active[k] < v; ++k) {
        const uint32_t u = active[k];
        if (static_cast<int64_t>(u) > mark) {
          mark = -1;
        } else if (ApplySingleVarRules(data, u)) {
          UpdateCoeffsForDrop(data, u);
          mark = v;
          break;
        }
        // Decide first, and only then apply: most pairs decide nothing.
        const double c = row_v[u];
        const Bounds bounds_u = BoundsOf(data, u);
        if (DecidePair(c, bounds_v, bounds_u, t) != PairOutcome::kNone) {
          ApplyPairVarRules(data, v, u);
          UpdateCoeffsForDrop(data, v);
          UpdateCoeffsForDrop(data, u);
          mark = v;
          break;
        }
        if (DecideImplication(c, bounds_v, bounds_u, t) != ImplicationOutcome::kNone) {
          ApplyImplicationRules(data, v, u);
          mark = v;
          break;
        }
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
  const double c = data.Row(i)[j];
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
  const double c = data.Row(i)[j];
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
  const double* row = data.Row(p);
  double* const linear = data.linear_.data();
  double* const positive = data.positive_sums_.data();
  double* const negative = data.negative_sums_.data();
  // x_p = 1 turns its couplings into linear terms of its neighbours.
  if (found->second) {
    for (const uint32_t u : data.active_) linear[u] += row[u];
  }
  for (const uint32_t u : data.active_) {
    const double c = row[u];
    if (c > 0) positive[u] -= c;
    if (c < 0) negative[u] -= c;
  }
}

void Preprocessor::UpdateCoeffsForEquality(PreprocessorData& data, uint32_t i, uint32_t j) {
  data.Deactivate(j);
  double* const row_i = data.Row(i);
  const double* row_j = data.Row(j);
  double* const linear = data.linear_.data();
  double* const positive = data.positive_sums_.data();
  double* const negative = data.negative_sums_.data();
  const double c = row_i[j];
  linear[i] = (linear[j] + c) + linear[i];
  negative[i] = 0.0;
  positive[i] = 0.0;
  for (const uint32_t u : data.active_) {
    if (u == i || !data.unfixed_[u]) continue;
    const double a = row_i[u];
    const double b = row_j[u];
    const double s = b + a;
    row_i[u] = s;
    data.Row(u)[i] = s;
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
  }
}

void Preprocessor::UpdateCoeffsForCompliment(PreprocessorData& data, uint32_t i, uint32_t j) {
  data.Deactivate(j);
  double* const row_i = data.Row(i);
  const double* row_j = data.Row(j);
  double* const linear = data.linear_.data();
  double* const positive = data.positive_sums_.data();
  double* const negative = data.negative_sums_.data();
  // c x_i (1 - x_i) vanishes, so the coupling of i and j is not used.
  linear[i] = linear[i] - linear[j];
  negative[i] = 0.0;
  positive[i] = 0.0;
  for (const uint32_t u : data.active_) {
    if (u == i || !data.unfixed_[u]) continue;
    const double a = row_i[u];
    const double b = row_j[u];
    const double s = a - b;
    row_i[u] = s;
    data.Row(u)[i] = s;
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
  }
}

void Preprocess(QuadraticBinaryPolynomial& q) {
  Preprocessor preprocessor;
  preprocessor.SetOnlyUniqueReductions(true);
  preprocessor.Process(q);
}

}  // namespace oxa
