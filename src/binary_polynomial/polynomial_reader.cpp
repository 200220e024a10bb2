// PolynomialReader: header and metadata on construction, then one load that
// inflates the coefficient triangle row by row into terms or matrix rows.
#include "binary_polynomial/polynomial_reader.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/polynomial_block_reader.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "support/bit_conversions.h"
#include "support/dense_table_check.h"
#include "support/error_helpers.h"

namespace oxa {
namespace {

constexpr const char* kConstructor = "PolynomialReader";
constexpr const char* kMultipleLoads =
    "Attempted to load multiple polynomials with the same PolynomialReader.";
constexpr const char* kWrongVarList = "Metadata var_list has the wrong amount of data.";
// Stored bytes of unknown extent are taken in chunks of at most this size.
constexpr uint64_t kChunkBytes = 1 << 20;
// Entries reserved up front when the file cannot tell its size.
constexpr uint64_t kUnknownSizeEntries = 16;

// Bytes left in the file behind the current position, or UINT64_MAX when the
// file's size is unknown.
uint64_t BytesLeft(std::ifstream& in, uint64_t file_size) {
  if (file_size == UINT64_MAX) return UINT64_MAX;
  const std::streamoff here = in.tellg();
  if (here < 0 || static_cast<uint64_t>(here) > file_size) return 0;
  return file_size - static_cast<uint64_t>(here);
}

// Reads `size` stored bytes, refusing a length that the file cannot hold before
// allocating for it. Where the file's size is unknown the buffer grows with the
// bytes that actually arrive, so a false length still allocates no more than
// the stream delivers.
std::vector<unsigned char> ReadStored(std::ifstream& in, uint64_t size, uint64_t bytes_left) {
  if (size > bytes_left) util::RuntimeError("Underflow", kConstructor);
  std::vector<unsigned char> bytes;
  if (bytes_left != UINT64_MAX) bytes.reserve(static_cast<size_t>(size));
  while (bytes.size() < size) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - bytes.size(), kChunkBytes));
    const size_t old_size = bytes.size();
    bytes.resize(old_size + chunk);
    in.read(reinterpret_cast<char*>(bytes.data() + old_size), static_cast<std::streamsize>(chunk));
    if (static_cast<size_t>(in.gcount()) != chunk) util::RuntimeError("Underflow", kConstructor);
  }
  return bytes;
}

// The two label lists of a "fixed_variables" entry, checked against its size
// (computed in 64 bits) before any label is read.
struct FixedLabels {
  std::vector<uint32_t> ones;
  std::vector<uint32_t> zeros;
};

FixedLabels ParseFixedVariables(const MetadataEntry& entry, const char* operation) {
  const unsigned char* data = entry.data.get();
  if (entry.size < 8) {
    util::RuntimeError("Metadata fixed_variables has the wrong amount of data.", operation);
  }
  const uint64_t ones = util::DecodeUint32(data);
  const uint64_t zeros = util::DecodeUint32(data + 4);
  if (entry.size != 4 * (2 + ones + zeros)) {
    util::RuntimeError("Metadata fixed_variables has the wrong amount of data.", operation);
  }
  FixedLabels labels;
  labels.ones.reserve(ones);
  labels.zeros.reserve(zeros);
  for (uint64_t k = 0; k < ones; ++k) labels.ones.push_back(util::DecodeUint32(data + 8 + 4 * k));
  for (uint64_t k = 0; k < zeros; ++k) {
    labels.zeros.push_back(util::DecodeUint32(data + 8 + 4 * (ones + k)));
  }
  return labels;
}

// Folds the fixed values into the full symmetric matrix and the constant, then
// drops the fixed rows and columns in one pass. A variable fixed to 1 adds its
// linear cell and its products with other variables fixed to 1 (once per pair)
// to the constant and its products with free variables to their diagonals; a
// variable fixed to 0 vanishes. Only diagonals of free rows and the constant
// are written, so the order of the positions does not matter.
void FoldFixedVariables(std::vector<std::vector<double>>& matrix, std::vector<uint32_t>& labels,
                        const std::unordered_map<uint32_t, bool>& fixed, double& constant) {
  enum State : unsigned char { kFree, kOne, kZero };
  const size_t n = labels.size();
  std::vector<unsigned char> state(n, kFree);
  std::vector<size_t> kept;
  for (size_t p = 0; p < n; ++p) {
    const auto found = fixed.find(labels[p]);
    if (found == fixed.end()) {
      kept.push_back(p);
    } else {
      state[p] = found->second ? kOne : kZero;
    }
  }
  if (kept.size() == n) return;

  for (size_t p = 0; p < n; ++p) {
    if (state[p] != kOne) continue;
    const std::vector<double>& row = matrix[p];
    for (size_t q = 0; q < n; ++q) {
      if (q == p) {
        constant += row[p];
      } else if (state[q] == kFree) {
        matrix[q][q] += row[q];
      } else if (state[q] == kOne && p < q) {
        constant += row[q];
      }
    }
  }

  std::vector<std::vector<double>> kept_rows;
  std::vector<uint32_t> kept_labels;
  kept_rows.reserve(kept.size());
  kept_labels.reserve(kept.size());
  for (const size_t p : kept) {
    std::vector<double>& row = matrix[p];
    // Kept columns only move left, so the row can be compacted in place.
    for (size_t c = 0; c < kept.size(); ++c) row[c] = row[kept[c]];
    row.resize(kept.size());
    if (row.capacity() > 2 * row.size()) row.shrink_to_fit();
    kept_rows.push_back(std::move(row));
    kept_labels.push_back(labels[p]);
  }
  matrix = std::move(kept_rows);
  labels = std::move(kept_labels);
}

// Copies the upper triangle into the lower one, tile by tile to stay in cache.
void MirrorUpperTriangle(std::vector<std::vector<double>>& matrix) {
  constexpr size_t kTile = 64;
  const size_t n = matrix.size();
  for (size_t ib = 0; ib < n; ib += kTile) {
    const size_t i_end = std::min(n, ib + kTile);
    for (size_t jb = 0; jb <= ib; jb += kTile) {
      for (size_t i = ib; i < i_end; ++i) {
        const size_t j_end = std::min(i, jb + kTile);
        for (size_t j = jb; j < j_end; ++j) matrix[i][j] = matrix[j][i];
      }
    }
  }
}

}  // namespace

PolynomialReader::PolynomialReader(const char* filename) {
  if (filename == nullptr) util::InvalidArgument("File name is missing.", kConstructor);
  file_.open(filename, std::ios::in | std::ios::binary);
  if (!file_.is_open()) {
    util::RuntimeError("Failed to open input file " + std::string(filename) + "\n", kConstructor);
  }
  const uint64_t file_size = util::RemainingBytes(file_);

  char magic[4];
  file_.read(magic, sizeof magic);
  if (file_.gcount() != static_cast<std::streamsize>(sizeof magic) ||
      std::memcmp(magic, "QUBO", sizeof magic) != 0) {
    util::RuntimeError("Not a polynomial file.", kConstructor);
  }
  if (ReadInt(file_) != 1) util::RuntimeError("Unsupported polynomial version.", kConstructor);
  num_vars_ = ReadInt(file_);
  if (num_vars_ > kMaxPolynomialFileVariables) {
    util::RuntimeError("Too many variables.", kConstructor);
  }

  const uint32_t count = ReadInt(file_);
  // Every entry takes at least its two 4-byte lengths; where the file's size is
  // unknown the map grows with the entries that actually arrive.
  const uint64_t left = BytesLeft(file_, file_size);
  metadata_.reserve(static_cast<size_t>(
      std::min<uint64_t>(count, left == UINT64_MAX ? kUnknownSizeEntries : left / 8)));
  for (uint32_t e = 0; e < count; ++e) {
    const uint32_t name_length = ReadInt(file_);
    const std::vector<unsigned char> name_bytes =
        ReadStored(file_, name_length, BytesLeft(file_, file_size));
    const uint32_t data_length = ReadInt(file_);
    const std::vector<unsigned char> data_bytes =
        ReadStored(file_, data_length, BytesLeft(file_, file_size));

    std::string name(name_bytes.begin(), name_bytes.end());
    if (metadata_.count(name) != 0) continue;  // the first entry of a name counts
    std::unique_ptr<unsigned char[]> data(new unsigned char[data_length]);
    if (data_length > 0) std::memcpy(data.get(), data_bytes.data(), data_length);
    auto entry = std::make_shared<MetadataEntry>(name, std::move(data), data_length);
    metadata_.emplace(std::move(name), std::move(entry));
  }
}

bool PolynomialReader::HasMetadata(const char* name) const {
  return name != nullptr && metadata_.count(name) != 0;
}

std::shared_ptr<MetadataEntry> PolynomialReader::GetMetadata(const char* name) const {
  if (name == nullptr) return nullptr;
  const auto found = metadata_.find(name);
  return found == metadata_.end() ? nullptr : found->second;
}

std::unique_ptr<QuadraticBinaryPolynomial> PolynomialReader::Load() {
  BeginLoad("Load");
  const double constant = util::LongBitsToDouble(ReadLong(file_));
  const size_t n = num_vars_;
  // The terms are built while the rows stream in, which needs the labels
  // first; a mis-sized "var_list" still lets a damaged block report first.
  const bool labels_valid = LabelsValid();
  std::vector<uint32_t> labels;
  if (labels_valid) labels = ReadLabels("Load");

  QuadraticBinaryPolynomial polynomial;
  polynomial.SetConstantTerm(constant);
  {
    PolynomialBlockReader block(file_, TriangleBytes(n));
    std::vector<double> row(n);
    for (size_t i = 0; i < n; ++i) {
      const size_t width = n - i;  // cells (i, i) to (i, n-1)
      block.Read(row.data(), width * sizeof(double));
      if (!labels_valid) continue;
      for (size_t j = 0; j < width; ++j) polynomial.AddTerm(row[j], labels[i], labels[i + j]);
    }
    block.Finish();
  }
  if (!labels_valid) util::RuntimeError(kWrongVarList, "Load");

  if (const auto entry = GetMetadata("fixed_variables")) {
    const FixedLabels fixed = ParseFixedVariables(*entry, "Load");
    // A label in both lists ends fixed to 0, the later call winning.
    for (const uint32_t label : fixed.ones) polynomial.SetFixedVar(label, true);
    for (const uint32_t label : fixed.zeros) polynomial.SetFixedVar(label, false);
  }
  return std::make_unique<QuadraticBinaryPolynomial>(std::move(polynomial));
}

std::unique_ptr<CompactQBP> PolynomialReader::LoadCompact() {
  BeginLoad("LoadCompact");
  double constant = util::LongBitsToDouble(ReadLong(file_));
  const size_t n = num_vars_;

  // Rows are allocated as their data arrives, so a block that ends early never
  // makes the whole matrix exist.
  std::vector<std::vector<double>> matrix;
  {
    // A block whose length field is wrong reports that first; a matrix that
    // this machine cannot hold is refused before its first row.
    PolynomialBlockReader block(file_, TriangleBytes(n));
    util::CheckDenseTable(n, sizeof(double), "LoadCompact");
    matrix.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      matrix.emplace_back(n, 0.0);
      block.Read(matrix[i].data() + i, (n - i) * sizeof(double));
    }
    block.Finish();
  }
  MirrorUpperTriangle(matrix);

  std::vector<uint32_t> labels = ReadLabels("LoadCompact");
  if (const auto entry = GetMetadata("fixed_variables")) {
    const FixedLabels fixed_labels = ParseFixedVariables(*entry, "LoadCompact");
    // A label in both lists stays fixed to 1, the first value winning.
    std::unordered_map<uint32_t, bool> fixed;
    for (const uint32_t label : fixed_labels.ones) fixed.emplace(label, true);
    for (const uint32_t label : fixed_labels.zeros) fixed.emplace(label, false);
    FoldFixedVariables(matrix, labels, fixed, constant);
  }
  return std::make_unique<CompactQBP>(std::move(matrix), constant, std::move(labels),
                                      std::unordered_map<uint32_t, bool>());
}

void PolynomialReader::BeginLoad(const char* operation) {
  if (loaded_) util::RuntimeError(kMultipleLoads, operation);
  loaded_ = true;
}

bool PolynomialReader::LabelsValid() const {
  const auto entry = GetMetadata("var_list");
  return !entry || entry->size == 4 * static_cast<uint64_t>(num_vars_);
}

std::vector<uint32_t> PolynomialReader::ReadLabels(const char* operation) const {
  if (!LabelsValid()) util::RuntimeError(kWrongVarList, operation);
  std::vector<uint32_t> labels(num_vars_);
  const auto entry = GetMetadata("var_list");
  if (!entry) {
    std::iota(labels.begin(), labels.end(), 0u);
    return labels;
  }
  for (size_t k = 0; k < labels.size(); ++k)
    labels[k] = util::DecodeUint32(entry->data.get() + 4 * k);
  return labels;
}

}  // namespace oxa
