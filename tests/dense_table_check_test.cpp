// Tests of the dense table check: the exact size of a table (no 64-bit
// wrap-around), the refusal and its text, the machine's memory as the system
// reports it, and the tables sized by their input, each refused before
// anything is laid out when this machine cannot hold it.
#include "support/dense_table_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "binary_polynomial/compact_evaluator/compact_qbp.h"
#include "binary_polynomial/polynomial_reader.h"
#include "binary_polynomial/polynomial_writer.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "scratch_dir.h"

namespace oxa {
namespace {

std::string Refusal(const std::string& vars, const std::string& bytes, uint64_t machine,
                    const char* operation) {
  return "Dense table for " + vars + " variables needs " + bytes +
         " bytes, more than this machine's memory of " + std::to_string(machine) + " bytes. in " +
         operation;
}

// The text of the refusal, or "" when the table is let through.
std::string CheckText(uint64_t vars, uint64_t cell, uint64_t machine) {
  try {
    util::CheckDenseTable(vars, cell, machine, "Op");
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(DenseTableCheck, SizeIsExactAndEveryTableBeyondTheMachineIsRefused) {
  const uint64_t kMax = UINT64_MAX;
  struct Case {
    uint64_t vars;
    uint64_t cell;
    uint64_t machine;
    const char* bytes;  // nullptr: the table fits
  };
  const std::vector<Case> cases = {
      {0, 8, 0, nullptr},
      {1000, 8, 8000000, nullptr},  // exactly the machine
      {1000, 8, 7999999, "8000000"},
      {300000, 8, 25769803776, "720000000000"},
      // n * n * 8 wraps to 0 in 64 bits at n = 2^32, and to a small number just below.
      {uint64_t{1} << 32, 8, kMax, "147573952589676412928"},
      {(uint64_t{1} << 32) - 1, 8, kMax, "147573952520956936200"},
      {(uint64_t{1} << 31) + 1, 4, kMax, "18446744090889420804"},
      // Saturates at 2^128 - 1 rather than wrapping.
      {kMax, 8, kMax, "340282366920938463463374607431768211455"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vars);
    EXPECT_EQ(CheckText(c.vars, c.cell, c.machine),
              c.bytes ? Refusal(std::to_string(c.vars), c.bytes, c.machine, "Op") : "");
  }
}

// /proc/meminfo gives both figures in kB, independently of the system calls.
TEST(DenseTableCheck, MachineMemoryIsPhysicalMemoryPlusSwap) {
  std::ifstream meminfo("/proc/meminfo");
  if (!meminfo) GTEST_SKIP() << "no /proc/meminfo";
  std::map<std::string, uint64_t> kilobytes;
  std::string name;
  uint64_t value = 0;
  std::string line;
  while (std::getline(meminfo, line)) {
    std::istringstream fields(line);
    if (fields >> name >> value) kilobytes[name] = value;
  }
  ASSERT_EQ(kilobytes.count("MemTotal:"), 1u);
  ASSERT_EQ(kilobytes.count("SwapTotal:"), 1u);
  EXPECT_EQ(util::MachineMemoryBytes(),
            (kilobytes["MemTotal:"] + kilobytes["SwapTotal:"]) * 1024);
}

// The smallest variable count whose table of doubles this machine cannot hold.
uint64_t FirstCountBeyondTheMachine(uint64_t machine) {
  uint64_t n = 1;
  while (util::DenseTableBytes(n, sizeof(double)) <= machine) n *= 2;
  uint64_t low = n / 2;  // fits; n does not
  while (n - low > 1) {
    const uint64_t middle = low + (n - low) / 2;
    (util::DenseTableBytes(middle, sizeof(double)) <= machine ? low : n) = middle;
  }
  return n;
}

// x_0 + ... + x_{count-1}, with x_0 .. x_{fixed-1} fixed to 1.
QuadraticBinaryPolynomial LinearPolynomial(uint64_t count, uint32_t fixed) {
  QuadraticBinaryPolynomial q;
  for (uint32_t v = 0; v < count; ++v) q.AddTerm(1.0, v, v);
  for (uint32_t v = 0; v < fixed; ++v) q.SetFixedVar(v, true);
  return q;
}

// Every table sized by its input, over a variable count just beyond this
// machine: refused at once with the count of its rows, the polynomial as it was.
TEST(DenseTableCheck, TablesBeyondTheMachineAreRefusedUpFront) {
  const uint64_t machine = util::MachineMemoryBytes();
  if (machine == UINT64_MAX) GTEST_SKIP() << "the system gives no memory figure";
  const uint64_t n = FirstCountBeyondTheMachine(machine);
  const std::string needed = std::to_string(n * n * sizeof(double));
  const std::string refusal = Refusal(std::to_string(n), needed, machine, "CompactQBP");
  // Fixed variables take no rows of the compact form; the writer numbers
  // them too.
  const uint32_t kFixed = 3;
  const test_support::ScratchDir scratch("oxa_dense_table_");
  const std::string path = scratch.Path("refused.qubo");

  struct Case {
    const char* name;
    uint64_t count;
    uint32_t fixed;
    std::function<void(QuadraticBinaryPolynomial&)> build;
  };
  const std::vector<Case> cases = {
      {"compact form", n, 0, [](QuadraticBinaryPolynomial& q) { CompactQBP form(q); }},
      {"compact form, fixed variables", n + kFixed, kFixed,
       [](QuadraticBinaryPolynomial& q) { CompactQBP form(q); }},
      {"writer", n, kFixed,
       [&path](QuadraticBinaryPolynomial& q) {
         PolynomialWriter writer(path.c_str());
         try {
           writer.Save(q);
         } catch (...) {
           // Refused before the writer was used or given the refused
           // polynomial's fixed variables: it saves the next one afresh.
           EXPECT_FALSE(std::filesystem::exists(path));
           QuadraticBinaryPolynomial small = LinearPolynomial(2, 0);
           writer.Save(small);
           EXPECT_FALSE(PolynomialReader(path.c_str()).HasMetadata("fixed_variables"));
           throw;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuadraticBinaryPolynomial q = LinearPolynomial(c.count, c.fixed);
    try {
      c.build(q);
      ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), refusal);
    }
    EXPECT_EQ(q.GetFixedVariables().size(), c.fixed);
    EXPECT_EQ(q.GetNumVars(), c.count);
  }
}

}  // namespace
}  // namespace oxa
