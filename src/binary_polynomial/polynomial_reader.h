// PolynomialReader: opens one polynomial file (format in polynomial_file.h),
// checks its header and reads its metadata entries when it is made, and then
// loads the stored polynomial once, either as a QuadraticBinaryPolynomial with
// its fixed variables set again (Load) or as a CompactQBP with the fixed values
// folded in (LoadCompact).
//
// A damaged or hostile file ends in a std::runtime_error: every stored count
// and length is checked against what the file still holds before anything is
// allocated for it. One exception: Load sets the stored fixed values again with
// SetFixedVar, so a fixed value whose label is not a variable of the rebuilt
// polynomial ends in SetFixedVar's std::invalid_argument. The writer can make
// such a file too: one saved with SetVarListIncluded(false) and fixed values,
// or one whose fixed variable's terms cancelled among the pending terms.
// LoadCompact loads these files. The file stays open until the reader is destroyed; the
// entries are shared with callers and outlive the reader while held.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compact_evaluator/compact_qbp.h"
#include "polynomial_file.h"
#include "quadratic_binary_polynomial.h"

namespace oxa {

class PolynomialReader {
 public:
  explicit PolynomialReader(const char* filename);
  ~PolynomialReader() = default;
  PolynomialReader(const PolynomialReader&) = delete;
  PolynomialReader& operator=(const PolynomialReader&) = delete;

  // Entries by their name, compared byte for byte; of several entries with one
  // name the first counts. GetMetadata gives an empty pointer for an absent name.
  bool HasMetadata(const char* name) const;
  std::shared_ptr<MetadataEntry> GetMetadata(const char* name) const;

  // Only one load per reader, counted as made before it reads anything, so a
  // load that fails also uses the reader up.
  std::unique_ptr<QuadraticBinaryPolynomial> Load();
  // The compact form over the free variables; its fixed-variable map is empty.
  // A matrix that the machine cannot hold is refused once the block's length
  // field has been checked, before the first row is allocated.
  std::unique_ptr<CompactQBP> LoadCompact();

 private:
  // Marks the reader used, or fails when it already is.
  void BeginLoad(const char* operation);
  // Whether "var_list" is absent or holds exactly one label per variable.
  bool LabelsValid() const;
  // The label of each stored variable: "var_list", or 0..n-1 without it.
  std::vector<uint32_t> ReadLabels(const char* operation) const;

  std::ifstream file_;
  std::unordered_map<std::string, std::shared_ptr<MetadataEntry>> metadata_;
  bool loaded_ = false;
  uint32_t num_vars_ = 0;
};

}  // namespace oxa
