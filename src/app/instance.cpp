#include "app/instance.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/error_report.h"
#include "app/folders.h"
#include "app/instance_launch.h"
#include "app/version.h"
#include "common/paths.h"
#include "common/window_system.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "transport/port_map.h"

namespace kova3 {
namespace {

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

}  // namespace

Instance::Instance() : scan_(*this) {}

Instance::~Instance() {
  // The machine goes before the transport it talks through; destroying the transport closes its
  // port and then its log.
  SetMachine(nullptr);
  transport_.reset();
}

std::string Instance::DataDirectory() {
  std::string dir;
  const char* overridden = std::getenv("KOVA3_DATA_DIR");
  if (overridden != nullptr && *overridden != '\0') {
    dir = overridden;
  } else {
    const std::string base = SpecialFolderPath(46, 0);
    if (base.empty()) {
      WindowSys().ShowMessageBox(texts_.ComposeResourceText(816, "", ""),
                                 texts_.ComposeResourceText(815, "", ""), MessageBoxButtons::kOk);
      CallExitProgram();
    }
    dir = base + "/" + exeNameUpper_;
  }
  if (!CreateFolders(dir)) {
    WindowSys().ShowMessageBox(texts_.ComposeResourceText(816, "", ""),
                               texts_.ComposeResourceText(817, "", "") + " (" + dir + ")",
                               MessageBoxButtons::kOk);
    CallExitProgram();
  }
  return dir;
}

std::string Instance::ParameterFilePath() {
  return DataDirectory() + "/" + filePrefix_ + exeNameUpper_ + ".cfg";
}

std::string Instance::MessageTitle() const {
  // The store words it from the port and the name this instance gives it as its host.
  return store_.MessageBoxTitle();
}

void Instance::ErrorReport(const std::string& title, const KovaError& error) {
  WindowSys().ShowMessageBox(title, ErrorReportText(texts_, title, error), MessageBoxButtons::kOk);
}

void Instance::SetMachine(std::unique_ptr<Machine> machine) {
  // The run engine lets go of the old machine before it goes.
  if (machine_ != nullptr && run_.MachineInUseOrNull() == machine_.get()) run_.UseMachine(nullptr);
  machine_ = std::move(machine);
  if (machine_ != nullptr) run_.UseMachine(machine_.get());
}

WindowSystem& Instance::WindowSys() {
  return windowSystem_ != nullptr ? *windowSystem_ : headlessWindows_;
}

void Instance::SetTransport(std::unique_ptr<CorvaneCom> transport) {
  // Release the old object first: destroying it closes its port and then its log.
  transport_.reset();
  transport_ = std::move(transport);
}

void Instance::LogLine(const std::string& text) {
  if (logObserver_) logObserver_(text);
  if (transport_) transport_->LogFileWriteTime(kLogEvent, "--->" + text);
}

void Instance::SwitchLogFile(const std::string& name) {
  CorvaneCom* transport = transport_.get();
  if (transport != nullptr) transport->LogFileClose();
  const std::string fileName = FileNamePart(name);
  if (fileName.empty()) return;
  const std::string path = DataDirectory() + "/" + filePrefix_ + fileName;
  ::unlink(path.c_str());  // every log starts empty
  if (transport != nullptr) {
    transport->SetLogMaxBytes(std::int64_t{Params().LogMaxMB} << 20);
    try {
      transport->LogFileOpen(path);
    } catch (const KovaError& error) {
      // A log that cannot be opened (a folder of that name in the way, a full or read-only disk)
      // is a file error like any other: the operator is told, and the program carries on without
      // a log until the next switch.
      ErrorReport("Failed to open " + path + " as a log file", error);
      return;
    }
  }

  LogLine(exeNameUpper_ + " version " + VersionText());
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

void Instance::ReportGivenUpLog() {
  if (!transport_) return;
  if (const std::optional<KovaError> failure = transport_->TakeLogFailure()) {
    ErrorReport(Params().ComPortTitle + exeNameUpper_ + ": the log file was given up", *failure);
  }
}

void Instance::CallExitProgram() {
  if (exitHook_) exitHook_();
  std::fflush(nullptr);
  std::exit(0);
}

ProgramWindows& Instance::ProgramUi() {
  return windows_ != nullptr ? *windows_ : headless_;
}

}  // namespace kova3
