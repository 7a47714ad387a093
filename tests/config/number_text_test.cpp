/*
 * Tests the number text helpers, which ignore the process locale. FormatGeneralNumber writes at
 * most 15 significant digits. FormatFileNumber writes text that ReadLeadingNumber turns back into
 * the same double. ReadLeadingNumber reads the longest number at the start of a text and says
 * whether it fits in a double. ParseWholeNumber accepts a text only when all of it is one number,
 * using the decimal point it is given.
 */
#include "config/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace kova3 {
namespace {

// Trailing zeros are dropped, and E notation with a sign and at least two exponent digits is used
// only from 1E+15 up and below 0.0001. 0.1+0.2 prints as 0.3 because its error lies past the
// fifteenth digit. -0.0 prints as 0.
TEST(GeneralNumberFormat, FifteenDigitsNoTrailingZerosExponentOnlyAtTheEnds) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {6.0, "6"},
      {10.59, "10.59"},
      {-25.0, "-25"},
      {-0.0, "0"},
      {0.1 + 0.2, "0.3"},
      {2.0 / 3.0, "0.666666666666667"},
      {6.23529, "6.23529"},
      {10.78125, "10.78125"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E+15"},
      {1e15, "1E+15"},
      {1e20, "1E+20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-05"},
      {1e-7, "1E-07"},
      {-1.5e-300, "-1.5E-300"},
      {32767.0, "32767"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneralNumber(c.value), c.text) << c.text;
}

// The short 15-digit form is kept when it already reads back exactly. Otherwise more digits are
// written, as in 0.30000000000000004. 1234567890123456 is written out in full, while 1e15 still
// takes the E form.
TEST(FileNumberFormat, OrdinaryValuesAsBeforeEveryValueReadsBackExactly) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {6.0, "6"},
      {10.59, "10.59"},
      {-0.0, "0"},
      {1e15, "1E+15"},
      {0.00001, "1E-05"},
      {123456789012345.0, "123456789012345"},
      {0.1 + 0.2, "0.30000000000000004"},
      {2.0 / 3.0, "0.6666666666666666"},
      {1234567890123456.0, "1234567890123456"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
      {std::numeric_limits<double>::lowest(), "-1.7976931348623157E+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014E-308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFileNumber(c.value), c.text) << c.text;

  // Every finite double, whatever its bits, comes back from its saved form bit for bit.
  std::uint64_t bits = 0x9E3779B97F4A7C15u;
  // An xorshift sequence from a fixed seed visits 200000 bit patterns, reaching signs, exponents
  // and subnormals that hand-picked cases miss. NaN and the infinities are skipped.
  for (int i = 0; i < 200000; ++i) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = FormatFileNumber(value);
    const LeadingNumber back = ReadLeadingNumber(text);
    ASSERT_TRUE(back.in_range) << text;
    // Adding 0.0 turns -0.0 into +0.0, which matches the formatter writing negative zero as 0.
    ASSERT_EQ(back.value, value + 0.0) << text;
  }
}

// Any magnitude above the largest double sets in_range to false, including 300 hex digits or 400
// nines. Underflow such as -1e-999 is in range and gives +0.0 without the sign.
TEST(LeadingNumber, HugeMagnitudesAreOutOfRangeTinyOnesAreZero) {
  EXPECT_FALSE(ReadLeadingNumber("1e999").in_range);
  EXPECT_FALSE(ReadLeadingNumber("-1e309").in_range);
  EXPECT_FALSE(ReadLeadingNumber("&H" + std::string(300, 'F')).in_range);
  EXPECT_FALSE(ReadLeadingNumber(std::string(400, '9')).in_range);
  const LeadingNumber tiny = ReadLeadingNumber("-1e-999");
  EXPECT_TRUE(tiny.in_range);
  EXPECT_EQ(tiny.value, 0.0);
  EXPECT_FALSE(std::signbit(tiny.value));
  EXPECT_EQ(ReadLeadingNumber("1.7976931348623157e308").value, std::numeric_limits<double>::max());
  EXPECT_EQ(ReadLeadingNumber(" \t-  12.5x").value, -12.5);  // blanks and tabs are skipped
  // A prefix with no digits after it reads as 0. Reading stops at the first character that cannot
  // continue the number, such as the 8 after &O7 or a second point.
  EXPECT_EQ(ReadLeadingNumber("&").value, 0.0);
  EXPECT_EQ(ReadLeadingNumber("&H").value, 0.0);
  EXPECT_EQ(ReadLeadingNumber("&HG").value, 0.0);
  EXPECT_EQ(ReadLeadingNumber("&O78").value, 7.0);
  EXPECT_EQ(ReadLeadingNumber("--1").value, 0.0);
  EXPECT_EQ(ReadLeadingNumber("1..2").value, 1.0);
  EXPECT_EQ(ReadLeadingNumber("1e+").value, 1.0);
  EXPECT_EQ(ReadLeadingNumber("1E-2").value, 0.01);
}

// Blanks and tabs around the number are allowed, but any other leftover character fails. The point
// argument chooses whether . or , is the decimal separator. On failure the output is left
// untouched, which the -99 checks show.
TEST(WholeNumber, TheWholeTextMustBeOneNumber) {
  struct Case {
    const char* text;
    char point;
    bool ok;
    double value;
  } cases[] = {
      {"12", '.', true, 12},   {" 1.5 ", '.', true, 1.5}, {"\t-3\t", '.', true, -3},
      {"1,5", ',', true, 1.5}, {"1.5", ',', false, 0},    {"1,5", '.', false, 0},
      {"&H1f", '.', true, 31}, {"&O10", '.', true, 8},    {"&H", '.', false, 0},
      {"&H1G", '.', false, 0}, {"1e3", '.', true, 1000},  {"1e", '.', false, 0},
      {"", '.', false, 0},     {"   ", '.', false, 0},    {"-", '.', false, 0},
      {".", '.', false, 0},    {"1 2", '.', false, 0},    {"1e999", '.', false, 0},
      {"-0", '.', true, 0},    {"+.5", '.', true, 0.5},   {"nan", '.', false, 0},
      {"inf", '.', false, 0},  {"0x10", '.', false, 0},
  };
  for (const auto& c : cases) {
    double value = -99;
    EXPECT_EQ(ParseWholeNumber(c.text, c.point, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -99) << c.text;
  }
}

TEST(NumberText, CommaDecimalLocaleChangesNothing) {
  // The old locale is restored before any check runs, so a failed check cannot leave the comma
  // locale active for later tests.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old != nullptr ? old : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine (localedef -i de_DE -f UTF-8)";
  }
  const std::string formatted = FormatGeneralNumber(10.59);
  const double read = ReadLeadingNumber("7.25").value;
  double whole = 0;
  const bool ok = ParseWholeNumber("1.5", '.', whole);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(formatted, "10.59");
  EXPECT_EQ(read, 7.25);
  EXPECT_TRUE(ok);
  EXPECT_EQ(whole, 1.5);
}

}  // namespace
}  // namespace kova3
