// Dense table check: the machine's memory from the system, the exact size of a
// table, and the refusal.
#include "support/dense_table_check.h"

#include <unistd.h>
#if defined(__linux__)
#include <sys/sysinfo.h>
#endif

#include <cstdint>
#include <string>

#include "support/error_helpers.h"

namespace oxa {
namespace util {
namespace {

// Tables up to this size are not checked (see the header).
constexpr uint64_t kUncheckedTableBytes = uint64_t{64} << 20;

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

uint64_t SaturatingSum(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

uint64_t SwapBytes() {
#if defined(__linux__)
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return SaturatingProduct(info.totalswap, info.mem_unit == 0 ? 1 : info.mem_unit);
#else
  return 0;
#endif
}

std::string Decimal(unsigned __int128 value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

}  // namespace

uint64_t MachineMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return UINT64_MAX;
  const uint64_t physical =
      SaturatingProduct(static_cast<uint64_t>(pages), static_cast<uint64_t>(page_size));
  return SaturatingSum(physical, SwapBytes());
}

unsigned __int128 DenseTableBytes(uint64_t num_vars, uint64_t cell_bytes) {
  // n * n < 2^128 for every 64-bit n; only the factor for the cell can overflow.
  const unsigned __int128 cells = static_cast<unsigned __int128>(num_vars) * num_vars;
  const unsigned __int128 most = ~static_cast<unsigned __int128>(0);
  if (cell_bytes != 0 && cells > most / cell_bytes) return most;
  return cells * cell_bytes;
}

void CheckDenseTable(uint64_t num_vars, uint64_t cell_bytes, uint64_t machine_bytes,
                     const char* operation) {
  const unsigned __int128 needed = DenseTableBytes(num_vars, cell_bytes);
  if (needed <= machine_bytes) return;
  RuntimeError("Dense table for " + std::to_string(num_vars) + " variables needs " +
                   Decimal(needed) + " bytes, more than this machine's memory of " +
                   std::to_string(machine_bytes) + " bytes.",
               operation);
}

void CheckDenseTable(uint64_t num_vars, uint64_t cell_bytes, const char* operation) {
  if (DenseTableBytes(num_vars, cell_bytes) <= kUncheckedTableBytes) return;
  CheckDenseTable(num_vars, cell_bytes, MachineMemoryBytes(), operation);
}

}  // namespace util
}  // namespace oxa
