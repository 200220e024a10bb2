// Uses the installed library: builds a small polynomial, evaluates it, prints it,
// saves and loads it (which needs zlib through the package), and checks the
// printed text. Exits non-zero on any mismatch.
#include <oxa/binary_polynomial/polynomial_reader.h>
#include <oxa/binary_polynomial/polynomial_writer.h>
#include <oxa/binary_polynomial/quadratic_binary_polynomial.h>

#include <cstdio>
#include <iostream>
#include <string>

int main() {
  oxa::QuadraticBinaryPolynomial q;
  q.AddTerm(2.0, 1, 2);
  q.AddTerm(-3.0, 1, 1);
  q.AddTerm(1.0, 2, 2);
  q.AddConstantTerm(4.0);

  const double energy = q.Evaluate({{1, true}, {2, true}});
  const std::string text = q.ToString();
  std::cout << "polynomial: " << text << "\n";
  std::cout << "energy at x_1 = x_2 = 1: " << energy << "\n";

  const std::string path = "install_consumer.qubo";
  {
    oxa::PolynomialWriter writer(path.c_str());
    writer.Save(q);
  }
  std::string loaded_text;
  {
    oxa::PolynomialReader reader(path.c_str());
    loaded_text = reader.Load()->ToString();
  }
  std::remove(path.c_str());
  std::cout << "loaded:     " << loaded_text << "\n";

  const std::string expected = "4 - 3 x_1 + x_2 + 2 x_1 x_2";
  if (text != expected || loaded_text != expected || energy != 4.0) {
    std::cerr << "expected \"" << expected << "\" with energy 4\n";
    return 1;
  }
  return 0;
}
