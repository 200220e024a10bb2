// Time and peak memory of the Ising conversions on a sparse model of 100,000
// variables (each coupled to its neighbour and to a few random others).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "bench_util.h"
#include "binary_polynomial/ising_conversions.h"

namespace {

constexpr uint32_t kNumVars = 100000;
constexpr int kExtraCouplingsPerVar = 3;

oxa::QuadraticBinaryPolynomial SparsePolynomial() {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::uniform_int_distribution<uint32_t> label(0, kNumVars - 1);
  oxa::QuadraticBinaryPolynomial q;
  for (uint32_t v = 0; v < kNumVars; ++v) {
    q.AddTerm(value(rng), v, v);
    q.AddTerm(value(rng), v, (v + 1) % kNumVars);
    for (int k = 0; k < kExtraCouplingsPerVar; ++k) {
      q.AddTerm(value(rng), v, label(rng));
    }
  }
  q.SetConstantTerm(1.0);
  q.FlushBuffer();
  return q;
}

void BM_IsingFromQBP(benchmark::State& state) {
  oxa::QuadraticBinaryPolynomial q = SparsePolynomial();
  for (auto _ : state) {
    auto model = oxa::IsingFromQBP(q);
    benchmark::DoNotOptimize(model);
  }
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_IsingFromQBP)->Unit(benchmark::kMillisecond);

void BM_QBPFromIsing(benchmark::State& state) {
  oxa::QuadraticBinaryPolynomial q = SparsePolynomial();
  const auto model = oxa::IsingFromQBP(q);
  for (auto _ : state) {
    auto polynomial = oxa::QBPFromIsing(*model);
    // Include the merge of the pending terms that any reader performs first.
    polynomial->FlushBuffer();
    benchmark::DoNotOptimize(polynomial);
  }
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_QBPFromIsing)->Unit(benchmark::kMillisecond);

}  // namespace
