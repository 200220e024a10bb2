// Benchmarks of the random number generator: single draws, vector draws, and
// the shuffle of 20,000 labels that the preprocessor runs once per shuffle.
#include <cstdint>
#include <numeric>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_util.h"
#include "support/random_generator.h"

namespace {

void BM_IntUniform(benchmark::State& state) {
  oxa::RandomGenerator generator(42);
  for (auto _ : state) benchmark::DoNotOptimize(generator.GetIntUniform(1000));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntUniform);

void BM_DoubleUniform(benchmark::State& state) {
  oxa::RandomGenerator generator(42);
  for (auto _ : state) benchmark::DoNotOptimize(generator.GetDoubleUniform());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoubleUniform);

void BM_AdapterDraw(benchmark::State& state) {
  oxa::RandomGenerator generator(42);
  // The adapter wraps the generator, so this measures a draw through that interface, for
  // comparison with the direct calls above.
  oxa::UniformRandomBitGenerator adapter(generator);
  for (auto _ : state) benchmark::DoNotOptimize(adapter());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdapterDraw);

void BM_IntVector(benchmark::State& state) {
  oxa::RandomGenerator generator(42);
  // The output vector lives outside the loop, so each iteration refills the same storage.
  std::vector<int> out;
  const size_t count = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    generator.GetIntVector(count, 1000, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IntVector)->Arg(20000);

void BM_BinaryVector(benchmark::State& state) {
  oxa::RandomGenerator generator(42);
  std::vector<bool> out;
  const size_t count = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    generator.GetBinaryVector(count, out);
    // A std::vector<bool> has no data() member, so a memory barrier stands in for DoNotOptimize to
    // keep the fill from being dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BinaryVector)->Arg(20000);

void BM_Shuffle(benchmark::State& state) {
  oxa::RandomGenerator generator(42);
  oxa::UniformRandomBitGenerator adapter(generator);
  // The labels 0 to n-1 are shuffled in place, so each iteration starts from the permutation left
  // by the one before it.
  std::vector<uint32_t> order(static_cast<size_t>(state.range(0)));
  std::iota(order.begin(), order.end(), 0u);
  for (auto _ : state) {
    oxa::Shuffle(order, adapter);
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // Peak memory is the process's high-water mark, so it includes the earlier benchmarks in this
  // run.
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_Shuffle)->Arg(20000);

}  // namespace
