// Benchmarks of the preprocessor: a dense random polynomial of 2,000 variables,
// and sparse ones of 20,000 variables with 100,000 terms and of 100,000
// variables with 300,000 terms, each preprocessed with the default options and
// a fixed seed. Reports time, the passes made, the variables fixed and the peak
// memory of the process during the benchmark (source polynomial included).
#include <benchmark/benchmark.h>

#include "bench_util.h"
#include "binary_polynomial/preprocessor.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"

namespace {

void RunPreprocessor(benchmark::State& state, const oxa::QuadraticBinaryPolynomial& source) {
  oxa_bench::ResetPeakMemory();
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
  static const oxa::QuadraticBinaryPolynomial source = oxa_bench::DenseRandomQubo(2000, 2000);
  RunPreprocessor(state, source);
}
BENCHMARK(BM_PreprocessDense2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PreprocessSparse20000(benchmark::State& state) {
  static const oxa::QuadraticBinaryPolynomial source =
      oxa_bench::SparseRandomQubo(20000, 100000, 20000);
  RunPreprocessor(state, source);
}
BENCHMARK(BM_PreprocessSparse20000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PreprocessSparse100000(benchmark::State& state) {
  static const oxa::QuadraticBinaryPolynomial source =
      oxa_bench::SparseRandomQubo(100000, 300000, 100000);
  RunPreprocessor(state, source);
}
BENCHMARK(BM_PreprocessSparse100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
