// Error reports, message pumping, keep-awake and the system description of the log header.
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>

#include "common/error.h"
#include "common/text_encoding.h"
#include "common/window_system.h"
#include "transport/corvane_com.h"

namespace kova3 {
namespace {

constexpr const char* kOsReleaseFile = "/etc/os-release";

std::string WithoutSpaces(std::string s) {
  std::string out;
  for (const char c : s) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

std::string KernelRelease() {
  utsname u{};
  if (::uname(&u) != 0) return "";
  return u.release;
}

}  // namespace

void CorvaneCom::ErrRaise(std::int32_t idErrNumber, const std::string& strWhereFrom,
                          const std::string& strMsg) {
  // A negative number asks for the report without the board line: the error is about the board
  // table itself, so naming a board would mislead.
  const bool board_line = idErrNumber >= 0;
  const std::int64_t n = idErrNumber < 0 ? -static_cast<std::int64_t>(idErrNumber) : idErrNumber;
  std::string text =
      "Error " + std::to_string(n) + " reported by " + strWhereFrom + "\r\n" + strMsg + "\r\n";
  if (board_line) {
    text += "Error was associated with board " + std::to_string(current_board_) + " on route '" +
            AnsiToUtf8(route_) + "' and port " + port_name_ + "\r\n";
  }
  text += "The last response from the board was:\r\n" + LastResponse();
  LogFileWriteTime(kLogEvent, text);
  // The report is on disk before anything else can happen to the program.
  if (log_stream_ != nullptr) std::fflush(log_stream_);
  throw KovaError(ErrorNumberForCode(static_cast<int>(n)), strWhereFrom, text);
}

bool CorvaneCom::DispatchWindowsPendingMessages(bool fAll) {
  // The window system reports a quit request without handling anything: it stays for the event
  // loop that called us, and the caller ends its long operation.
  return hooks_.window_system != nullptr && hooks_.window_system->DispatchPendingMessages(fAll);
}

std::int32_t CorvaneCom::PollKeepSystemAwake(std::int32_t fsAwakeFlags) {
  // Nothing on this system keeps itself awake on a process's request short of a session
  // inhibitor; a machine that runs the wrapper is set never to sleep. The previous state is 0.
  (void)fsAwakeFlags;
  return 0;
}

void CorvaneCom::PollAwake() {
  if (auto_awake_flags_ != 0) PollKeepSystemAwake(auto_awake_flags_);
}

std::string CorvaneCom::RegGetValue(std::int32_t lMainKey, const std::string& strSubKey,
                                    const std::string& strValueName) {
  (void)lMainKey;
  std::ifstream in(strSubKey, std::ios::binary);
  if (!in) return "";
  std::string line;
  const std::string prefix = strValueName + "=";
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return "";
}

std::string CorvaneCom::GetWindowsName() {
  std::string name = RegGetValue(0, kOsReleaseFile, "PRETTY_NAME");
  if (name.empty()) name = RegGetValue(0, kOsReleaseFile, "NAME");
  if (name.empty()) {
    utsname u{};
    if (::uname(&u) == 0) name = u.sysname;
  }
  return name;
}

std::string CorvaneCom::GetWindowsCurrentVersion() {
  const std::string version = WithoutSpaces(RegGetValue(0, kOsReleaseFile, "VERSION_ID"));
  if (!version.empty()) return version;
  return KernelRelease();
}

std::string CorvaneCom::GetWindowsBuild() {
  return KernelRelease();
}

}  // namespace kova3
