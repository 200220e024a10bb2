// The polynomial text parser: QBPFromString and its scanner Parser.
#include "binary_polynomial/qbp_from_string.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "support/error_helpers.h"

namespace oxa {
namespace {

// Longest number and longest index the scanner collects, sign included.
constexpr size_t kMaxDoubleLength = 50;
constexpr size_t kMaxIntLength = 11;
// Texts up to this length are shown whole in an error display; longer ones get a
// window of at most this many characters.
constexpr size_t kDisplayWidth = 120;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsVariableStart(char c) { return c == 'x' || c == 'X'; }

// Decimal conversion as in the "C" locale, whatever locale the host program set:
// "1.5" must not read as 1 under a locale with a decimal comma. Overflow gives
// infinity, and a trailing "e" or "e-" is ignored ("2e" reads as 2).
double ConvertDouble(const char* text) {
  // Made once and never changed, so every thread may share it.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c_locale == static_cast<locale_t>(nullptr)) {
    util::RuntimeError("Cannot create the C locale for number conversion.", "NextDouble");
  }
  return strtod_l(text, nullptr, c_locale);
}

// Reads a variable at the parser's position: 'x' or 'X', an optional '_', and
// its index.
uint32_t NextVariable(Parser& parser) {
  parser.Pop();
  if (parser.Peek() == '_') parser.Pop();
  return parser.NextInt();
}

}  // namespace

Parser::Parser(std::string_view text) : data_(text.data()), size_(text.size()) {}

bool Parser::IsEOF() const { return position_ >= size_; }

void Parser::MarkErrorStart() { error_start_ = position_; }

char Parser::Peek() const { return IsEOF() ? '\0' : data_[position_]; }

char Parser::Pop() {
  if (IsEOF()) {
    error_start_ = position_;
    Error("Unexpected end of data.\n");
  }
  return data_[position_++];
}

void Parser::SkipWhitespace() {
  if (IsEOF()) return;
  error_start_ = position_;
  while (!IsEOF() && IsBlank(data_[position_])) ++position_;
}

size_t Parser::Mark() const { return position_; }

void Parser::Reset(size_t position) {
  position_ = position;
  error_start_ = position;
}

bool Parser::HasNumber() {
  if (IsEOF()) return false;
  const char c = Peek();
  if (IsDigit(c)) return true;
  if (c != '-') return false;
  const size_t start = Mark();
  Pop();
  SkipWhitespace();
  if (IsEOF()) {
    Reset(start);
    return false;
  }
  const char next = Peek();
  Reset(start);
  return IsDigit(next);
}

double Parser::NextDouble() {
  if (IsEOF()) Error("Unexpected end of data.\n");
  error_start_ = position_;

  char collected[kMaxDoubleLength + 1];
  size_t length = 0;
  if (Peek() == '-') {
    collected[length++] = '-';
    ++position_;
    SkipWhitespace();
  }
  bool seen_point = false;
  bool seen_exponent = false;
  while (!IsEOF()) {
    const char c = Peek();
    const char last = length == 0 ? '\0' : collected[length - 1];
    if (c == '.') {
      if (seen_point || seen_exponent || length == 0 || last == '-') {
        error_start_ = position_;
        if (seen_exponent) {
          Error("Not a valid floating point value (A decimal value is not valid as an exponent).\n");
        }
        Error("Not a valid floating point value (A second decimal point is not valid)..\n");
      }
      seen_point = true;
    } else if (c == 'e' || c == 'E') {
      if (length == 0 || last == '.' || last == '-' || seen_exponent) {
        error_start_ = position_;
        Error("Not a valid floating point value (Can only have one exponent).\n");
      }
      seen_exponent = true;
    } else if (c == '-') {
      if (IsDigit(last)) break;  // the operator of the next term
      if (last != 'e' && last != 'E') {
        error_start_ = position_;
        Error("Not a valid floating point value (A negative sign was found in an invalid place).\n");
      }
    } else if (c == '+') {
      if (last != 'e' && last != 'E') break;
    } else if (!IsDigit(c)) {
      break;
    }
    if (length == kMaxDoubleLength) Error("Floating point value has too many digits!\n");
    collected[length++] = c;
    ++position_;
  }
  if (length == 0 || (length == 1 && collected[0] == '-')) {
    Error("Expected floating point value but found '%c'.\n", Peek());
  }
  collected[length] = '\0';
  return ConvertDouble(collected);
}

uint32_t Parser::NextInt() {
  if (IsEOF()) Error("Unexpected end of data.\n");
  error_start_ = position_;
  const size_t label_start = position_;

  bool negative = false;
  size_t length = 0;
  uint64_t magnitude = 0;  // at most 11 digits: no overflow
  if (Peek() == '-') {
    negative = true;
    ++length;
    ++position_;
    SkipWhitespace();
  }
  while (!IsEOF() && IsDigit(Peek())) {
    if (length == kMaxIntLength) {
      Error(
          "Integer has too many digits (Maximum value is 2147483647 and minimum value is "
          "-2147483648)!\n");
    }
    magnitude = magnitude * 10 + static_cast<uint64_t>(data_[position_] - '0');
    ++length;
    ++position_;
  }
  if (length == 0 || (length == 1 && negative)) {
    Error("Expected integer but found '%c'.\n", Peek());
  }
  // A label must name a variable as written: reducing it modulo 2^32 would turn
  // "x_4294967296" or "x_-3" silently into another variable.
  if ((negative && magnitude != 0) || magnitude > std::numeric_limits<uint32_t>::max()) {
    error_start_ = label_start;
    Error("Variable index out of range (Minimum value is 0 and maximum value is 4294967295)!\n");
  }
  return static_cast<uint32_t>(magnitude);
}

void Parser::Error(const char* format, ...) {
  // At most 254 characters and the terminator; the message ends at its first NUL,
  // so a '%c' given the end-of-text NUL cuts it there.
  char formatted[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(formatted, 255, format, arguments);
  va_end(arguments);
  std::string message(formatted);

  // Copies at most count characters of the text from index from, never past its
  // end, stopping early at a NUL inside it.
  const auto append_text = [this](std::string& out, size_t from, size_t count) {
    if (from >= size_) return;
    const size_t available = std::min(count, size_ - from);
    const void* nul = std::memchr(data_ + from, '\0', available);
    const size_t copied =
        nul ? static_cast<size_t>(static_cast<const char*>(nul) - (data_ + from)) : available;
    out.append(data_ + from, copied);
  };

  const size_t c = error_start_;
  size_t caret_column = c;
  if (size_ <= kDisplayWidth) {
    append_text(message, 0, size_);
    message += '\n';
  } else {
    std::string line = "[Error at #" + std::to_string(c) + "]: ";
    const size_t prefix = line.size();
    if (c < 80 - prefix) {
      append_text(line, 0, 117 - prefix);
      line += "...";
      caret_column = c + prefix;
    } else {
      // A window that puts the character at c in column 80.
      const size_t start = c + prefix - 77;
      size_t count = 117 - prefix;
      line += "...";
      const bool trailing_mark = size_ > start + count - 3;
      if (trailing_mark) count -= 3;
      append_text(line, start, count);
      if (trailing_mark) line += "...";
      caret_column = 80;
    }
    message += line;
    message += '\n';
  }
  message.append(caret_column, '-');
  message += "^\n";
  throw std::invalid_argument(message);
}

std::unique_ptr<QuadraticBinaryPolynomial> QBPFromString(std::string_view text) {
  Parser parser(text);
  auto polynomial = std::make_unique<QuadraticBinaryPolynomial>();

  parser.SkipWhitespace();
  bool first_term = true;
  while (!parser.IsEOF()) {
    // Sign: optional for the first term only.
    parser.MarkErrorStart();
    bool negative = false;
    const char sign = parser.Peek();
    if (sign == '+') {
      parser.Pop();
    } else if (sign == '-') {
      parser.Pop();
      negative = true;
    } else if (!first_term) {
      parser.Error("Expected an operator (either + or -) but found '%c'\n", sign);
    }
    first_term = false;

    // Coefficient: a number, or 1 with an optional second minus sign, which sets
    // the sign rather than toggling it.
    parser.SkipWhitespace();
    double coefficient = 1.0;
    bool has_number = false;
    if (parser.HasNumber()) {
      coefficient = parser.NextDouble();
      has_number = true;
    } else if (parser.Peek() == '-') {
      parser.Pop();
      negative = true;
    }
    if (negative) coefficient = -coefficient;

    // Up to two variables, or a constant.
    parser.SkipWhitespace();
    parser.MarkErrorStart();
    const char c = parser.Peek();
    if (IsVariableStart(c)) {
      const uint32_t i = NextVariable(parser);
      parser.SkipWhitespace();
      parser.MarkErrorStart();
      const char d = parser.Peek();
      if (IsVariableStart(d)) {
        const uint32_t j = NextVariable(parser);
        polynomial->AddTerm(coefficient, i, j);
      } else if (IsLetter(d)) {
        parser.Error("Variable must start with 'x' (found '%c').\n", d);
      } else {
        polynomial->AddTerm(coefficient, i, i);
      }
    } else {
      if (IsLetter(c)) parser.Error("Variable must start with 'x' (found '%c').\n", c);
      if (!has_number) parser.Error("Expected coefficient.\n");
      const double constant = polynomial->GetConstantTerm();
      polynomial->SetConstantTerm(constant == 0.0 ? coefficient : coefficient + constant);
    }
    parser.SkipWhitespace();
  }
  return polynomial;
}

}  // namespace oxa
