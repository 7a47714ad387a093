// Command and response framing: which characters of a command string are commands (and so are
// answered), how long each answer may take, what ends it, and how it is split into results.
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "common/error.h"
#include "common/text_encoding.h"
#include "transport/ansi_text.h"
#include "transport/corvane_com.h"

namespace kova3 {
namespace {

// Digits, signs and separators are parameters of the command that follows them; the board
// answers only the command letter. Codes from "{" up are route and framing bytes, never answered.
bool IsDataChar(unsigned char c) {
  static constexpr std::string_view kData = "0123456789-+<>$.,;";
  return kData.find(static_cast<char>(c)) != std::string_view::npos || c >= 123;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(sep, start);
    if (at == std::string::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// A hexadecimal field of a ";" line as its decimal text. The board writes 32-bit values: up to
// eight hexadecimal digits (leading zeros aside), where eight digits with the top bit set are a
// negative number, or "-" and the magnitude of a negative one. Anything else, too long or not
// hexadecimal, reads as "0".
std::string HexFieldToDecimal(const std::string& field) {
  const bool negative = !field.empty() && field[0] == '-';
  const std::string digits = negative ? field.substr(1) : field;
  std::uint64_t value = 0;
  if (digits.empty()) return "0";
  for (const char c : digits) {
    int d = 0;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return "0";
    }
    value = value * 16 + static_cast<std::uint64_t>(d);
    if (value > 0xFFFFFFFFull) return "0";
  }
  std::int64_t result = 0;
  if (negative) {
    if (value > 0x80000000ull) return "0";
    result = -static_cast<std::int64_t>(value);
  } else {
    result = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  return std::to_string(result);
}

std::string TrimBlanks(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

std::string CorvaneCom::LastResponse() const {
  return AnsiToUtf8(last_response_);
}
std::string CorvaneCom::LastCommaResult() const {
  return AnsiToUtf8(last_comma_result_);
}

std::string CorvaneCom::LdgZero(std::int16_t wWord, std::int32_t cDigits) {
  const std::string s = "000" + std::to_string(wWord);
  if (cDigits <= 0) return "";
  const std::size_t n = static_cast<std::size_t>(cDigits);
  return n >= s.size() ? s : s.substr(s.size() - n);
}

void CorvaneCom::StringWrite(const std::string& strBuffer) {
  for (const char c : Utf8ToAnsi(strBuffer)) CharWrite(static_cast<unsigned char>(c));
}

void CorvaneCom::StringWriteData(std::int32_t lData) {
  StringWrite(std::to_string(lData));
}

bool CorvaneCom::IsLongCommand(unsigned char upper) const {
  return long_commands_.find(static_cast<char>(upper)) != std::string::npos;
}

std::int32_t CorvaneCom::StringWriteCommand(const std::string& strBuffer, std::int32_t& cbWritten,
                                            std::int32_t cWaitForIdleTimeout) {
  // Positions count the characters of the string, each one byte on the line.
  const std::string bytes = Utf8ToAnsi(strBuffer);
  if (cbWritten < 0) cbWritten = 0;
  const std::int64_t length = static_cast<std::int64_t>(bytes.size());
  for (std::int64_t i = static_cast<std::int64_t>(cbWritten) + 1; i <= length; ++i) {
    cbWritten = static_cast<std::int32_t>(i);
    const auto c = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i - 1)]);
    CharWrite(c);
    if (IsDataChar(c)) continue;
    const unsigned char command = AnsiUpperChar(c);
    const bool is_long = IsLongCommand(command);
    const std::int32_t status = ReadToDone(is_long ? cWaitForIdleTimeout : fast_idle_time_);
    if (status == kStatusTimeout && !is_long) {
      ErrRaise(1, "CorvaneCom.StringWriteCommand",
               "Error was unexpected timeout waiting for command response to <" + strBuffer +
                   "> at character <" + AnsiCharToUtf8(command) + ">");
    }
    return status;
  }
  return kStatusDone;
}

std::int32_t CorvaneCom::StringWriteCommandSequence(const std::string& strBuffer) {
  if (!strBuffer.empty() && strBuffer[0] == '/') {
    InterpretSwitch(strBuffer);
    return kStatusDone;
  }
  const std::int32_t length = static_cast<std::int32_t>(Utf8ToAnsi(strBuffer).size());
  std::int32_t position = 0;
  std::int32_t status = kStatusDone;
  while (position < length && status == kStatusDone) {
    status = StringWriteCommand(strBuffer, position, idle_time_);
  }
  return status;
}

std::int32_t CorvaneCom::StringWriteDataThenSingleCommand(std::int32_t lData,
                                                          const std::string& strCmd) {
  StringWriteData(lData);
  std::int32_t written = 0;
  return StringWriteCommand(strCmd, written, idle_time_);
}

std::int32_t CorvaneCom::ReadToDone(std::int32_t cMSecMax) {
  // A device that talks without end (not a board, or a board gone wrong) would keep this loop
  // reading for ever, since each character restarts the wait; past this many characters without an
  // end mark the response counts as never having ended.
  constexpr std::int64_t kMaxResponseChars = 65536;
  std::int64_t received = 0;
  last_response_.clear();
  last_response_had_value_ = false;
  // A verbose board starts its answer with a line end; seeing none means we are out of step.
  bool awaiting_line_end = VerboseResponse();
  std::int32_t status = kStatusDone;
  for (;;) {
    unsigned char ch = 0;
    if (received >= kMaxResponseChars || CharRead(ch, cMSecMax) == -1) {
      status = kStatusTimeout;
      break;
    }
    ++received;
    if (awaiting_line_end && ch == '\n') awaiting_line_end = false;
    if (last_response_.size() < 256) last_response_.push_back(static_cast<char>(ch));
    if (ch == '*') {
      awaiting_line_end = false;
      status = kStatusDone;
      break;
    }
    if (ch == '~') {
      status = kStatusTilde;
      break;
    }
  }
  if (awaiting_line_end) {
    ErrRaise(4, "CorvaneCom.ReadToDone", "Failed to synchronize with board");
  }
  ParseResponse();
  return status;
}

void CorvaneCom::ParseResponse() {
  std::string text;
  text.reserve(last_response_.size());
  for (const char c : last_response_) {
    if (c != '\n') text.push_back(c);
  }
  bool in_copyright = false;
  for (std::string line : Split(text, '\r')) {
    if (in_copyright) {
      // The copyright text runs to a line holding only "*"; its lines are kept as they came.
      if (line == "*") {
        in_copyright = false;
      } else {
        if (!copyright_.empty()) copyright_ += "\r\n";
        copyright_ += line;
      }
      continue;
    }
    line.erase(std::remove(line.begin(), line.end(), '*'), line.end());
    std::vector<std::string> fields;
    if (line.find(';') != std::string::npos) {
      fields = Split(line, ';');
      for (std::size_t i = 1; i < fields.size(); ++i) fields[i] = HexFieldToDecimal(fields[i]);
    } else {
      fields = Split(line, ',');
    }
    if (fields.size() < 2) continue;
    const std::string& first = fields[0];
    const bool keyed = first == "R" || first == "S" || first == "X" || first == "Y" ||
                       (!first.empty() && first[0] == 'M');
    const std::string key = keyed ? AnsiToUtf8(first) : std::string();
    const std::string& code = fields[1];
    if (!key.empty()) {
      if (code == "-12") {
        in_copyright = true;
        copyright_.clear();
      } else if (code == "0" && fields.size() >= 3 && fields.size() <= 13) {
        for (std::size_t i = 2; i < fields.size(); ++i) {
          ResultAdd(key, std::to_string(1 - static_cast<int>(i)), AnsiToUtf8(fields[i]));
        }
      } else if (code != "0" && fields.size() == 3) {
        ResultAdd(key, AnsiToUtf8(code), AnsiToUtf8(fields[2]));
      }
    }
    last_comma_result_ = fields.back();
    last_response_had_value_ = true;
  }
}

void CorvaneCom::ResultAdd(const std::string& strWhichMotor, const std::string& strItem,
                           const std::string& strData) {
  results_[TrimBlanks(strWhichMotor + ":" + strItem)] = strData;
}

std::string CorvaneCom::ResultGet(const std::string& strWhichMotor,
                                  const std::string& strItem) const {
  const auto it = results_.find(TrimBlanks(strWhichMotor + ":" + strItem));
  return it == results_.end() ? std::string() : it->second;
}

}  // namespace kova3
