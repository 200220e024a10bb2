// QBPFromString reads a quadratic binary polynomial from its text form, such as
// "2 x_2 x_3 + 4 x_4 - 7". Parser is its scanner: it keeps the position in the
// text, reads numbers and variable indices, and turns every fault into a
// std::invalid_argument whose message shows the text with a caret under the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "quadratic_binary_polynomial.h"

namespace oxa {

// Throws std::invalid_argument with the parser's report when the text is not a
// polynomial with at most two variables per term.
std::unique_ptr<QuadraticBinaryPolynomial> QBPFromString(std::string_view text);

// Scanner over a text that must outlive it. Blanks are ' ', '\t', '\r' and '\n'.
class Parser {
 public:
  explicit Parser(std::string_view text);
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  bool IsEOF() const;
  // Puts the caret of a later error display at the current position.
  void MarkErrorStart();
  // The current character, or NUL at the end of the text; does not move.
  char Peek() const;
  // The current character, moving past it; fails at the end of the text.
  char Pop();
  // Moves past blanks; marks the error start unless already at the end.
  void SkipWhitespace();
  size_t Mark() const;
  // Moves back (or forth) to a position got from Mark, the error start with it.
  void Reset(size_t position);

  // Whether a number starts here: a digit, or a '-' followed (after blanks) by one.
  bool HasNumber();
  // Reads a decimal floating-point number of at most 50 characters.
  double NextDouble();
  // Reads a variable index of at most 11 characters, sign included, and refuses
  // one outside 0..4294967295.
  uint32_t NextInt();

  // Formats the message printf-style, adds the display of the text with a caret
  // under the error start, and throws std::invalid_argument.
  [[noreturn]] void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  const char* data_;
  size_t position_ = 0;
  size_t size_;
  size_t error_start_ = 0;
};

}  // namespace oxa
