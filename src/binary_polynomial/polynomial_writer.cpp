// PolynomialWriter: lays a polynomial out as a compact form over all its
// variables and writes it in the polynomial file format.
#include "binary_polynomial/polynomial_writer.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "support/bit_conversions.h"
#include "support/error_helpers.h"
#include "support/replacing_file.h"

namespace oxa {
namespace {

// The data of a "fixed_variables" entry: t, f, the t labels fixed to 1 in the
// walking order of the map, then the f labels fixed to 0 in its reverse order.
std::vector<unsigned char> FixedVariablesData(const std::unordered_map<uint32_t, bool>& fixed) {
  const size_t count = fixed.size();
  std::vector<uint32_t> words(count + 2, 0);
  size_t rising = 2;
  size_t falling = count + 1;
  for (const auto& [label, value] : fixed) {
    if (value) {
      words[rising++] = label;
    } else {
      words[falling--] = label;
    }
  }
  words[0] = static_cast<uint32_t>(rising - 2);
  words[1] = static_cast<uint32_t>(count - words[0]);
  std::vector<unsigned char> bytes(4 * words.size());
  for (size_t k = 0; k < words.size(); ++k) util::EncodeUint32(words[k], &bytes[4 * k]);
  return bytes;
}

}  // namespace

PolynomialWriter::PolynomialWriter(const char* filename) {
  if (filename == nullptr) util::InvalidArgument("File name is missing.", "PolynomialWriter");
  filename_ = filename;
}

void PolynomialWriter::SetVarListIncluded(bool value) { var_list_included_ = value; }

bool PolynomialWriter::GetVarListIncluded() const { return var_list_included_; }

void PolynomialWriter::SetFixedVariablesIncluded(bool value) { fixed_variables_included_ = value; }

bool PolynomialWriter::GetFixedVariablesIncluded() const { return fixed_variables_included_; }

void PolynomialWriter::AddMetadata(const std::string& name, const void* data, size_t size) {
  if (metadata_.count(name) != 0) return;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
  if (size > 0) std::memcpy(buffer.get(), data, size);
  metadata_.emplace(name, MetadataEntry(name, std::move(buffer), size));
}

void PolynomialWriter::Save(QuadraticBinaryPolynomial& polynomial) {
  if (saved_) {
    util::RuntimeError("Attempted to save multiple polynomials with the same PolynomialWriter.",
                       "Save");
  }
  // Without fixed values the compact form keeps every variable, so the file
  // holds the fixed ones with all their coefficients. The table is set aside by
  // a swap and swapped back, which takes no memory and cannot fail, so it comes
  // back as it was, in its own order, whatever happens in between.
  std::unordered_map<uint32_t, bool> fixed;
  fixed.swap(polynomial.fixed_variables_);
  try {
    const CompactQBP compact(polynomial);
    // The entry goes in once the compact form stands: a polynomial refused
    // there (no terms, or too large for the machine) leaves the writer as it was.
    if (fixed_variables_included_ && !fixed.empty()) {
      const std::vector<unsigned char> data = FixedVariablesData(fixed);
      AddMetadata("fixed_variables", data.data(), data.size());
    }
    Save(compact);
  } catch (...) {
    fixed.swap(polynomial.fixed_variables_);
    throw;
  }
  fixed.swap(polynomial.fixed_variables_);
}

void PolynomialWriter::Save(const CompactQBP& compact) {
  if (saved_) {
    util::RuntimeError("Attempted to save multiple polynomials with the same PolynomialWriter.",
                       "Save");
  }
  saved_ = true;
  CheckDescribable(compact);

  // The new contents take the old file's place only once they are complete, so
  // a save that fails leaves the file as it was.
  util::ReplacingFile file(filename_);
  // A disk too full for even an empty file fails as a full disk always has.
  if (file.out_of_room()) FailWrite();
  if (!file.is_open()) util::RuntimeError("Failed to open output file " + filename_ + "\n", "Save");
  std::ofstream& out = file.stream();

  const uint32_t num_vars = static_cast<uint32_t>(compact.GetNumCompactVars());
  out.write("QUBO", 4);
  WriteInt(out, 1);
  WriteInt(out, num_vars);
  WriteInt(out, static_cast<uint32_t>(metadata_.size() + (var_list_included_ ? 1 : 0)));
  if (var_list_included_) {
    std::vector<unsigned char> labels(4 * static_cast<size_t>(num_vars));
    for (size_t k = 0; k < num_vars; ++k) {
      util::EncodeUint32(compact.compact_to_loose_[k], &labels[4 * k]);
    }
    WriteMetadata(out, "var_list", labels.data(), labels.size());
  }
  for (const auto& named : metadata_) {
    const MetadataEntry& entry = named.second;
    WriteMetadata(out, entry.name.c_str(), entry.data.get(), entry.size);
  }
  WriteLong(out, util::DoubleToLongBits(compact.GetConstantValue()));
  // The upper triangle, diagonal included, taken row by row from the matrix.
  WriteBlock(out, TriangleBytes(num_vars), [&compact, num_vars](const BlockSink& sink) {
    for (uint32_t i = 0; i < num_vars; ++i) {
      sink(compact.GetCompactRow(i) + i, static_cast<size_t>(num_vars - i) * sizeof(double));
    }
  });

  // A full disk shows only in the stream's state, at the last write or when the
  // buffered rest is flushed on closing.
  if (!out) FailWrite();
  if (!file.Commit()) FailWrite();
}

void PolynomialWriter::CheckDescribable(const CompactQBP& compact) const {
  if (compact.GetNumCompactVars() > kMaxPolynomialFileVariables) {
    util::RuntimeError("Too many variables.", "Save");
  }
  for (const auto& named : metadata_) {
    const MetadataEntry& entry = named.second;
    if (std::strlen(entry.name.c_str()) > UINT32_MAX || entry.size > UINT32_MAX) {
      util::RuntimeError("Metadata entry is too large.", "Save");
    }
  }
}

void PolynomialWriter::FailWrite() const {
  util::RuntimeError("Failed to write output file " + filename_ + "\n", "Save");
}

}  // namespace oxa
