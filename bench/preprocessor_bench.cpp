// Benchmarks of the preprocessor: a dense random polynomial of 2,000 variables
// and a sparse one of 20,000 variables with 100,000 terms, each preprocessed
// with the default options and a fixed seed. Reports time, the passes made,
// the variables fixed and the peak memory of the process.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "bench_util.h"
#include "binary_polynomial/preprocessor.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"

namespace {

// Every pair and every variable with a coefficient uniform in [-1, 1).
oxa::QuadraticBinaryPolynomial DensePolynomial(uint32_t num_vars) {
  std::mt19937_64 rng(2000);
  std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
  oxa::QuadraticBinaryPolynomial q;
  for (uint32_t i = 0; i < num_vars; ++i) {
    for (uint32_t j = i; j < num_vars; ++j) q.AddTerm(coefficient(rng), i, j);
  }
  q.FlushBuffer();
  return q;
}

// num_terms terms on random pairs (a tenth of them linear), every variable used.
oxa::QuadraticBinaryPolynomial SparsePolynomial(uint32_t num_vars, uint32_t num_terms) {
  std::mt19937_64 rng(20000);
  std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
  std::uniform_int_distribution<uint32_t> variable(0, num_vars - 1);
  oxa::QuadraticBinaryPolynomial q;
  for (uint32_t v = 0; v < num_vars; ++v) q.AddTerm(coefficient(rng), v, v);
  for (uint32_t k = num_vars; k < num_terms; ++k) {
    const uint32_t i = variable(rng);
    const uint32_t j = k % 10 == 0 ? i : variable(rng);
    q.AddTerm(coefficient(rng), i, j);
  }
  q.FlushBuffer();
  return q;
}

void RunPreprocessor(benchmark::State& state, const oxa::QuadraticBinaryPolynomial& source) {
  int loop_count = 0;
  int fixed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    oxa::QuadraticBinaryPolynomial q = source;
    state.ResumeTiming();
    oxa::Preprocessor preprocessor;
    preprocessor.SetRandomSeed(1);
    preprocessor.Process(q);
    loop_count = preprocessor.GetLoopCount();
    fixed = preprocessor.GetNumVarsFixed();
  }
  state.counters["passes"] = loop_count;
  state.counters["fixed"] = fixed;
  oxa_bench::ReportPeakMemory(state);
}

void BM_PreprocessDense2000(benchmark::State& state) {
  static const oxa::QuadraticBinaryPolynomial source = DensePolynomial(2000);
  RunPreprocessor(state, source);
}
BENCHMARK(BM_PreprocessDense2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PreprocessSparse20000(benchmark::State& state) {
  static const oxa::QuadraticBinaryPolynomial source = SparsePolynomial(20000, 100000);
  RunPreprocessor(state, source);
}
BENCHMARK(BM_PreprocessSparse20000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
