#include "config/number_text.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kova3 {
namespace {

// strtod in the "C" locale: the caller has already checked the syntax, so only the conversion
// (with correct rounding, overflow to infinity and underflow to zero) is left to it.
double ConvertDecimal(const std::string& text) {
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return ::strtod_l(text.c_str(), nullptr, c_locale);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int DigitValue(char c, int radix) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < radix ? d : -1;
}

// Scans a decimal number at the start of s (already free of blanks) with the given decimal point.
// Returns the number of characters used (0 when there is no number) and the C-locale text of it.
std::size_t ScanDecimal(std::string_view s, char decimalPoint, std::string& cText) {
  std::size_t i = 0;
  cText.clear();
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') cText.push_back('-');
    ++i;
  }
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) {
    cText.push_back(s[i++]);
    ++digits;
  }
  if (i < s.size() && s[i] == decimalPoint) {
    cText.push_back('.');
    ++i;
    while (i < s.size() && IsDigit(s[i])) {
      cText.push_back(s[i++]);
      ++digits;
    }
  }
  if (digits == 0) {
    cText.clear();
    return 0;
  }
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent.push_back(s[j++]);
    const std::size_t firstDigit = j;
    while (j < s.size() && IsDigit(s[j])) exponent.push_back(s[j++]);
    if (j > firstDigit) {  // "1E" and "1E+" are the number 1 followed by other text
      cText += exponent;
      i = j;
    }
  }
  return i;
}

// &H / &O digits at the start of s (after the prefix); returns the count used.
std::size_t ScanRadix(std::string_view s, int radix, double& value) {
  std::size_t i = 0;
  value = 0.0;
  while (i < s.size()) {
    const int d = DigitValue(s[i], radix);
    if (d < 0) break;
    value = value * radix + d;
    ++i;
  }
  return i;
}

int RadixOfPrefix(std::string_view s) {
  if (s.size() < 2 || s[0] != '&') return 0;
  if (s[1] == 'H' || s[1] == 'h') return 16;
  if (s[1] == 'O' || s[1] == 'o') return 8;
  return 0;
}

// General format with the given number of significant digits, "E" for the exponent.
std::string FormatGeneral(double value, int digits) {
  value += 0.0;
  char buffer[64];
  const auto r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  std::string out(buffer, r.ptr);
  for (char& c : out) {
    if (c == 'e') c = 'E';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');  // inf, nan
  }
  return out;
}

LeadingNumber Finish(double value) {
  if (!std::isfinite(value)) return {0.0, false};
  return {value + 0.0, true};  // + 0.0 turns -0 into 0
}

}  // namespace

LeadingNumber ReadLeadingNumber(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t') compact.push_back(c);
  }
  if (const int radix = RadixOfPrefix(compact); radix != 0) {
    double value = 0.0;
    ScanRadix(std::string_view(compact).substr(2), radix, value);
    return Finish(value);
  }
  std::string cText;
  if (ScanDecimal(compact, '.', cText) == 0) return {};
  return Finish(ConvertDecimal(cText));
}

bool ParseWholeNumber(std::string_view text, char decimalPoint, double& value) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const auto last = text.find_last_not_of(" \t");
  const std::string_view s = text.substr(first, last - first + 1);
  double result = 0.0;
  if (const int radix = RadixOfPrefix(s); radix != 0) {
    const std::size_t used = ScanRadix(s.substr(2), radix, result);
    if (used == 0 || used != s.size() - 2) return false;
  } else {
    std::string cText;
    if (ScanDecimal(s, decimalPoint, cText) != s.size()) return false;
    result = ConvertDecimal(cText);
  }
  if (!std::isfinite(result)) return false;
  value = result + 0.0;
  return true;
}

std::string FormatGeneralNumber(double value) {
  return FormatGeneral(value, 15);
}

std::string FormatFileNumber(double value) {
  value += 0.0;
  std::string text;
  for (int digits = 15; digits <= 17; ++digits) {
    text = FormatGeneral(value, digits);
    const LeadingNumber back = ReadLeadingNumber(text);
    if (back.in_range && back.value == value) break;
  }
  return text;
}

}  // namespace kova3
