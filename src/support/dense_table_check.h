// Dense table check: refuses an n x n table that this machine could never hold
// before any of it is allocated.
//
// Allocating such a table row by row succeeds for every row (the system hands
// out address space freely), and the process is killed once the rows are
// touched. So whatever lays out a table whose size follows its input asks here
// first, once per table. The machine's memory is its physical memory plus its
// swap space, as the system reports them: a small platform layer of our own.
#pragma once

#include <cstdint>

namespace oxa {
namespace util {

// Bytes of physical memory plus swap space of this machine; UINT64_MAX when
// the system gives no figure for its physical memory, so that nothing is
// refused on a guess. Off Linux the swap space counts as 0.
uint64_t MachineMemoryBytes();

// Exact bytes of num_vars x num_vars cells of cell_bytes bytes each; the
// product is taken in 128 bits and stays exact for any count up to 2^32 (one
// per 32-bit label), saturating beyond 2^128 - 1.
unsigned __int128 DenseTableBytes(uint64_t num_vars, uint64_t cell_bytes);

// Throws std::runtime_error through RuntimeError when the table needs more than
// machine_bytes:
//   "Dense table for <n> variables needs <bytes> bytes, more than this
//   machine's memory of <machine_bytes> bytes. in <operation>"
// (one line, all numbers in decimal).
void CheckDenseTable(uint64_t num_vars, uint64_t cell_bytes, uint64_t machine_bytes,
                     const char* operation);

// The same against MachineMemoryBytes(). A table of at most 64 MiB is never
// refused and the system is not asked: every machine that runs the library
// holds that much, and small tables are built often.
void CheckDenseTable(uint64_t num_vars, uint64_t cell_bytes, const char* operation);

}  // namespace util
}  // namespace oxa
