#include "app/globals.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "common/file_error.h"
#include "common/window_system.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "machine/machine_in_use.h"
#include "transport/corvane_com.h"

#ifndef KOVA3_VERSION_MAJOR
#error "the build defines KOVA3_VERSION_MAJOR, KOVA3_VERSION_MINOR and KOVA3_VERSION_PATCH"
#endif

namespace kova3 {

std::string ExeNameUpper = "KOVA3";
std::string FilePrefix;

namespace {

std::unique_ptr<CorvaneCom>& TransportSlot() {
  static std::unique_ptr<CorvaneCom> transport;
  return transport;
}

std::function<void()>& ExitHook() {
  static std::function<void()> hook;
  return hook;
}

std::function<void(const std::string&)>& LogObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates path and any missing folders above it; true when it exists as a folder afterwards.
bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  if (IsFolder(path)) return true;
  const auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash != 0 && !CreateFolders(path.substr(0, slash))) {
    return false;
  }
  return ::mkdir(path.c_str(), 0777) == 0 || IsFolder(path);
}

// The documents folder from the XDG user-dirs file ("$HOME/..." or an absolute path), if any.
std::string XdgDocumentsFolder(const std::string& home) {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string config =
      (configHome != nullptr && *configHome != '\0') ? configHome : home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return "";
}

unsigned LeadingUnsigned(const char* s, const char** end) {
  unsigned n = 0;
  while (*s >= '0' && *s <= '9') n = n * 10 + static_cast<unsigned>(*s++ - '0');
  *end = s;
  return n;
}

std::string HexUpper(std::uint32_t n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", n);
  return buffer;
}

std::string ExecutablePath() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The application's side of the interfaces the lower modules log and report through.
class ProgramServices final : public ConfigHost, public Log {
 public:
  void Line(const std::string& text) override { LogLine(text); }
  void ErrorReport(const std::string& title, const KovaError& error) override {
    ShowErrorReport(title, error);
  }
  Log& EventLog() override { return *this; }
  std::string ProgramName() override { return ExeNameUpper; }
  std::string ParameterFilePath() override { return kova3::ParameterFilePath(); }
  void EndProgram() override { CallExitProgram(); }
};

ProgramServices& Services() {
  static ProgramServices services;
  return services;
}

}  // namespace

Log& ProgramLog() {
  return Services();
}

ConfigHost& ProgramConfigHost() {
  return Services();
}

CorvaneCom* Transport() {
  return TransportSlot().get();
}

void SetTransport(std::unique_ptr<CorvaneCom> transport) {
  // Release the old object first: destroying it closes its port and then its log.
  TransportSlot().reset();
  TransportSlot() = std::move(transport);
}

namespace {

std::unique_ptr<Machine>& MachineSlot() {
  static std::unique_ptr<Machine> machine;
  return machine;
}

}  // namespace

Machine* TheMachine() {
  return MachineSlot().get();
}

void SetMachine(std::unique_ptr<Machine> machine) {
  // The run engine lets go of the old machine before it goes.
  UseMachine(nullptr);
  MachineSlot() = std::move(machine);
  UseMachine(MachineSlot().get());
}

std::string VersionText() {
  return std::to_string(KOVA3_VERSION_MAJOR) + "." + std::to_string(KOVA3_VERSION_MINOR) + "." +
         std::to_string(KOVA3_VERSION_PATCH);
}

void SetExitProgramHook(std::function<void()> hook) {
  ExitHook() = std::move(hook);
}

void CallExitProgram() {
  if (ExitHook()) ExitHook()();
  std::fflush(nullptr);
  std::exit(0);
}

std::string DataDirectory() {
  std::string dir;
  const char* overridden = std::getenv("KOVA3_DATA_DIR");
  if (overridden != nullptr && *overridden != '\0') {
    dir = overridden;
  } else {
    const std::string base = SpecialFolderPath(46, 0);
    if (base.empty()) {
      Windows().ShowMessageBox(ComposeResourceText(816, "", ""), ComposeResourceText(815, "", ""),
                               MessageBoxButtons::kOk);
      CallExitProgram();
    }
    dir = base + "/" + ExeNameUpper;
  }
  if (!CreateFolders(dir)) {
    Windows().ShowMessageBox(ComposeResourceText(816, "", ""),
                             ComposeResourceText(817, "", "") + " (" + dir + ")",
                             MessageBoxButtons::kOk);
    CallExitProgram();
  }
  return dir;
}

bool DataDirectoryOverridden() {
  const char* overridden = std::getenv("KOVA3_DATA_DIR");
  return overridden != nullptr && *overridden != '\0';
}

std::string ParameterFilePath() {
  return DataDirectory() + "/" + FilePrefix + ExeNameUpper + ".cfg";
}

void SwitchLogFile(const std::string& name) {
  CorvaneCom* transport = Transport();
  if (transport != nullptr) transport->LogFileClose();
  const std::string fileName = FileNamePart(name);
  if (fileName.empty()) return;
  const std::string path = DataDirectory() + "/" + FilePrefix + fileName;
  ::unlink(path.c_str());  // every log starts empty
  if (transport != nullptr) {
    transport->SetLogMaxBytes(std::int64_t{Params().LogMaxMB} << 20);
    try {
      transport->LogFileOpen(path);
    } catch (const KovaError& error) {
      // A log that cannot be opened (a folder of that name in the way, a full or read-only disk)
      // is a file error like any other: the operator is told, and the program carries on without
      // a log until the next switch.
      ShowErrorReport("Failed to open " + path + " as a log file", error);
      return;
    }
  }

  LogLine(ExeNameUpper + " version " + VersionText());
  const std::string exe = ExecutablePath();
  LogLine("Loaded from: <" + ParentFolder(exe) + "/" + FileNamePart(exe) + ">");
  // The OS release packed the way the log has always shown it: major in the low byte, minor in the
  // next, the patch level in the upper half.
  struct utsname u {};
  unsigned major = 0, minor = 0, patch = 0;
  if (::uname(&u) == 0) {
    const char* p = u.release;
    major = LeadingUnsigned(p, &p);
    if (*p == '.') minor = LeadingUnsigned(p + 1, &p);
    if (*p == '.') patch = LeadingUnsigned(p + 1, &p);
  }
  const std::uint32_t encoded = (major & 255u) | ((minor & 255u) << 8) | ((patch & 0xFFFFu) << 16);
  // The line keeps the wording the machine's log readers know; the numbers are the kernel's.
  LogLine("Windows version " + std::to_string(major & 255u) + "." + std::to_string(minor & 255u) +
          ", full encoded OS version =0x" + HexUpper(encoded));
}

void LogLine(const std::string& text) {
  if (LogObserver()) LogObserver()(text);
  if (CorvaneCom* transport = Transport()) transport->LogFileWriteTime(kLogEvent, "--->" + text);
}

void SetLogLineObserver(std::function<void(const std::string&)> observer) {
  LogObserver() = std::move(observer);
}

std::string MessageTitle() {
  const std::string& port = Params().ComPort;
  return port.empty() ? ExeNameUpper : port + ": " + ExeNameUpper;
}

void ShowErrorReport(const std::string& title, const KovaError& error) {
  Windows().ShowMessageBox(title, ErrorReportText(title, error), MessageBoxButtons::kOk);
}

void ReportGivenUpLog() {
  CorvaneCom* transport = Transport();
  if (transport == nullptr) return;
  if (const std::optional<KovaError> failure = transport->TakeLogFailure()) {
    ShowErrorReport(Params().ComPortTitle + ExeNameUpper + ": the log file was given up", *failure);
  }
}

std::string ErrorReportText(const std::string& title, const KovaError& error) {
  const std::string crlf = "\r\n";
  return title + crlf + ComposeResourceText(811, "", "") + " " + std::to_string(error.number()) +
         crlf + ComposeResourceText(812, "", "") + " " +
         HexUpper(static_cast<std::uint32_t>(error.number())) + crlf +
         ComposeResourceText(813, "", "") + " " + error.source() + crlf +
         ComposeResourceText(814, "", "") + " " + error.description();
}

KovaError FileError(int errnoValue, std::string_view path) {
  return FileError(ExeNameUpper, errnoValue, path);
}

std::string SpecialFolderPath(int folderId, int /*flags*/) {
  if (folderId != 46) return "";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "";
  const std::string xdg = XdgDocumentsFolder(home);
  return xdg.empty() ? std::string(home) + "/Documents" : xdg;
}

}  // namespace kova3
