// Controller identification: asking a port for the board's copyright text at the trial speeds,
// scanning COM numbers for a board, and reading firmware name and version from the text.
#include <exception>
#include <vector>

#include "common/error.h"
#include "common/text_encoding.h"
#include "transport/ansi_text.h"
#include "transport/corvane_com.h"

namespace kova3 {
namespace {

constexpr const char* kNoCopyright = "NO COPYRIGHT";

std::vector<std::string> SplitSpaces(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(' ', start);
    if (at == std::string::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// Plain decimal numbers: an optional sign, digits with at most one decimal point.
bool IsPlainNumber(const std::string& w) {
  // For example "1.25", "-3" and "7." pass. "1.2.3" fails at the second point, and "+", "." and ""
  // fail because no digit was seen.
  std::size_t i = 0;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
  bool digits = false;
  bool point = false;
  for (; i < w.size(); ++i) {
    if (w[i] >= '0' && w[i] <= '9') {
      digits = true;
    } else if (w[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

}  // namespace

std::string CorvaneCom::Copyright() const {
  return AnsiToUtf8(copyright_);
}
void CorvaneCom::SetCopyright(const std::string& strText) {
  copyright_ = Utf8ToAnsi(strText);
}

// The verbose flag and fast_idle_time_ are saved, the probe runs quietly with a 100 ms idle time,
// and both are restored before returning. The result is the outcome of the last attempt made:
// kTestNoOpen, kTestNoAnswer, kTestNoCopyright, or kTestFound.
std::int32_t CorvaneCom::PortOpenAndTest(const std::string& strTryPortName) {
  const bool saved_verbose = VerboseResponse();
  const std::int32_t saved_fast = fast_idle_time_;
  SetVerboseResponse(false);
  fast_idle_time_ = 100;
  std::int32_t result = kTestFound;
  const std::string name = !strTryPortName.empty() && strTryPortName[0] == '\\'
                               ? strTryPortName
                               : "\\\\.\\" + strTryPortName;
  std::vector<std::int32_t> speeds;
  bool opened = true;
  // When this port is already open, its current speed is tried before the trial speeds. A failed
  // open skips all probing and returns kTestNoOpen.
  if (PortIsOpen() && port_name_ == name) {
    speeds.push_back(baud_rate_);
  } else {
    try {
      PortOpen(strTryPortName);
    } catch (const std::exception&) {
      result = kTestNoOpen;
      opened = false;
    }
  }
  if (opened) {
    // The trial order is 9600, 19200, 38400, 115200, then the extra rate kept by
    // SetDefaultBaudRate. A zero or negative entry, such as an extra rate never set, is skipped in
    // the loop below.
    for (const std::int32_t s : {9600, 19200, 38400, 115200}) speeds.push_back(s);
    speeds.push_back(extra_baud_rate_);
    bool done = false;
    for (const std::int32_t speed : speeds) {
      if (done) break;
      if (speed <= 0) continue;
      try {
        BaudRateSelect(speed);
        LogFileWriteTime(kLogEvent, "Testing port at baud rate " + std::to_string(speed));
      } catch (const std::exception&) {
        // The driver refused the speed (and the port was closed); the next speed reopens it.
        result = kTestNoAnswer;
        continue;
      }
      for (int attempt = 0; attempt < 2 && !done; ++attempt) {
        copyright_ = kNoCopyright;
        bool failed = false;
        try {
          FlushRoute();
          // When a route is set it goes out ahead of the request; otherwise "{}" is written first.
          if (!route_.empty()) {
            SendRoute();
          } else {
            StringWrite("{}");
          }
          StringWriteCommandSequence("-12?");
        } catch (const std::exception&) {
          failed = true;
        }
        try {
          if (failed) {
            LogFileWriteTime(kLogEvent, "... timeout on send of copyright request");
            result = kTestNoAnswer;
            // A modem in command mode echoes what it is sent; a board never does.
            if (last_response_.size() >= 4 &&
                last_response_.compare(last_response_.size() - 4, 4, "-12?") == 0) {
              LogFileWriteTime(kLogEvent,
                               "... the selected port is probably a modem, since it echoed the "
                               "request for a copyright report!");
              done = true;
            }
          } else if (copyright_ != kNoCopyright) {
            result = kTestFound;
            LogFileWriteTime(kLogEvent, "... Copyright found! " + Copyright());
            done = true;
          } else {
            result = kTestNoCopyright;
            LogFileWriteTime(kLogEvent,
                             "... Extract of the copyright failed.  The last response from the "
                             "board was:\r\n" +
                                 LastResponse());
          }
        } catch (const std::exception&) {
          // A log that cannot be written does not change what the port answered.
        }
      }
    }
  }
  SetVerboseResponse(saved_verbose);
  fast_idle_time_ = saved_fast;
  return result;
}

void CorvaneCom::PortOpenAndTestWithException(const std::string& strTryPortName) {
  const char* where = "CorvaneCom.PortOpenAndTestWithException";
  if (strTryPortName.empty()) {
    if (PortFindAndOpen(1, 255) == 0) {
      ErrRaise(6, where, "Failed to find communications port with valid Corvane product");
    }
    return;
  }
  const std::int32_t result = PortOpenAndTest(strTryPortName);
  if (result == kTestNoOpen) {
    ErrRaise(6, where, "Failed to open communications port <" + strTryPortName + ">");
  }
  if (result == kTestNoAnswer || result == kTestNoCopyright) {
    ErrRaise(3, where,
             "Failed to detect a valid copyright on port " + strTryPortName + ". Saw:\r\n" +
                 Copyright());
  }
}

// The scan scope lasts for the whole loop. The start is raised to at least 1. The first COM number
// whose test returns kTestFound is returned, and 0 means none answered.
std::int32_t CorvaneCom::PortFindAndOpen(std::int32_t idStartAtPort, std::int32_t idMaxPort) {
  const PortScanScope scan(*this);
  for (std::int32_t n = std::max(idStartAtPort, 1); n <= idMaxPort && n > 0; ++n) {
    if (PortOpenAndTest("\\\\.\\COM" + std::to_string(n)) == kTestFound) return n;
  }
  return 0;
}

std::int32_t CorvaneCom::WhichCopyright(const std::string& strFirmwareNames) const {
  if (strFirmwareNames.empty()) return 0;
  const std::string upper_copyright = AnsiUpper(copyright_);
  const std::vector<std::string> names = SplitSpaces(Utf8ToAnsi(strFirmwareNames));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name = AnsiUpper(names[i]);
    if (upper_copyright.compare(0, name.size(), name) == 0) {
      return static_cast<std::int32_t>(i + 1);
    }
  }
  return 0;
}

void CorvaneCom::CheckCopyright(const std::string& strFirmwareName,
                                const std::string& strWhereFrom) {
  if (WhichCopyright(strFirmwareName) == 0) {
    ErrRaise(3, strWhereFrom,
             "Detected incorrect fimware.\r\nExpected '" + strFirmwareName +
                 "', saw copyright of:\r\n" + Copyright());
  }
}

std::string CorvaneCom::CopyrightWord(bool fVersion) const {
  std::string text;
  for (const char c : copyright_) {
    if (c == '\r' || c == '\n' || c == ':' || c == '$') {
      text.push_back(' ');
    } else if (static_cast<unsigned char>(c) == 169) {
      text += " COPYRIGHT ";
    } else {
      text.push_back(c);
    }
  }
  const std::size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  // Trimming both ends makes words[0] non-empty. Runs of inner spaces still give empty words, and
  // IsPlainNumber rejects those.
  text = text.substr(b, text.find_last_not_of(' ') - b + 1);
  const std::vector<std::string> words = SplitSpaces(text);
  if (!fVersion) return AnsiToUtf8(words[0]);
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (AnsiUpper(words[i].substr(0, 9)) == "COPYRIGHT") return "BETA";
    if (IsPlainNumber(words[i])) return AnsiToUtf8(words[i]);
  }
  return "BETA";
}

std::string CorvaneCom::FirmwareNameFromCopyright() const {
  return CopyrightWord(false);
}
std::string CorvaneCom::FirmwareVersionFromCopyright() const {
  return CopyrightWord(true);
}

}  // namespace kova3
