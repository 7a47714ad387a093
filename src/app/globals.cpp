/*
 * Free functions for the modules below the application. Most forward to the instance that Acting
 * picks: the current one, or a detached default made once and never destroyed. The rest need no
 * instance: the version from the build macros, the error report text built from dictionary labels
 * 811 to 814, and the documents-folder lookup read from $HOME and the XDG user-dirs file.
 */
#include "app/globals.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/instance.h"
#include "common/file_error.h"
#include "common/window_system.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"

#ifndef KOVA3_VERSION_MAJOR
#error "the build defines KOVA3_VERSION_MAJOR, KOVA3_VERSION_MINOR and KOVA3_VERSION_PATCH"
#endif

namespace kova3 {

namespace {

// The documents folder from the XDG user-dirs file ("$HOME/..." or an absolute path), if any.
std::string XdgDocumentsFolder(const std::string& home) {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string config =
      (configHome != nullptr && *configHome != '\0') ? configHome : home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    // Only lines that begin with the key count; on a line shorter than the key the comparison
    // simply mismatches.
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

// Sixteen bytes hold the eight hex digits of any 32-bit value and the terminator; 255 gives "FF".
std::string HexUpper(std::uint32_t n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", n);
  return buffer;
}

// The instance these services act for: the one of the process, or, where a test of a module below
// the application made none, one with the program's defaults.
Instance& Acting() {
  if (Instance* instance = CurrentInstance()) return *instance;
  // The static is made on the first call that finds no current instance and is reused afterwards,
  // so every such call shares one instance.
  static Instance* const fallback = [] {
    // Made while no instance is current, it leaves none current behind it.
    auto* made = new Instance;
    made->Detach();
    return made;
  }();
  return *fallback;
}

}  // namespace

Log& ProgramLog() {
  return Acting();
}

ConfigHost& ProgramConfigHost() {
  return Acting();
}

const std::string& ExeNameUpper() {
  return Acting().ExeNameUpper();
}

Machine* TheMachine() {
  return Acting().TheMachine();
}

void SetMachine(std::unique_ptr<Machine> machine) {
  Acting().SetMachine(std::move(machine));
}

std::string VersionText() {
  return std::to_string(KOVA3_VERSION_MAJOR) + "." + std::to_string(KOVA3_VERSION_MINOR) + "." +
         std::to_string(KOVA3_VERSION_PATCH);
}

void SetExitProgramHook(std::function<void()> hook) {
  Acting().SetExitHook(std::move(hook));
}

// Does not return: the instance ends the process if its hook comes back.
void CallExitProgram() {
  Acting().CallExitProgram();
}

std::string DataDirectory() {
  return Acting().DataDirectory();
}

bool DataDirectoryOverridden() {
  const char* overridden = std::getenv("KOVA3_DATA_DIR");
  return overridden != nullptr && *overridden != '\0';
}

std::string ParameterFilePath() {
  return Acting().ParameterFilePath();
}

void LogLine(const std::string& text) {
  Acting().LogLine(text);
}

void SetLogLineObserver(std::function<void(const std::string&)> observer) {
  Acting().SetLogObserver(std::move(observer));
}

std::string MessageTitle() {
  return Acting().MessageTitle();
}

void ShowErrorReport(const std::string& title, const KovaError& error) {
  Windows().ShowMessageBox(title, ErrorReportText(title, error), MessageBoxButtons::kOk);
}

std::string ErrorReportText(const std::string& title, const KovaError& error) {
  const std::string crlf = "\r\n";
  // Each line after the title is a dictionary label, a space and a value; error number -1 shows as
  // "-1" on the second line and, through the unsigned cast, as "FFFFFFFF" on the third.
  return title + crlf + ComposeResourceText(811, "", "") + " " + std::to_string(error.number()) +
         crlf + ComposeResourceText(812, "", "") + " " +
         HexUpper(static_cast<std::uint32_t>(error.number())) + crlf +
         ComposeResourceText(813, "", "") + " " + error.source() + crlf +
         ComposeResourceText(814, "", "") + " " + error.description();
}

KovaError FileError(int errnoValue, std::string_view path) {
  // Passes the acting instance's upper-cased name as the first argument of the other overload.
  return FileError(ExeNameUpper(), errnoValue, path);
}

std::string SpecialFolderPath(int folderId, int /*flags*/) {
  // Every other folder id gets an empty path.
  if (folderId != 46) return "";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "";
  const std::string xdg = XdgDocumentsFolder(home);
  return xdg.empty() ? std::string(home) + "/Documents" : xdg;
}

}  // namespace kova3
