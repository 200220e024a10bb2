// The main road of the library: build a quadratic polynomial, preprocess it
// (which fixes variables whose value is the same in every minimum), save it to
// a polynomial file, load it back and print what came back.
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "binary_polynomial/polynomial_reader.h"
#include "binary_polynomial/polynomial_writer.h"
#include "binary_polynomial/preprocessor.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"

namespace {

void PrintFixed(const oxa::QuadraticBinaryPolynomial& q) {
  // The fixed-value table is unordered; print it by label.
  const std::map<uint32_t, bool> fixed(q.GetFixedVariables().begin(), q.GetFixedVariables().end());
  std::cout << "fixed variables:";
  for (const auto& [label, value] : fixed) std::cout << " x_" << label << "=" << value;
  std::cout << "\n";
}

}  // namespace

int main() {
  // 2 x_0 - 3 x_1 + x_0 x_1 - 4 x_2 x_3 + x_2 + x_3 + 5
  oxa::QuadraticBinaryPolynomial q;
  q.AddTerm(2.0, 0, 0);
  q.AddTerm(-3.0, 1, 1);
  q.AddTerm(1.0, 0, 1);
  q.AddTerm(-4.0, 2, 3);
  q.AddTerm(1.0, 2, 2);
  q.AddTerm(1.0, 3, 3);
  q.AddConstantTerm(5.0);
  std::cout << "built:     " << q.ToString(true);
  std::cout << "\n";

  oxa::Preprocess(q);
  PrintFixed(q);

  const std::string path = "main_road_example.qubo";
  {
    oxa::PolynomialWriter writer(path.c_str());
    writer.Save(q);
  }
  oxa::PolynomialReader reader(path.c_str());
  const auto loaded = reader.Load();
  std::remove(path.c_str());

  std::cout << "loaded:    " << loaded->ToString() << "\n";
  PrintFixed(*loaded);
  std::cout << "equal to the original: " << (loaded->Equals(q) ? "yes" : "no") << "\n";
  return 0;
}
