// Benchmarks of reads between single writes on QuadraticBinaryPolynomial and
// IsingModel: each loop writes one term and then reads the model, so its cost
// per step should follow what the step changed, not the size of the model
// (compare the 10,000 and 40,000 step figures). Beside them the batch build of
// the main road: all terms added, then read once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_util.h"
#include "binary_polynomial/ising_model.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"

namespace {

using oxa::IsingModel;
using oxa::QuadraticBinaryPolynomial;

void SetSteps(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// if not has_term: add_term
void BM_QbpHasTermThenAdd(benchmark::State& state) {
  const uint32_t steps = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    QuadraticBinaryPolynomial q;
    for (uint32_t k = 0; k < steps; ++k) {
      if (!q.HasTerm(k, k + 1)) q.AddTerm(1.0, k, k + 1);
    }
    benchmark::DoNotOptimize(q.GetNumTerms());
  }
  SetSteps(state);
}
BENCHMARK(BM_QbpHasTermThenAdd)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// add_term; var_count
void BM_QbpAddThenNumVars(benchmark::State& state) {
  const uint32_t steps = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    QuadraticBinaryPolynomial q;
    for (uint32_t k = 0; k < steps; ++k) {
      q.AddTerm(1.0, k, k + 1);
      benchmark::DoNotOptimize(q.GetNumVars());
    }
  }
  SetSteps(state);
}
BENCHMARK(BM_QbpAddThenNumVars)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// add_term; degree
void BM_QbpAddThenDegree(benchmark::State& state) {
  const uint32_t steps = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    QuadraticBinaryPolynomial q;
    for (uint32_t k = 0; k < steps; ++k) {
      q.AddTerm(1.0, k, k);
      q.AddTerm(1.0, k, k + 1);
      benchmark::DoNotOptimize(q.GetDegree());
    }
  }
  SetSteps(state);
}
BENCHMARK(BM_QbpAddThenDegree)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// add_term, every second step also cancelling the term of the step before; term_count
void BM_QbpCancellingThenNumTerms(benchmark::State& state) {
  const uint32_t steps = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    QuadraticBinaryPolynomial q;
    for (uint32_t k = 0; k < steps; ++k) {
      q.AddTerm(1.0, k, k + 1);
      if (k % 2 != 0) q.AddTerm(-1.0, k - 1, k);
      benchmark::DoNotOptimize(q.GetNumTerms());
    }
  }
  SetSteps(state);
}
BENCHMARK(BM_QbpCancellingThenNumTerms)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// remove_var of a label with two terms, on a chain of the given number of terms
void BM_QbpRemoveVar(benchmark::State& state) {
  const uint32_t terms = static_cast<uint32_t>(state.range(0));
  QuadraticBinaryPolynomial chain;
  for (uint32_t k = 0; k < terms; ++k) chain.AddTerm(1.0, k, k + 1);
  chain.FlushBuffer();
  QuadraticBinaryPolynomial q = chain;
  uint32_t label = 1;
  for (auto _ : state) {
    q.RemoveVar(label);
    label += 3;
    if (label >= terms) {
      state.PauseTiming();
      q = chain;
      label = 1;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_QbpRemoveVar)->Arg(10000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// add_term; var_count
void BM_IsingAddThenVarCount(benchmark::State& state) {
  const uint32_t steps = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    IsingModel m;
    for (uint32_t k = 0; k < steps; ++k) {
      m.AddTerm(1.0, k, k + 1);
      benchmark::DoNotOptimize(m.GetVarCount());
    }
  }
  SetSteps(state);
}
BENCHMARK(BM_IsingAddThenVarCount)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The main road in one batch: 200,000 random terms over 20,000 variables added,
// then every count read once.
void BM_QbpBatchBuildThenRead(benchmark::State& state) {
  auto polynomial = oxa_bench::SparseRandomQubo(20000, 200000, 7);
  std::vector<QuadraticBinaryPolynomial::Term> terms;
  for (auto it = polynomial.cbegin(); it != polynomial.cend(); ++it) {
    terms.emplace_back(it->second, it->first.first, it->first.second);
  }
  for (auto _ : state) {
    QuadraticBinaryPolynomial q;
    for (const auto& term : terms) q.AddTerm(term);
    benchmark::DoNotOptimize(q.GetNumTerms());
    benchmark::DoNotOptimize(q.GetNumVars());
    benchmark::DoNotOptimize(q.GetDegree());
    benchmark::DoNotOptimize(q.GetVarList());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(terms.size()));
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_QbpBatchBuildThenRead)->Unit(benchmark::kMillisecond);

void BM_IsingBatchBuildThenVarCount(benchmark::State& state) {
  const uint32_t steps = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    IsingModel m;
    for (uint32_t k = 0; k < steps; ++k) {
      m.AddTerm(1.0, k, (k * 7919u) % steps);
      m.AddTerm(0.5, k);
    }
    benchmark::DoNotOptimize(m.GetVarCount());
  }
  SetSteps(state);
  oxa_bench::ReportPeakMemory(state);
}
BENCHMARK(BM_IsingBatchBuildThenVarCount)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
