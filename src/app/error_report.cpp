/*
 * Builds the text of an error report: the title, then the error's number in decimal and in hex,
 * its source and its description. Each value follows a label taken from the dictionary, and the
 * lines are joined by CR LF.
 */
#include "app/error_report.h"

#include <cstdint>
#include <cstdio>

#include "config/dictionaries.h"

namespace kova3 {
namespace {

std::string HexUpper(std::uint32_t n) {
  char buffer[16];
  // No 0x prefix and no padding. Through the cast in ErrorReportText a negative number shows in
  // two's complement: -1 prints as FFFFFFFF.
  std::snprintf(buffer, sizeof buffer, "%X", n);
  return buffer;
}

}  // namespace

std::string ErrorReportText(Dictionaries& texts, const std::string& title, const KovaError& error) {
  const std::string crlf = "\r\n";
  return title + crlf + texts.ComposeResourceText(811, "", "") + " " +
         std::to_string(error.number()) + crlf + texts.ComposeResourceText(812, "", "") + " " +
         HexUpper(static_cast<std::uint32_t>(error.number())) + crlf +
         texts.ComposeResourceText(813, "", "") + " " + error.source() + crlf +
         texts.ComposeResourceText(814, "", "") + " " + error.description();
}

}  // namespace kova3
