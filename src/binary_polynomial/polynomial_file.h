// The polynomial file format's shared parts: the named metadata entry, the
// little-endian encoding of integers, and the field and block functions through
// which the writer and the reader touch the bytes.
//
// A file is: "QUBO", version 1, the variable count n, the metadata entry count,
// the entries (name length, name, data length, data), the constant's bit
// pattern, then the upper triangle of the n x n coefficient matrix (diagonal
// included, row by row, 8-byte doubles) under a signed 32-bit length L: a zlib
// stream when it fits into the triangle's size, else the raw bytes under -L,
// and L = 0 for an empty triangle. Every integer is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

// The coefficient block carries the doubles' in-memory images as they are; the
// format fixes them as little-endian, so a big-endian host would write foreign
// files.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The polynomial file format needs a little-endian host."
#endif

namespace oxa {

// A named byte buffer: an extra entry kept by the writer, or an entry of a file
// as the reader found it. Movable, not copyable; `size` is not checked against
// the buffer.
struct MetadataEntry {
  MetadataEntry(const std::string& entry_name, std::unique_ptr<unsigned char[]>&& entry_data,
                size_t entry_size);
  MetadataEntry(MetadataEntry&& other) = default;
  MetadataEntry& operator=(MetadataEntry&& other) = default;
  MetadataEntry(const MetadataEntry&) = delete;
  MetadataEntry& operator=(const MetadataEntry&) = delete;
  ~MetadataEntry() = default;

  std::string name;
  std::unique_ptr<unsigned char[]> data;
  size_t size;
};

// The largest variable count whose triangle (4n(n+1) bytes) fits the signed
// 32-bit block length.
constexpr uint32_t kMaxPolynomialFileVariables = 23169;

// Bytes of the upper triangle of an n x n matrix, diagonal included, in 64 bits.
uint64_t TriangleBytes(uint64_t num_vars);

// Hands the chunks of the block's uncompressed contents, in order, to a sink.
using BlockSink = std::function<void(const void* data, size_t size)>;
using BlockProducer = std::function<void(const BlockSink& sink)>;

void WriteInt(std::ofstream& out, uint32_t value);
void WriteLong(std::ofstream& out, uint64_t value);
// One metadata entry; the name is measured up to its first NUL. A name or data
// part that its 32-bit length field cannot describe raises std::runtime_error.
void WriteMetadata(std::ofstream& out, const char* name, const void* data, size_t size);
// The coefficient block for the size bytes at data.
void WriteCompressed(std::ofstream& out, const char* data, int size);
// The coefficient block for size content bytes that `produce` hands out chunk by
// chunk. The zlib form (default level) is kept when it takes at most size bytes;
// otherwise `produce` runs a second time and the raw bytes are written. The
// bytes are those of one compress2 call over the whole contents.
void WriteBlock(std::ofstream& out, uint64_t size, const BlockProducer& produce);

// Read failures raise std::runtime_error "<message> in <operation>".
uint32_t ReadInt(std::ifstream& in);
uint64_t ReadLong(std::ifstream& in);
// Reads a coefficient block of exactly `expected` content bytes into buffer.
void ReadCompressed(std::ifstream& in, char* buffer, int expected);

namespace util {

void EncodeUint32(uint32_t value, unsigned char* bytes);
void EncodeUint64(uint64_t value, unsigned char* bytes);
uint32_t DecodeUint32(const unsigned char* bytes);
uint64_t DecodeUint64(const unsigned char* bytes);

// Bytes from the stream's position to the end of its file, or UINT64_MAX when
// the stream cannot tell (it is not seekable).
uint64_t RemainingBytes(std::ifstream& in);

}  // namespace util
}  // namespace oxa
