// Error helpers: the library's one way of reporting a failure with a uniform text.
//
// The operation form writes "<message> in <operation>", the source form
// "<message> at <file>:<line>"; the message is cut to 256 characters and the
// operation or file name to 128. Every helper always throws.
#pragma once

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

}  // namespace util
}  // namespace oxa
