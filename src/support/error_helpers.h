// Error helpers: the library's one way of reporting a failure with a uniform text.
//
// The operation form writes "<message> in <operation>", the source form
// "<message> at <file>:<line>"; the message is cut to 256 characters and the
// operation or file name to 128. Every helper but RaiseStreamFailures always
// throws.
#pragma once

#include <ios>
#include <string_view>
#include <system_error>

namespace oxa {
namespace util {

[[noreturn]] void InvalidArgument(std::string_view message, const char* operation);
[[noreturn]] void InvalidArgument(const char* message, const char* file, unsigned int line);

[[noreturn]] void OutOfRange(std::string_view message, const char* operation);
[[noreturn]] void OutOfRange(const char* message, const char* file, unsigned int line);

[[noreturn]] void RuntimeError(std::string_view message, const char* operation);
[[noreturn]] void RuntimeError(const char* message, const char* file, unsigned int line);

[[noreturn]] void LogicError(std::string_view message, const char* operation);
[[noreturn]] void LogicError(const char* message, const char* file, unsigned int line);

[[noreturn]] void SystemError(std::error_code code, std::string_view message, const char* operation);
[[noreturn]] void SystemError(std::error_code code, const char* message, const char* file,
                              unsigned int line);

// Throws std::runtime_error "Assertion failed: (<expression>), function <function>,
// file <file>, line <line>.\n" when the condition is false.
void Assert(bool condition, const char* expression, const char* function, const char* file,
            unsigned int line);

// Makes a stream pass on the exceptions that it would otherwise swallow. A
// string stream that runs out of memory while it grows catches std::bad_alloc,
// sets its bad bit and skips every later insertion, so that its text comes back
// cut short with nothing to tell. Called on a stream before anything is written
// to or read from it, the std::bad_alloc passes on from the insertion or
// extraction that failed; parse errors (the fail bit) are reported as before.
void RaiseStreamFailures(std::ios& stream);

}  // namespace util
}  // namespace oxa
