// Tests of the polynomial text parser QBPFromString: accepted texts with the
// polynomial they give, and rejected texts with the exact report (message, the
// text or a window of it, and the caret line).
#include "binary_polynomial/qbp_from_string.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace oxa {
namespace {

// Returns the what() text of the std::invalid_argument the call throws; a normal return adds a
// non-fatal failure and yields an empty string, so the comparison that follows fails as well.
// Other exception types are not caught here.
std::string ReportOfCall(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  ADD_FAILURE() << "no std::invalid_argument";
  return "";
}

// The parsed polynomial is discarded: only the report thrown for a rejected text matters here.
std::string ReportOf(std::string_view text) {
  return ReportOfCall([text] { QBPFromString(text); });
}

// The report for a text of at most 120 characters: message, text, caret line.
std::string ShortReport(const std::string& message, const std::string& text, size_t caret) {
  // The caret count is the zero-based position of the fault, so a caret equal to the text's length
  // sits one past its end: message "Expected coefficient.\n", text "x_1 +" and caret 5 give
  // "Expected coefficient.\nx_1 +\n-----^\n".
  return message + text + "\n" + std::string(caret, '-') + "^\n";
}

TEST(QBPFromString, AcceptedTexts) {
  struct Case {
    const char* text;
    const char* printed;  // the polynomial's text form
  };
  // The printed form lists the constant first, then single-label terms, then pairs with the
  // smaller label first. Like terms are summed ("3 + 4" gives 7), a repeated label in a term
  // collapses to one, and a label may carry a minus sign or leading zeros ("x_-0" is x_0). Values
  // as small as 1e-300 and 1e-17 are left out of the printed form.
  const Case cases[] = {
      {"", "0"},
      {" \t\r\n ", "0"},
      {"2 x_2 x_3 + 4 x_4 - 7", "- 7 + 4 x_4 + 2 x_2 x_3"},
      {"X_3", "x_3"},
      {"2x1x2", "2 x_1 x_2"},
      {"2 X3 x_1", "2 x_1 x_3"},
      {"- -x_1", "- x_1"},
      {"- -2 x_1", "2 x_1"},
      {"--2x_1", "2 x_1"},
      {"+-2x_1", "- 2 x_1"},
      {"- - 2 x_1", "2 x_1"},
      {"x_1 x_1", "x_1"},
      {"3 + 4", "7"},
      {"1+5", "6"},
      {"x_1-2", "- 2 + x_1"},
      {"1.5e3x_1", "1500 x_1"},
      {"2.5E-1 x_1 + 1e+1", "10 + 0.25 x_1"},
      {"2ex_1", "2 x_1"},    // a bare exponent mark is ignored
      {"1e-x_1", "x_1"},
      {"0 x_1", "0"},
      {"x_1 - x_1", "0"},
      {"x_2 x_1 + x_1 x_2", "2 x_1 x_2"},
      {"x_4294967295 x_0", "x_0 x_4294967295"},
      {"x_-0 + x_00000000001", "x_0 + x_1"},
      {"  3 x_7\t-\n1  ", "- 1 + 3 x_7"},
      {"1e-300 x_1 + 1e-17 + 2 x_2", "2 x_2"},
  };
  for (const Case& c : cases) {
    auto polynomial = QBPFromString(c.text);
    // Stops this test before a null result would be dereferenced.
    ASSERT_NE(polynomial, nullptr);
    EXPECT_EQ(polynomial->ToString(), c.printed) << "text: " << c.text;
  }
}

// The zero coefficient makes the x_1 term vanish before its label is registered, so only label 2
// is listed.
TEST(QBPFromString, ZeroCoefficientRegistersNoVariable) {
  auto polynomial = QBPFromString("0 x_1 + 2 x_2");
  EXPECT_EQ(polynomial->GetVarList(), std::vector<uint32_t>{2});
}

// The two pair terms cancel when the pending terms are merged for GetVarList, and label 2 leaves
// because no term names it any more. Label 1 stays through its linear term, whose coefficient is
// stored under the key (1, 1).
TEST(QBPFromString, TermsArePendingUntilRead) {
  auto polynomial = QBPFromString("x_1 + x_1 x_2 - x_2 x_1");
  EXPECT_EQ(polynomial->GetVarList(), std::vector<uint32_t>{1});
  EXPECT_EQ(polynomial->GetCoefficient(1, 1), 1.0);
}

TEST(QBPFromString, NumbersAtTheirLimits) {
  // Fifty digits are accepted; the fifty-one digits below are rejected.
  const std::string fifty = "1" + std::string(49, '0');  // 1e49 written in full
  auto polynomial = QBPFromString(fifty + " x_1");
  EXPECT_EQ(polynomial->GetCoefficient(1, 1), 1e49);

  // An exponent beyond the double range is not rejected: it gives infinity, with the sign of the
  // term.
  auto overflow = QBPFromString("1e999 x_1 - 1e999");
  EXPECT_EQ(overflow->GetCoefficient(1, 1), std::numeric_limits<double>::infinity());
  EXPECT_EQ(overflow->GetConstantTerm(), -std::numeric_limits<double>::infinity());

  const std::string fifty_one = fifty + "0";
  EXPECT_EQ(ReportOf(fifty_one), ShortReport("Floating point value has too many digits!\n", fifty_one, 0));
  // After leading signs the caret points at the first digit, index 3 here.
  const std::string negative = "- -" + fifty_one;
  EXPECT_EQ(ReportOf(negative), ShortReport("Floating point value has too many digits!\n", negative, 3));
}

// The caret marks where the fault was found: the offending character, or the end of the text when
// a term is missing after a trailing operator ("x_1 +" puts it at 5).
TEST(QBPFromString, RejectedTexts) {
  const std::string operator_message = "Expected an operator (either + or -) but found ";
  const std::string range_message =
      "Variable index out of range (Minimum value is 0 and maximum value is 4294967295)!\n";
  struct Case {
    const char* text;
    std::string message;
    size_t caret;
  };
  // For an over-long index the digit count decides the message: 12 and 13 digits give the digits
  // message, while the 10- and 11-digit values beyond 4294967295 give the range message. "x_- 3"
  // reads as -3, which is below the range, and the digits caret of "x_-1234567890123" sits after
  // the sign, at 3.
  const Case cases[] = {
      {"x_1 +", "Expected coefficient.\n", 5},
      {"x_1 - ", "Expected coefficient.\n", 6},
      {"---x_1", "Expected coefficient.\n", 2},
      {".5 x_1", "Expected coefficient.\n", 0},
      {"x_1 + * x_2", "Expected coefficient.\n", 6},
      {"x_1 x_2 x_3", operator_message + "'x'\n", 8},
      {"2 * x_1", operator_message + "'*'\n", 2},
      {"x_1 y_2", "Variable must start with 'x' (found 'y').\n", 4},
      {"3 y", "Variable must start with 'x' (found 'y').\n", 2},
      {"x", "Unexpected end of data.\n", 0},
      {"2 x_", "Unexpected end of data.\n", 2},
      {"x_a", "Expected integer but found 'a'.\n", 2},
      {"x_- a", "Expected integer but found 'a'.\n", 3},
      {"x_-", "Expected integer but found '", 2},  // the end-of-text NUL cuts the message
      {"x_123456789012",
       "Integer has too many digits (Maximum value is 2147483647 and minimum value is "
       "-2147483648)!\n",
       2},
      {"x_-1234567890123",
       "Integer has too many digits (Maximum value is 2147483647 and minimum value is "
       "-2147483648)!\n",
       3},
      {"x_4294967296", range_message, 2},
      {"x_99999999999", range_message, 2},
      {"x_1 x_-3", range_message, 6},
      {"x_- 3", range_message, 2},
      {"1..2", "Not a valid floating point value (A second decimal point is not valid)..\n", 2},
      {"1e5.2", "Not a valid floating point value (A decimal value is not valid as an exponent).\n", 3},
      {"1e5e3", "Not a valid floating point value (Can only have one exponent).\n", 3},
      {"1.e5", "Not a valid floating point value (Can only have one exponent).\n", 2},
      {"1.-5", "Not a valid floating point value (A negative sign was found in an invalid place).\n", 2},
  };
  // The whole report is compared, so message, echoed text and caret line must all match.
  for (const Case& c : cases) {
    EXPECT_EQ(ReportOf(c.text), ShortReport(c.message, c.text, c.caret)) << "text: " << c.text;
  }
}

TEST(QBPFromString, DisplayStopsAtANulInsideTheText) {
  // The explicit length keeps the NUL and the "x_2" after it in the text. The parser meets the NUL
  // where an operator is expected: the message is cut right after the quote, the echoed text ends
  // before the NUL, and the caret sits under it at 3.
  const std::string text("x_1\0x_2", 7);
  EXPECT_EQ(ReportOf(text), "Expected an operator (either + or -) but found 'x_1\n---^\n");
}

// At exactly 120 characters the text is echoed whole with no "[Error at #...]" prefix, and the
// caret at 120 lies one past its last character.
TEST(QBPFromString, TextOf120CharactersIsShownWhole) {
  const std::string text = std::string(115, ' ') + "x_1 +";
  ASSERT_EQ(text.size(), 120u);
  EXPECT_EQ(ReportOf(text), ShortReport("Expected coefficient.\n", text, 120));
}

TEST(QBPFromString, LongerTextsShowAWindowAroundTheFault) {
  // "1+1+...+1", a blank, and a '*' at the fault, padded with letters to 200
  // characters, so that the window's offset shows in its content.
  const auto text_with_fault_at = [](size_t fault) {
    // Numbers joined by '+' up to just before the fault, blanks up to it, then '*' at index fault:
    // for 10 that is "1+1+1+1+1", one blank and the '*' at 10, where the parser reports a missing
    // operator.
    std::string text = "1";
    while (text.size() + 2 < fault) text += "+1";
    text.resize(fault, ' ');
    text += '*';
    // Letters cycle from a to z after the '*' until the text holds 200 characters.
    for (char letter = 'a'; text.size() < 200; letter = letter == 'z' ? 'a' : letter + 1) text += letter;
    return text;
  };
  const std::string message = "Expected an operator (either + or -) but found '*'\n";

  const std::string early = text_with_fault_at(10);
  // Near the start the window is the first 101 characters plus "...", 120 in all with the
  // 16-character prefix, and the caret lands at 16 + 10 = 26.
  const std::string early_line = "[Error at #10]: " + early.substr(0, 101) + "...";
  EXPECT_EQ(early_line.size(), 120u);
  EXPECT_EQ(ReportOf(early), message + early_line + "\n" + std::string(26, '-') + "^\n");

  const std::string middle = text_with_fault_at(150);
  // Farther in, the window starts 60 characters before the fault, here at 150 - 60 = 90, takes 97
  // characters and has "..." on both sides; the 20-character prefix puts the caret at 20 + 60 =
  // 80.
  const std::string middle_line = "[Error at #150]: ..." + middle.substr(90, 97) + "...";
  EXPECT_EQ(middle_line.size(), 120u);
  EXPECT_EQ(middle_line[80], '*');
  EXPECT_EQ(ReportOf(middle), message + middle_line + "\n" + std::string(80, '-') + "^\n");

  const std::string late = text_with_fault_at(190);
  // When the window reaches the end of the text it gets no trailing "...": it runs from 130 to 200
  // after the prefix, with the caret again at 80.
  const std::string late_line = "[Error at #190]: ..." + late.substr(130);
  EXPECT_EQ(late_line[80], '*');
  EXPECT_EQ(ReportOf(late), message + late_line + "\n" + std::string(80, '-') + "^\n");

  // A fault at the end of a text of 121 characters.
  const std::string end = std::string(116, ' ') + "x_1 +";
  // The fault at 121 lies one past the last character, so the window starts at 121 - 60 = 61 and
  // the caret stays at 80.
  EXPECT_EQ(ReportOf(end), "Expected coefficient.\n[Error at #121]: ..." + end.substr(61) + "\n" +
                               std::string(80, '-') + "^\n");
}

// Switches the C numeric locale to one with a decimal comma, if one is installed, and checks that
// "1.5" still reads as one and a half.
TEST(QBPFromString, NumbersDoNotDependOnTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The returned name is copied because a later setlocale call may overwrite the storage it points
  // to; a null result falls back to "C".
  const std::string saved = previous ? previous : "C";
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"};
  const char* chosen = nullptr;
  for (const char* name : names) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  // No locale was changed when the test skips here, so there is nothing to restore.
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  auto polynomial = QBPFromString("1.5 x_1 + 2.25");
  // Restored before the expectations, so a failing check does not leave the process in the
  // borrowed locale for later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(polynomial->GetCoefficient(1, 1), 1.5) << chosen;
  EXPECT_EQ(polynomial->GetConstantTerm(), 2.25) << chosen;
}

// HasNumber only looks ahead and leaves the position unchanged. NextDouble then reads the sign,
// the blank, "12.5" and the exponent "e1", which gives -125.
TEST(Parser, NumberReadersOnTheirOwn) {
  Parser parser("- 12.5e1-3");
  EXPECT_TRUE(parser.HasNumber());
  EXPECT_EQ(parser.Mark(), 0u);  // the look-ahead moves back
  EXPECT_EQ(parser.NextDouble(), -125.0);
  EXPECT_EQ(parser.Peek(), '-');  // a '-' after a digit ends the number

  // NextDouble on text without a number throws a report in the same format as the whole-text
  // parser, with the caret on the first character.
  Parser words("abc");
  EXPECT_FALSE(words.HasNumber());
  EXPECT_EQ(ReportOfCall([&] { words.NextDouble(); }),
            ShortReport("Expected floating point value but found 'a'.\n", "abc", 0));
}

}  // namespace
}  // namespace oxa
