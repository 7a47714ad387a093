// Numbers as the program's files and dialogs write them. Nothing here depends on the process
// locale: "." is the decimal point of every file, whatever the operator's regional settings.
#pragma once

#include <string>
#include <string_view>

namespace kova3 {

struct LeadingNumber {
  double value = 0.0;
  // False when the number is too large for a real (1e999, a hundred hexadecimal digits): the line
  // holding it cannot be applied.
  bool in_range = true;
};

// The longest leading number of text: an optional sign, digits with "." as the decimal point and
// an optional exponent ("1.5E3"), or "&H" hexadecimal / "&O" octal digits. Blanks and tabs are
// skipped; reading stops at the first other character ("7,5" reads 7). No number reads 0; -0 reads
// 0; a magnitude too small for a real reads 0.
LeadingNumber ReadLeadingNumber(std::string_view text);

// The whole text (blanks and tabs around it allowed) as one number with decimalPoint as the
// decimal point, or &H / &O digits. False, with value untouched, when the text is anything else or
// the number is too large for a real.
bool ParseWholeNumber(std::string_view text, char decimalPoint, double& value);

// General format: up to 15 significant digits, no trailing zeros, "." as the decimal point, the
// exponent form only for very large or small magnitudes (6, 10.59, 0.0001, 1E+15, 1E-05).
std::string FormatGeneralNumber(double value);

// The general format as parameter files hold numbers: 15 significant digits when the reader
// (ReadLeadingNumber) gets the very same value back from them, which is so for every value typed
// with 15 digits or fewer, otherwise 16 or 17 (1.7976931348623157E+308, 0.30000000000000004):
// a saved value always reads back exactly.
std::string FormatFileNumber(double value);

}  // namespace kova3
