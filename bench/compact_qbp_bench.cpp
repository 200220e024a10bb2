// Benchmarks of the compact form, the split into connected sub-polynomials and
// partial evaluation on large random polynomials: time and peak memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>

#include "bench_util.h"
#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/connected_sub_polynomials.h"
#include "binary_polynomial/partial_evaluation.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"

namespace {

// Every pair and every variable of n variables, coefficients in [-1, 1).
oxa::QuadraticBinaryPolynomial DenseQubo(uint32_t n) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
  oxa::QuadraticBinaryPolynomial q;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = i; j < n; ++j) q.AddTerm(coefficient(rng), i, j);
  }
  q.FlushBuffer();
  return q;
}

// A linear term for each of n variables and random pairs up to the given term count.
oxa::QuadraticBinaryPolynomial SparseQubo(uint32_t n, uint32_t terms) {
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
  std::uniform_int_distribution<uint32_t> label(0, n - 1);
  oxa::QuadraticBinaryPolynomial q;
  for (uint32_t i = 0; i < n; ++i) q.AddTerm(coefficient(rng), i, i);
  for (uint32_t t = n; t < terms; ++t) {
    uint32_t i = label(rng);
    uint32_t j = label(rng);
    while (j == i) j = label(rng);
    q.AddTerm(coefficient(rng), i, j);
  }
  q.FlushBuffer();
  return q;
}

// Peak memory is the process's: the lighter benchmarks run first, and
// --benchmark_filter runs one alone.
void BM_SplitSparse100000(benchmark::State& state) {
  oxa::QuadraticBinaryPolynomial q = SparseQubo(100000, 300000);
  for (auto _ : state) {
    const auto parts = oxa::GetConnectedSubPolynomials(q);
    benchmark::DoNotOptimize(parts.size());
  }
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_SplitSparse100000)->Unit(benchmark::kMillisecond);

void BM_ReduceSparse100000By10000(benchmark::State& state) {
  oxa::QuadraticBinaryPolynomial q = SparseQubo(100000, 300000);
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
  const oxa::QuadraticBinaryPolynomial q = DenseQubo(2000);
  for (auto _ : state) {
    oxa::CompactQBP form(q);
    benchmark::DoNotOptimize(form.GetCompactCoefficient(0, 1));
  }
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_CompactDense2000)->Unit(benchmark::kMillisecond);

// The dense matrix of 20,000 variables alone takes 3.2 GB.
void BM_CompactSparse20000(benchmark::State& state) {
  const oxa::QuadraticBinaryPolynomial q = SparseQubo(20000, 100000);
  for (auto _ : state) {
    oxa::CompactQBP form(q);
    benchmark::DoNotOptimize(form.GetCompactCoefficient(0, 1));
  }
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_CompactSparse20000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
