// Error helpers: formatting of the fixed message texts and the throws.
#include "support/error_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace oxa {
namespace util {
namespace {

constexpr int kMessageLimit = 256;
constexpr int kNameLimit = 128;
// Cut message, separator, cut name, a colon and up to 11 digits of a line, NUL.
constexpr size_t kBufferSize = kMessageLimit + 4 + kNameLimit + 1 + 11 + 1;

using Buffer = char[kBufferSize];

// Length of the message part that is written: up to its end, a NUL inside it,
// or 256 characters, whichever comes first. The view is never read past its end.
int MessageLength(std::string_view message) {
  if (message.empty()) return 0;  // an empty view may have no storage at all
  const size_t limit = std::min(message.size(), static_cast<size_t>(kMessageLimit));
  const void* nul = std::memchr(message.data(), '\0', limit);
  const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - message.data()) : limit;
  return static_cast<int>(length);
}

void FormatOperation(Buffer& buffer, std::string_view message, const char* operation) {
  const char* const text = message.empty() ? "" : message.data();
  std::snprintf(buffer, kBufferSize, "%.*s in %.128s", MessageLength(message), text, operation);
}

void FormatSource(Buffer& buffer, const char* message, const char* file, unsigned int line) {
  // The line is printed as a signed int so that format and argument agree.
  std::snprintf(buffer, kBufferSize, "%.256s at %.128s:%d", message, file, static_cast<int>(line));
}

// Forms the operation-form text and throws Exception constructed from it.
template <typename Exception>
[[noreturn]] void ThrowForOperation(std::string_view message, const char* operation) {
  Buffer buffer;
  FormatOperation(buffer, message, operation);
  throw Exception(buffer);
}

// Forms the source-form text and throws Exception constructed from it.
template <typename Exception>
[[noreturn]] void ThrowForSource(const char* message, const char* file, unsigned int line) {
  Buffer buffer;
  FormatSource(buffer, message, file, line);
  throw Exception(buffer);
}

}  // namespace

void InvalidArgument(std::string_view message, const char* operation) {
  ThrowForOperation<std::invalid_argument>(message, operation);
}

void InvalidArgument(const char* message, const char* file, unsigned int line) {
  ThrowForSource<std::invalid_argument>(message, file, line);
}

void OutOfRange(std::string_view message, const char* operation) {
  ThrowForOperation<std::out_of_range>(message, operation);
}

void OutOfRange(const char* message, const char* file, unsigned int line) {
  ThrowForSource<std::out_of_range>(message, file, line);
}

void RuntimeError(std::string_view message, const char* operation) {
  ThrowForOperation<std::runtime_error>(message, operation);
}

void RuntimeError(const char* message, const char* file, unsigned int line) {
  ThrowForSource<std::runtime_error>(message, file, line);
}

void LogicError(std::string_view message, const char* operation) {
  ThrowForOperation<std::logic_error>(message, operation);
}

void LogicError(const char* message, const char* file, unsigned int line) {
  ThrowForSource<std::logic_error>(message, file, line);
}

void SystemError(std::error_code code, std::string_view message, const char* operation) {
  Buffer buffer;
  FormatOperation(buffer, message, operation);
  throw std::system_error(code, buffer);
}

void SystemError(std::error_code code, const char* message, const char* file, unsigned int line) {
  Buffer buffer;
  FormatSource(buffer, message, file, line);
  throw std::system_error(code, buffer);
}

void Assert(bool condition, const char* expression, const char* function, const char* file,
            unsigned int line) {
  if (condition) return;
  std::ostringstream text;
  RaiseStreamFailures(text);
  text << "Assertion failed: (" << expression << "), "
       << "function " << function << ", "
       << "file " << file << ", "
       << "line " << line << "." << std::endl;
  throw std::runtime_error(text.str());
}

void RaiseStreamFailures(std::ios& stream) { stream.exceptions(std::ios::badbit); }

}  // namespace util
}  // namespace oxa
