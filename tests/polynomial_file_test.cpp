// Tests of the polynomial file's field and block functions: little-endian
// integers, metadata entries, the coefficient block in zlib and raw form, and
// the reading of damaged blocks.
#include "binary_polynomial/polynomial_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "polynomial_file_test_util.h"

namespace oxa {
namespace {

using file_test::Bytes;

class PolynomialFileTest : public file_test::ScratchDirTest {
 protected:
  // The bytes that `write` puts into a fresh file.
  template <typename Write>
  Bytes Written(Write write) {
    const std::string path = Path("written.bin");
    {
      std::ofstream out(path, std::ios::binary);
      write(out);
    }
    return ReadBytes(path);
  }

  // Opens a file holding exactly these bytes.
  std::ifstream Input(const Bytes& bytes) {
    const std::string path = Path("input.bin");
    WriteBytes(path, bytes);
    return std::ifstream(path, std::ios::binary);
  }
};

Bytes Le32(uint32_t value) {
  Bytes bytes;
  file_test::AppendLe32(bytes, value);
  return bytes;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes DoubleBytes(const std::vector<double>& values) {
  Bytes bytes(values.size() * sizeof(double));
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// zlib's compress2 at the default level with an output buffer of `room` bytes;
// empty when the stream does not fit.
Bytes Compress2(const Bytes& data, size_t room) {
  Bytes out(room);
  uLongf length = static_cast<uLongf>(room);
  if (compress2(out.data(), &length, data.data(), data.size(), Z_DEFAULT_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(length);
  return out;
}

// The block that the format stores for these contents: the zlib form when it
// fits into the contents' size, else the raw bytes under the negated length.
Bytes ExpectedBlock(const Bytes& contents) {
  const Bytes packed = contents.empty() ? Bytes() : Compress2(contents, contents.size());
  if (!packed.empty()) return Concat(Le32(static_cast<uint32_t>(packed.size())), packed);
  return Concat(Le32(static_cast<uint32_t>(-static_cast<int64_t>(contents.size()))), contents);
}

// Contents whose compressed form has mostly small integers, so zlib finds work.
Bytes PatternedContents(size_t num_doubles, uint32_t seed) {
  std::vector<double> values(num_doubles);
  uint32_t state = seed;
  for (double& value : values) {
    state = state * 1103515245u + 12345u;
    value = (state >> 28) < 5 ? static_cast<double>((state >> 16) % 97) - 48.0 : 0.0;
  }
  return DoubleBytes(values);
}

TEST_F(PolynomialFileTest, IntegersAreLittleEndian) {
  unsigned char bytes[8];
  util::EncodeUint32(0x04030201u, bytes);
  EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(util::DecodeUint32(bytes), 0x04030201u);
  util::EncodeUint64(0x0807060504030201ull, bytes);
  EXPECT_EQ(Bytes(bytes, bytes + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(util::DecodeUint64(bytes), 0x0807060504030201ull);

  const Bytes written = Written([](std::ofstream& out) {
    WriteInt(out, 0xFFFFFFE8u);
    WriteLong(out, 0x3FF8000000000000ull);
  });
  EXPECT_EQ(written, (Bytes{0xE8, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));

  std::ifstream in = Input(written);
  EXPECT_EQ(ReadInt(in), 0xFFFFFFE8u);
  EXPECT_EQ(ReadLong(in), 0x3FF8000000000000ull);
}

TEST_F(PolynomialFileTest, ShortFieldsUnderflow) {
  {
    std::ifstream in = Input({1, 2, 3});
    EXPECT_THROW(
        {
          try {
            ReadInt(in);
          } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Underflow in ReadInt");
            throw;
          }
        },
        std::runtime_error);
    // The stream stays failed, so the next field underflows too.
    EXPECT_THROW(ReadInt(in), std::runtime_error);
  }
  std::ifstream in = Input({1, 2, 3, 4, 5, 6, 7});
  try {
    ReadLong(in);
    FAIL() << "a 7-byte constant was read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Underflow in ReadLong");
  }
}

TEST_F(PolynomialFileTest, MetadataEntryLayout) {
  const unsigned char data[] = {9, 8, 7};
  const Bytes written = Written([&](std::ofstream& out) {
    // The name counts up to its first NUL.
    WriteMetadata(out, "ab\0cd", data, sizeof data);
    WriteMetadata(out, "", nullptr, 0);
  });
  EXPECT_EQ(written, (Bytes{2, 0, 0, 0, 'a', 'b', 3, 0, 0, 0, 9, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The block is written as one compress2 call over the whole contents would make
// it, whether the contents arrive at once or row by row.
TEST_F(PolynomialFileTest, BlockMatchesOneCompress2Call) {
  const struct {
    const char* name;
    Bytes contents;
  } cases[] = {
      {"worked example", DoubleBytes({2.0, -1.0, 3.0})},
      {"one double stays raw", DoubleBytes({2.0})},
      {"empty", {}},
      {"sparse triangle", PatternedContents(4000, 7)},
      // Its zlib form outgrows the first output buffer of the writer.
      {"large triangle", PatternedContents(300000, 11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes expected = ExpectedBlock(c.contents);
    const Bytes whole = Written([&](std::ofstream& out) {
      WriteCompressed(out, reinterpret_cast<const char*>(c.contents.data()),
                      static_cast<int>(c.contents.size()));
    });
    EXPECT_EQ(whole, expected);

    // Uneven chunks, as the rows of a triangle are.
    const Bytes chunks = Written([&](std::ofstream& out) {
      WriteBlock(out, c.contents.size(), [&](const BlockSink& sink) {
        size_t offset = 0;
        for (size_t width = 1; offset < c.contents.size(); width += 3) {
          const size_t count = std::min(width, c.contents.size() - offset);
          sink(c.contents.data() + offset, count);
          offset += count;
        }
      });
    });
    EXPECT_EQ(chunks, expected);
  }
  // The worked example's 24 bytes deflate to 20; a single double is stored raw.
  EXPECT_EQ(ExpectedBlock(DoubleBytes({2.0, -1.0, 3.0})).size(), 24u);
  EXPECT_EQ(ExpectedBlock(DoubleBytes({2.0})), Concat(Le32(0xFFFFFFF8u), DoubleBytes({2.0})));
  EXPECT_EQ(ExpectedBlock({}), Le32(0));
}

TEST_F(PolynomialFileTest, IncompressibleContentsAreStoredRaw) {
  Bytes contents(1000);
  uint32_t state = 99;
  for (unsigned char& byte : contents) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(state >> 24);
  }
  const Bytes written = Written([&](std::ofstream& out) {
    WriteCompressed(out, reinterpret_cast<const char*>(contents.data()), 1000);
  });
  EXPECT_EQ(written, Concat(Le32(static_cast<uint32_t>(-1000)), contents));
}

// A zlib form of exactly the contents' size still counts as fitting.
TEST_F(PolynomialFileTest, ZlibFormOfExactlyTheSizeIsKept) {
  const size_t size = 24;
  Bytes base(size);
  uint32_t state = 12345;
  for (unsigned char& byte : base) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(state >> 24);
  }
  // Zero a growing prefix until the stream is exactly as long as the contents.
  Bytes contents;
  for (size_t zeros = 0; zeros <= size && contents.empty(); ++zeros) {
    Bytes candidate = base;
    std::fill(candidate.begin(), candidate.begin() + zeros, 0);
    if (Compress2(candidate, 4 * size).size() == size) contents = candidate;
  }
  ASSERT_FALSE(contents.empty()) << "no contents of an exact zlib fit found";

  const Bytes written = Written([&](std::ofstream& out) {
    WriteCompressed(out, reinterpret_cast<const char*>(contents.data()), static_cast<int>(size));
  });
  ASSERT_EQ(written.size(), 4 + size);
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), Le32(static_cast<uint32_t>(size)));

  Bytes read(size);
  std::ifstream in = Input(written);
  ReadCompressed(in, reinterpret_cast<char*>(read.data()), static_cast<int>(size));
  EXPECT_EQ(read, contents);
}

TEST_F(PolynomialFileTest, BlocksReadBack) {
  for (const Bytes& contents :
       {DoubleBytes({2.0, -1.0, 3.0}), DoubleBytes({-0.0}), Bytes(), PatternedContents(20000, 3)}) {
    SCOPED_TRACE(contents.size());
    // Bytes after the block are not read.
    const Bytes file = Concat(ExpectedBlock(contents), {0xDE, 0xAD});
    std::ifstream in = Input(file);
    Bytes read(contents.size(), 0xAA);
    ReadCompressed(in, reinterpret_cast<char*>(read.data()), static_cast<int>(contents.size()));
    EXPECT_EQ(read, contents);
  }
}

TEST_F(PolynomialFileTest, DamagedBlocksFail) {
  const Bytes triangle = DoubleBytes({2.0, -1.0, 3.0});
  const Bytes packed = Compress2(triangle, 100);
  const Bytes packed_short = Compress2(DoubleBytes({2.0, -1.0}), 100);
  const Bytes packed_long = Compress2(DoubleBytes({2.0, -1.0, 3.0, 4.0}), 100);
  Bytes bad_check = packed;
  bad_check.back() ^= 0x01;  // the Adler-32 trailer
  const Bytes no_check(packed.begin(), packed.end() - 4);
  const Bytes cut_stream(packed.begin(), packed.begin() + 8);

  const struct {
    const char* name;
    Bytes file;
    std::string message;
  } cases[] = {
      {"raw of another size", Concat(Le32(static_cast<uint32_t>(-16)), DoubleBytes({1.0, 2.0})),
       "Expected 24 bytes but received 16 instead!\n in ReadCompressed"},
      {"length INT32_MIN", Concat(Le32(0x80000000u), triangle),
       "Expected 24 bytes but received 2147483648 instead!\n in ReadCompressed"},
      {"raw cut short", Concat(Le32(static_cast<uint32_t>(-24)), DoubleBytes({1.0, 2.0})),
       "Underflow in ReadCompressed"},
      {"zlib inflating short",
       Concat(Le32(static_cast<uint32_t>(packed_short.size())), packed_short),
       "Expected 24 bytes but received 16 instead!\n in ReadCompressed"},
      {"zlib inflating long", Concat(Le32(static_cast<uint32_t>(packed_long.size())), packed_long),
       "Failed to decompress data (ZLib err: -5) in ReadCompressed"},
      {"zlib with a bad check value",
       Concat(Le32(static_cast<uint32_t>(bad_check.size())), bad_check),
       "Failed to decompress data (ZLib err: -3) in ReadCompressed"},
      {"zlib without its check value",
       Concat(Le32(static_cast<uint32_t>(no_check.size())), no_check),
       "Failed to decompress data (ZLib err: -5) in ReadCompressed"},
      {"zlib stream stopping early",
       Concat(Le32(static_cast<uint32_t>(cut_stream.size())), cut_stream),
       "Failed to decompress data (ZLib err: -3) in ReadCompressed"},
      {"not zlib", Concat(Le32(8), DoubleBytes({1.0})),
       "Failed to decompress data (ZLib err: -3) in ReadCompressed"},
      {"zlib longer than the file", Concat(Le32(static_cast<uint32_t>(packed.size() + 1)), packed),
       "Underflow in ReadCompressed"},
      {"length INT32_MAX", Concat(Le32(0x7FFFFFFFu), packed), "Underflow in ReadCompressed"},
      {"length cut short", {0x14, 0x00}, "Underflow in ReadInt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ifstream in = Input(c.file);
    Bytes read(24);
    try {
      ReadCompressed(in, reinterpret_cast<char*>(read.data()), 24);
      ADD_FAILURE() << "the block was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace oxa
