// Benchmark of degree reduction on random degree-4 polynomials: time and peak
// memory, which should follow the number of terms rather than the square of the
// number of variables.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench_util.h"
#include "binary_polynomial/binary_polynomial.h"
#include "binary_polynomial/hobo2qubo_agent.h"

namespace {

// term_count distinct terms of four distinct variables drawn from var_count labels,
// coefficients uniform in [-1, 1).
oxa::BinaryPolynomial RandomQuartic(uint32_t var_count, uint32_t term_count, uint32_t seed) {
  std::mt19937 engine(seed);
  std::uniform_int_distribution<uint32_t> label(0, var_count - 1);
  std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
  oxa::BinaryPolynomial polynomial;
  while (polynomial.GetTermsCount() < term_count) {
    std::vector<uint32_t> labels;
    while (labels.size() < 4) {
      const uint32_t candidate = label(engine);
      bool repeated = false;
      for (const uint32_t taken : labels) repeated = repeated || taken == candidate;
      if (!repeated) labels.push_back(candidate);
    }
    polynomial.AddTerm(oxa::BinaryPolynomialTerm(coefficient(engine), std::move(labels), false));
  }
  return polynomial;
}

void BM_Hobo2QuboRandomQuartic(benchmark::State& state) {
  const auto var_count = static_cast<uint32_t>(state.range(0));
  const auto term_count = static_cast<uint32_t>(state.range(1));
  oxa::BinaryPolynomial polynomial = RandomQuartic(var_count, term_count, 12345);
  size_t auxiliaries = 0;
  for (auto _ : state) {
    oxa::Hobo2QuboAgent agent;
    auto reduced = agent.Translate(polynomial);
    benchmark::DoNotOptimize(reduced);
    auxiliaries = agent.GetConstraint()->size();
  }
  state.counters["auxiliaries"] = static_cast<double>(auxiliaries);
  oxa_bench::ReportPeakMemory(state);
}

BENCHMARK(BM_Hobo2QuboRandomQuartic)
    ->Args({2000, 20000})
    ->Args({50000, 20000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
