// Tests of the zero-coupling filter: on values built to make the pair tests
// of zero-coupled positions succeed through rounding or in the subnormal range,
// every pair whose test holds must be named a candidate, and on ordinary
// values the filter must name hardly any pair whose test fails. Also the ordered position
// set that the scans search.
#include "binary_polynomial/preprocessing/zero_coupling_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "binary_polynomial/preprocessing/position_set.h"

namespace oxa {
namespace {

// Random position values of four kinds are fed to a ZeroCouplingFilter, and each pair of a
// position v with a lower position u is checked against a direct evaluation of the zero-coupling
// test. The filter is filled either by Assign followed by Build, or by Update alone. PrepareScan
// then fills a Limits for v. When it returns false, every u counts as named; otherwise u is named
// when NextCandidate over the one-position range from u to u+1 returns u. A last test checks
// PositionSet's Next, Prev, Contains and Members against std::set under random inserts and erases.
struct Values {
  double l, p, n;
};

// The pair tests of v and u with a zero coupling, as the rule writes them.
bool ZeroCoupledPairHolds(const Values& v, const Values& u, double t) {
  const double c = 0.0;
  // Each side is evaluated left to right in double arithmetic, so rounding at every step can
  // decide the result; the pair holds when either side is at most -t.
  return (((v.l + u.l) - c) + v.p) + u.p <= -t || ((((-v.l) - u.l) - c) - v.n) - u.n <= -t;
}

enum class Kind { kCancelling, kSubnormal, kReals, kMixed };

Values Draw(std::mt19937_64& rng, Kind kind) {
  // The sign is +1 or -1, chosen by the parity of one draw.
  const auto sign = [&rng]() { return rng() % 2 == 0 ? 1.0 : -1.0; };
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  switch (kind) {
    case Kind::kCancelling: {
      // l + P (or l + N) nearly cancels, at a magnitude from 1 to 2^60.
      const double x = std::ldexp(1.0 + static_cast<double>(rng() % 4) / 4.0,
                                  static_cast<int>(rng() % 61));
      // The step is an integer from -2 to 2, and x is 1, 1.25, 1.5 or 1.75 times 2^k for k from 0
      // to 60; at k = 60 the spacing of doubles is 256, so adding the step leaves l equal to ±x.
      const double step = static_cast<double>(static_cast<int>(rng() % 5) - 2);
      const double l = sign() * x + step;
      // P is -l or -l+1 (N is -l or -l-1), so l+P is 0 or 1 exactly; near 2^60 the +1 rounds away,
      // the sum cancels to 0, and the test holds at t = 0.
      return rng() % 2 == 0 ? Values{l, -l + static_cast<double>(rng() % 2), 0.0}
                            : Values{l, 0.0, -l - static_cast<double>(rng() % 2)};
    }
    case Kind::kSubnormal: {
      // Each value is k·2^-1024 for k from -4 to 4, so it is zero or subnormal, with P never
      // negative and N never positive.
      const auto tiny = [&]() { return static_cast<double>(static_cast<int>(rng() % 9) - 4) * 0x1p-1024; };
      return {tiny(), std::fabs(tiny()), -std::fabs(tiny())};
    }
    case Kind::kReals:
      return {unit(rng) * 2 - 1, unit(rng) * 3, -unit(rng) * 3};
    case Kind::kMixed:
      break;
  }
  // Three of eight draws are special: a NaN l, an l of minus infinity, or values of magnitude
  // 2^1010; the rest fall back to one of the other kinds.
  const uint64_t r = rng() % 8;
  if (r == 0) return {std::nan(""), 1.0, -1.0};
  if (r == 1) return {-std::numeric_limits<double>::infinity(), 1.0, 0.0};
  if (r == 2) return {0x1p1010, 0.0, -0x1p1010};
  // Values 0, 1 and 2 of rng() % 3 map to kCancelling, kSubnormal and kReals by enum order.
  return Draw(rng, static_cast<Kind>(rng() % 3));
}

int GridOf(const std::vector<Values>& values) {
  // GridExponent gives INT_MAX for zero, NaN and infinity, so a set made only of those keeps
  // INT_MAX.
  int grid = INT_MAX;
  for (const Values& v : values) {
    for (const double x : {v.l, v.p, v.n}) grid = std::min(grid, ZeroCouplingFilter::GridExponent(x));
  }
  return grid;
}

TEST(ZeroCouplingFilter, NamesEveryPairWhoseTestHoldsAndLittleElse) {
  std::mt19937_64 rng(1234);
  for (const Kind kind : {Kind::kCancelling, Kind::kSubnormal, Kind::kReals, Kind::kMixed}) {
    SCOPED_TRACE(static_cast<int>(kind));
    long holding = 0;
    long named = 0;
    long pairs = 0;
    for (int trial = 0; trial < 40; ++trial) {
      const size_t n = 150;
      std::vector<Values> values(n);
      for (Values& v : values) v = Draw(rng, kind);
      // The same values are tested at t = 0 and at the smallest normal double.
      for (const double t : {0.0, std::numeric_limits<double>::min()}) {
        ZeroCouplingFilter filter(n, t, GridOf(values));
        for (size_t p = 0; p < n; ++p) filter.Assign(p, values[p].l, values[p].p, values[p].n);
        filter.Build();
        for (size_t v = 0; v < n; ++v) {
          ZeroCouplingFilter::Limits limits;
          const bool filtered = filter.PrepareScan(values[v].l, values[v].p, values[v].n, limits);
          for (size_t u = 0; u < v; ++u) {
            ++pairs;
            const bool holds = ZeroCoupledPairHolds(values[v], values[u], t);
            // Without a prepared filter for v, every lower position is taken as a candidate.
            const bool candidate = !filtered || filter.NextCandidate(limits, u, v) == static_cast<int64_t>(u);
            holding += holds;
            named += candidate;
            // Extra candidates are allowed, but a pair whose test holds must never be missed.
            ASSERT_TRUE(!holds || candidate) << "v " << v << " u " << u;
          }
          // The search from 0 finds the first candidate.
          if (filtered) {
            // The first candidate is found by probing each one-position range in turn; the full
            // search from 0 to v must return the same index, or -1 when there is none.
            int64_t first = -1;
            for (size_t u = 0; u < v && first < 0; ++u) {
              if (filter.NextCandidate(limits, u, u + 1) == static_cast<int64_t>(u)) first = u;
            }
            ASSERT_EQ(filter.NextCandidate(limits, 0, v), first);
          }
        }
      }
    }
    std::printf("[ filter   ] kind %d: %ld pairs, %ld hold, %ld named\n", static_cast<int>(kind),
                pairs, holding, named);
    // The built kinds must make the test hold in over 100 pairs, so that the rounding and
    // subnormal cases are really exercised.
    if (kind == Kind::kCancelling || kind == Kind::kSubnormal) {
      EXPECT_GT(holding, 100);
    }
    if (kind == Kind::kReals) {
      // Here pairs is 40 trials · 2 thresholds · 11175 pairs = 894000, so fewer than 8940 false
      // candidates are allowed.
      EXPECT_LT(named - holding, pairs / 100);  // ordinary values: hardly a pair more
    }
  }
}

TEST(ZeroCouplingFilter, ExactValuesNameExactlyThePairsThatHold) {
  // Small integers and ties: every candidate between exact positions holds.
  std::mt19937_64 rng(99);
  for (int trial = 0; trial < 40; ++trial) {
    const size_t n = 100;
    std::vector<Values> values(n);
    for (Values& v : values) {
      // Here l is from -3 to 3, P from 0 to 3 and N from -3 to 0, so every sum is an exact small
      // integer and no rounding enters.
      const double l = static_cast<double>(static_cast<int>(rng() % 7) - 3);
      v = {l, static_cast<double>(rng() % 4), -static_cast<double>(rng() % 4)};
    }
    for (const double t : {0.0, std::numeric_limits<double>::min()}) {
      ZeroCouplingFilter filter(n, t, GridOf(values));
      // Update alone, with no Build call, must still give exact answers.
      for (size_t p = 0; p < n; ++p) filter.Update(p, values[p].l, values[p].p, values[p].n);
      for (size_t v = 0; v < n; ++v) {
        ZeroCouplingFilter::Limits limits;
        // With exact values PrepareScan must always prepare a filter.
        ASSERT_TRUE(filter.PrepareScan(values[v].l, values[v].p, values[v].n, limits));
        for (size_t u = 0; u < v; ++u) {
          EXPECT_EQ(filter.NextCandidate(limits, u, u + 1) == static_cast<int64_t>(u),
                    ZeroCoupledPairHolds(values[v], values[u], t));
        }
      }
      // A removed position is never named.
      filter.Remove(0);
      ZeroCouplingFilter::Limits limits;
      // With l = -100 the first side is at most -100+3+3 = -94, so every remaining position would
      // hold; only position 0, now removed, lies in the range, hence -1.
      filter.PrepareScan(-100.0, 0.0, 0.0, limits);
      EXPECT_EQ(filter.NextCandidate(limits, 0, 1), -1);
    }
  }
}

TEST(ZeroCouplingFilter, GridExponentIsTheLowestSetBit) {
  EXPECT_EQ(ZeroCouplingFilter::GridExponent(1.0), 0);
  // -6 is 3·2^1 and gives 1; 0.75 is 3·2^-2 and gives -2.
  EXPECT_EQ(ZeroCouplingFilter::GridExponent(-6.0), 1);
  EXPECT_EQ(ZeroCouplingFilter::GridExponent(0.75), -2);
  EXPECT_EQ(ZeroCouplingFilter::GridExponent(0x1p-1074), -1074);
  EXPECT_EQ(ZeroCouplingFilter::GridExponent(0x3p-1060), -1060);
  EXPECT_EQ(ZeroCouplingFilter::GridExponent(0x1p1000), 1000);
  EXPECT_EQ(ZeroCouplingFilter::GridExponent(0.0), INT_MAX);
  EXPECT_EQ(ZeroCouplingFilter::GridExponent(std::nan("")), INT_MAX);
  EXPECT_EQ(ZeroCouplingFilter::GridExponent(std::numeric_limits<double>::infinity()), INT_MAX);
}

TEST(PositionSet, NextAndPrevAgreeWithAnOrderedSet) {
  std::mt19937_64 rng(7);
  // The sizes 63, 64 and 65 straddle a 64-bit word boundary; n = 0 skips the loop, but Members
  // must still match the empty model.
  for (const size_t n : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{4097},
                         size_t{300000}}) {
    PositionSet set(n);
    std::set<size_t> model;
    for (int step = 0; step < 3000 && n > 0; ++step) {
      const size_t p = rng() % n;
      // One step in three erases, so the set mostly fills up.
      if (rng() % 3 == 0) {
        set.Erase(p);
        model.erase(p);
      } else {
        set.Insert(p);
        model.insert(p);
      }
      // q may equal n, so Next(n) must give -1 and Prev(n) the largest member.
      const size_t q = rng() % (n + 1);
      const auto next = model.lower_bound(q);
      ASSERT_EQ(set.Next(q), next == model.end() ? -1 : static_cast<int64_t>(*next)) << n;
      // Prev(q) is the largest member strictly below q, which is the element before
      // lower_bound(q).
      const auto below = model.lower_bound(q);
      ASSERT_EQ(set.Prev(q), below == model.begin() ? -1 : static_cast<int64_t>(*std::prev(below)))
          << n;
      ASSERT_EQ(set.Contains(p), model.count(p) == 1);
    }
    const std::vector<uint32_t> members = set.Members();
    // Members must list exactly the model's elements, in ascending order.
    ASSERT_TRUE(std::equal(members.begin(), members.end(), model.begin(), model.end()));
  }
}

}  // namespace
}  // namespace oxa
