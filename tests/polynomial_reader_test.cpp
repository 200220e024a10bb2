// Tests of PolynomialReader: the worked example's golden bytes, Load and
// LoadCompact with fixed variables, metadata access, single use, round trips
// through the writer, and the hostile-file table (every truncation and extreme
// count or length field ends in an exception without a large allocation).
#include "binary_polynomial/polynomial_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/polynomial_writer.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "polynomial_file_test_util.h"

// The largest single allocation requested through operator new since the last
// reset, so that the hostile-file cases can show that no stored length made the
// reader allocate for data the file does not hold.
namespace {
std::atomic<size_t> largest_allocation{0};

void* Allocate(size_t size) {
  size_t seen = largest_allocation.load(std::memory_order_relaxed);
  while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace oxa {
namespace {

using file_test::AppendLe32;
using file_test::Bytes;
using file_test::ExpectError;
using file_test::Fixed;
using Labels = std::vector<uint32_t>;

Bytes Words(const std::vector<uint32_t>& words) {
  Bytes bytes;
  for (const uint32_t word : words) AppendLe32(bytes, word);
  return bytes;
}

// The data of a "fixed_variables" entry.
Bytes FixedData(const Labels& ones, const Labels& zeros) {
  std::vector<uint32_t> words = {static_cast<uint32_t>(ones.size()),
                                 static_cast<uint32_t>(zeros.size())};
  words.insert(words.end(), ones.begin(), ones.end());
  words.insert(words.end(), zeros.begin(), zeros.end());
  return Words(words);
}

// A polynomial file assembled by hand: the block is zlib's when it fits into
// the triangle's size, raw otherwise.
Bytes BuildFile(uint32_t num_vars, const std::vector<std::pair<std::string, Bytes>>& entries,
                double constant, const std::vector<double>& triangle) {
  Bytes file = {'Q', 'U', 'B', 'O'};
  AppendLe32(file, 1);
  AppendLe32(file, num_vars);
  AppendLe32(file, static_cast<uint32_t>(entries.size()));
  for (const auto& [name, data] : entries) {
    AppendLe32(file, static_cast<uint32_t>(name.size()));
    file.insert(file.end(), name.begin(), name.end());
    AppendLe32(file, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
  }
  uint64_t bits;
  std::memcpy(&bits, &constant, sizeof bits);
  AppendLe32(file, static_cast<uint32_t>(bits));
  AppendLe32(file, static_cast<uint32_t>(bits >> 32));
  const size_t size = triangle.size() * sizeof(double);
  Bytes packed(size);
  uLongf packed_length = static_cast<uLongf>(size);
  if (size > 0 &&
      compress2(packed.data(), &packed_length, reinterpret_cast<const Bytef*>(triangle.data()),
                size, Z_DEFAULT_COMPRESSION) == Z_OK) {
    AppendLe32(file, static_cast<uint32_t>(packed_length));
    file.insert(file.end(), packed.begin(), packed.begin() + packed_length);
  } else {
    AppendLe32(file, static_cast<uint32_t>(-static_cast<int64_t>(size)));
    const auto* raw = reinterpret_cast<const unsigned char*>(triangle.data());
    file.insert(file.end(), raw, raw + size);
  }
  return file;
}

// The worked example's file, its first 83 bytes as the format lays them out.
Bytes GoldenFile() {
  Bytes file = {0x51, 0x55, 0x42, 0x4F, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00,
                0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x76, 0x61, 0x72, 0x5F, 0x6C, 0x69, 0x73, 0x74,
                0x08, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x0F, 0x00,
                0x00, 0x00, 0x66, 0x69, 0x78, 0x65, 0x64, 0x5F, 0x76, 0x61, 0x72, 0x69, 0x61, 0x62,
                0x6C, 0x65, 0x73, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F};
  const Bytes rest = BuildFile(2, {}, 0.0, {2.0, -1.0, 3.0});
  file.insert(file.end(), rest.end() - 24, rest.end());  // L = 20 and the stream
  return file;
}

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Merged terms with their coefficients' bit patterns.
std::map<std::pair<uint32_t, uint32_t>, uint64_t> TermBits(QuadraticBinaryPolynomial& q) {
  std::map<std::pair<uint32_t, uint32_t>, uint64_t> terms;
  for (auto it = q.begin(); it != q.end(); ++it) terms[it->first] = Bits(it->second);
  return terms;
}

// The compact form's labels and full matrix.
struct CompactContents {
  Labels labels;
  std::vector<std::vector<double>> matrix;
  double constant;
  bool operator==(const CompactContents& o) const {
    return labels == o.labels && matrix == o.matrix && Bits(constant) == Bits(o.constant);
  }
};

CompactContents Contents(const CompactQBP& compact) {
  CompactContents contents{{}, {}, compact.GetConstantValue()};
  const uint32_t n = static_cast<uint32_t>(compact.GetNumCompactVars());
  for (uint32_t i = 0; i < n; ++i) {
    contents.labels.push_back(compact.CompactToLoose(i));
    contents.matrix.emplace_back(compact.GetCompactRow(i), compact.GetCompactRow(i) + n);
  }
  return contents;
}

void PrintTo(const CompactContents& c, std::ostream* os) {
  *os << "constant " << c.constant << ", labels";
  for (const uint32_t label : c.labels) *os << " " << label;
  *os << ", rows";
  for (const auto& row : c.matrix) {
    *os << " [";
    for (const double cell : row) *os << " " << cell;
    *os << " ]";
  }
}

class PolynomialReaderTest : public file_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    path_ = Path("file.qubo");
  }

  const char* Write(const Bytes& bytes) {
    WriteBytes(path_, bytes);
    return path_.c_str();
  }

  std::unique_ptr<QuadraticBinaryPolynomial> LoadBytes(const Bytes& bytes) {
    PolynomialReader reader(Write(bytes));
    return reader.Load();
  }
  std::unique_ptr<CompactQBP> LoadCompactBytes(const Bytes& bytes) {
    PolynomialReader reader(Write(bytes));
    return reader.LoadCompact();
  }

  std::string path_;
};

TEST_F(PolynomialReaderTest, WorkedExampleLoadsBothWays) {
  const Bytes golden = GoldenFile();
  ASSERT_EQ(golden.size(), 107u);

  const auto q = LoadBytes(golden);
  EXPECT_EQ(q->GetConstantTerm(), 1.5);
  EXPECT_EQ(q->GetNumVars(), 2u);
  EXPECT_EQ(q->GetNumTerms(), 4u);
  EXPECT_EQ(q->GetCoefficient(3, 3), 2.0);
  EXPECT_EQ(q->GetCoefficient(3, 7), -1.0);
  EXPECT_EQ(q->GetCoefficient(7, 7), 3.0);
  EXPECT_EQ(Fixed(*q), (std::map<uint32_t, bool>{{7, true}}));

  // x_7 = 1 folds -x_3 x_7 into the linear term of x_3 and 3 x_7 into the constant.
  const auto compact = LoadCompactBytes(golden);
  EXPECT_EQ(Contents(*compact), (CompactContents{{3}, {{1.0}}, 4.5}));
  EXPECT_TRUE(compact->GetFixedVariables().empty());

  // Bytes behind the block are not read.
  Bytes longer = golden;
  longer.insert(longer.end(), {1, 2, 3});
  EXPECT_EQ(Fixed(*LoadBytes(longer)), (std::map<uint32_t, bool>{{7, true}}));
}

// The compact load folds the stored fixed values in as the compact form of the
// polynomial would have them, and drops the fixed rows and columns.
TEST_F(PolynomialReaderTest, LoadCompactFoldsFixedVariables) {
  // 1 x_1 + 4 x_1 x_2 + 5 x_1 x_3 + 2 x_2 + 6 x_2 x_3 + 7 x_3, constant 10.
  const std::vector<double> three = {1, 4, 5, 2, 6, 7};
  const Bytes labels = Words({1, 2, 3});
  const struct {
    const char* name;
    Bytes file;
    CompactContents expected;
  } cases[] = {
      {"x_7 fixed to 0",
       BuildFile(2, {{"var_list", Words({3, 7})}, {"fixed_variables", FixedData({}, {7})}}, 1.5,
                 {2, -1, 3}),
       {{3}, {{2.0}}, 1.5}},
      {"two fixed to 1 add their product once",
       BuildFile(3, {{"var_list", labels}, {"fixed_variables", FixedData({1, 2}, {})}}, 10, three),
       {{3}, {{7.0 + 5 + 6}}, 10.0 + 1 + 4 + 2}},
      {"fixed to 1 and to 0",
       BuildFile(3, {{"var_list", labels}, {"fixed_variables", FixedData({2}, {1})}}, 10, three),
       {{3}, {{7.0 + 6}}, 10.0 + 2}},
      {"listed as 1 and as 0 folds as 1",
       BuildFile(3, {{"var_list", labels}, {"fixed_variables", FixedData({3}, {3})}}, 10, three),
       {{1, 2}, {{1.0 + 5, 4}, {4, 2.0 + 6}}, 10.0 + 7}},
      {"a fixed variable without cells",
       BuildFile(2, {{"var_list", Words({3, 7})}, {"fixed_variables", FixedData({7}, {})}}, 1,
                 {2, 0, 0}),
       {{3}, {{2.0}}, 1.0}},
      {"without var_list, labels beyond n ignored",
       BuildFile(3, {{"fixed_variables", FixedData({2, 9}, {})}}, 0, three),
       {{0, 1}, {{1.0 + 5, 4}, {4, 2.0 + 6}}, 7.0}},
      {"tiny cells stay",
       BuildFile(2, {{"var_list", Words({3, 7})}}, 0, {1e-300, 0, 2}),
       {{3, 7}, {{1e-300, 0}, {0, 2}}, 0.0}},
      {"a repeated label keeps both positions",
       BuildFile(2, {{"var_list", Words({4, 4})}}, 0, {1, 2, 3}),
       {{4, 4}, {{1, 2}, {2, 3}}, 0.0}},
      {"no variables", BuildFile(0, {{"var_list", {}}}, -2.5, {}), {{}, {}, -2.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Contents(*LoadCompactBytes(c.file)), c.expected);
  }
  // A repeated label looks up its first position.
  const auto repeated = LoadCompactBytes(cases[7].file);
  EXPECT_EQ(repeated->LooseToCompact(4), 0u);
}

TEST_F(PolynomialReaderTest, LoadRestoresTermsAndFixedVariables) {
  const std::vector<double> three = {1, 4, 5, 2, 6, 7};
  {
    // Listed both as 1 and as 0: the later call fixes it to 0.
    const auto q = LoadBytes(
        BuildFile(3, {{"var_list", Words({1, 2, 3})}, {"fixed_variables", FixedData({3, 1}, {3})}},
                  10, three));
    EXPECT_EQ(Fixed(*q), (std::map<uint32_t, bool>{{1, true}, {3, false}}));
    EXPECT_EQ(q->GetNumTerms(), 7u);
  }
  {
    // Without var_list the variables are numbered 0..n-1; cells of 1e-300 make no term.
    const auto q = LoadBytes(
        BuildFile(3, {{"fixed_variables", FixedData({2}, {})}}, 0, {1e-300, 4, 0, 0, 0, 7}));
    EXPECT_EQ(q->GetVarList(), (Labels{0, 1, 2}));
    EXPECT_EQ(q->GetNumTerms(), 2u);
    EXPECT_EQ(Fixed(*q), (std::map<uint32_t, bool>{{2, true}}));
  }
  {
    // A repeated label adds the coefficients of its pairs.
    const auto q = LoadBytes(BuildFile(2, {{"var_list", Words({4, 4})}}, 0, {1, 2, 3}));
    EXPECT_EQ(q->GetNumTerms(), 1u);
    EXPECT_EQ(q->GetCoefficient(4, 4), 6.0);
  }
  {
    const auto q = LoadBytes(BuildFile(0, {}, -2.5, {}));
    EXPECT_EQ(q->GetNumVars(), 0u);
    EXPECT_EQ(q->GetConstantTerm(), -2.5);
  }
  // A fixed label that is no variable of the loaded polynomial (absent, or all
  // of its cells empty) fails as fixing it in the polynomial does.
  const std::string not_used =
      "Cannot fix variable which is not used in polynomial. in SetFixedVar";
  ExpectError<std::invalid_argument>(
      [&] {
        LoadBytes(BuildFile(2,
                            {{"var_list", Words({3, 7})}, {"fixed_variables", FixedData({7}, {})}},
                            1, {2, 0, 0}));
      },
      not_used);
  ExpectError<std::invalid_argument>(
      [&] {
        LoadBytes(BuildFile(3, {{"fixed_variables", FixedData({9}, {})}}, 0, three));
      },
      not_used);
}

TEST_F(PolynomialReaderTest, MetadataByName) {
  const unsigned char note[] = {7, 8, 9};
  QuadraticBinaryPolynomial q;
  q.AddTerm(1.0, 2, 2);
  {
    PolynomialWriter writer(path_.c_str());
    writer.AddMetadata("note", note, sizeof note);
    writer.Save(q);
  }
  std::shared_ptr<MetadataEntry> kept;
  {
    PolynomialReader reader(path_.c_str());
    EXPECT_TRUE(reader.HasMetadata("note"));
    EXPECT_TRUE(reader.HasMetadata("var_list"));
    EXPECT_FALSE(reader.HasMetadata("fixed_variables"));
    EXPECT_EQ(reader.GetMetadata("absent"), nullptr);
    kept = reader.GetMetadata("note");
    reader.Load();
    EXPECT_TRUE(reader.HasMetadata("note"));
  }
  // The entry outlives the reader.
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->name, "note");
  ASSERT_EQ(kept->size, 3u);
  EXPECT_EQ(Bytes(kept->data.get(), kept->data.get() + 3), Bytes(note, note + 3));

  // Of two entries with one name the first counts.
  const auto twice = LoadCompactBytes(
      BuildFile(2, {{"var_list", Words({3, 7})}, {"var_list", Words({8, 9})}}, 0, {1, 2, 3}));
  EXPECT_EQ(Contents(*twice).labels, (Labels{3, 7}));
}

TEST_F(PolynomialReaderTest, MisSizedEntriesFailTheLoadNotTheConstructor) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> entries;
    const char* message;
  } cases[] = {
      {"var_list too short",
       {{"var_list", Words({3})}},
       "Metadata var_list has the wrong amount of data."},
      {"fixed_variables of 4 bytes",
       {{"fixed_variables", Words({1})}},
       "Metadata fixed_variables has the wrong amount of data."},
      {"fixed_variables claiming more labels",
       {{"fixed_variables", Words({2, 0, 1})}},
       "Metadata fixed_variables has the wrong amount of data."},
      // Counts whose 32-bit sum would wrap around to the stored size.
      {"fixed_variables counts wrapping",
       {{"fixed_variables", Words({0xFFFFFFFFu, 2, 1})}},
       "Metadata fixed_variables has the wrong amount of data."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = BuildFile(2, c.entries, 0, {1, 2, 3});
    for (const bool compact : {false, true}) {
      PolynomialReader reader(Write(file));
      if (compact) {
        ExpectError([&] { reader.LoadCompact(); }, std::string(c.message) + " in LoadCompact");
      } else {
        ExpectError([&] { reader.Load(); }, std::string(c.message) + " in Load");
      }
    }
  }
}

// Both loads read the block before they look at "var_list", so a damaged
// block is what a file with both faults reports.
TEST_F(PolynomialReaderTest, DamagedBlockIsReportedBeforeMisSizedVarList) {
  Bytes file = BuildFile(2, {{"var_list", Words({3})}}, 0, {});
  // The empty block becomes a raw one of the wrong size.
  file.resize(file.size() - 4);
  AppendLe32(file, static_cast<uint32_t>(-16));
  file.resize(file.size() + 16);
  const std::string message = "Expected 24 bytes but received 16 instead!\n in ReadCompressed";
  {
    PolynomialReader reader(Write(file));
    ExpectError([&] { reader.Load(); }, message);
  }
  PolynomialReader reader(Write(file));
  ExpectError([&] { reader.LoadCompact(); }, message);
}

TEST_F(PolynomialReaderTest, ReaderLoadsOnce) {
  const std::string message =
      "Attempted to load multiple polynomials with the same PolynomialReader.";
  {
    PolynomialReader reader(Write(GoldenFile()));
    reader.Load();
    ExpectError([&] { reader.Load(); }, message + " in Load");
    ExpectError([&] { reader.LoadCompact(); }, message + " in LoadCompact");
  }
  {
    // A failed first load uses the reader up as well.
    PolynomialReader reader(Write(BuildFile(2, {{"var_list", Words({3})}}, 0, {1, 2, 3})));
    EXPECT_THROW(reader.LoadCompact(), std::runtime_error);
    ExpectError([&] { reader.LoadCompact(); }, message + " in LoadCompact");
  }
}

TEST_F(PolynomialReaderTest, BadHeadersFailInTheConstructor) {
  const Bytes golden = GoldenFile();
  Bytes wrong_magic = golden;
  wrong_magic[3] = 'A';
  Bytes version_two = golden;
  version_two[4] = 2;
  const struct {
    const char* name;
    Bytes file;
    std::string message;
  } cases[] = {
      {"empty file", {}, "Not a polynomial file. in PolynomialReader"},
      {"shorter than the magic", {'Q', 'U', 'B'}, "Not a polynomial file. in PolynomialReader"},
      {"other magic", wrong_magic, "Not a polynomial file. in PolynomialReader"},
      {"version 2", version_two, "Unsupported polynomial version. in PolynomialReader"},
      {"ending inside the header", Bytes(golden.begin(), golden.begin() + 10),
       "Underflow in ReadInt"},
      {"ending between entries", Bytes(golden.begin(), golden.begin() + 40),
       "Underflow in ReadInt"},
      {"too many variables", BuildFile(23170, {}, 0, {}),
       "Too many variables. in PolynomialReader"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectError([&] { PolynomialReader reader(Write(c.file)); }, c.message);
  }
  EXPECT_THROW(PolynomialReader reader(nullptr), std::invalid_argument);
  const std::string missing = Path("missing.qubo");
  ExpectError([&] { PolynomialReader reader(missing.c_str()); },
              "Failed to open input file " + missing + "\n in PolynomialReader");

  PolynomialReader reader(Write(Bytes(golden.begin(), golden.begin() + 80)));
  ExpectError([&] { reader.Load(); }, "Underflow in ReadLong");
}

// A polynomial with fixed variables and arbitrary coefficients: 40 variables,
// about a third of the pairs used.
QuadraticBinaryPolynomial RandomPolynomial(uint32_t seed, bool integers) {
  QuadraticBinaryPolynomial q;
  uint32_t state = seed;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  auto coefficient = [&] {
    const double whole = static_cast<double>(static_cast<int>(next() % 41) - 20);
    return integers ? whole : whole + std::ldexp(static_cast<double>(next()), -32);
  };
  for (uint32_t i = 0; i < 40; ++i) {
    for (uint32_t j = i; j < 40; ++j) {
      if (next() % 3 == 0) q.AddTerm(coefficient(), 3 * i + 1, 3 * j + 1);
    }
  }
  q.AddConstantTerm(coefficient());
  for (const uint32_t v : q.GetVarList()) {
    if (next() % 5 == 0) q.SetFixedVar(v, next() % 2 == 0);
  }
  return q;
}

TEST_F(PolynomialReaderTest, RoundTripsKeepEveryBit) {
  for (const bool integers : {false, true}) {
    SCOPED_TRACE(integers ? "integer coefficients" : "fractional coefficients");
    QuadraticBinaryPolynomial q = RandomPolynomial(integers ? 5 : 6, integers);
    ASSERT_FALSE(q.GetFixedVariables().empty());
    {
      PolynomialWriter writer(path_.c_str());
      writer.Save(q);
    }
    std::unique_ptr<QuadraticBinaryPolynomial> loaded;
    {
      PolynomialReader reader(path_.c_str());
      loaded = reader.Load();
    }
    EXPECT_EQ(TermBits(*loaded), TermBits(q));
    EXPECT_EQ(Bits(loaded->GetConstantTerm()), Bits(q.GetConstantTerm()));
    EXPECT_EQ(Fixed(*loaded), Fixed(q));

    // The compact load of the same file is the compact form of the loaded
    // polynomial; the addition orders differ, so only integers match bit for bit.
    if (integers) {
      PolynomialReader reader(path_.c_str());
      EXPECT_EQ(Contents(*reader.LoadCompact()), Contents(CompactQBP(*loaded)));
    }

    // A saved compact form comes back cell for cell.
    const CompactQBP compact(q);
    {
      PolynomialWriter writer(path_.c_str());
      writer.Save(compact);
    }
    PolynomialReader reader(path_.c_str());
    EXPECT_EQ(Contents(*reader.LoadCompact()), Contents(compact));
  }
}

// Every prefix of the golden file, and the golden file with any count or length
// field set to an extreme, is refused with a standard exception, and nothing is
// allocated beyond a small buffer on the way.
TEST_F(PolynomialReaderTest, HostileFilesFailWithoutLargeAllocations) {
  const Bytes golden = GoldenFile();
  constexpr size_t kSmall = 1 << 20;
  auto expect_refused = [&](const Bytes& file, bool compact) {
    const char* path = Write(file);
    largest_allocation = 0;
    try {
      PolynomialReader reader(path);
      if (compact) {
        reader.LoadCompact();
      } else {
        reader.Load();
      }
      ADD_FAILURE() << "the file was loaded";
    } catch (const std::exception&) {
    }
    EXPECT_LT(largest_allocation.load(), kSmall);
  };

  for (size_t length = 0; length < golden.size(); ++length) {
    SCOPED_TRACE("cut at " + std::to_string(length));
    for (const bool compact : {false, true}) {
      expect_refused(Bytes(golden.begin(), golden.begin() + length), compact);
    }
  }

  const struct {
    const char* field;
    size_t offset;
  } fields[] = {{"n", 8},
                {"m", 12},
                {"name length", 16},
                {"data length", 28},
                {"name length 2", 40},
                {"data length 2", 59},
                {"t", 63},
                {"f", 67},
                {"L", 83}};
  for (const auto& field : fields) {
    for (const uint32_t value : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u}) {
      SCOPED_TRACE(std::string(field.field) + " = " + std::to_string(value));
      Bytes file = golden;
      for (int k = 0; k < 4; ++k)
        file[field.offset + k] = static_cast<unsigned char>(value >> (8 * k));
      if (file == golden) continue;  // f is 0 already
      for (const bool compact : {false, true}) expect_refused(file, compact);
    }
  }

  // The largest variable count with a block that cannot hold its triangle.
  const uint32_t n = 23169;
  Bytes big_raw = BuildFile(n, {}, 0, {});
  big_raw.resize(big_raw.size() - 4);
  AppendLe32(big_raw, static_cast<uint32_t>(-static_cast<int64_t>(4ull * n * (n + 1))));
  big_raw.resize(big_raw.size() + 64);
  Bytes big_zlib = BuildFile(n, {}, 0, {});
  big_zlib.resize(big_zlib.size() - 4);
  const Bytes stream = BuildFile(1, {}, 0, std::vector<double>(64, 0.0));
  big_zlib.insert(big_zlib.end(), stream.begin() + 24, stream.end());
  for (const Bytes* file : {&big_raw, &big_zlib}) {
    for (const bool compact : {false, true}) expect_refused(*file, compact);
  }
}

// A pipe cannot tell how much it still holds: stored lengths are then read in
// chunks, so a false length allocates no more than the bytes that arrive.
TEST_F(PolynomialReaderTest, UnseekableInputIsReadInChunks) {
  const std::string fifo = Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto feed = [&fifo](Bytes bytes) {
    return std::thread([&fifo, bytes = std::move(bytes)] {
      std::ofstream out(fifo, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    });
  };

  std::thread writer = feed(GoldenFile());
  {
    PolynomialReader reader(fifo.c_str());
    EXPECT_EQ(Contents(*reader.LoadCompact()), (CompactContents{{3}, {{1.0}}, 4.5}));
  }
  writer.join();

  // The entry count m and the second data length set to 2^32-1.
  for (const size_t offset : {size_t{12}, size_t{59}}) {
    SCOPED_TRACE("field at " + std::to_string(offset));
    Bytes hostile = GoldenFile();
    for (int k = 0; k < 4; ++k) hostile[offset + k] = 0xFF;
    writer = feed(hostile);
    largest_allocation = 0;
    ExpectError([&] { PolynomialReader reader(fifo.c_str()); }, "Underflow in PolynomialReader");
    EXPECT_LE(largest_allocation.load(), size_t{2} << 20);
    writer.join();
  }
}

}  // namespace
}  // namespace oxa
