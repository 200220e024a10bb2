// PolynomialWriter: saves one quadratic binary polynomial, or its compact form,
// into one polynomial file (format in polynomial_file.h).
//
// A writer is made for a file name, may be given extra metadata entries and two
// switches ("var_list" and "fixed_variables" written or not, both on by
// default), and then saves exactly once; the file is opened, written and closed
// within that save. A save that has reached the point of writing uses the
// writer up, failed or not. A save that fails leaves the file as it was: the
// new contents are written beside it and take its place once complete (see
// support/replacing_file.h for where the file is written in place instead).
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "polynomial_file.h"

namespace oxa {

class CompactQBP;
class QuadraticBinaryPolynomial;

class PolynomialWriter {
 public:
  // Stores the name only; nothing is opened or created yet.
  explicit PolynomialWriter(const char* filename);
  ~PolynomialWriter() = default;
  PolynomialWriter(const PolynomialWriter&) = delete;
  PolynomialWriter& operator=(const PolynomialWriter&) = delete;

  void SetVarListIncluded(bool value);
  bool GetVarListIncluded() const;
  void SetFixedVariablesIncluded(bool value);
  bool GetFixedVariablesIncluded() const;

  // Copies size bytes at data into an extra entry; an entry of that name that is
  // already there stays and the new one is dropped.
  void AddMetadata(const std::string& name, const void* data, size_t size);

  // Saves the polynomial with its fixed variables as the "fixed_variables"
  // entry and every variable in the matrix. The fixed variables are cleared for
  // the time of the save and are back in place, in their own order, when it
  // returns or throws. A polynomial whose compact form is refused (no terms, or
  // a table the machine cannot hold) leaves the writer as it was.
  void Save(QuadraticBinaryPolynomial& polynomial);
  // Saves the compact form as it stands; its own fixed-variable map is not written.
  void Save(const CompactQBP& compact);

 private:
  // Refuses what the format's 32-bit fields cannot describe; runs before the
  // file is opened so that an existing file is left as it is.
  void CheckDescribable(const CompactQBP& compact) const;
  [[noreturn]] void FailWrite() const;

  std::string filename_;
  bool saved_ = false;
  bool var_list_included_ = true;
  bool fixed_variables_included_ = true;
  std::unordered_map<std::string, MetadataEntry> metadata_;
};

}  // namespace oxa
