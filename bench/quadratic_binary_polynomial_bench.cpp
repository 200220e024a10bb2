// Benchmarks of QuadraticBinaryPolynomial: building from many terms through
// AddTerm and one merge, evaluating a configuration, assigning a copy over
// another polynomial, and the text form.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench_util.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"

namespace {

// Pseudo-random terms over n_vars variables, with repeated keys and some
// cancellations, so that the merge accumulates and sweeps.
std::vector<oxa::QuadraticBinaryPolynomial::Term> MakeTerms(size_t count, uint32_t n_vars) {
  std::vector<oxa::QuadraticBinaryPolynomial::Term> terms;
  terms.reserve(count);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t k = 0; k < count; ++k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Both labels come from different bit ranges of the same state, so one step of the generator
    // yields a whole term; i and j may be equal or in either order.
    const uint32_t i = static_cast<uint32_t>(state >> 33) % n_vars;
    const uint32_t j = static_cast<uint32_t>(state >> 13) % n_vars;
    // The top six bits give an integer from 0 to 63, so after subtracting 32 the coefficient lies
    // in -32 to 31; for example, top bits 40 give 8.0 and top bits 32 give 0.0, which the next
    // line turns into 1.0 so that no term carries a zero coefficient.
    const double coefficient = static_cast<double>(static_cast<int>(state >> 58) - 32);
    terms.emplace_back(coefficient == 0.0 ? 1.0 : coefficient, i, j);
  }
  return terms;
}

// The terms merged, so that the benchmarks time their own work only.
oxa::QuadraticBinaryPolynomial MergedPolynomial(size_t count, uint32_t n_vars) {
  oxa::QuadraticBinaryPolynomial polynomial;
  // Terms go through AddTerm one by one and are merged once by FlushBuffer, so later reads do not
  // pay for the merge.
  for (const auto& term : MakeTerms(count, n_vars)) polynomial.AddTerm(term);
  polynomial.FlushBuffer();
  return polynomial;
}

void BM_BuildAndFlush(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  // With count / 10 variables, 1,000 terms fall on 100 variables and 1,000,000 on 100,000; the
  // terms are made before the loop so only AddTerm and the merge are timed.
  const auto terms = MakeTerms(count, static_cast<uint32_t>(count / 10));
  for (auto _ : state) {
    oxa::QuadraticBinaryPolynomial polynomial;
    for (const auto& term : terms) polynomial.AddTerm(term.coefficient_, term.i_, term.j_);
    // The merge runs inside the timed region, so the figure covers accumulating repeated keys as
    // well as storing the terms.
    polynomial.FlushBuffer();
    benchmark::DoNotOptimize(polynomial.GetNumTerms());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_BuildAndFlush)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Evaluate(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  oxa::QuadraticBinaryPolynomial polynomial =
      MergedPolynomial(count, static_cast<uint32_t>(count / 10));
  std::map<uint32_t, bool> configuration;
  // Every listed variable gets a value, true unless it is a multiple of 3; for example, 0, 3 and 6
  // are false.
  for (const uint32_t v : polynomial.GetVarList()) configuration[v] = (v % 3) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(polynomial.Evaluate(configuration));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_Evaluate)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A copy of a polynomial assigned over another one of about its size.
void BM_CopyAssign(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const oxa::QuadraticBinaryPolynomial source = MergedPolynomial(count, static_cast<uint32_t>(count / 10));
  // The target has a different shape (count / 5 variables), so each assignment replaces existing
  // contents rather than filling an empty polynomial.
  oxa::QuadraticBinaryPolynomial target = MergedPolynomial(count, static_cast<uint32_t>(count / 5));
  for (auto _ : state) {
    target = source;
    benchmark::DoNotOptimize(target.GetConstantTerm());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_CopyAssign)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ToString(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  oxa::QuadraticBinaryPolynomial polynomial = MergedPolynomial(count, static_cast<uint32_t>(count / 10));
  for (auto _ : state) {
    // The whole text is rebuilt on every iteration, so its cost grows with the number of terms.
    const std::string text = polynomial.ToString();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_ToString)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
