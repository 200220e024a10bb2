// Helpers shared by the benchmark programs: peak memory of the process.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace oxa_bench {

// Peak resident set size of this process so far, in MiB.
inline double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// Records the process's peak memory as a counter of the benchmark.
inline void ReportPeakMemory(benchmark::State& state) {
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}

}  // namespace oxa_bench
