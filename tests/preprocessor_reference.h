// A direct, unoptimised implementation of the preprocessor for the tests to
// compare against bit for bit.
//
// It works the way the rules are stated: on a copy of the negated compact form,
// reading and writing single cells through the order with the compact form's
// bounds-checked getters, following merge trees recursively and scanning the
// pair lists, driving the passes over all positions below v, and shuffling the
// order with its own transcription of the draw rule. The library's Preprocessor
// must give the same orders, sums, fixings and counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "support/random_generator.h"

namespace oxa_reference {

struct Data {
  Data(oxa::CompactQBP& form, const std::vector<uint32_t>& run_order)
      : qbp(form), order(run_order) {
    const uint32_t n = static_cast<uint32_t>(qbp.GetNumCompactVars());
    positive_sums.assign(n, 0.0);
    negative_sums.assign(n, 0.0);
    linear.assign(n, 0.0);
    unfixed.assign(n, true);
    active.resize(n);
    std::iota(active.begin(), active.end(), 0u);
    for (uint32_t p = 0; p < n; ++p) {
      for (uint32_t r = p + 1; r < n; ++r) {
        const double c = Cell(p, r);
        if (c < 0) {
          negative_sums[p] += c;
          negative_sums[r] += c;
        } else {
          positive_sums[p] += c;
          positive_sums[r] += c;
        }
      }
      linear[p] = Cell(p, p);
    }
  }

  double Cell(uint32_t p, uint32_t r) const {
    return qbp.GetCompactCoefficient(order.at(p), order.at(r));
  }
  double Threshold() const {
    return only_unique_reductions ? std::numeric_limits<double>::min() : 0.0;
  }
  void Remove(uint32_t p) {
    for (auto it = active.begin(); it != active.end(); ++it) {
      if (*it == p) {
        active.erase(it);
        break;
      }
    }
    unfixed[p] = false;
  }

  oxa::CompactQBP& qbp;
  bool only_unique_reductions = true;
  std::vector<double> positive_sums;
  std::vector<double> negative_sums;
  std::vector<double> linear;
  int fixed_count = 0;
  std::unordered_map<uint32_t, bool> fixed;
  std::vector<uint32_t> active;
  std::vector<bool> unfixed;
  std::vector<uint32_t> order;
  std::vector<std::pair<uint32_t, uint32_t>> equality_pairs;
  std::vector<std::pair<uint32_t, uint32_t>> complement_pairs;
};

inline void SetFixed(Data& d, uint32_t p, bool value) {
  d.fixed[p] = value;
  d.fixed_count += 1;
  for (const auto& [a, b] : d.complement_pairs) {
    if (a == p) SetFixed(d, b, !value);
  }
  for (const auto& [a, b] : d.equality_pairs) {
    if (a == p) SetFixed(d, b, value);
  }
}

inline void Drop(Data& d, uint32_t p) {
  if (d.fixed.count(p) == 0) return;
  d.Remove(p);
  if (d.fixed.at(p)) {
    for (const uint32_t u : d.active) d.linear[u] += d.Cell(p, u);
  }
  for (const uint32_t u : d.active) {
    const double c = d.Cell(p, u);
    if (c > 0) d.positive_sums[u] -= c;
    if (c < 0) d.negative_sums[u] -= c;
  }
}

inline void Equality(Data& d, uint32_t i, uint32_t j) {
  d.Remove(j);
  const double c = d.Cell(i, j);
  d.linear[i] = (d.linear[j] + c) + d.linear[i];
  d.negative_sums[i] = 0.0;
  d.positive_sums[i] = 0.0;
  for (const uint32_t u : d.active) {
    if (u == i || !d.unfixed[u]) continue;
    const double a = d.Cell(i, u);
    const double b = d.Cell(j, u);
    const double s = b + a;
    d.qbp.SetCompactCoefficient(s, d.order[i], d.order[u]);
    if (s > 0) {
      d.positive_sums[i] += s;
    } else if (s < 0) {
      d.negative_sums[i] += s;
    }
    if (b < 0) {
      d.negative_sums[u] -= b;
    } else if (b > 0) {
      d.positive_sums[u] -= b;
    }
    if (a < 0) {
      d.negative_sums[u] -= a;
    } else if (a > 0) {
      d.positive_sums[u] -= a;
    }
    if (s < 0) {
      d.negative_sums[u] += s;
    } else if (s > 0) {
      d.positive_sums[u] += s;
    }
  }
}

inline void Complement(Data& d, uint32_t i, uint32_t j) {
  d.Remove(j);
  d.linear[i] = d.linear[i] - d.linear[j];
  d.negative_sums[i] = 0.0;
  d.positive_sums[i] = 0.0;
  for (const uint32_t u : d.active) {
    if (u == i || !d.unfixed[u]) continue;
    const double a = d.Cell(i, u);
    const double b = d.Cell(j, u);
    const double s = a - b;
    d.qbp.SetCompactCoefficient(s, d.order[i], d.order[u]);
    d.linear[u] = b + d.linear[u];
    if (s > 0) {
      d.positive_sums[i] += s;
    } else {
      d.negative_sums[i] += s;
    }
    if (b < 0) {
      d.negative_sums[u] -= b;
    } else {
      d.positive_sums[u] -= b;
    }
    if (a < 0) {
      d.negative_sums[u] -= a;
    } else {
      d.positive_sums[u] -= a;
    }
    if (s < 0) {
      d.negative_sums[u] += s;
    } else {
      d.positive_sums[u] += s;
    }
  }
}

inline bool SingleVar(Data& d, uint32_t p) {
  const double t = d.Threshold();
  if (d.linear[p] + d.negative_sums[p] >= t) {
    SetFixed(d, p, true);
    return true;
  }
  if (d.linear[p] + d.positive_sums[p] <= -t) {
    SetFixed(d, p, false);
    return true;
  }
  return false;
}

inline bool PairVar(Data& d, uint32_t i, uint32_t j) {
  const double c = d.Cell(i, j);
  const double t = d.Threshold();
  const double li = d.linear[i], lj = d.linear[j];
  const double pi = d.positive_sums[i], pj = d.positive_sums[j];
  const double ni = d.negative_sums[i], nj = d.negative_sums[j];
  if (c >= 0) {
    if ((((li + lj) - c) + pi) + pj <= -t) {
      SetFixed(d, i, false);
      SetFixed(d, j, false);
      return true;
    }
    if (((((-li) - lj) - c) - ni) - nj <= -t) {
      SetFixed(d, i, true);
      SetFixed(d, j, true);
      return true;
    }
  } else if (c < 0) {
    if (((((-li) + lj) + c) - ni) + pj <= -t) {
      SetFixed(d, i, true);
      SetFixed(d, j, false);
      return true;
    }
    if ((((li - lj) + c) + pi) - nj <= -t) {
      SetFixed(d, i, false);
      SetFixed(d, j, true);
      return true;
    }
  }
  return false;
}

inline bool Implication(Data& d, uint32_t i, uint32_t j) {
  const double c = d.Cell(i, j);
  const double t = d.Threshold();
  const double li = d.linear[i], lj = d.linear[j];
  if (c < 0) {
    const bool a = (li - c) + d.negative_sums[i] >= t || (lj - c) + d.negative_sums[j] >= t;
    const bool b = a && ((li + c) + d.positive_sums[i] <= -t || (lj + c) + d.positive_sums[j] <= -t);
    if (a && b) {
      Complement(d, i, j);
      d.complement_pairs.emplace_back(i, j);
      return true;
    }
  } else if (c > 0) {
    const bool a = (li - c) + d.positive_sums[i] <= -t || (lj + c) + d.negative_sums[j] >= t;
    const bool b = a && ((li + c) + d.negative_sums[i] >= t || (lj - c) + d.positive_sums[j] <= -t);
    if (a && b) {
      Equality(d, i, j);
      d.equality_pairs.emplace_back(i, j);
      return true;
    }
  }
  return false;
}

// The passes of one run, as the driver states them. Ops supplies the state
// queries and the rule calls, so the same driver can run the reference alone or
// both implementations in step. Returns the number of passes.
template <class Ops>
int DrivePasses(Ops& ops) {
  int passes = 0;
  int mark = -1;
  const uint32_t n = ops.NumPositions();
  do {
    ops.ResetFixedCount();
    const std::vector<uint32_t> snapshot = ops.Active();
    for (const uint32_t v : snapshot) {
      if (!ops.Unfixed(v)) continue;
      if (ops.Single(v)) {
        ops.Drop(v);
        mark = static_cast<int>(v);
        continue;
      }
      for (uint32_t u = 0; u < v; ++u) {
        if (!ops.Unfixed(u)) continue;
        if (static_cast<int>(u) > mark) {
          mark = -1;
        } else if (ops.Single(u)) {
          ops.Drop(u);
          mark = static_cast<int>(v);
          break;
        }
        if (ops.Pair(v, u)) {
          ops.Drop(v);
          ops.Drop(u);
          mark = static_cast<int>(v);
          break;
        }
        if (ops.Implication(v, u)) {
          mark = static_cast<int>(v);
          break;
        }
      }
    }
    ++passes;
    ops.EndPass();
  } while (ops.FixedSize() < n && ops.FixedCount() > 0);
  return passes;
}

// Ops over the reference state alone.
struct ReferenceOps {
  Data& d;
  uint32_t NumPositions() const { return static_cast<uint32_t>(d.linear.size()); }
  void ResetFixedCount() { d.fixed_count = 0; }
  std::vector<uint32_t> Active() const { return d.active; }
  bool Unfixed(uint32_t p) const { return d.unfixed[p]; }
  bool Single(uint32_t p) { return SingleVar(d, p); }
  bool Pair(uint32_t i, uint32_t j) { return PairVar(d, i, j); }
  bool Implication(uint32_t i, uint32_t j) { return oxa_reference::Implication(d, i, j); }
  void Drop(uint32_t p) { oxa_reference::Drop(d, p); }
  void EndPass() {}
  size_t FixedSize() const { return d.fixed.size(); }
  int FixedCount() const { return d.fixed_count; }
};

// The shuffle of a run's order as stated, drawing through the adapter: for
// k = 0 to n-2, d = n-1-k and w = the number of binary digits of d; draws are
// cut to their low w bits until one, u, is at most d; u != 0 swaps order[k] and
// order[k+u]. Nothing is drawn for fewer than two entries.
inline void ShuffleOrder(std::vector<uint32_t>& order, oxa::UniformRandomBitGenerator& bits) {
  const size_t n = order.size();
  if (n < 2) return;
  for (size_t k = 0; k <= n - 2; ++k) {
    const uint32_t d = static_cast<uint32_t>(n - 1 - k);
    uint32_t w = 0;
    for (uint32_t rest = d; rest != 0; rest >>= 1) ++w;
    uint32_t u = 0;
    do {
      const uint32_t x = bits();
      u = x & ((uint32_t{1} << w) - 1);
    } while (u > d);
    if (u != 0) std::swap(order[k], order[k + u]);
  }
}

struct ProcessResult {
  uint64_t seed = 0;
  int loop_count = 0;
  int num_vars_fixed = 0;
  std::map<uint32_t, bool> fixed;  // the polynomial's fixed variables afterwards
  std::vector<std::pair<uint32_t, bool>> walk;  // the same, in the table's walking order
  std::vector<std::vector<uint32_t>> orders;  // the order of each run
};

// Process as stated, on a copy of q; the seed must be set (not 0).
inline ProcessResult Process(const oxa::QuadraticBinaryPolynomial& source, bool only_unique,
                             int num_shuffles, uint64_t seed) {
  oxa::QuadraticBinaryPolynomial q = source;
  ProcessResult result;
  result.seed = seed;
  oxa::CompactQBP base(q);
  base.Multiply(-1.0);
  const uint32_t n = static_cast<uint32_t>(base.GetNumCompactVars());
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  oxa::RandomGenerator generator(seed);
  oxa::UniformRandomBitGenerator bits(generator);
  for (int run = 1; run <= num_shuffles; ++run) {
    ShuffleOrder(order, bits);
    result.orders.push_back(order);
    oxa::CompactQBP work = base;
    Data data(work, order);
    data.only_unique_reductions = only_unique;
    ReferenceOps ops{data};
    result.loop_count += DrivePasses(ops);
    for (const auto& [p, value] : data.fixed) {
      q.SetFixedVar(base.CompactToLoose(data.order.at(p)), value);
    }
  }
  result.num_vars_fixed = static_cast<int>(q.GetFixedVariables().size());
  result.fixed.insert(q.GetFixedVariables().begin(), q.GetFixedVariables().end());
  result.walk.assign(q.GetFixedVariables().begin(), q.GetFixedVariables().end());
  return result;
}

}  // namespace oxa_reference
