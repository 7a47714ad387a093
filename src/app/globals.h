// Application globals and the small services every part of the main module uses: the one
// transport, the instance's names, the data directory, log switching, the one-line log call, the
// error report and the path helpers.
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
#include "transport/corvane_com.h"

namespace kova3 {

// The one serial transport and event-log writer; nullptr before Main creates it and after
// ExitProgram releases it.
CorvaneCom* Transport();
// Installs (or, with nullptr, releases: its port and log close) the transport.
void SetTransport(std::unique_ptr<CorvaneCom> transport);

// The machine on the transport; nullptr before a controller is connected and after it is let go.
Machine* TheMachine();
// Installs (or, with nullptr, lets go of) the machine. The run engine reaches the one installed
// through machine/machine_in_use.h.
void SetMachine(std::unique_ptr<Machine> machine);

// The executable's name without extension, upper-cased ("KOVA3"); Main sets it once.
extern std::string ExeNameUpper;
// "C" + n + "." for an instance started with REQCOMPORT=n (n != 0), else empty. Prefixes the
// parameter file and every log of the instance.
extern std::string FilePrefix;
// ShowResourceIds lives in the parameter set: Params().ShowResourceIds (config/parameter_set.h).

// The program's version, from the build.
std::string VersionText();  // "3.9.0"

// Ending the program. The program installs its ExitProgram here; tests install one that throws.
// CallExitProgram runs the installed one and, should it return, ends the process.
void SetExitProgramHook(std::function<void()> hook);
[[noreturn]] void CallExitProgram();

// The data folder: $KOVA3_DATA_DIR when set, else the documents folder + "/" + ExeNameUpper;
// created on demand. When there is none or it cannot be created, the "Reinstall Needed" message is
// shown and the program ends.
std::string DataDirectory();
// True when $KOVA3_DATA_DIR names the data folder (tests, scripts, the demo).
bool DataDirectoryOverridden();
// DataDirectory() + "/" + FilePrefix + ExeNameUpper + ".cfg".
std::string ParameterFilePath();

// Closes the current log and opens FilePrefix + the file-name part of name in the data folder
// (deleted first: every log starts empty), then logs the version, the executable and the OS. An
// empty name leaves logging off; so does a log that cannot be opened, after the error report.
void SwitchLogFile(const std::string& name);
// One time-stamped event-log line, "--->" + text; nothing without a transport.
void LogLine(const std::string& text);
// Sees every LogLine text (without the "--->"), transport or not; for tests and diagnostics.
// nullptr removes it.
void SetLogLineObserver(std::function<void(const std::string&)> observer);

// The program's log for the modules below it: LogLine and ShowErrorReport.
Log& ProgramLog();
// The host the parameter store and the dictionaries see: ProgramLog, ExeNameUpper,
// ParameterFilePath and CallExitProgram. Main installs it (InstallConfigHost); so do tests that
// look at what those modules log.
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
// When the transport has given up its log file since the last call (a full disk: the program
// goes on without it), the error report that says so, once; otherwise nothing.
void ReportGivenUpLog();
// The error of a failed file operation on path (errno) as the report shows it: the runtime's
// file-error number and the system's text (common/file_error.h).
KovaError FileError(int errnoValue, std::string_view path = {});

// Folder id 46 is the documents folder (XDG DOCUMENTS, else ~/Documents); "" when unknown.
std::string SpecialFolderPath(int folderId, int flags);

}  // namespace kova3
