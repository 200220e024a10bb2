// BinaryPolynomialTerm: one monomial c*x_a*x_b*... of a polynomial of any degree
// over 0/1 variables, and IsSameTerm, which compares two terms by their labels.
//
// The labels are kept ascending and each once, since x*x = x for a binary
// variable. A coefficient equal to 0.0 empties the label list (the "zero term");
// the labels do not come back when a non-zero coefficient is set later. A term
// with no labels and a non-zero coefficient is a constant term.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oxa {

class BinaryPolynomialTerm {
 public:
  // Takes the list over. Unless presorted is true the list is sorted and cleaned
  // of repeats; a caller passes true only for a list that already is.
  BinaryPolynomialTerm(double coefficient, std::vector<uint32_t>&& var_list, bool presorted);
  BinaryPolynomialTerm(const BinaryPolynomialTerm& other);
  // Leaves the source as the zero term.
  BinaryPolynomialTerm(BinaryPolynomialTerm&& other) noexcept;
  BinaryPolynomialTerm& operator=(const BinaryPolynomialTerm&) = delete;
  BinaryPolynomialTerm& operator=(BinaryPolynomialTerm&&) = delete;
  virtual ~BinaryPolynomialTerm();

  double coefficient() const { return coefficient_; }
  // A value equal to the current one changes nothing; 0.0 makes the zero term.
  void set_coefficient(double coefficient);
  const std::vector<uint32_t>& var_list() const { return var_list_; }
  size_t degree() const { return degree_; }

  // set_coefficient(factor * coefficient()).
  void Multiply(double factor);

  // Printed form such as "3 x_1 x_2", "- x_4" or "- 2.5" (six significant digits).
  std::string ToString() const;

 private:
  std::vector<uint32_t> var_list_;
  double coefficient_;
  size_t degree_;
};

// True when two terms hold the same labels; coefficients are not looked at.
struct IsSameTerm {
  bool operator()(const BinaryPolynomialTerm& a, const BinaryPolynomialTerm& b) const;
};

}  // namespace oxa
