// ZeroCouplingFilter: finds, for the scan of one position v of a preprocessor
// run, the positions u whose pair test with v could succeed although their
// coupling is zero.
//
// With a zero coupling the pair tests are ((l_v + l_u) + P_v) + P_u <= -t and
// (((-l_v) - l_u) - N_v) - N_u <= -t. Each mixes one per-position quantity of v
// with one of u, so a test can only hold where the two quantities nearly
// cancel; the filter keeps, per position, keys that bound those quantities from
// below by more than any rounding of the four-term sums can move them, and
// answers "the first u at or after lo whose key reaches v's limit" from a tree
// of key minima. What it returns is a candidate that the caller must still
// test exactly as the rule is written; what it skips provably fails.
//
// Three kinds of position:
// - special: a non-finite value or one beyond 2^1000 (where the sums could
//   overflow): a candidate for every v, and a special v has every u tested;
// - exact: every value is a multiple of 2^g, g the grid exponent of the run,
//   and small enough that the four-term sums of two such positions are exact;
//   between two exact positions the keys are the exact sums, so the filter
//   names exactly the positions whose test holds;
// - otherwise the keys subtract a margin of 2^-40 times the magnitudes plus
//   2^-1000, far above the rounding error of three additions (3 * 2^-53
//   relative, with no absolute term: additions into the subnormal range are
//   exact) and of computing the keys themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oxa {

class ZeroCouplingFilter {
 public:
  // The limits of one scan, built by PrepareScan.
  struct Limits {
    double limit[6];
  };

  // Every position starts absent. threshold is t of the run; every value of the
  // run, now and later, is a multiple of 2^grid_exponent (sums of such values
  // stay so), or grid_exponent is INT_MAX when every value is zero.
  ZeroCouplingFilter(size_t n, double threshold, int grid_exponent);

  // Sets the keys of an in-play position from its linear term and sums;
  // Update also refreshes the minima above it, Assign leaves that to Build.
  void Assign(uint32_t p, double linear, double positive, double negative);
  void Update(uint32_t p, double linear, double positive, double negative);
  // Takes a position out of the search.
  void Remove(uint32_t p);
  // Computes every minimum after Assign.
  void Build();

  // The limits for the scan of v from v's values; false when v is special and
  // every u must be tested.
  bool PrepareScan(double linear, double positive, double negative, Limits& limits) const;
  // The first candidate in [lo, hi), or -1.
  int64_t NextCandidate(const Limits& limits, size_t lo, size_t hi) const;

  // The exponent of the lowest set bit of a finite non-zero value; INT_MAX for
  // zero and for values that are not finite.
  static int GridExponent(double value);

 private:
  struct Keys {
    double key[6];
  };
  Keys KeysOf(double linear, double positive, double negative) const;
  void Pull(size_t node);
  int64_t Find(size_t node, size_t node_lo, size_t node_hi, size_t lo, size_t hi,
               const Limits& limits) const;

  double threshold_;
  double exact_limit_;  // the largest magnitude sum of an exact position
  size_t leaves_;       // a power of two, at least n
  std::vector<Keys> tree_;  // node 1 is the root; leaf p is node leaves_ + p
};

}  // namespace oxa
