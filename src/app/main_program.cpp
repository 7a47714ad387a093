// The instance's start-up, connection and end: Main in its fixed order (command line twice,
// start-up log, dictionaries, defaults, parameter file, splash, scan), OnControllerConnected once
// the scan has found the requested port's controller, and ExitProgram.
#include <unistd.h>

#include <cctype>
#include <memory>

#include "app/controller_contact.h"
#include "app/folders.h"
#include "app/instance.h"
#include "app/instance_launch.h"
#include "app/port_scan.h"
#include "app/program_windows.h"
#include "app/shipped_files.h"
#include "common/text_encoding.h"
#include "common/window_system.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "machine/make_machine.h"
#include "run/run_control.h"
#include "transport/corvane_com.h"
#include "transport/port_map.h"

namespace kova3 {

void Instance::Main(const std::string& executablePath, const std::vector<std::string>& argvWords) {
  ParameterSet& p = Params();
  p.ShowResourceIds = false;
  // ports.cfg lives in the program's data folder, wherever the operator's documents folder is.
  TransportHooks hooks;
  hooks.data_directory = [this] { return DataDirectory(); };
  // Its waits pump the instance's windows, whichever the program gives.
  hooks.window_system = &sessionWindows_;
  SetTransport(std::make_unique<CorvaneCom>(hooks));
  texts_.Selected().clear();
  texts_.Defaults().clear();
  texts_.English().clear();
  p.MotorCurrentMA = 1000;
  transport_->SetAutoAwakeFlags(1);
  exeNameUpper_ = AsciiUpper(ExecutableName(executablePath));
  // The English texts are there before anything can need one: the first pass over the command line
  // may load a language file and report it, the start-up log may fail to open, and the data folder
  // may not be creatable; each of those shows a message built from these texts. They are built
  // again (and logged) at their usual place below.
  texts_.BuildEnglishDictionary();
  p.LogFile.clear();
  p.ResourceFileName.clear();
  p.Model.clear();
  p.MMD = 0;
  p.ReqComPort = 0;
  ownArguments_ = argvWords;
  store_.SetCommandLine(argvWords);
  // First pass: REQCOMPORT decides the names of this instance's files.
  store_.ParseCommandLine();
  p.ComPort.clear();
  filePrefix_.clear();
  if (p.ReqComPort != 0) filePrefix_ = "C" + std::to_string(p.ReqComPort) + ".";
  SwitchLogFile(exeNameUpper_ + "LastStartup.log");
  // An operator's first start: the example shells, so that Open has something to offer. A data
  // folder named by KOVA3_DATA_DIR (tests, scripts, the demo) is used exactly as it was given.
  if (!DataDirectoryOverridden()) {
    for (const std::string& name :
         CopyExampleShells(ShippedFolder(executablePath), DataDirectory())) {
      LogLine("Copied example shell " + name);
    }
  }
  LogLine("Loading internal dictionary");
  texts_.BuildEnglishDictionary();
  const std::string defaultLanguage = DataDirectory() + "/default.lng";
  LogLine("Parsing default dictionary");
  if (::access(defaultLanguage.c_str(), F_OK) == 0) {
    texts_.LoadResourceFile(texts_.Defaults(), defaultLanguage);
  }
  LogLine("Loading default values");
  store_.LoadDefaults();
  LogLine("Loading previously used parameters");
  store_.LoadParameterFile("");
  LogLine("Loading command line parameters");
  store_.ParseCommandLine();
  LogLine("Starting GUI");
  ProgramUi().ShowSplash();
  LogLine("Starting port scan");
  scan_.ScanForController();
}

void Instance::OnControllerConnected(int boardKind) {
  ParameterSet& p = Params();
  ClearControllerContactLost(*this);
  CorvaneCom* com = transport_.get();
  if (com == nullptr) {
    throw KovaError(91, "Machine.MakeMachine", "No transport: the serial line was never set up");
  }
  SetMachine(MakeMachine(boardKind, *com));
  Machine& machine = *TheMachine();
  // Into the start-up log, before the run log replaces it; again below, into the run log.
  LogLine("Board configuration data = <" + machine.ReportBoardConfiguration() + ">");
  SwitchLogFile(p.LogFile);
  LogLine("Opened port on " + p.ComPort);
  PrepareController(Run());
  LogLine("Board configuration data = <" + machine.ReportBoardConfiguration() + ">");
  ProgramUi().LoadMainWindow();
  ProgramUi().CloseSplash();
  ShowMainWindow(Run());
  if (p.Model.empty()) {
    const std::string title = texts_.ComposeResourceText(808, p.ComPortTitle, {});
    const std::string text = texts_.ComposeResourceText(805, {}, {}) + "\r\n" +
                             texts_.ComposeResourceText(806, {}, {}) + "\r\n" +
                             texts_.ComposeResourceText(807, {}, {});
    if (WindowSys().ShowMessageBox(title, text, MessageBoxButtons::kOkCancel) !=
        MessageBoxResult::kOk) {
      ExitProgram();
      return;
    }
    ProgramUi().SelectModel();
  }
}

void Instance::ExitProgram() {
  SetMachine(nullptr);
  // Releasing the transport closes its port, then its log.
  SetTransport(nullptr);
  ProgramUi().CloseSplash();
  ProgramUi().EndProgram(0);
}

}  // namespace kova3
