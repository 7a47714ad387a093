// One operator program for one controller: the names its files are made of, its serial transport
// and event log, the port scan that finds its board, the windows start-up drives, and the way it
// ends. Main, the connection to the board and ExitProgram are its steps.
//
// main() creates one; a test creates its own in place of resetting the program's state by hand.
// Nothing reaches an instance but through a reference: the windows are given theirs, and the
// modules below the application see it as their Log and ConfigHost (common/log.h,
// config/config_host.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/port_scan.h"
#include "app/program_windows.h"
#include "common/log.h"
#include "common/window_system.h"
#include "config/config_host.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "machine/machine.h"
#include "run/run_session.h"
#include "transport/corvane_com.h"

namespace kova3 {

class Instance final : public ConfigHost, public Log {
 public:
  Instance();
  ~Instance() override;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // The instance's parameters (its files, command line and regional format) and the dictionaries of
  // its texts; both log, report and end the program through the instance.
  ParameterStore& Store() { return store_; }
  ParameterSet& Params() { return store_.values; }
  const ParameterSet& Params() const { return store_.values; }
  Dictionaries& Texts() { return texts_; }
  const Dictionaries& Texts() const { return texts_; }

  // The executable's name without extension, upper-cased ("KOVA3"); Main sets it.
  const std::string& ExeNameUpper() const { return exeNameUpper_; }
  void SetExeNameUpper(std::string name) { exeNameUpper_ = std::move(name); }
  // "C" + n + "." for an instance started with REQCOMPORT=n (n != 0), else empty. Prefixes the
  // parameter file and every log of the instance.
  const std::string& FilePrefix() const { return filePrefix_; }
  void SetFilePrefix(std::string prefix) { filePrefix_ = std::move(prefix); }

  // The data folder: $KOVA3_DATA_DIR when set, else the documents folder + "/" + ExeNameUpper;
  // created on demand. When there is none or it cannot be created, the "Reinstall Needed"
  // message is shown and the program ends.
  std::string DataDirectory();
  // DataDirectory() + "/" + FilePrefix + ExeNameUpper + ".cfg": ParameterFilePath below.
  // The title of the program's own message boxes: "COM5: KOVA3", or "KOVA3" before a port is
  // known.
  std::string MessageTitle() const;

  // The serial transport and event-log writer; nullptr before Main creates it and after
  // ExitProgram releases it.
  CorvaneCom* Transport() const { return transport_.get(); }
  // Installs (or, with nullptr, releases: its port and log close) the transport.
  void SetTransport(std::unique_ptr<CorvaneCom> transport);

  // The machine on the transport; nullptr before a controller is connected and after it is let
  // go.
  Machine* TheMachine() const { return machine_.get(); }
  // Installs (or, with nullptr, lets go of) the machine, and hands it to the run session.
  void SetMachine(std::unique_ptr<Machine> machine);

  // The run session of this instance: the windows, the parts of the application that start, steer
  // or show a run, and the tests reach it here. It pumps the instance's window system and writes
  // to the instance's event log.
  RunSession& Run() { return run_; }

  // The window system the instance's run and transport pump and its message boxes (its own and its
  // configuration's) go to: the one the program gives (not owned), else a headless one.
  WindowSystem& WindowSys() override;
  void SetWindowSystem(WindowSystem* windows) { windowSystem_ = windows; }

  // One time-stamped event-log line, "--->" + text; nothing is written without a transport.
  void LogLine(const std::string& text);

  // The log and host the modules below the application see (common/log.h, config/config_host.h):
  // LogLine, the error report, ExeNameUpper, ParameterFilePath and CallExitProgram. The error
  // report is a message box of the instance's window system titled title, its text
  // ErrorReportText (app/error_report.h).
  void Line(const std::string& text) override { LogLine(text); }
  void ErrorReport(const std::string& title, const KovaError& error) override;
  Log& EventLog() override { return *this; }
  std::string ProgramName() override { return exeNameUpper_; }
  std::string ParameterFilePath() override;
  void EndProgram() override { CallExitProgram(); }
  // Sees every LogLine text (without the "--->"), transport or not; for tests and diagnostics.
  // nullptr removes it.
  void SetLogObserver(std::function<void(const std::string&)> observer) {
    logObserver_ = std::move(observer);
  }
  // Closes the current log and opens FilePrefix + the file-name part of name in the data folder
  // (deleted first: every log starts empty), then logs the version, the executable and the OS. An
  // empty name leaves logging off; so does a log that cannot be opened, after the error report.
  void SwitchLogFile(const std::string& name);
  // When the transport has given up its log file since the last call (a full disk: the program
  // goes on without it), the error report that says so, once; otherwise nothing.
  void ReportGivenUpLog();

  // What ending the program runs: ExitProgram in the program; tests install one that throws.
  void SetExitHook(std::function<void()> hook) { exitHook_ = std::move(hook); }
  // Runs the exit hook and, should it return (or without one), ends the process.
  [[noreturn]] void CallExitProgram();

  // The windows start-up and the scan drive (not owned); nullptr restores the headless ones.
  ProgramWindows& ProgramUi();
  void SetProgramUi(ProgramWindows* windows) { windows_ = windows; }

  PortScan& Scan() { return scan_; }

  // True from the moment the board's line was found dead until a reconnect succeeds
  // (controller_contact.h).
  bool ContactLost() const { return contactLost_; }
  void SetContactLost(bool lost) { contactLost_ = lost; }

  // The words the program was started with (without the program path), kept by Main.
  const std::vector<std::string>& OwnArguments() const { return ownArguments_; }

  // The program's entry after the window system is up: argvWords are the words after the program
  // path. Returns when the scan has finished: the main window is up, the splash shows "FAILED TO
  // FIND BOARD", or (launching instance) ExitProgram has been called.
  void Main(const std::string& executablePath, const std::vector<std::string>& argvWords);
  // The requested port holds an accepted controller of boardKind: machine, run log, controller
  // preparation, main window; asks for a model when none is selected.
  void OnControllerConnected(int boardKind);
  // Lets go of the machine and the transport (closing the port, then the log) and ends the program
  // at once, closing every window. In the program it does not return; under a test's windows it
  // returns after recording the end.
  void ExitProgram();

 private:
  ParameterStore store_{*this};
  Dictionaries texts_{*this, store_};
  std::string exeNameUpper_ = "KOVA3";
  std::string filePrefix_;
  std::unique_ptr<CorvaneCom> transport_;
  std::unique_ptr<Machine> machine_;
  std::function<void(const std::string&)> logObserver_;
  std::function<void()> exitHook_;
  ProgramWindows* windows_ = nullptr;
  HeadlessProgramWindows headless_;
  std::vector<std::string> ownArguments_;
  PortScan scan_;
  // The run session pumps the instance's window system through this, so that the program may give
  // its windows after the session is made.
  class SessionWindows final : public WindowSystem {
   public:
    explicit SessionWindows(Instance& instance) : instance_(instance) {}
    bool DispatchPendingMessages(bool fAll) override {
      return instance_.WindowSys().DispatchPendingMessages(fAll);
    }
    MessageBoxResult ShowMessageBox(const std::string& title, const std::string& text,
                                    MessageBoxButtons buttons) override {
      return instance_.WindowSys().ShowMessageBox(title, text, buttons);
    }

   private:
    Instance& instance_;
  };
  WindowSystem* windowSystem_ = nullptr;
  HeadlessWindowSystem headlessWindows_;
  SessionWindows sessionWindows_{*this};
  RunSession run_{sessionWindows_, *this, store_, texts_};
  bool contactLost_ = false;
};

}  // namespace kova3
