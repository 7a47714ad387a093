// The small services every part of the program uses: the version, the data folder, the one-line
// log call, the error report and the path helpers. Those that depend on the instance (its names,
// its transport, its log, its end) go to the instance of the process (app/instance.h); the modules
// below the application reach it only through these.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/log.h"
#include "common/paths.h"
#include "config/config_host.h"
#include "machine/machine.h"

namespace kova3 {

// The executable's name without extension, upper-cased ("KOVA3"): the instance's, "KOVA3" without
// one.
const std::string& ExeNameUpper();

// The instance's machine on its transport; nullptr before a controller is connected and after it
// is let go. SetMachine installs (or, with nullptr, lets go of) it; the instance's run session
// is handed the one installed.
Machine* TheMachine();
void SetMachine(std::unique_ptr<Machine> machine);
// ShowResourceIds lives in the parameter set: Params().ShowResourceIds (config/parameter_set.h).

// The program's version, from the build.
std::string VersionText();  // "3.9.0"

// Ending the program: the instance's exit hook (ExitProgram in the program; tests install one that
// throws), then, should it return, the end of the process.
void SetExitProgramHook(std::function<void()> hook);
[[noreturn]] void CallExitProgram();

// The instance's data folder (Instance::DataDirectory): $KOVA3_DATA_DIR when set, else the
// documents folder + "/" + ExeNameUpper; created on demand.
std::string DataDirectory();
// True when $KOVA3_DATA_DIR names the data folder (tests, scripts, the demo).
bool DataDirectoryOverridden();
// DataDirectory() + "/" + the instance's file prefix + ExeNameUpper + ".cfg".
std::string ParameterFilePath();

// One time-stamped event-log line of the instance, "--->" + text; nothing without a transport.
void LogLine(const std::string& text);
// Sees every LogLine text (without the "--->"), transport or not; for tests and diagnostics.
// nullptr removes it.
void SetLogLineObserver(std::function<void(const std::string&)> observer);

// The instance of the process as the log of the modules below it (LogLine and ShowErrorReport) and
// as the host the parameter store and the dictionaries see (its log, its name, its parameter file,
// its end). Main installs its instance as the host (InstallConfigHost); so do tests that look at
// what those modules log.
Log& ProgramLog();
ConfigHost& ProgramConfigHost();

// The title of the program's own message boxes (checks, refusals, questions): the instance's port
// and the program's name, "COM5: KOVA3", as its windows are titled; "KOVA3" before a port is known.
std::string MessageTitle();

// Message box titled title: title, "Error" number (decimal), "...Hex error code =" number
// (upper-case hexadecimal), "...Source =" source, "...Description =" description, each on its own
// line, labels from the dictionary.
void ShowErrorReport(const std::string& title, const KovaError& error);
// The text of that message box.
std::string ErrorReportText(const std::string& title, const KovaError& error);
// The error of a failed file operation on path (errno) as the report shows it: the runtime's
// file-error number and the system's text (common/file_error.h).
KovaError FileError(int errnoValue, std::string_view path = {});

// Folder id 46 is the documents folder (XDG DOCUMENTS, else ~/Documents); "" when unknown.
std::string SpecialFolderPath(int folderId, int flags);

}  // namespace kova3
