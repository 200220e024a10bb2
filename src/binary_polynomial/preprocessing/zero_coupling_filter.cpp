// ZeroCouplingFilter: the keys of a position, the limits of a scan and the
// search for the first candidate in the tree of minima.
//
// The key fields, in order: E1 and E2 (exact positions only: l + P and
// (-l) - N, exact there), KE1 and KE2 (exact positions: the margin keys),
// KM1 and KM2 (the other positions: the margin keys). Absent positions hold
// +inf everywhere, special ones -inf everywhere. An exact v limits E1, E2 by the
// exact bounds and KM1, KM2 by the margin bounds; any other v limits the four
// margin fields. A limit of NaN disables its field.
//
// Why the margin keys are sound, for the first test (the second is the same
// with -l - N for l + P): let A = l + P and M = |l| + |P| exactly. The test's
// computed sum differs from A_v + A_u by at most 3u/(1-3u) (M_v + M_u), u =
// 2^-53, when no sum overflows (all magnitudes are at most 2^1000 here). So if
// the test holds, (A_v - g M_v) + (A_u - g M_u) <= -t <= 0 with g = 3u/(1-3u).
// The key K = fl(fl(l + P) - fl(fl(2^-40 fl(|l| + |P|)) + 2^-1000)) lies below
// A - g M: the margin 2^-40 M (1-u)^2 exceeds g M plus the 3u M of rounding in
// the key, and 2^-1000 exceeds the 2^-1075 that the scaling can lose to
// underflow. Hence K_u <= -K_v for every u whose test holds.
#include "binary_polynomial/preprocessing/zero_coupling_filter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace oxa {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kOff = std::numeric_limits<double>::quiet_NaN();
constexpr double kMargin = 0x1p-40;
constexpr double kSlack = 0x1p-1000;
constexpr double kHuge = 0x1p1000;

bool Ordinary(double value) { return std::isfinite(value) && std::fabs(value) <= kHuge; }

// The largest double at or below (-t) - a, for a and t whose sum does not
// overflow: the rounded difference, one step down when it rounded up (the
// error of the rounding is recovered exactly by Knuth's two-sum).
double DownwardLimit(double t, double a) {
  const double x = -t;
  const double z = -a;
  const double s = x + z;
  const double z_part = s - x;
  const double x_part = s - z_part;
  const double error = (x - x_part) + (z - z_part);
  return error < 0 ? std::nextafter(s, -kInf) : s;
}

}  // namespace

int ZeroCouplingFilter::GridExponent(double value) {
  if (value == 0 || !std::isfinite(value)) return INT_MAX;
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0) return -1074 + __builtin_ctzll(mantissa);  // subnormal
  mantissa |= uint64_t{1} << 52;
  return biased - 1075 + __builtin_ctzll(mantissa);
}

ZeroCouplingFilter::ZeroCouplingFilter(size_t n, double threshold, int grid_exponent)
    : threshold_(threshold) {
  // Two exact positions add at most 2 * 2^(g + 51) < 2^(g + 53) in magnitude,
  // on multiples of 2^g: every partial sum is representable.
  const int limit_exponent = grid_exponent >= 949 ? 1000 : grid_exponent + 51;
  exact_limit_ = std::ldexp(1.0, limit_exponent);
  leaves_ = 1;
  while (leaves_ < n) leaves_ <<= 1;
  Keys absent;
  std::fill(std::begin(absent.key), std::end(absent.key), kInf);
  tree_.assign(2 * leaves_, absent);
}

ZeroCouplingFilter::Keys ZeroCouplingFilter::KeysOf(double l, double p, double n) const {
  Keys keys;
  if (!Ordinary(l) || !Ordinary(p) || !Ordinary(n)) {
    std::fill(std::begin(keys.key), std::end(keys.key), -kInf);
    return keys;
  }
  const double magnitude_1 = std::fabs(l) + std::fabs(p);
  const double magnitude_2 = std::fabs(l) + std::fabs(n);
  const double bound_1 = l + p;
  const double bound_2 = (-l) - n;
  const double key_1 = bound_1 - (magnitude_1 * kMargin + kSlack);
  const double key_2 = bound_2 - (magnitude_2 * kMargin + kSlack);
  if (magnitude_1 <= exact_limit_ && magnitude_2 <= exact_limit_) {
    keys = {{bound_1, bound_2, key_1, key_2, kInf, kInf}};
  } else {
    keys = {{kInf, kInf, kInf, kInf, key_1, key_2}};
  }
  return keys;
}

void ZeroCouplingFilter::Assign(uint32_t p, double linear, double positive, double negative) {
  tree_[leaves_ + p] = KeysOf(linear, positive, negative);
}

void ZeroCouplingFilter::Pull(size_t node) {
  const Keys& left = tree_[2 * node];
  const Keys& right = tree_[2 * node + 1];
  Keys& keys = tree_[node];
  for (int k = 0; k < 6; ++k) keys.key[k] = std::min(left.key[k], right.key[k]);
}

void ZeroCouplingFilter::Update(uint32_t p, double linear, double positive, double negative) {
  Assign(p, linear, positive, negative);
  for (size_t node = (leaves_ + p) >> 1; node >= 1; node >>= 1) Pull(node);
}

void ZeroCouplingFilter::Remove(uint32_t p) {
  std::fill(std::begin(tree_[leaves_ + p].key), std::end(tree_[leaves_ + p].key), kInf);
  for (size_t node = (leaves_ + p) >> 1; node >= 1; node >>= 1) Pull(node);
}

void ZeroCouplingFilter::Build() {
  for (size_t node = leaves_ - 1; node >= 1; --node) Pull(node);
}

bool ZeroCouplingFilter::PrepareScan(double l, double p, double n, Limits& limits) const {
  const Keys keys = KeysOf(l, p, n);
  if (keys.key[0] == -kInf) return false;  // special
  if (keys.key[0] != kInf) {
    // Exact v: against exact u the test is (l_v + P_v) + (l_u + P_u) <= -t
    // without rounding; against the others the margin bound.
    limits = {{DownwardLimit(threshold_, keys.key[0]), DownwardLimit(threshold_, keys.key[1]), kOff,
               kOff, -keys.key[2], -keys.key[3]}};
  } else {
    limits = {{kOff, kOff, -keys.key[4], -keys.key[5], -keys.key[4], -keys.key[5]}};
  }
  return true;
}

int64_t ZeroCouplingFilter::Find(size_t node, size_t node_lo, size_t node_hi, size_t lo, size_t hi,
                                 const Limits& limits) const {
  if (node_hi <= lo || node_lo >= hi) return -1;
  const Keys& keys = tree_[node];
  bool hit = false;
  for (int k = 0; k < 6 && !hit; ++k) hit = keys.key[k] <= limits.limit[k];
  if (!hit) return -1;
  if (node >= leaves_) return static_cast<int64_t>(node_lo);
  const size_t mid = node_lo + (node_hi - node_lo) / 2;
  const int64_t left = Find(2 * node, node_lo, mid, lo, hi, limits);
  if (left >= 0) return left;
  return Find(2 * node + 1, mid, node_hi, lo, hi, limits);
}

int64_t ZeroCouplingFilter::NextCandidate(const Limits& limits, size_t lo, size_t hi) const {
  if (lo >= hi) return -1;
  return Find(1, 0, leaves_, lo, hi, limits);
}

}  // namespace oxa
