// Helpers shared by the polynomial file tests: a fixture with a fresh scratch
// directory per test, whole-file byte reads and writes, little-endian words,
// the fixed variables of a polynomial as an ordered map, and a check of an
// exception's class and text.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "scratch_dir.h"

namespace oxa {
namespace file_test {

using Bytes = std::vector<unsigned char>;

// A fresh directory per test, removed afterwards.
class ScratchDirTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return scratch_.Path(name); }

  static Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Replaces the file's contents by exactly these bytes.
  static void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  test_support::ScratchDir scratch_{"oxa_polynomial_files_"};
};

inline void AppendLe32(Bytes& bytes, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(value >> (8 * k)));
}

inline uint32_t Le32At(const Bytes& bytes, size_t offset) {
  uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = (value << 8) | bytes.at(offset + k);
  return value;
}

inline std::map<uint32_t, bool> Fixed(const QuadraticBinaryPolynomial& q) {
  return {q.GetFixedVariables().begin(), q.GetFixedVariables().end()};
}

// The action must throw Exception with exactly this text.
template <typename Exception = std::runtime_error>
void ExpectError(const std::function<void()>& action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (const Exception& e) {
    EXPECT_EQ(e.what(), message);
  }
}

}  // namespace file_test
}  // namespace oxa
