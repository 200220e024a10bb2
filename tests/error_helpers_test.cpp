// Tests of the error helpers and Assert: exception classes, the exact texts of
// both forms, the length cuts, and that a message view is never read past its
// end.
#include "support/error_helpers.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

namespace oxa {
namespace {

// Runs `call`, expects it to throw Exception and returns the exception's text.
template <typename Exception, typename Call>
std::string ThrownText(Call call) {
  try {
    call();
  } catch (const Exception& error) {
    return error.what();
  } catch (...) {
    ADD_FAILURE() << "threw another exception class";
    return {};
  }
  ADD_FAILURE() << "threw nothing";
  return {};
}

TEST(ErrorHelpersTest, EachHelperThrowsItsClassWithBothForms) {
  const std::string in = "Cannot fix variable which is not used in polynomial. in SetFixedVar";
  const std::string at = "m at f:12";

  EXPECT_EQ(ThrownText<std::invalid_argument>([] {
              util::InvalidArgument("Cannot fix variable which is not used in polynomial.",
                                    "SetFixedVar");
            }),
            in);
  EXPECT_EQ(ThrownText<std::invalid_argument>([] { util::InvalidArgument("m", "f", 12); }), at);

  EXPECT_EQ(ThrownText<std::out_of_range>([] {
              util::OutOfRange("Cannot fix variable which is not used in polynomial.",
                               "SetFixedVar");
            }),
            in);
  EXPECT_EQ(ThrownText<std::out_of_range>([] { util::OutOfRange("m", "f", 12); }), at);
  // An out-of-range error is also a logic error.
  EXPECT_EQ(ThrownText<std::logic_error>([] { util::OutOfRange("m", "f", 12); }), at);

  EXPECT_EQ(ThrownText<std::runtime_error>([] {
              util::RuntimeError("Cannot fix variable which is not used in polynomial.",
                                 "SetFixedVar");
            }),
            in);
  EXPECT_EQ(ThrownText<std::runtime_error>([] { util::RuntimeError("m", "f", 12); }), at);

  EXPECT_EQ(ThrownText<std::logic_error>([] {
              util::LogicError("Cannot fix variable which is not used in polynomial.",
                               "SetFixedVar");
            }),
            in);
  EXPECT_EQ(ThrownText<std::logic_error>([] { util::LogicError("m", "f", 12); }), at);
}

TEST(ErrorHelpersTest, SystemErrorCarriesCodeAndText) {
  const std::error_code code = std::make_error_code(std::errc::no_such_file_or_directory);
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form);
    try {
      if (form == 0) util::SystemError(code, "Cannot open", "Save");
      util::SystemError(code, "Cannot open", "file.cpp", 3);
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), code);
      const std::string text = error.what();
      const std::string expected = form == 0 ? "Cannot open in Save" : "Cannot open at file.cpp:3";
      EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
      EXPECT_NE(text.find(code.message()), std::string::npos) << text;
    }
  }
}

TEST(ErrorHelpersTest, LongMessagesAndNamesAreCut) {
  const std::string message(300, 'm');
  const std::string name(200, 'n');
  const std::string cut_message(256, 'm');
  const std::string cut_name(128, 'n');

  EXPECT_EQ(ThrownText<std::invalid_argument>(
                [&] { util::InvalidArgument(message, name.c_str()); }),
            cut_message + " in " + cut_name);
  EXPECT_EQ(ThrownText<std::runtime_error>(
                [&] { util::RuntimeError(message.c_str(), name.c_str(), 4294967295u); }),
            cut_message + " at " + cut_name + ":-1");
}

TEST(ErrorHelpersTest, MessageViewIsReadOnlyWithinItsLength) {
  // A NUL inside the view ends the message.
  const std::string with_nul = std::string("0123456789") + '\0' + "hidden";
  EXPECT_EQ(ThrownText<std::invalid_argument>([&] { util::InvalidArgument(with_nul, "Op"); }),
            "0123456789 in Op");

  // A view over exactly five unterminated bytes on the heap: reading one byte
  // more is caught by the address sanitizer.
  const std::unique_ptr<char[]> bytes(new char[5]);
  std::memcpy(bytes.get(), "abcde", 5);
  EXPECT_EQ(ThrownText<std::out_of_range>(
                [&] { util::OutOfRange(std::string_view(bytes.get(), 5), "Op"); }),
            "abcde in Op");
  EXPECT_EQ(ThrownText<std::out_of_range>(
                [&] { util::OutOfRange(std::string_view(bytes.get(), 2), "Op"); }),
            "ab in Op");

  // An empty view, even one without storage, gives an empty message.
  EXPECT_EQ(ThrownText<std::logic_error>([] { util::LogicError(std::string_view(), "Op"); }),
            " in Op");
}

TEST(ErrorHelpersTest, TrailingNewlineStaysBeforeOperation) {
  EXPECT_EQ(ThrownText<std::invalid_argument>([] { util::InvalidArgument("too low: 0\n", "Get"); }),
            "too low: 0\n in Get");
}

TEST(AssertTest, TrueConditionPassesFalseConditionThrowsItsText) {
  EXPECT_NO_THROW(util::Assert(true, "a < b", "F", "x", 7));
  EXPECT_EQ(ThrownText<std::runtime_error>([] { util::Assert(false, "a < b", "F", "x", 7); }),
            "Assertion failed: (a < b), function F, file x, line 7.\n");
  // Nothing is cut and the line is written unsigned.
  const std::string long_expression(400, 'e');
  EXPECT_EQ(ThrownText<std::runtime_error>([&] {
              util::Assert(false, long_expression.c_str(), "G", "y", 4294967295u);
            }),
            "Assertion failed: (" + long_expression + "), function G, file y, line 4294967295.\n");
}

}  // namespace
}  // namespace oxa
