// The polynomial file format's field and block functions and the metadata entry.
#include "binary_polynomial/polynomial_file.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "binary_polynomial/polynomial_block_reader.h"
#include "support/error_helpers.h"

namespace oxa {
namespace {

// The zlib output buffer starts at this size and doubles up to the block size.
constexpr size_t kInitialPackedBytes = 64 * 1024;

// Deflates the contents that `produce` hands out into `packed` at zlib's default
// level, feeding them chunk by chunk and finishing once. True when the whole
// stream fits into `size` bytes (equal length included), the condition under
// which compress2 with a `size`-byte output buffer succeeds.
bool DeflateInto(uint64_t size, const BlockProducer& produce, std::vector<unsigned char>& packed) {
  z_stream stream{};
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  struct StreamEnd {
    z_stream& stream;
    ~StreamEnd() { deflateEnd(&stream); }
  } stream_end{stream};

  // Points zlib at the free part of the output, growing it while the block size
  // allows; false when the output has reached the block size.
  auto make_room = [&]() {
    const size_t used = static_cast<size_t>(stream.total_out);
    if (used == packed.size()) {
      if (packed.size() >= size) return false;
      const size_t grown = std::max(packed.size() * 2, kInitialPackedBytes);
      packed.resize(static_cast<size_t>(std::min<uint64_t>(size, grown)));
    }
    stream.next_out = packed.data() + used;
    stream.avail_out = static_cast<uInt>(std::min<size_t>(packed.size() - used, UINT_MAX));
    return true;
  };

  bool fits = true;
  produce([&](const void* data, size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (fits && count > 0) {
      const uInt chunk = static_cast<uInt>(std::min<size_t>(count, UINT_MAX));
      stream.next_in = const_cast<Bytef*>(bytes);
      stream.avail_in = chunk;
      while (stream.avail_in > 0) {
        if (!make_room() || deflate(&stream, Z_NO_FLUSH) != Z_OK) {
          fits = false;
          break;
        }
      }
      const size_t consumed = chunk - stream.avail_in;
      bytes += consumed;
      count -= consumed;
    }
  });
  while (fits) {
    if (!make_room()) {
      fits = false;
      break;
    }
    const int code = deflate(&stream, Z_FINISH);
    if (code == Z_STREAM_END) break;
    if (code != Z_OK) fits = false;
  }
  if (fits) packed.resize(static_cast<size_t>(stream.total_out));
  return fits;
}

// Reads a fixed-size field; a field cut short raises "Underflow" in the operation.
void ReadField(std::ifstream& in, unsigned char* bytes, size_t size, const char* operation) {
  in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size));
  if (in.gcount() != static_cast<std::streamsize>(size)) util::RuntimeError("Underflow", operation);
}

}  // namespace

MetadataEntry::MetadataEntry(const std::string& entry_name,
                             std::unique_ptr<unsigned char[]>&& entry_data, size_t entry_size)
    : name(entry_name), data(std::move(entry_data)), size(entry_size) {}

uint64_t TriangleBytes(uint64_t num_vars) { return 4 * num_vars * (num_vars + 1); }

void WriteInt(std::ofstream& out, uint32_t value) {
  unsigned char bytes[4];
  util::EncodeUint32(value, bytes);
  out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void WriteLong(std::ofstream& out, uint64_t value) {
  unsigned char bytes[8];
  util::EncodeUint64(value, bytes);
  out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void WriteMetadata(std::ofstream& out, const char* name, const void* data, size_t size) {
  const size_t name_length = std::strlen(name);
  if (name_length > UINT32_MAX || size > UINT32_MAX) {
    util::RuntimeError("Metadata entry is too large.", "WriteMetadata");
  }
  WriteInt(out, static_cast<uint32_t>(name_length));
  out.write(name, static_cast<std::streamsize>(name_length));
  WriteInt(out, static_cast<uint32_t>(size));
  if (size > 0) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteCompressed(std::ofstream& out, const char* data, int size) {
  if (size < 0) util::InvalidArgument("Negative block size.", "WriteCompressed");
  WriteBlock(out, static_cast<uint64_t>(size),
             [data, size](const BlockSink& sink) { sink(data, static_cast<size_t>(size)); });
}

void WriteBlock(std::ofstream& out, uint64_t size, const BlockProducer& produce) {
  if (size > INT32_MAX) util::RuntimeError("Coefficient block is too large.", "WriteCompressed");
  // An empty block leaves zlib no room at all, so it is stored raw with length 0.
  std::vector<unsigned char> packed;
  if (size > 0 && DeflateInto(size, produce, packed)) {
    WriteInt(out, static_cast<uint32_t>(packed.size()));
    out.write(reinterpret_cast<const char*>(packed.data()),
              static_cast<std::streamsize>(packed.size()));
    return;
  }
  packed = std::vector<unsigned char>();  // release before the second pass
  WriteInt(out, static_cast<uint32_t>(-static_cast<int64_t>(size)));
  produce([&out](const void* data, size_t count) {
    if (count > 0) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
  });
}

uint32_t ReadInt(std::ifstream& in) {
  unsigned char bytes[4];
  ReadField(in, bytes, sizeof bytes, "ReadInt");
  return util::DecodeUint32(bytes);
}

uint64_t ReadLong(std::ifstream& in) {
  unsigned char bytes[8];
  ReadField(in, bytes, sizeof bytes, "ReadLong");
  return util::DecodeUint64(bytes);
}

void ReadCompressed(std::ifstream& in, char* buffer, int expected) {
  if (expected < 0) util::InvalidArgument("Negative block size.", "ReadCompressed");
  PolynomialBlockReader block(in, static_cast<uint64_t>(expected));
  block.Read(buffer, static_cast<size_t>(expected));
  block.Finish();
}

namespace util {

void EncodeUint32(uint32_t value, unsigned char* bytes) {
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<unsigned char>(value >> (8 * k));
}

void EncodeUint64(uint64_t value, unsigned char* bytes) {
  for (int k = 0; k < 8; ++k) bytes[k] = static_cast<unsigned char>(value >> (8 * k));
}

uint32_t DecodeUint32(const unsigned char* bytes) {
  uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = (value << 8) | bytes[k];
  return value;
}

uint64_t DecodeUint64(const unsigned char* bytes) {
  uint64_t value = 0;
  for (int k = 7; k >= 0; --k) value = (value << 8) | bytes[k];
  return value;
}

uint64_t RemainingBytes(std::ifstream& in) {
  if (!in) return UINT64_MAX;
  const std::streamoff here = in.tellg();
  if (here < 0) return UINT64_MAX;
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  in.seekg(here);
  if (!in || end < here) {
    in.clear();
    in.seekg(here);
    return UINT64_MAX;
  }
  return static_cast<uint64_t>(end - here);
}

}  // namespace util
}  // namespace oxa
