#include "app/port_scan.h"

#include <sys/stat.h>

#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <vector>

#include "app/globals.h"
#include "app/instance_launch.h"
#include "app/main_program.h"
#include "app/port_reasons.h"
#include "app/program_windows.h"
#include "common/error.h"
#include "common/window_system.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "run/run_state.h"
#include "run/run_windows.h"
#include "transport/corvane_com.h"
#include "transport/port_map.h"

namespace kova3 {

std::int32_t ScanPort = 0;
std::int32_t BoardsFound = 0;

namespace {

class ProgramEnvironment final : public ScanEnvironment {
 public:
  // Without a transport (the program is ending) no port can be tested.
  int PortOpenAndTest(const std::string& port) override {
    return Transport() != nullptr ? Transport()->PortOpenAndTest(port) : kTestNoOpen;
  }
  int WhichCopyright(const std::string& list) override {
    return Transport() != nullptr ? Transport()->WhichCopyright(list) : 0;
  }
  std::string FirmwareVersionFromCopyright() override {
    return Transport() != nullptr ? Transport()->FirmwareVersionFromCopyright() : std::string();
  }
  void PortClose() override {
    if (Transport() != nullptr) Transport()->PortClose();
  }
  bool StartupLogExists(int port) override {
    const std::string path =
        DataDirectory() + "/C" + std::to_string(port) + "." + ExeNameUpper + "LastStartup.log";
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }
  void StartInstance(int port) override {
    const std::string program = ExecutablePath();
    const std::vector<std::string> args = InstanceArguments(port, OwnArguments());
    // As the command line reads: the program, "REQCOMPORT=n", a blank, then this instance's own
    // words separated by single blanks.
    std::string command = program + " " + args.front() + " ";
    for (std::size_t i = 1; i < args.size(); ++i) command += (i > 1 ? " " : "") + args[i];
    LogLine("Shell " + command);
    std::string error;
    const int pid = StartDetachedProcess(program, args, &error);
    if (pid < 0) {
      LogLine("Could not start " + program + ": " + error);
      const KovaError failure = FileError(-pid, program);
      throw KovaError(failure.number(), failure.source(),
                      failure.description() + " (" + program + ")");
    }
  }
  void ControllerConnected(int boardKind) override { OnControllerConnected(boardKind); }
  void BeginScan() override {
    if (Transport() != nullptr) Transport()->BeginPortScan();
  }
  void EndScan() override {
    if (Transport() != nullptr) Transport()->EndPortScan();
  }
  void EndLaunchingInstance() override { ExitProgram(); }
  std::string LastOpenDevice() override {
    return Transport() != nullptr ? Transport()->LastOpenDevice() : std::string();
  }
  int LastOpenError() override { return Transport() != nullptr ? Transport()->LastOpenError() : 0; }
};

ScanEnvironment* g_environment = nullptr;

}  // namespace

ScanEnvironment& ProgramScanEnvironment() {
  static ProgramEnvironment environment;
  return g_environment != nullptr ? *g_environment : environment;
}

void InstallScanEnvironment(ScanEnvironment* environment) {
  g_environment = environment;
}

namespace {

std::map<int, PortTried>& TriedPorts() {
  static std::map<int, PortTried> tried;
  return tried;
}
std::vector<PortTried> g_portsTried;
bool g_requestedOnly = false;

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

// One port that held no accepted controller: kept for the splash, and named in the log with its
// device, the reason and, when it could not be opened, the system's own error text.
void NotePortTried(ScanEnvironment& env, const std::string& port, int testResult) {
  const int number = ComNumberOf(port);
  if (number == 0) return;
  PortTried tried;
  tried.number = number;
  tried.device = env.LastOpenDevice();
  tried.openError = testResult == kTestNoOpen ? env.LastOpenError() : 0;
  tried.reason = PortFailureReason(testResult, tried.openError);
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
  LogLine(line);
  TriedPorts()[number] = tried;
}

}  // namespace

const std::vector<PortTried>& PortsTried() {
  g_portsTried.clear();
  for (const auto& [number, tried] : TriedPorts()) g_portsTried.push_back(tried);
  return g_portsTried;
}

std::string PortsTriedText() {
  const std::vector<PortTried>& tried = PortsTried();
  if (tried.empty()) return {};
  std::string text = ResourceText(930);
  int withoutDevice = 0;
  for (const PortTried& t : tried) {
    // A full scan tries every COM number; those that stand for no device are only counted, so
    // that the ports that exist (and why they failed) can be seen at a glance.
    if (t.noDevice && !g_requestedOnly) {
      ++withoutDevice;
      continue;
    }
    text += "\n" + PortWithDevice(t.number, t.device) + ": " + t.reason;
  }
  if (withoutDevice > 0) {
    std::string more = ResourceText(937);
    if (const auto at = more.find("%1"); at != std::string::npos) {
      more.replace(at, 2, std::to_string(withoutDevice));
    }
    text += "\n" + more;
  }
  return text;
}

int TestPortForController(const std::string& port) {
  ScanEnvironment& env = ProgramScanEnvironment();
  ProgramUi().SetScanningStatusMessage(port);
  if (port.empty()) return 0;
  if (const int result = env.PortOpenAndTest(port); result != 0) {
    NotePortTried(env, port, result);
    env.PortClose();
    return 0;
  }
  const int position = env.WhichCopyright(AcceptedFirmwareNames());
  const int kind = BoardKindForFirmware(
      position, FirmwareVersionMatters(position) ? env.FirmwareVersionFromCopyright() : "");
  if (kind == 0) {
    NotePortTried(env, port, kTestFound);
    env.PortClose();
  } else {
    TriedPorts().erase(ComNumberOf(port));
  }
  return kind;
}

namespace {

// Connecting talks to the board at length (reset, queries, lamps, switch check); a board that
// stops answering there raises an error with no window event around it to catch it. The operator
// gets the error report, the port is let go, and the splash offers Retry, as for a board that was
// not found.
bool ConnectOrReport(ScanEnvironment& env, int kind) {
  std::optional<KovaError> error;
  try {
    env.ControllerConnected(kind);
    return true;
  } catch (const KovaError& e) {
    error = e;
  } catch (const std::exception& e) {
    error = KovaError(ErrorNumberForCode(0), ExeNameUpper, e.what());
  }
  LogLine("Connecting to the board failed: error " + std::to_string(error->number()) + " from " +
          error->source());
  const std::string title = Params().ComPortTitle + ExeNameUpper;
  SetMachine(nullptr);
  MainWindowUi().StopTimer();
  MainWindowUi().Hide();
  env.PortClose();
  ProgramUi().ShowSplash();
  ShowErrorReport(title, *error);
  return false;
}

}  // namespace

void ScanForController() {
  ScanEnvironment& env = ProgramScanEnvironment();
  struct ScanScope {
    ScanEnvironment& env;
    explicit ScanScope(ScanEnvironment& e) : env(e) { env.BeginScan(); }
    ~ScanScope() { env.EndScan(); }
  } scope(env);
  ParameterSet& p = Params();
  RunState = kRunStateRunning;
  TriedPorts().clear();
  g_requestedOnly = p.ReqComPort != 0;
  ProgramUi().ShowPortsTried({});
  ProgramUi().SetRetryOrAbortCaption(0);
  BoardsFound = 0;
  bool stopped = false;
  // Boards already handed to an instance in pass 0. Pass 1 leaves them alone: that instance is
  // opening the port right now, and a second instance on the same board would drive the same
  // machine from two programs.
  std::vector<bool> launched(256, false);
  for (int pass = 0; pass <= 1 && !stopped; ++pass) {
    for (ScanPort = pass; ScanPort <= 255; ++ScanPort) {
      int portNumber;
      bool test;
      if (ScanPort == 0) {
        portNumber = p.ReqComPort;
        test = true;
      } else if (p.ReqComPort != 0) {
        break;  // an instance with a requested port tests no other port
      } else {
        portNumber = ScanPort;
        test = pass == 1 ? !launched[portNumber] : env.StartupLogExists(portNumber);
      }
      p.ComPort = "COM" + std::to_string(portNumber);
      p.ComPortTitle = p.ComPort + ": ";
      const int kind = test ? TestPortForController(p.ComPort) : 0;
      if (kind != 0) {
        ++BoardsFound;
        if (p.ReqComPort != 0) {
          if (ConnectOrReport(env, kind)) return;
          // The connection failed: the board is not counted, so this instance stays on its
          // splash with Retry instead of ending as a launching instance would.
          --BoardsFound;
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
          --BoardsFound;
          ShowErrorReport(p.ComPortTitle + ExeNameUpper, error);
        }
      }
      Windows().DispatchPendingMessages(true);
      if (RunState != kRunStateRunning) {
        stopped = true;
        break;
      }
    }
  }
  p.ComPort.clear();
  p.ComPortTitle.clear();
  ProgramUi().SetScanningStatusMessage("");
  if (BoardsFound == 0) {
    ProgramUi().ShowPortsTried(PortsTriedText());
  }
  ProgramUi().SetRetryOrAbortCaption(1);
  RunState = kRunStateIdle;
  if (BoardsFound > 0) env.EndLaunchingInstance();
}

void RetryOrAbortScan() {
  if (RunState == kRunStateIdle) {
    ScanForController();
  } else {
    RunState = kRunStateAborting;
  }
}

}  // namespace kova3
