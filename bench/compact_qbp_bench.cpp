// Benchmarks of the compact form, the split into connected sub-polynomials and
// partial evaluation on large random polynomials: time and peak memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>

#include "bench_util.h"
#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/connected_sub_polynomials.h"
#include "binary_polynomial/partial_evaluation.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"

namespace {

// Peak memory is the process's: the lighter benchmarks run first, and
// --benchmark_filter runs one alone.
void BM_SplitSparse100000(benchmark::State& state) {
  oxa::QuadraticBinaryPolynomial q = oxa_bench::SparseRandomQubo(100000, 300000, 2);
  for (auto _ : state) {
    const auto parts = oxa::GetConnectedSubPolynomials(q);
    benchmark::DoNotOptimize(parts.size());
  }
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_SplitSparse100000)->Unit(benchmark::kMillisecond);

void BM_ReduceSparse100000By10000(benchmark::State& state) {
  oxa::QuadraticBinaryPolynomial q = oxa_bench::SparseRandomQubo(100000, 300000, 2);
  std::map<uint32_t, bool> configuration;
  for (uint32_t v = 0; v < 100000; v += 10) configuration[v] = (v / 10) % 2 == 0;
  for (auto _ : state) {
    const auto reduced = oxa::ReducePolynomialByConfiguration(q, configuration);
    benchmark::DoNotOptimize(reduced.get());
  }
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_ReduceSparse100000By10000)->Unit(benchmark::kMillisecond);

void BM_CompactDense2000(benchmark::State& state) {
  const oxa::QuadraticBinaryPolynomial q = oxa_bench::DenseRandomQubo(2000, 1);
  for (auto _ : state) {
    oxa::CompactQBP form(q);
    benchmark::DoNotOptimize(form.GetCompactCoefficient(0, 1));
  }
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_CompactDense2000)->Unit(benchmark::kMillisecond);

// The dense matrix of 20,000 variables alone takes 3.2 GB.
void BM_CompactSparse20000(benchmark::State& state) {
  const oxa::QuadraticBinaryPolynomial q = oxa_bench::SparseRandomQubo(20000, 100000, 2);
  for (auto _ : state) {
    oxa::CompactQBP form(q);
    benchmark::DoNotOptimize(form.GetCompactCoefficient(0, 1));
  }
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_CompactSparse20000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
