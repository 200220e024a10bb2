// Tests of PolynomialWriter: the bytes it writes (the worked example as golden
// file), its switches and extra entries, its single use, the restoring of fixed
// variables on every path, the refusals and write failures it reports, and the
// file it replaces only once the new one is complete.
#include "binary_polynomial/polynomial_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/polynomial_reader.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "fresh_process.h"
#include "polynomial_file_test_util.h"

namespace oxa {
namespace {

using file_test::Bytes;
using file_test::ExpectError;
using file_test::Fixed;
using file_test::Le32At;

// Splits bytes into little-endian 32-bit words, the form that label lists and counts take in an
// entry. Up to three trailing bytes that do not fill a word are dropped, so an entry of 3 bytes
// yields no words at all.
std::vector<uint32_t> Words(const Bytes& bytes) {
  std::vector<uint32_t> words;
  for (size_t offset = 0; offset + 4 <= bytes.size(); offset += 4)
    words.push_back(Le32At(bytes, offset));
  return words;
}

// A polynomial file taken apart independently of the reader.
struct ParsedFile {
  uint32_t num_vars = 0;
  // Entries are kept in file order with duplicates, so a test can see which of two entries of the
  // same name comes first.
  std::vector<std::pair<std::string, Bytes>> entries;
  double constant = 0.0;
  // A positive value is the length of the zlib stream holding the triangle. Zero or a negative
  // value means the triangle is stored raw, with its byte count negated.
  int32_t block_length = 0;
  // The upper triangle of the coefficient matrix, row by row. For labels 5 and 9 it is (5,5),
  // (5,9), (9,9).
  std::vector<double> triangle;
};

// Walks the layout in order: a 16-byte header of magic, version, variable count and entry count;
// then each entry as name length, name, data length and data; then the constant, the block length
// and the block. Mismatches are reported through EXPECT, so one file can show several of them.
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
  // The constant is stored as two words, the low one first. They are joined into 64 bits and
  // copied bit for bit into the double, so a value such as 1.5 compares exactly.
  const uint64_t bits =
      static_cast<uint64_t>(Le32At(file, offset + 4)) << 32 | Le32At(file, offset);
  std::memcpy(&parsed.constant, &bits, sizeof bits);
  parsed.block_length = static_cast<int32_t>(Le32At(file, offset + 8));
  offset += 12;
  const size_t n = parsed.num_vars;
  // n variables give n(n+1)/2 coefficients. For example, 2 variables give 3 doubles, which is 24
  // bytes.
  parsed.triangle.resize(n * (n + 1) / 2);
  const size_t size = parsed.triangle.size() * sizeof(double);
  if (parsed.block_length > 0) {
    // uncompress may fill at most the triangle's size, and the check after it requires exactly
    // that size. A stream that inflates to more does not return Z_OK.
    uLongf inflated = static_cast<uLongf>(size);
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(parsed.triangle.data()), &inflated,
                         file.data() + offset, static_cast<uLong>(parsed.block_length)),
              Z_OK);
    EXPECT_EQ(inflated, size);
    offset += parsed.block_length;
  } else {
    // A raw block stores its byte count negated: one double gives -8, and no variables give 0.
    EXPECT_EQ(static_cast<size_t>(-static_cast<int64_t>(parsed.block_length)), size);
    if (size > 0) std::memcpy(parsed.triangle.data(), file.data() + offset, size);
    offset += size;
  }
  // Anything left after the block, such as the tail of a longer earlier file, fails here.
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

// Each test saves to the path saved.qubo in the scratch folder that the base fixture provides.
class PolynomialWriterTest : public file_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    path_ = Path("saved.qubo");
  }

  Bytes FileBytes() const { return ReadBytes(path_); }

  std::string path_;
};

// The header and entries are compared with a fixed table of 83 bytes. The block is rebuilt with
// the zlib in use rather than fixed, so it matches whatever zlib emits at the default level.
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
  // The buffer holds 24 bytes, the raw size of the triangle. compress2 fails if the stream does
  // not fit, and the next check pins the stream's length at 20.
  Bytes stream(24);
  uLongf stream_length = 24;
  ASSERT_EQ(compress2(stream.data(), &stream_length, reinterpret_cast<const Bytef*>(triangle), 24,
                      Z_DEFAULT_COMPRESSION),
            Z_OK);
  ASSERT_EQ(stream_length, 20u);

  QuadraticBinaryPolynomial q = WorkedExample();
  PolynomialWriter writer(path_.c_str());
  // Both switches are on by default, which is why both entries appear in the fixed head.
  EXPECT_TRUE(writer.GetVarListIncluded());
  EXPECT_TRUE(writer.GetFixedVariablesIncluded());
  writer.Save(q);

  const Bytes file = FileBytes();
  // 107 bytes = 83 of head + 4 for the block length + 20 of zlib stream.
  ASSERT_EQ(file.size(), 107u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 83), head);
  // A positive block length marks the triangle as compressed.
  EXPECT_EQ(Le32At(file, 83), 20u);
  EXPECT_EQ(Bytes(file.begin() + 87, file.end()), Bytes(stream.begin(), stream.begin() + 20));
  // Save may alter the fixed variables while writing, but afterwards x_7 must be fixed to 1 as
  // before.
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
  // Each case saves to the same path with a new writer, because a writer saves only once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuadraticBinaryPolynomial q = SmallPolynomial();
    if (c.fix) q.SetFixedVar(9, false);
    PolynomialWriter writer(path_.c_str());
    // The fixed_variables entry is written only when the polynomial has fixed variables and this
    // switch is on. The third case turns the switch off, so the file holds the var_list entry
    // alone.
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
    // Fixing x_9 leaves its coefficients in the matrix; only the entry records the fixing.
    EXPECT_EQ(parsed.triangle, (std::vector<double>{2.0, 3.0, -1.0}));
    const std::map<uint32_t, bool> expected_fixed =
        c.fix ? std::map<uint32_t, bool>{{9, false}} : std::map<uint32_t, bool>{};
    EXPECT_EQ(Fixed(q), expected_fixed);
  }
}

TEST_F(PolynomialWriterTest, FixedVariablesEntryListsOnesThenZeros) {
  QuadraticBinaryPolynomial q;
  // This builds eight variables in a ring, each coupled to the next (with v = 7 the term joins 7
  // and 0), so labels 0 to 7 all appear.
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
  // The entry holds 2 counts, 2 labels fixed to 1 and 3 labels fixed to 0, which makes 7 words.
  ASSERT_EQ(words.size(), 7u);
  // The first word counts the variables fixed to 1, and the second counts those fixed to 0.
  EXPECT_EQ(words[0], 2u);
  EXPECT_EQ(words[1], 3u);
  std::vector<uint32_t> ones(words.begin() + 2, words.begin() + 4);
  std::vector<uint32_t> zeros(words.begin() + 4, words.end());
  // Order within each group is not part of the layout being tested, so both groups are sorted
  // before they are compared.
  std::sort(ones.begin(), ones.end());
  std::sort(zeros.begin(), zeros.end());
  EXPECT_EQ(ones, (std::vector<uint32_t>{1, 4}));
  EXPECT_EQ(zeros, (std::vector<uint32_t>{2, 6, 7}));
  EXPECT_EQ(Fixed(q), fixed);
}

// The compact form folds in fixed values. With x_7 = 1, the term 3 x_7 becomes 3 and -x_3 x_7
// becomes -x_3. That gives the constant 1.5 + 3 = 4.5 and x_3's coefficient 2 - 1 = 1, with only
// x_3 left as a variable.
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
  // This confirms that folding left nothing, so the file below has an empty triangle.
  ASSERT_EQ(compact.GetNumCompactVars(), 0u);

  PolynomialWriter writer(path_.c_str());
  writer.Save(compact);
  const Bytes file = FileBytes();
  // 16 bytes of header + 4 for the name length + 8 for "var_list" + 4 for the data length with no
  // labels + 8 for the constant + 4 for the block length, and no block bytes.
  EXPECT_EQ(file.size(), 16u + 4 + 8 + 4 + 8 + 4);
  const ParsedFile parsed = Parse(file);
  EXPECT_EQ(parsed.num_vars, 0u);
  ASSERT_EQ(parsed.entries.size(), 1u);
  EXPECT_EQ(parsed.entries[0], (std::pair<std::string, Bytes>{"var_list", {}}));
  EXPECT_EQ(parsed.constant, 3.0);
  // With no coefficients the block length is zero, the raw form of zero bytes.
  EXPECT_EQ(parsed.block_length, 0);
}

TEST_F(PolynomialWriterTest, ExtraEntriesAndVarListSwitch) {
  const unsigned char first[] = {1, 2, 3};
  const unsigned char second[] = {4};
  const unsigned char own_fixed[] = {0, 0, 0, 0, 0, 0, 0, 0};
  {
    QuadraticBinaryPolynomial q = SmallPolynomial();
    q.SetFixedVar(5, true);
    // x_5 is fixed, so without the caller's entry the writer would add its own fixed_variables
    // entry.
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
    // Order among the extra entries is not checked, because a map compares them by name only.
    const std::map<std::string, Bytes> extra(parsed.entries.begin() + 1, parsed.entries.end());
    EXPECT_EQ(extra, (std::map<std::string, Bytes>{{"note", {1, 2, 3}},
                                                   {"fixed_variables", Bytes(8, 0)}}));
  }
  {
    // Without its own "var_list" the writer still writes one that a caller added.
    const unsigned char labels[] = {1, 0, 0, 0, 2, 0, 0, 0};
    QuadraticBinaryPolynomial q = SmallPolynomial();
    PolynomialWriter writer(path_.c_str());
    // With this switch off, the writer leaves out its own list of labels.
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
    // A caller's var_list does not replace the writer's own; both are written.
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
    // Once the writer has saved, both the plain form and the compact form are refused.
    ExpectError([&] { writer.Save(q); }, used);
    ExpectError([&] { writer.Save(CompactQBP(q)); }, used);
  }
  {
    // A polynomial without terms leaves the writer fresh.
    QuadraticBinaryPolynomial empty;
    empty.AddConstantTerm(2.0);
    QuadraticBinaryPolynomial q = SmallPolynomial();
    PolynomialWriter writer(path_.c_str());
    // The degree-zero refusal is a std::invalid_argument with a message of its own, so it is
    // caught and checked here directly.
    try {
      writer.Save(empty);
      ADD_FAILURE() << "a polynomial without terms was saved";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "QUBO is degree zero.");
    }
    // After that refusal the same writer can still save, and the file shows the two variables of
    // q.
    writer.Save(q);
    EXPECT_EQ(Parse(FileBytes()).num_vars, 2u);
  }
}

TEST_F(PolynomialWriterTest, UnopenableFileFailsAndUsesTheWriterUp) {
  const std::string path = Path("missing/saved.qubo");
  QuadraticBinaryPolynomial q = SmallPolynomial();
  q.SetFixedVar(9, true);
  PolynomialWriter writer(path.c_str());
  // The path's folder does not exist, so opening fails before anything is written.
  ExpectError([&] { writer.Save(q); }, "Failed to open output file " + path + "\n in Save");
  // The fixed variable is back as it was even though Save failed.
  EXPECT_EQ(Fixed(q), (std::map<uint32_t, bool>{{9, true}}));
  // No file, partial or complete, is created at the path.
  EXPECT_FALSE(std::filesystem::exists(path));
  // A failed open still counts as the writer's one save.
  ExpectError([&] { writer.Save(q); },
              "Attempted to save multiple polynomials with the same PolynomialWriter. in Save");
}

TEST_F(PolynomialWriterTest, MissingFileNameIsRefused) {
  EXPECT_THROW(PolynomialWriter writer(nullptr), std::invalid_argument);
}

TEST_F(PolynomialWriterTest, FailedWriteIsReported) {
  QuadraticBinaryPolynomial q = SmallPolynomial();
  q.SetFixedVar(5, false);
  // /dev/full opens without complaint but fails every write for lack of space, which drives Save
  // into its write-error report.
  PolynomialWriter writer("/dev/full");
  ExpectError([&] { writer.Save(q); }, "Failed to write output file /dev/full\n in Save");
  // The fixed variable is restored on this failure path as well.
  EXPECT_EQ(Fixed(q), (std::map<uint32_t, bool>{{5, false}}));
}

// The earlier file of 5000 bytes is longer than the new one. Parse's check for bytes after the
// block would catch any leftover tail.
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

// --- Replacing the file --------------------------------------------------------

// 60 variables under coefficients that deflate poorly: a file of some kilobytes.
QuadraticBinaryPolynomial LargerPolynomial() {
  QuadraticBinaryPolynomial q;
  for (uint32_t i = 0; i < 60; ++i) {
    // Each pair gets a distinct coefficient 1/(1 + 61 i + j). That makes 1830 doubles, 14640 bytes
    // raw, which deflate little and keep the file well above 4096 bytes.
    for (uint32_t j = i; j < 60; ++j) q.AddTerm(1.0 / (1.0 + 61.0 * i + j), i, j);
  }
  // A fixed variable adds a fixed_variables entry to the larger file as well.
  q.SetFixedVar(4, true);
  return q;
}

// Everything under a folder, links not followed: each name with its kind and,
// for a file, its permission bits and bytes.
std::map<std::string, std::string> FolderState(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> state;
  // By default the iterator does not follow links to folders, so a link is listed as a link and
  // not entered.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      state[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      std::ifstream in(entry.path(), std::ios::binary);
      char mode[8];
      // The permission bits are printed in octal, for example 0604, followed by the contents. Any
      // change to the bits or to the bytes therefore changes the string.
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.permissions()));
      state[name] =
          "file " + std::string(mode) + " " +
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      state[name] = "other";
    }
  }
  return state;
}

// Sets the process's umask for the time of a test.
class ScopedUmask {
 public:
  // umask returns the earlier mask, which is kept so the destructor can restore it.
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }
  // Copying is deleted so that the earlier mask is restored exactly once.
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  const mode_t old_;
};

// A save is refused room beyond `limit` bytes of any file, as on a full disk.
void SaveUnderSizeLimit(QuadraticBinaryPolynomial& q, const std::string& path, rlim_t limit) {
  // If SIGXFSZ were not ignored, a write past RLIMIT_FSIZE would kill the process. With it
  // ignored, the write fails with EFBIG, and Save must report that failure.
  std::signal(SIGXFSZ, SIG_IGN);
  // Both the soft and the hard limit are set. The limit stays for the rest of the process, so
  // callers run this in a child.
  const rlimit size_limit = {limit, limit};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &size_limit), 0) << std::strerror(errno);
  PolynomialWriter writer(path.c_str());
  ExpectError([&] { writer.Save(q); }, "Failed to write output file " + path + "\n in Save");
}

// The saved path as a plain name, a file, or links to either. A save that
// fails leaves everything as it was; one that succeeds writes the file that
// the path leads to, which keeps its permission bits (a new one gets those of
// a plain create), and links stay links.
TEST_F(PolynomialWriterTest, SaveReplacesTheFileOnlyWhenComplete) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name, link text
    const char* earlier_file;  // the file the path leads to, if there is one
    const char* written_file;
  } cases[] = {
      {"a new path", {}, nullptr, "saved.qubo"},
      {"an earlier file", {}, "saved.qubo", "saved.qubo"},
      {"a link to an earlier file", {{"saved.qubo", "earlier.qubo"}}, "earlier.qubo",
       "earlier.qubo"},
      {"links through a subfolder",
       {{"sub/link.qubo", "earlier.qubo"}, {"saved.qubo", "sub/link.qubo"}},
       "sub/earlier.qubo", "sub/earlier.qubo"},
      {"a dangling link", {{"saved.qubo", "later.qubo"}}, nullptr, "later.qubo"},
  };
  // Under umask 027, a file created with mode 0666 gets 0640, which are the bits expected below
  // for a new file.
  const ScopedUmask mask(027);
  const std::string reference = Path("reference.qubo");
  {
    QuadraticBinaryPolynomial q = LargerPolynomial();
    PolynomialWriter(reference.c_str()).Save(q);
  }
  const Bytes new_bytes = ReadBytes(reference);
  // The reference must be larger than the 1024-byte limit used below, so that the limited save
  // fails partway through.
  ASSERT_GT(new_bytes.size(), 4096u);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Path(c.name);
    // The folder sub is made in every case so that the case with links through it can resolve
    // them.
    std::filesystem::create_directories(folder + "/sub");
    const std::string path = folder + "/saved.qubo";
    std::filesystem::perms earlier_mode = std::filesystem::perms::none;
    if (c.earlier_file != nullptr) {
      const std::string earlier = folder + "/" + c.earlier_file;
      QuadraticBinaryPolynomial q = WorkedExample();
      // The earlier file holds the worked example, whose constant 1.5 later shows that it survived
      // the failed save.
      PolynomialWriter(earlier.c_str()).Save(q);
      // 0604 differs from the 0640 a new file would get, so a save that keeps the old bits can be
      // told apart from one that does not.
      earlier_mode = static_cast<std::filesystem::perms>(0604);
      std::filesystem::permissions(earlier, earlier_mode);
    }
    for (const auto& [name, text] : c.links) {
      std::filesystem::create_symlink(text, folder + "/" + name);
    }
    const std::map<std::string, std::string> before = FolderState(folder);

    QuadraticBinaryPolynomial q = LargerPolynomial();
    // The size limit is applied in a fresh process so that it never constrains the test process
    // itself.
    test_support::InFreshProcess([&] { SaveUnderSizeLimit(q, path, 1024); });
    // The failed save leaves no extra file, changes no link, and keeps the earlier file's bytes
    // and bits.
    EXPECT_EQ(FolderState(folder), before);
    if (c.earlier_file != nullptr) {
      PolynomialReader reader(path.c_str());
      EXPECT_EQ(reader.Load()->GetConstantTerm(), 1.5);
    }

    // This second save runs without a limit and must succeed.
    PolynomialWriter(path.c_str()).Save(q);
    const std::string written = folder + "/" + c.written_file;
    EXPECT_EQ(ReadBytes(written), new_bytes);
    EXPECT_EQ(std::filesystem::status(written).permissions(),
              c.earlier_file != nullptr ? earlier_mode : static_cast<std::filesystem::perms>(0640));
    std::map<std::string, std::string> after = FolderState(folder);
    // Apart from the written file, the folder must be exactly as before: the same links and no
    // temporary file left behind.
    after.erase(c.written_file);
    std::map<std::string, std::string> expected = before;
    expected.erase(c.written_file);
    EXPECT_EQ(after, expected);  // the links as they were, nothing left beside
  }
}

// What a rename would change more than the contents of is written in place:
// a character device, a pipe, a file with a second name.
TEST_F(PolynomialWriterTest, TargetsThatAreNotPlainFilesAreWrittenInPlace) {
  const std::string reference = Path("reference.qubo");
  {
    QuadraticBinaryPolynomial q = SmallPolynomial();
    PolynomialWriter(reference.c_str()).Save(q);
  }
  // Saving the same polynomial to a plain file gives the bytes that every target below must
  // receive.
  const Bytes new_bytes = ReadBytes(reference);
  {
    SCOPED_TRACE("/dev/null");
    QuadraticBinaryPolynomial q = SmallPolynomial();
    // Writing to /dev/null must succeed and leave it a character device, not replace it with a
    // regular file.
    PolynomialWriter("/dev/null").Save(q);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  }
  {
    SCOPED_TRACE("a pipe");
    const std::string pipe = Path("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    // Held open for reading, so that the save's open does not wait; the file
    // fits into the pipe's buffer.
    const int reader = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    QuadraticBinaryPolynomial q = SmallPolynomial();
    PolynomialWriter(pipe.c_str()).Save(q);
    // One byte more than expected is requested, so any extra bytes in the pipe show up as a
    // mismatch.
    Bytes received(new_bytes.size() + 1);
    const ssize_t length = read(reader, received.data(), received.size());
    close(reader);
    // A failed read returns -1, which is clamped here to an empty result.
    received.resize(static_cast<size_t>(std::max<ssize_t>(length, 0)));
    EXPECT_EQ(received, new_bytes);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  }
  {
    SCOPED_TRACE("a file with a second name");
    const std::string second = Path("second.qubo");
    // Writing in place keeps one file behind both names, so both names must show the new bytes.
    WriteBytes(path_, Bytes(100, 'x'));
    std::filesystem::create_hard_link(path_, second);
    QuadraticBinaryPolynomial q = SmallPolynomial();
    PolynomialWriter(path_.c_str()).Save(q);
    EXPECT_EQ(FileBytes(), new_bytes);
    EXPECT_EQ(ReadBytes(second), new_bytes);
  }
}

// Takes from this process what lets root write where the permission bits
// forbid it; false when it cannot be taken.
bool DropPermissionOverride() {
  // A version 3 header with pid 0 addresses the calling process. Version 3 carries the capability
  // sets as an array of 32-bit words.
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    // Each capability is bit capability % 32 of word capability / 32. Only the effective set is
    // cleared.
    data[capability / 32].effective &= ~(1u << (capability % 32));
  }
  // This reports whether the kernel accepted the reduced set.
  return syscall(SYS_capset, &header, data) == 0;
}

// A writable file in a folder where no file can be made is written in place.
TEST_F(PolynomialWriterTest, FileInAFolderThatIsNotWritableIsWrittenInPlace) {
  const std::string folder = Path("locked");
  const std::string path = folder + "/saved.qubo";
  const std::string not_shown = Path("not shown");
  std::filesystem::create_directory(folder);
  WriteBytes(path, Bytes(100, 'x'));
  std::filesystem::permissions(path, static_cast<std::filesystem::perms>(0644));
  // Mode 0555 lets the folder be entered and read, but the file inside stays writable through its
  // own bits.
  std::filesystem::permissions(folder, static_cast<std::filesystem::perms>(0555));
  const std::string reference = Path("reference.qubo");
  {
    QuadraticBinaryPolynomial q = SmallPolynomial();
    PolynomialWriter(reference.c_str()).Save(q);
  }
  // Root may make files in any folder; the child gives that up where it can.
  test_support::InFreshProcess([&] {
    // For root, the child tries to give up the override. If that fails, the probe below can still
    // create a file, and the test is skipped.
    if (geteuid() == 0) DropPermissionOverride();
    const std::string probe = folder + "/probe";
    // Creating a file with O_EXCL probes whether files can be made in the folder despite its mode.
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      close(fd);
      unlink(probe.c_str());
      // The child cannot skip the parent's test, so it leaves a marker file that the parent checks
      // after the child ends.
      WriteBytes(not_shown, {});
      return;
    }
    QuadraticBinaryPolynomial q = SmallPolynomial();
    PolynomialWriter(path.c_str()).Save(q);
  });
  // The folder is made writable again before the possible skip, so that it can be changed or
  // removed afterwards whatever the outcome.
  std::filesystem::permissions(folder, static_cast<std::filesystem::perms>(0755));
  if (std::filesystem::exists(not_shown)) {
    GTEST_SKIP() << "files can be made in a folder of mode 0555 here";
  }
  const Bytes new_bytes = ReadBytes(reference);
  // Only the original name remains, with its 0644 bits and the new bytes, so the save needed no
  // second file in the folder.
  EXPECT_EQ(FolderState(folder),
            (std::map<std::string, std::string>{
                {"saved.qubo", "file 0644 " + std::string(new_bytes.begin(), new_bytes.end())}}));
}

}  // namespace
}  // namespace oxa
