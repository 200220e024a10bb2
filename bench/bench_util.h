// Helpers shared by the benchmark programs: peak memory of the process and the
// random dense and sparse quadratic polynomials that several benchmarks run on.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include "binary_polynomial/quadratic_binary_polynomial.h"

namespace oxa_bench {

// Peak resident set size of this process so far (or since ResetPeakMemory),
// in MiB.
inline double PeakRssMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;  // in kB
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// Starts the peak afresh from the current resident size (Linux), so that a
// benchmark reports its own peak rather than that of an earlier one in the
// same process.
inline void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Records the process's peak memory as a counter of the benchmark.
inline void ReportPeakMemory(benchmark::State& state) {
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

// Every pair and every variable of num_vars variables, coefficients uniform in
// [-1, 1); merged, so that the benchmarks time their own work only.
inline oxa::QuadraticBinaryPolynomial DenseRandomQubo(uint32_t num_vars, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
  oxa::QuadraticBinaryPolynomial q;
  for (uint32_t i = 0; i < num_vars; ++i) {
    for (uint32_t j = i; j < num_vars; ++j) q.AddTerm(coefficient(rng), i, j);
  }
  q.FlushBuffer();
  return q;
}

// A linear term for each of num_vars variables, then quadratic terms on random
// pairs of distinct variables up to num_terms terms in all; merged.
inline oxa::QuadraticBinaryPolynomial SparseRandomQubo(uint32_t num_vars, uint32_t num_terms,
                                                       uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
  std::uniform_int_distribution<uint32_t> variable(0, num_vars - 1);
  oxa::QuadraticBinaryPolynomial q;
  for (uint32_t v = 0; v < num_vars; ++v) q.AddTerm(coefficient(rng), v, v);
  for (uint32_t k = num_vars; k < num_terms; ++k) {
    const uint32_t i = variable(rng);
    uint32_t j = variable(rng);
    while (j == i) j = variable(rng);
    q.AddTerm(coefficient(rng), i, j);
  }
  q.FlushBuffer();
  return q;
}

}  // namespace oxa_bench
