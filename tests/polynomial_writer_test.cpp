// Tests of PolynomialWriter: the bytes it writes (the worked example as golden
// file), its switches and extra entries, its single use, the restoring of fixed
// variables on every path, and the refusals and write failures it reports.
#include "binary_polynomial/polynomial_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "polynomial_file_test_util.h"

namespace oxa {
namespace {

using file_test::Bytes;
using file_test::ExpectError;
using file_test::Fixed;
using file_test::Le32At;

std::vector<uint32_t> Words(const Bytes& bytes) {
  std::vector<uint32_t> words;
  for (size_t offset = 0; offset + 4 <= bytes.size(); offset += 4)
    words.push_back(Le32At(bytes, offset));
  return words;
}

// A polynomial file taken apart independently of the reader.
struct ParsedFile {
  uint32_t num_vars = 0;
  std::vector<std::pair<std::string, Bytes>> entries;
  double constant = 0.0;
  int32_t block_length = 0;
  std::vector<double> triangle;
};

ParsedFile Parse(const Bytes& file) {
  ParsedFile parsed;
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "QUBO");
  EXPECT_EQ(Le32At(file, 4), 1u);
  parsed.num_vars = Le32At(file, 8);
  const uint32_t count = Le32At(file, 12);
  size_t offset = 16;
  for (uint32_t e = 0; e < count; ++e) {
    const uint32_t name_length = Le32At(file, offset);
    std::string name(file.begin() + offset + 4, file.begin() + offset + 4 + name_length);
    offset += 4 + name_length;
    const uint32_t data_length = Le32At(file, offset);
    Bytes data(file.begin() + offset + 4, file.begin() + offset + 4 + data_length);
    offset += 4 + data_length;
    parsed.entries.emplace_back(std::move(name), std::move(data));
  }
  const uint64_t bits =
      static_cast<uint64_t>(Le32At(file, offset + 4)) << 32 | Le32At(file, offset);
  std::memcpy(&parsed.constant, &bits, sizeof bits);
  parsed.block_length = static_cast<int32_t>(Le32At(file, offset + 8));
  offset += 12;
  const size_t n = parsed.num_vars;
  parsed.triangle.resize(n * (n + 1) / 2);
  const size_t size = parsed.triangle.size() * sizeof(double);
  if (parsed.block_length > 0) {
    uLongf inflated = static_cast<uLongf>(size);
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(parsed.triangle.data()), &inflated,
                         file.data() + offset, static_cast<uLong>(parsed.block_length)),
              Z_OK);
    EXPECT_EQ(inflated, size);
    offset += parsed.block_length;
  } else {
    EXPECT_EQ(static_cast<size_t>(-static_cast<int64_t>(parsed.block_length)), size);
    if (size > 0) std::memcpy(parsed.triangle.data(), file.data() + offset, size);
    offset += size;
  }
  EXPECT_EQ(offset, file.size()) << "bytes after the block";
  return parsed;
}

// 1.5 + 2 x_3 - x_3 x_7 + 3 x_7 with x_7 fixed to 1.
QuadraticBinaryPolynomial WorkedExample() {
  QuadraticBinaryPolynomial q;
  q.AddConstantTerm(1.5);
  q.AddTerm(2.0, 3, 3);
  q.AddTerm(-1.0, 3, 7);
  q.AddTerm(3.0, 7, 7);
  q.SetFixedVar(7, true);
  return q;
}

// 2 x_5 + 3 x_5 x_9 - x_9.
QuadraticBinaryPolynomial SmallPolynomial() {
  QuadraticBinaryPolynomial q;
  q.AddTerm(2.0, 5, 5);
  q.AddTerm(3.0, 5, 9);
  q.AddTerm(-1.0, 9, 9);
  return q;
}

class PolynomialWriterTest : public file_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    path_ = Path("saved.qubo");
  }

  Bytes FileBytes() const { return ReadBytes(path_); }

  std::string path_;
};

TEST_F(PolynomialWriterTest, WorkedExampleIsWrittenByteForByte) {
  const Bytes head = {0x51, 0x55, 0x42, 0x4F, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                      0x02, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x76, 0x61, 0x72, 0x5F,
                      0x6C, 0x69, 0x73, 0x74, 0x08, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                      0x07, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x66, 0x69, 0x78, 0x65,
                      0x64, 0x5F, 0x76, 0x61, 0x72, 0x69, 0x61, 0x62, 0x6C, 0x65, 0x73, 0x0C,
                      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07,
                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F};
  ASSERT_EQ(head.size(), 83u);
  // The block: zlib's default-level stream of the triangle 2.0, -1.0, 3.0.
  const double triangle[] = {2.0, -1.0, 3.0};
  Bytes stream(24);
  uLongf stream_length = 24;
  ASSERT_EQ(compress2(stream.data(), &stream_length, reinterpret_cast<const Bytef*>(triangle), 24,
                      Z_DEFAULT_COMPRESSION),
            Z_OK);
  ASSERT_EQ(stream_length, 20u);

  QuadraticBinaryPolynomial q = WorkedExample();
  PolynomialWriter writer(path_.c_str());
  EXPECT_TRUE(writer.GetVarListIncluded());
  EXPECT_TRUE(writer.GetFixedVariablesIncluded());
  writer.Save(q);

  const Bytes file = FileBytes();
  ASSERT_EQ(file.size(), 107u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 83), head);
  EXPECT_EQ(Le32At(file, 83), 20u);
  EXPECT_EQ(Bytes(file.begin() + 87, file.end()), Bytes(stream.begin(), stream.begin() + 20));
  EXPECT_EQ(Fixed(q), (std::map<uint32_t, bool>{{7, true}}));
}

TEST_F(PolynomialWriterTest, PolynomialLayoutWithAndWithoutFixedVariables) {
  const struct {
    const char* name;
    bool fix;
    bool include_fixed;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> entries;
  } cases[] = {
      {"unfixed", false, true, {{"var_list", {5, 9}}}},
      {"x_9 fixed to 0", true, true, {{"var_list", {5, 9}}, {"fixed_variables", {0, 1, 9}}}},
      {"fixed variables left out", true, false, {{"var_list", {5, 9}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuadraticBinaryPolynomial q = SmallPolynomial();
    if (c.fix) q.SetFixedVar(9, false);
    PolynomialWriter writer(path_.c_str());
    writer.SetFixedVariablesIncluded(c.include_fixed);
    EXPECT_EQ(writer.GetFixedVariablesIncluded(), c.include_fixed);
    writer.Save(q);

    const ParsedFile parsed = Parse(FileBytes());
    EXPECT_EQ(parsed.num_vars, 2u);
    ASSERT_EQ(parsed.entries.size(), c.entries.size());
    for (size_t k = 0; k < c.entries.size(); ++k) {
      EXPECT_EQ(parsed.entries[k].first, c.entries[k].first);
      EXPECT_EQ(Words(parsed.entries[k].second), c.entries[k].second);
    }
    EXPECT_EQ(parsed.triangle, (std::vector<double>{2.0, 3.0, -1.0}));
    const std::map<uint32_t, bool> expected_fixed =
        c.fix ? std::map<uint32_t, bool>{{9, false}} : std::map<uint32_t, bool>{};
    EXPECT_EQ(Fixed(q), expected_fixed);
  }
}

TEST_F(PolynomialWriterTest, FixedVariablesEntryListsOnesThenZeros) {
  QuadraticBinaryPolynomial q;
  for (uint32_t v = 0; v < 8; ++v) q.AddTerm(1.0 + v, v, (v + 1) % 8);
  const std::map<uint32_t, bool> fixed = {{1, true}, {2, false}, {4, true}, {6, false}, {7, false}};
  for (const auto& [label, value] : fixed) q.SetFixedVar(label, value);
  PolynomialWriter writer(path_.c_str());
  writer.Save(q);

  const ParsedFile parsed = Parse(FileBytes());
  EXPECT_EQ(parsed.num_vars, 8u);  // fixed variables stay in the matrix
  ASSERT_EQ(parsed.entries.size(), 2u);
  ASSERT_EQ(parsed.entries[1].first, "fixed_variables");
  const std::vector<uint32_t> words = Words(parsed.entries[1].second);
  ASSERT_EQ(words.size(), 7u);
  EXPECT_EQ(words[0], 2u);
  EXPECT_EQ(words[1], 3u);
  std::vector<uint32_t> ones(words.begin() + 2, words.begin() + 4);
  std::vector<uint32_t> zeros(words.begin() + 4, words.end());
  std::sort(ones.begin(), ones.end());
  std::sort(zeros.begin(), zeros.end());
  EXPECT_EQ(ones, (std::vector<uint32_t>{1, 4}));
  EXPECT_EQ(zeros, (std::vector<uint32_t>{2, 6, 7}));
  EXPECT_EQ(Fixed(q), fixed);
}

TEST_F(PolynomialWriterTest, CompactFormIsSavedWithValuesFolded) {
  QuadraticBinaryPolynomial q = WorkedExample();
  const CompactQBP compact(q);
  PolynomialWriter writer(path_.c_str());
  writer.Save(compact);

  const ParsedFile parsed = Parse(FileBytes());
  EXPECT_EQ(parsed.num_vars, 1u);
  ASSERT_EQ(parsed.entries.size(), 1u);
  EXPECT_EQ(parsed.entries[0].first, "var_list");
  EXPECT_EQ(Words(parsed.entries[0].second), (std::vector<uint32_t>{3}));
  EXPECT_EQ(parsed.constant, 4.5);
  EXPECT_EQ(parsed.triangle, (std::vector<double>{1.0}));
  EXPECT_EQ(parsed.block_length, -8);  // one double never deflates below 8 bytes
}

TEST_F(PolynomialWriterTest, CompactFormWithoutVariables) {
  // x_3 fixed to 1 leaves no compact variable and the constant 1 + 2.
  QuadraticBinaryPolynomial q;
  q.AddConstantTerm(1.0);
  q.AddTerm(2.0, 3, 3);
  q.SetFixedVar(3, true);
  const CompactQBP compact(q);
  ASSERT_EQ(compact.GetNumCompactVars(), 0u);

  PolynomialWriter writer(path_.c_str());
  writer.Save(compact);
  const Bytes file = FileBytes();
  EXPECT_EQ(file.size(), 16u + 4 + 8 + 4 + 8 + 4);
  const ParsedFile parsed = Parse(file);
  EXPECT_EQ(parsed.num_vars, 0u);
  ASSERT_EQ(parsed.entries.size(), 1u);
  EXPECT_EQ(parsed.entries[0], (std::pair<std::string, Bytes>{"var_list", {}}));
  EXPECT_EQ(parsed.constant, 3.0);
  EXPECT_EQ(parsed.block_length, 0);
}

TEST_F(PolynomialWriterTest, ExtraEntriesAndVarListSwitch) {
  const unsigned char first[] = {1, 2, 3};
  const unsigned char second[] = {4};
  const unsigned char own_fixed[] = {0, 0, 0, 0, 0, 0, 0, 0};
  {
    QuadraticBinaryPolynomial q = SmallPolynomial();
    q.SetFixedVar(5, true);
    PolynomialWriter writer(path_.c_str());
    writer.AddMetadata("note", first, sizeof first);
    writer.AddMetadata("note", second, sizeof second);  // the first bytes stay
    // An extra "fixed_variables" stands in for the polynomial's own.
    writer.AddMetadata("fixed_variables", own_fixed, sizeof own_fixed);
    writer.Save(q);
    EXPECT_EQ(Fixed(q), (std::map<uint32_t, bool>{{5, true}}));

    const ParsedFile parsed = Parse(FileBytes());
    ASSERT_EQ(parsed.entries.size(), 3u);
    EXPECT_EQ(parsed.entries[0].first, "var_list");
    const std::map<std::string, Bytes> extra(parsed.entries.begin() + 1, parsed.entries.end());
    EXPECT_EQ(extra, (std::map<std::string, Bytes>{{"note", {1, 2, 3}},
                                                   {"fixed_variables", Bytes(8, 0)}}));
  }
  {
    // Without its own "var_list" the writer still writes one that a caller added.
    const unsigned char labels[] = {1, 0, 0, 0, 2, 0, 0, 0};
    QuadraticBinaryPolynomial q = SmallPolynomial();
    PolynomialWriter writer(path_.c_str());
    writer.SetVarListIncluded(false);
    EXPECT_FALSE(writer.GetVarListIncluded());
    writer.AddMetadata("var_list", labels, sizeof labels);
    writer.Save(q);
    const ParsedFile parsed = Parse(FileBytes());
    ASSERT_EQ(parsed.entries.size(), 1u);
    EXPECT_EQ(parsed.entries[0],
              (std::pair<std::string, Bytes>{"var_list", Bytes(labels, labels + 8)}));
  }
  {
    // With it, the caller's entry of that name comes after the writer's own.
    QuadraticBinaryPolynomial q = SmallPolynomial();
    PolynomialWriter writer(path_.c_str());
    writer.AddMetadata("var_list", first, sizeof first);
    writer.Save(q);
    const ParsedFile parsed = Parse(FileBytes());
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(Words(parsed.entries[0].second), (std::vector<uint32_t>{5, 9}));
    EXPECT_EQ(parsed.entries[1], (std::pair<std::string, Bytes>{"var_list", {1, 2, 3}}));
  }
}

TEST_F(PolynomialWriterTest, WriterSavesOnce) {
  const std::string used =
      "Attempted to save multiple polynomials with the same PolynomialWriter. in Save";
  {
    QuadraticBinaryPolynomial q = SmallPolynomial();
    PolynomialWriter writer(path_.c_str());
    writer.Save(q);
    ExpectError([&] { writer.Save(q); }, used);
    ExpectError([&] { writer.Save(CompactQBP(q)); }, used);
  }
  {
    // A polynomial without terms leaves the writer fresh.
    QuadraticBinaryPolynomial empty;
    empty.AddConstantTerm(2.0);
    QuadraticBinaryPolynomial q = SmallPolynomial();
    PolynomialWriter writer(path_.c_str());
    try {
      writer.Save(empty);
      ADD_FAILURE() << "a polynomial without terms was saved";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "QUBO is degree zero.");
    }
    writer.Save(q);
    EXPECT_EQ(Parse(FileBytes()).num_vars, 2u);
  }
}

TEST_F(PolynomialWriterTest, UnopenableFileFailsAndUsesTheWriterUp) {
  const std::string path = Path("missing/saved.qubo");
  QuadraticBinaryPolynomial q = SmallPolynomial();
  q.SetFixedVar(9, true);
  PolynomialWriter writer(path.c_str());
  ExpectError([&] { writer.Save(q); }, "Failed to open output file " + path + "\n in Save");
  EXPECT_EQ(Fixed(q), (std::map<uint32_t, bool>{{9, true}}));
  EXPECT_FALSE(std::filesystem::exists(path));
  ExpectError([&] { writer.Save(q); },
              "Attempted to save multiple polynomials with the same PolynomialWriter. in Save");
}

TEST_F(PolynomialWriterTest, MissingFileNameIsRefused) {
  EXPECT_THROW(PolynomialWriter writer(nullptr), std::invalid_argument);
}

TEST_F(PolynomialWriterTest, FailedWriteIsReported) {
  QuadraticBinaryPolynomial q = SmallPolynomial();
  q.SetFixedVar(5, false);
  PolynomialWriter writer("/dev/full");
  ExpectError([&] { writer.Save(q); }, "Failed to write output file /dev/full\n in Save");
  EXPECT_EQ(Fixed(q), (std::map<uint32_t, bool>{{5, false}}));
}

TEST_F(PolynomialWriterTest, ExistingFileIsReplaced) {
  {
    std::ofstream out(path_, std::ios::binary);
    out << std::string(5000, 'x');
  }
  QuadraticBinaryPolynomial q = SmallPolynomial();
  PolynomialWriter writer(path_.c_str());
  writer.Save(q);
  EXPECT_EQ(Parse(FileBytes()).triangle, (std::vector<double>{2.0, 3.0, -1.0}));
}

}  // namespace
}  // namespace oxa
