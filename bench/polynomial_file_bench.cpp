// Saving and loading polynomial files at scale: a dense polynomial of 4,000
// variables (every pair used, fractional coefficients, so its triangle stays
// raw) and a sparse one of 20,000 variables (about five terms per variable,
// small integers, so its triangle deflates well). Reports time and peak memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench_util.h"
#include "binary_polynomial/polynomial_reader.h"
#include "binary_polynomial/polynomial_writer.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"

namespace {

// A scratch directory for the benchmark files, removed when the program ends.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/oxa_polynomial_file_bench_XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

const ScratchDir& Scratch() {
  static const ScratchDir dir;
  return dir;
}

uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

oxa::QuadraticBinaryPolynomial DensePolynomial(uint32_t num_vars) {
  oxa::QuadraticBinaryPolynomial q;
  uint32_t state = 1;
  for (uint32_t i = 0; i < num_vars; ++i) {
    for (uint32_t j = i; j < num_vars; ++j) {
      q.AddTerm(static_cast<double>(Next(state)) / 4294967296.0 - 0.5, i, j);
    }
  }
  q.AddConstantTerm(3.25);
  q.FlushBuffer();
  return q;
}

oxa::QuadraticBinaryPolynomial SparsePolynomial(uint32_t num_vars) {
  oxa::QuadraticBinaryPolynomial q;
  uint32_t state = 2;
  for (uint32_t i = 0; i < num_vars; ++i) {
    q.AddTerm(static_cast<double>(Next(state) % 21) - 10.0 + 0.5, i, i);
    for (int k = 0; k < 4; ++k) {
      q.AddTerm(static_cast<double>(Next(state) % 21) - 10.0 + 0.5, i, Next(state) % num_vars);
    }
  }
  q.FlushBuffer();
  // A few fixed variables, so that both loads restore or fold them.
  for (uint32_t v = 0; v < num_vars; v += 1000) q.SetFixedVar(v, v % 2000 == 0);
  return q;
}

oxa::QuadraticBinaryPolynomial& Dense() {
  static oxa::QuadraticBinaryPolynomial q = DensePolynomial(4000);
  return q;
}

oxa::QuadraticBinaryPolynomial& Sparse() {
  static oxa::QuadraticBinaryPolynomial q = SparsePolynomial(20000);
  return q;
}

using PolynomialSource = oxa::QuadraticBinaryPolynomial& (*)();

void Save(oxa::QuadraticBinaryPolynomial& q, const std::string& path) {
  oxa::PolynomialWriter writer(path.c_str());
  writer.Save(q);
}

// The file of one of the polynomials, written once per program run.
const std::string& SavedFile(PolynomialSource polynomial) {
  static std::map<PolynomialSource, std::string> files;
  auto found = files.find(polynomial);
  if (found == files.end()) {
    const std::string path = Scratch().File(std::to_string(files.size()) + ".qubo");
    Save(polynomial(), path);
    found = files.emplace(polynomial, path).first;
  }
  return found->second;
}

void RecordFileSize(benchmark::State& state, const std::string& path) {
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
}

void BM_Save(benchmark::State& state, PolynomialSource polynomial) {
  const std::string path = Scratch().File("saved.qubo");
  oxa::QuadraticBinaryPolynomial& q = polynomial();
  for (auto _ : state) Save(q, path);
  RecordFileSize(state, path);
  oxa_bench::ReportPeakMemory(state);
}

// Load, or LoadCompact when `compact` is set.
void BM_Load(benchmark::State& state, PolynomialSource polynomial, bool compact) {
  const std::string& path = SavedFile(polynomial);
  for (auto _ : state) {
    oxa::PolynomialReader reader(path.c_str());
    if (compact) {
      benchmark::DoNotOptimize(reader.LoadCompact());
    } else {
      benchmark::DoNotOptimize(reader.Load());
    }
  }
  RecordFileSize(state, path);
  oxa_bench::ReportPeakMemory(state);
}

}  // namespace

// Peak memory is the process's high-water mark, so the sparse runs (whose
// 20,000 x 20,000 compact matrix dominates) come after the dense ones.
BENCHMARK_CAPTURE(BM_Save, Dense4000, &Dense)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Load, Dense4000, &Dense, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Load, CompactDense4000, &Dense, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Save, Sparse20000, &Sparse)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Load, Sparse20000, &Sparse, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Load, CompactSparse20000, &Sparse, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
