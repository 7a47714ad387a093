#include "app/port_scan.h"

#include <sys/stat.h>

#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <vector>

#include "app/instance.h"
#include "app/instance_launch.h"
#include "app/port_reasons.h"
#include "app/program_windows.h"
#include "common/error.h"
#include "common/file_error.h"
#include "common/window_system.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "run/run_state.h"
#include "run/run_windows.h"
#include "transport/corvane_com.h"
#include "transport/port_map.h"

namespace kova3 {

namespace {

class ProgramEnvironment final : public ScanEnvironment {
 public:
  explicit ProgramEnvironment(Instance& instance) : instance_(instance) {}

  int PortOpenAndTest(const std::string& port) override {
    return Com() != nullptr ? Com()->PortOpenAndTest(port) : kTestNoOpen;
  }
  int WhichCopyright(const std::string& list) override {
    return Com() != nullptr ? Com()->WhichCopyright(list) : 0;
  }
  std::string FirmwareVersionFromCopyright() override {
    return Com() != nullptr ? Com()->FirmwareVersionFromCopyright() : std::string();
  }
  void PortClose() override {
    if (Com() != nullptr) Com()->PortClose();
  }
  bool StartupLogExists(int port) override {
    const std::string path = instance_.DataDirectory() + "/C" + std::to_string(port) + "." +
                             instance_.ExeNameUpper() + "LastStartup.log";
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }
  void StartInstance(int port) override {
    const std::string program = ExecutablePath();
    const std::vector<std::string> args = InstanceArguments(port, instance_.OwnArguments());
    // As the command line reads: the program, "REQCOMPORT=n", a blank, then this instance's own
    // words separated by single blanks.
    std::string command = program + " " + args.front() + " ";
    for (std::size_t i = 1; i < args.size(); ++i) command += (i > 1 ? " " : "") + args[i];
    instance_.LogLine("Shell " + command);
    std::string error;
    const int pid = StartDetachedProcess(program, args, &error);
    if (pid < 0) {
      instance_.LogLine("Could not start " + program + ": " + error);
      throw KovaError(FileErrorNumber(-pid, program), instance_.ExeNameUpper(),
                      SystemErrorText(-pid) + " (" + program + ")");
    }
  }
  void ControllerConnected(int boardKind) override { instance_.OnControllerConnected(boardKind); }
  void BeginScan() override {
    if (Com() != nullptr) Com()->BeginPortScan();
  }
  void EndScan() override {
    if (Com() != nullptr) Com()->EndPortScan();
  }
  void EndLaunchingInstance() override { instance_.ExitProgram(); }
  std::string LastOpenDevice() override {
    return Com() != nullptr ? Com()->LastOpenDevice() : std::string();
  }
  int LastOpenError() override { return Com() != nullptr ? Com()->LastOpenError() : 0; }

 private:
  // nullptr while the program is ending: no port can be tested then.
  CorvaneCom* Com() const { return instance_.Transport(); }

  Instance& instance_;
};

}  // namespace

PortScan::PortScan(Instance& instance)
    : instance_(instance), own_(std::make_unique<ProgramEnvironment>(instance)) {}

PortScan::~PortScan() = default;

ScanEnvironment& PortScan::Environment() {
  return installed_ != nullptr ? *installed_ : *own_;
}

namespace {

// The COM number of "COM5"; 0 when the text is not one.
int ComNumberOf(const std::string& port) {
  if (port.size() < 4 || port.compare(0, 3, "COM") != 0) return 0;
  int n = 0;
  for (std::size_t i = 3; i < port.size(); ++i) {
    if (port[i] < '0' || port[i] > '9' || n > 1000) return 0;
    n = n * 10 + (port[i] - '0');
  }
  return n;
}

std::string PortWithDevice(int number, const std::string& device) {
  const std::string port = "COM" + std::to_string(number);
  return device.empty() ? port : port + " (" + device + ")";
}

}  // namespace

// One port that held no accepted controller: kept for the splash, and named in the log with its
// device, the reason and, when it could not be opened, the system's own error text.
void PortScan::NotePortTried(const std::string& port, int testResult) {
  ScanEnvironment& env = Environment();
  const int number = ComNumberOf(port);
  if (number == 0) return;
  PortTried tried;
  tried.number = number;
  tried.device = env.LastOpenDevice();
  tried.openError = testResult == kTestNoOpen ? env.LastOpenError() : 0;
  tried.reason = PortFailureReason(instance_.Texts(), testResult, tried.openError);
  // A device the operator named in ports.cfg (an adapter's by-id path) is listed on its own even
  // when it is missing: it is the one they expected to work. The default mapping's missing
  // devices are only counted.
  const bool namedByOperator = !tried.device.empty() && tried.device != ComPortDevice(number, {});
  tried.noDevice = testResult == kTestNoOpen && !namedByOperator &&
                   (tried.device.empty() || IsNoDeviceError(tried.openError));
  std::string line =
      "No controller on " + PortWithDevice(number, tried.device) + ": " + tried.reason;
  if (tried.openError != 0) {
    const char* system = ::strerrordesc_np(tried.openError);
    line += " (system error " + std::to_string(tried.openError) + ": " +
            (system != nullptr ? system : "unknown") + ")";
  } else if (testResult == kTestNoOpen && tried.device.empty()) {
    line += " (the number names no device)";
  }
  instance_.LogLine(line);
  tried_[number] = tried;
}

std::vector<PortTried> PortScan::PortsTried() const {
  std::vector<PortTried> list;
  for (const auto& [number, tried] : tried_) list.push_back(tried);
  return list;
}

std::string PortScan::PortsTriedText() const {
  if (tried_.empty()) return {};
  std::string text = instance_.Texts().ResourceText(930);
  int withoutDevice = 0;
  for (const auto& [number, t] : tried_) {
    // A full scan tries every COM number; those that stand for no device are only counted, so
    // that the ports that exist (and why they failed) can be seen at a glance.
    if (t.noDevice && !requestedOnly_) {
      ++withoutDevice;
      continue;
    }
    text += "\n" + PortWithDevice(t.number, t.device) + ": " + t.reason;
  }
  if (withoutDevice > 0) {
    std::string more = instance_.Texts().ResourceText(937);
    if (const auto at = more.find("%1"); at != std::string::npos) {
      more.replace(at, 2, std::to_string(withoutDevice));
    }
    text += "\n" + more;
  }
  return text;
}

int PortScan::TestPortForController(const std::string& port) {
  ScanEnvironment& env = Environment();
  instance_.ProgramUi().SetScanningStatusMessage(port);
  if (port.empty()) return 0;
  if (const int result = env.PortOpenAndTest(port); result != 0) {
    NotePortTried(port, result);
    env.PortClose();
    return 0;
  }
  const int position = env.WhichCopyright(AcceptedFirmwareNames());
  const int kind = BoardKindForFirmware(
      position, FirmwareVersionMatters(position) ? env.FirmwareVersionFromCopyright() : "");
  if (kind == 0) {
    NotePortTried(port, kTestFound);
    env.PortClose();
  } else {
    tried_.erase(ComNumberOf(port));
  }
  return kind;
}

// Connecting talks to the board at length (reset, queries, lamps, switch check); a board that
// stops answering there raises an error with no window event around it to catch it. The operator
// gets the error report, the port is let go, and the splash offers Retry, as for a board that was
// not found.
bool PortScan::ConnectOrReport(int kind) {
  ScanEnvironment& env = Environment();
  std::optional<KovaError> error;
  try {
    env.ControllerConnected(kind);
    return true;
  } catch (const KovaError& e) {
    error = e;
  } catch (const std::exception& e) {
    error = KovaError(ErrorNumberForCode(0), instance_.ExeNameUpper(), e.what());
  }
  instance_.LogLine("Connecting to the board failed: error " + std::to_string(error->number()) +
                    " from " + error->source());
  const std::string title = instance_.Params().ComPortTitle + instance_.ExeNameUpper();
  instance_.SetMachine(nullptr);
  instance_.Run().ui.MainWindow().StopTimer();
  instance_.Run().ui.MainWindow().Hide();
  env.PortClose();
  instance_.ProgramUi().ShowSplash();
  instance_.ErrorReport(title, *error);
  return false;
}

void PortScan::ScanForController() {
  ScanEnvironment& env = Environment();
  ProgramWindows& windows = instance_.ProgramUi();
  struct ScanScope {
    ScanEnvironment& env;
    explicit ScanScope(ScanEnvironment& e) : env(e) { env.BeginScan(); }
    ~ScanScope() { env.EndScan(); }
  } scope(env);
  ParameterSet& p = instance_.Params();
  instance_.Run().runState = kRunStateRunning;
  tried_.clear();
  requestedOnly_ = p.ReqComPort != 0;
  windows.ShowPortsTried({});
  windows.SetRetryOrAbortCaption(0);
  boardsFound_ = 0;
  bool stopped = false;
  // Boards already handed to an instance in pass 0. Pass 1 leaves them alone: that instance is
  // opening the port right now, and a second instance on the same board would drive the same
  // machine from two programs.
  std::vector<bool> launched(256, false);
  for (int pass = 0; pass <= 1 && !stopped; ++pass) {
    for (scanPort_ = pass; scanPort_ <= 255; ++scanPort_) {
      int portNumber;
      bool test;
      if (scanPort_ == 0) {
        portNumber = p.ReqComPort;
        test = true;
      } else if (p.ReqComPort != 0) {
        break;  // an instance with a requested port tests no other port
      } else {
        portNumber = scanPort_;
        test = pass == 1 ? !launched[portNumber] : env.StartupLogExists(portNumber);
      }
      p.ComPort = "COM" + std::to_string(portNumber);
      p.ComPortTitle = p.ComPort + ": ";
      const int kind = test ? TestPortForController(p.ComPort) : 0;
      if (kind != 0) {
        ++boardsFound_;
        if (p.ReqComPort != 0) {
          if (ConnectOrReport(kind)) return;
          // The connection failed: the board is not counted, so this instance stays on its
          // splash with Retry instead of ending as a launching instance would.
          --boardsFound_;
          stopped = true;
          break;
        }
        env.PortClose();
        try {
          env.StartInstance(portNumber);
          launched[portNumber] = true;
        } catch (const KovaError& error) {
          // No instance serves this board: the operator is told, and the board does not count,
          // so a launcher that started nothing stays on its splash with Retry instead of ending
          // as if every machine had its window.
          --boardsFound_;
          instance_.ErrorReport(p.ComPortTitle + instance_.ExeNameUpper(), error);
        }
      }
      instance_.WindowSys().DispatchPendingMessages(true);
      if (instance_.Run().runState != kRunStateRunning) {
        stopped = true;
        break;
      }
    }
  }
  p.ComPort.clear();
  p.ComPortTitle.clear();
  windows.SetScanningStatusMessage("");
  if (boardsFound_ == 0) {
    windows.ShowPortsTried(PortsTriedText());
  }
  windows.SetRetryOrAbortCaption(1);
  instance_.Run().runState = kRunStateIdle;
  if (boardsFound_ > 0) env.EndLaunchingInstance();
}

void PortScan::RetryOrAbort() {
  if (instance_.Run().runState == kRunStateIdle) {
    ScanForController();
  } else {
    instance_.Run().runState = kRunStateAborting;
  }
}

}  // namespace kova3
