// Benchmarks of BinaryPolynomial: a batch build through AddTerm followed by the
// reads that degree reduction makes, a loop that reads the degree after each
// add, removing one variable from a large polynomial, loops of removals and of
// sums that cancel a term, and the power of a small polynomial.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "binary_polynomial/binary_polynomial.h"

namespace {

// Pseudo-random label lists of degree 1 to 4 over n_vars variables, with
// repeated lists, so that the build both inserts and sums.
std::vector<std::vector<uint32_t>> MakeLists(size_t count, uint32_t n_vars) {
  std::vector<std::vector<uint32_t>> lists;
  lists.reserve(count);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t k = 0; k < count; ++k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const size_t degree = 1 + static_cast<size_t>(state >> 62);
    std::vector<uint32_t> labels;
    for (size_t l = 0; l < degree; ++l) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      labels.push_back(static_cast<uint32_t>(state >> 33) % n_vars);
    }
    lists.push_back(std::move(labels));
  }
  return lists;
}

void BM_BatchBuildThenRead(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const auto lists = MakeLists(count, static_cast<uint32_t>(count / 10));
  for (auto _ : state) {
    oxa::BinaryPolynomial polynomial;
    double coefficient = 1.0;
    for (const auto& labels : lists) {
      std::vector<uint32_t> copy(labels);
      polynomial.AddTerm(oxa::BinaryPolynomialTerm(coefficient, std::move(copy), false));
      coefficient = coefficient > 3.0 ? -1.0 : coefficient + 0.5;
    }
    benchmark::DoNotOptimize(polynomial.GetDegree());
    benchmark::DoNotOptimize(polynomial.GetTermsCount());
    benchmark::DoNotOptimize(polynomial.GetVarList().size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_BatchBuildThenRead)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// add_term of x_k x_(k+1) x_(k+2), then the degree, for k up to the argument.
void BM_AddThenDegree(benchmark::State& state) {
  const uint32_t steps = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    oxa::BinaryPolynomial polynomial;
    for (uint32_t k = 0; k < steps; ++k) {
      polynomial.AddTerm(oxa::BinaryPolynomialTerm(1.0, {k, k + 1, k + 2}, false));
      benchmark::DoNotOptimize(polynomial.GetDegree());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * steps);
}
BENCHMARK(BM_AddThenDegree)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// RemoveVar of one variable that holds 30 of the 200,000 terms; the terms go
// back in before the next round, outside the timing.
void BM_RemoveVar(benchmark::State& state) {
  oxa::BinaryPolynomial polynomial;
  for (uint32_t k = 0; k < 200000; ++k) {
    polynomial.AddTerm(oxa::BinaryPolynomialTerm(
        1.0, {k % 20000, (7 * k + 1) % 20000, (13 * k + 5) % 20000, k + 20000}, false));
  }
  std::vector<std::vector<uint32_t>> removed;
  for (auto it = polynomial.cbegin(); it != polynomial.cend(); ++it) {
    const auto& labels = it->first;
    if (std::binary_search(labels.begin(), labels.end(), 5u)) removed.push_back(labels);
  }
  for (auto _ : state) {
    polynomial.RemoveVar(5);
    state.PauseTiming();
    for (const auto& labels : removed) {
      std::vector<uint32_t> copy(labels);
      polynomial.AddTerm(oxa::BinaryPolynomialTerm(1.0, std::move(copy), false));
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemoveVar)->Unit(benchmark::kMicrosecond);

// x_k x_(k+1) x_(k+2) for k below count, with two variables removed, so that
// later removals and erasures go through the lists of terms per variable.
// (A copy or a move starts without the lists, hence the pointer.)
std::unique_ptr<oxa::BinaryPolynomial> TriplesWithTwoRemovals(uint32_t count) {
  auto polynomial = std::make_unique<oxa::BinaryPolynomial>();
  for (uint32_t k = 0; k < count; ++k) {
    polynomial->AddTerm(oxa::BinaryPolynomialTerm(1.0, {k, k + 1, k + 2}, false));
  }
  polynomial->RemoveVar(count + 1);
  polynomial->RemoveVar(count);
  return polynomial;
}

// Times `loop` of `steps` steps on TriplesWithTwoRemovals(count); the build
// and the polynomial's release stay outside the timing.
template <typename Loop>
void TimeOnTriples(benchmark::State& state, uint32_t count, uint32_t steps, const Loop& loop) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<oxa::BinaryPolynomial> polynomial = TriplesWithTwoRemovals(count);
    state.ResumeTiming();
    loop(*polynomial);
    state.PauseTiming();
    polynomial.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * steps);
}

// RemoveVar, then the variable count, over the first fifth of the variables of
// five times the argument's triples.
void BM_RemoveVarOverAFifth(benchmark::State& state) {
  const uint32_t steps = static_cast<uint32_t>(state.range(0));
  TimeOnTriples(state, 5 * steps, steps, [steps](oxa::BinaryPolynomial& polynomial) {
    for (uint32_t v = 0; v < steps; ++v) {
      polynomial.RemoveVar(v);
      benchmark::DoNotOptimize(polynomial.GetVarsCount());
    }
  });
}
BENCHMARK(BM_RemoveVarOverAFifth)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Sum with a one-term polynomial that cancels a stored term, then the term
// count, over the first half of twice the argument's triples.
void BM_SumCancellingOneTerm(benchmark::State& state) {
  const uint32_t steps = static_cast<uint32_t>(state.range(0));
  std::vector<oxa::BinaryPolynomial> cancellers(steps);
  for (uint32_t k = 0; k < steps; ++k) {
    cancellers[k].AddTerm(oxa::BinaryPolynomialTerm(-1.0, {k, k + 1, k + 2}, false));
  }
  TimeOnTriples(state, 2 * steps, steps, [&cancellers](oxa::BinaryPolynomial& polynomial) {
    for (const oxa::BinaryPolynomial& canceller : cancellers) {
      polynomial.Sum(canceller);
      benchmark::DoNotOptimize(polynomial.GetTermsCount());
    }
  });
}
BENCHMARK(BM_SumCancellingOneTerm)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// (x_0 + ... + x_9 + 1)^4.
void BM_Power(benchmark::State& state) {
  oxa::BinaryPolynomial base;
  for (uint32_t k = 0; k < 10; ++k) base.AddTerm(oxa::BinaryPolynomialTerm(1.0, {k}, false));
  base.AddConstantTerm(1.0);
  for (auto _ : state) {
    oxa::BinaryPolynomial polynomial(base);
    polynomial.Power(4);
    benchmark::DoNotOptimize(polynomial.GetTermsCount());
  }
}
BENCHMARK(BM_Power)->Unit(benchmark::kMillisecond);

}  // namespace
