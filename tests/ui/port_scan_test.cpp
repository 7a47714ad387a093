// The port scan against a fake environment: which ports are tested in which order, the firmware
// rule, the requested-port instance, the launching instance and the splash's Abort.
#include "app/port_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/instance.h"
#include "app/instance_launch.h"
#include "app/program_windows.h"
#include "common/error.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "run/run_state.h"
#include "support/fake_window_system.h"

namespace kova3 {
namespace {

// A fake board as the scan sees it: the firmware name that WhichCopyright looks up in the accepted
// list, and the version that firmware reports.
struct Board {
  std::string firmware;  // position in the list is looked up from this name
  std::string version;
};

// Stands in for both the serial environment and the program's windows, registering itself with the
// instance's scanner and UI on construction; most calls are recorded in public fields that tests
// fill beforehand and inspect afterwards.
class FakeScan : public ScanEnvironment, public ProgramWindows {
 public:
  explicit FakeScan(Instance& instance) {
    instance.Scan().SetEnvironment(this);
    instance.SetProgramUi(this);
  }

  // ScanEnvironment
  int PortOpenAndTest(const std::string& port) override {
    // Returns 1 when the port cannot be opened, either because openErrors names it or because
    // otherPortsHaveNoDevice is set and the port has no board and no device; the errno then comes
    // from openErrors or is ENODEV. An opened port returns 0 with a board behind it and 2 without
    // one.
    tested.push_back(port);
    open = port;
    // The hook runs before the result is decided, so a test can queue an operator action while
    // this port is being tested.
    if (onTest) onTest(port);
    lastDevice = devices.count(port) != 0 ? devices.at(port) : "";
    lastError = 0;
    if (openErrors.count(port) != 0 ||
        (boards.count(port) == 0 && otherPortsHaveNoDevice && devices.count(port) == 0)) {
      lastError = openErrors.count(port) != 0 ? openErrors.at(port) : ENODEV;
      return 1;
    }
    return boards.count(port) != 0 ? 0 : 2;
  }
  std::string LastOpenDevice() override { return lastDevice; }
  int LastOpenError() override { return lastError; }
  // Checks the exact accepted list the scan passes, then gives the open board's 1-based position
  // in it, or 0 for firmware not listed.
  int WhichCopyright(const std::string& list) override {
    EXPECT_EQ(list, "KL4MMillrunHalvex KL4MMillrun TZ2K20MillrunHalvex");
    const std::string& fw = boards.at(open).firmware;
    if (fw == "KL4MMillrunHalvex") return 1;
    if (fw == "KL4MMillrun") return 2;
    if (fw == "TZ2K20MillrunHalvex") return 3;
    return 0;
  }
  std::string FirmwareVersionFromCopyright() override { return boards.at(open).version; }
  // Records which port was closed; a connected board's port is expected never to appear here.
  void PortClose() override {
    closes.push_back(open);
    open.clear();
  }
  bool StartupLogExists(int port) override { return logs.count(port) != 0; }
  // Throws before recording, so an unstartable port never shows in started.
  void StartInstance(int port) override {
    if (unstartable.count(port) != 0) {
      throw KovaError(53, "KOVA3", "No such file or directory (/opt/kova3/bin/kova3)");
    }
    started.push_back(port);
  }
  // Records kind and port before any throw, so a failed connection still leaves connectedKind set.
  void ControllerConnected(int kind) override {
    connectedKind = kind;
    connectedPort = open;
    if (connectError) throw *connectError;
  }
  void EndLaunchingInstance() override { ++ended; }

  // ProgramWindows
  void ShowSplash() override {}
  void CloseSplash() override {}
  void SetScanningStatusMessage(const std::string& port) override { status.push_back(port); }
  void SetRetryOrAbortCaption(int flag) override { captions.push_back(flag); }
  void ShowPortsTried(const std::string& text) override { portsTried.push_back(text); }
  void LoadMainWindow() override {}
  void SelectModel() override {}
  void EndProgram(int) override {}

  std::map<std::string, Board> boards;
  std::map<std::string, std::string> devices;  // the device each port stands for
  std::map<std::string, int> openErrors;       // ports that cannot be opened, and the errno
  bool otherPortsHaveNoDevice = false;         // ports named nowhere else cannot be opened
  std::string lastDevice;
  int lastError = 0;
  std::vector<std::string> portsTried;
  // Ports with a startup log, keyed by number; a launching scan visits these first.
  std::map<int, bool> logs;
  std::set<int> unstartable;  // ports whose instance cannot be started
  std::vector<std::string> tested, closes, status;
  std::vector<int> captions, started;
  std::string open;
  int connectedKind = 0;
  std::string connectedPort;
  int ended = 0;
  std::function<void(const std::string&)> onTest;
  // When set, ControllerConnected throws it after recording, as a board that identified itself and
  // then stopped answering.
  std::optional<KovaError> connectError;
};

// scan is declared after instance, so it registers with a fully built instance; the window system
// is attached in SetUp.
class PortScanTest : public ::testing::Test {
 protected:
  void SetUp() override { instance.SetWindowSystem(&ws); }
  testing::FakeWindowSystem ws;
  Instance instance;  // named "KOVA3", showing its boxes in ws
  Dictionaries& texts_ = instance.Texts();
  ParameterSet& Params() { return instance.Params(); }
  FakeScan scan{instance};
};

// Builds the names COMfrom to COMto, both ends included.
std::vector<std::string> Ports(int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back("COM" + std::to_string(i));
  return v;
}

// Position 1 accepts any version as kind 1 and position 3 any version as kind 2. Position 2
// accepts only the exact strings 2.10 to 2.14, and rejects near misses such as "2.1", "2.15", a
// leading space or an empty version. Positions outside 1 to 3 give 0.
TEST(BoardKindForFirmware, AcceptsTheListedFirmwaresAndOnlyTheFivePlainVersions) {
  struct Case {
    int position;
    std::string version;
    int kind;
  } cases[] = {{1, "", 1},     {1, "9.99", 1},  {2, "2.10", 1}, {2, "2.11", 1}, {2, "2.12", 1},
               {2, "2.13", 1}, {2, "2.14", 1},  {2, "2.15", 0}, {2, "2.1", 0},  {2, "2.09", 0},
               {2, "5.20", 0}, {2, " 2.12", 0}, {2, "", 0},     {3, "", 2},     {3, "1.0", 2},
               {0, "2.12", 0}, {4, "2.12", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(BoardKindForFirmware(c.position, c.version), c.kind)
        << "position " << c.position << " version '" << c.version << "'";
  }
}

// With no requested port, pass 0 tests COM0 and then the logged ports in ascending order. Pass 1
// tests COM1 to COM255, skipping ports that already have an instance. Instances start in discovery
// order, 7 from pass 0 before 3. The launcher connects nothing itself and ends once, leaving no
// port and an idle run.
TEST_F(PortScanTest, LaunchingScanVisitsLoggedPortsFirstThenTheOthersAndStartsOneInstancePerBoard) {
  scan.boards["COM3"] = {"KL4MMillrun", "2.12"};
  scan.boards["COM7"] = {"TZ2K20MillrunHalvex", "1.3"};
  scan.logs[7] = true;
  scan.logs[12] = true;
  instance.Scan().ScanForController();

  std::vector<std::string> expected = {"COM0", "COM7", "COM12"};
  std::vector<std::string> all = Ports(1, 255);
  // Index 6 of the COM1 to COM255 list is COM7.
  all.erase(all.begin() + 6);  // COM7 has its instance from pass 0 already
  expected.insert(expected.end(), all.begin(), all.end());
  EXPECT_EQ(scan.tested, expected);
  EXPECT_EQ(scan.started, (std::vector<int>{7, 3}));
  EXPECT_EQ(instance.Scan().BoardsFound(), 2);
  EXPECT_EQ(scan.ended, 1);
  EXPECT_EQ(scan.connectedKind, 0);
  EXPECT_EQ(scan.captions, (std::vector<int>{0, 1}));
  EXPECT_EQ(scan.status.back(), "");
  EXPECT_EQ(Params().ComPort, "");
  EXPECT_EQ(Params().ComPortTitle, "");
  EXPECT_EQ(instance.Run().runState, kRunStateIdle);
}

// A logged port with no board is not skipped later: COM5 is tested in pass 0 right after COM0, and
// again in pass 1, which starts at COM1.
TEST_F(PortScanTest, LoggedPortWithoutBoardIsTestedAgainInPassOne) {
  scan.logs[5] = true;
  instance.Scan().ScanForController();
  ASSERT_GE(scan.tested.size(), 3u);
  EXPECT_EQ(scan.tested[1], "COM5");
  EXPECT_EQ(scan.tested[2], "COM1");
  EXPECT_EQ(std::count(scan.tested.begin(), scan.tested.end(), "COM5"), 2);
  EXPECT_EQ(scan.ended, 0) << "nothing found: the splash waits for Retry or Exit";
}

// A requested port skips both passes. Firmware at position 1 gives kind 1, and the port stays open
// and becomes the instance's port and title.
TEST_F(PortScanTest, RequestedPortIsTheOnlyPortTestedAndConnectsWithItsBoardKind) {
  Params().ReqComPort = 4;
  scan.boards["COM4"] = {"KL4MMillrunHalvex", "3.0"};
  instance.Scan().ScanForController();
  EXPECT_EQ(scan.tested, (std::vector<std::string>{"COM4"}));
  EXPECT_EQ(scan.connectedKind, 1);
  EXPECT_EQ(scan.connectedPort, "COM4");
  EXPECT_TRUE(scan.closes.empty()) << "the found port stays open for the driver";
  EXPECT_EQ(Params().ComPort, "COM4");
  EXPECT_EQ(Params().ComPortTitle, "COM4: ");
  EXPECT_EQ(scan.ended, 0);
  EXPECT_EQ(instance.Run().runState, kRunStateRunning) << "left as it was when the board was found";
}

// With no board on the requested port, the scan ends after one test, the status clears and the
// caption turns to 1; RetryOrAbort then repeats the same single test.
TEST_F(PortScanTest, RequestedPortWithoutBoardFailsAfterOneTestAndRetryTestsItAgain) {
  Params().ReqComPort = 4;
  instance.Scan().ScanForController();
  EXPECT_EQ(scan.tested, (std::vector<std::string>{"COM4"}));
  EXPECT_EQ(scan.status, (std::vector<std::string>{"COM4", ""}));
  EXPECT_EQ(scan.captions, (std::vector<int>{0, 1}));
  EXPECT_EQ(scan.ended, 0);
  EXPECT_EQ(instance.Run().runState, kRunStateIdle);

  instance.Scan().RetryOrAbort();
  EXPECT_EQ(scan.tested, (std::vector<std::string>{"COM4", "COM4"}));
  EXPECT_EQ(scan.captions, (std::vector<int>{0, 1, 0, 1}));
}

// The error thrown while connecting shows in one box titled with the port, the port is closed and
// no board counts as found. Once the error is cleared, Retry connects with kind 1 and raises no
// new box.
TEST_F(PortScanTest, ABoardThatFailsWhileConnectingIsReportedAndRetryTriesAgain) {
  // The board answered its identification, then stopped answering during the connection.
  Params().ReqComPort = 4;
  scan.boards["COM4"] = {"KL4MMillrun", "2.12"};
  scan.connectError =
      KovaError(ErrorNumberForCode(4), "CorvaneCom.ReadToDone",
                "Error 4 reported by CorvaneCom.ReadToDone\r\nFailed to synchronize");
  instance.Scan().ScanForController();
  ASSERT_EQ(ws.boxes.size(), 1u);
  EXPECT_EQ(ws.boxes[0].title, "COM4: " + instance.ExeNameUpper());
  EXPECT_NE(ws.boxes[0].text.find(" CorvaneCom.ReadToDone\r\n"), std::string::npos);
  EXPECT_EQ(scan.closes, (std::vector<std::string>{"COM4"}));
  EXPECT_EQ(scan.status.back(), "");   // FAILED TO FIND BOARD
  EXPECT_EQ(scan.captions.back(), 1);  // Retry
  EXPECT_EQ(instance.Run().runState, kRunStateIdle);
  EXPECT_EQ(scan.ended, 0) << "the instance stays on its splash for Retry; it launched nothing";
  EXPECT_EQ(instance.Scan().BoardsFound(), 0) << "the board that failed is not connected";

  scan.connectError.reset();
  instance.Scan().RetryOrAbort();
  EXPECT_EQ(scan.tested, (std::vector<std::string>{"COM4", "COM4"}));
  EXPECT_EQ(scan.connectedKind, 1);
  EXPECT_EQ(ws.boxes.size(), 1u);
  EXPECT_EQ(scan.ended, 0);
}

// Each failed start gets its own box, titled with its port and showing error 53, its hex form 35,
// the source and the description. With nothing started the launcher stays for Retry; after that,
// one successful start, COM3, ends it even though COM7 fails again.
TEST_F(PortScanTest, AnInstanceThatCannotBeStartedIsReportedAndItsBoardDoesNotCount) {
  texts_.BuildEnglishDictionary();
  scan.boards["COM3"] = {"KL4MMillrun", "2.12"};
  scan.boards["COM7"] = {"TZ2K20MillrunHalvex", ""};
  scan.unstartable = {3, 7};
  instance.Scan().ScanForController();
  ASSERT_EQ(ws.boxes.size(), 2u);
  EXPECT_EQ(ws.boxes[0].title, "COM3: " + instance.ExeNameUpper());
  EXPECT_EQ(ws.boxes[0].text,
            "COM3: " + instance.ExeNameUpper() +
                "\r\nError 53\r\n...Hex error code = 35\r\n...Source = KOVA3\r\n"
                "...Description = No such file or directory (/opt/kova3/bin/kova3)");
  EXPECT_EQ(ws.boxes[1].title, "COM7: " + instance.ExeNameUpper());
  // Nothing was started: the launcher waits on its splash for Retry or Exit.
  EXPECT_EQ(instance.Scan().BoardsFound(), 0);
  EXPECT_EQ(scan.ended, 0);
  EXPECT_EQ(scan.captions.back(), 1);

  // One board that starts is enough for the launcher to end.
  ws.boxes.clear();
  scan.unstartable = {7};
  instance.Scan().RetryOrAbort();
  EXPECT_EQ(scan.started, std::vector<int>{3});
  EXPECT_EQ(ws.boxes.size(), 1u);
  EXPECT_EQ(scan.ended, 1);
}

// All three boards are rejected: 2.15 and 2.1 fall outside the accepted versions, and
// KL4MFifoMillstep is not in the list. Each time the port is closed and nothing connects.
TEST_F(PortScanTest, RejectedFirmwareClosesItsPortAndCountsAsNoBoard) {
  for (const Board& b : {Board{"KL4MMillrun", "2.15"}, Board{"KL4MMillrun", "2.1"},
                         Board{"KL4MFifoMillstep", "1.0"}}) {
    scan.tested.clear();
    scan.closes.clear();
    Params().ReqComPort = 6;
    scan.boards["COM6"] = b;
    instance.Scan().ScanForController();
    EXPECT_EQ(scan.connectedKind, 0) << b.firmware << " " << b.version;
    EXPECT_EQ(scan.closes, (std::vector<std::string>{"COM6"}));
  }
}

// otherPortsHaveNoDevice makes every unnamed port fail with ENODEV. The list names five ports,
// COM1, COM2, COM3, COM33 and COM50, and sums the rest: 255 minus 5 gives 250, with COM40 among
// them. The log gives a port its own line with the system error number and text.
TEST_F(PortScanTest, FailedScanListsEachPortTriedWithItsDeviceAndTheReasonAndLogsTheSystemError) {
  texts_.BuildEnglishDictionary();
  std::vector<std::string> log;
  instance.SetLogObserver([&log](const std::string& line) { log.push_back(line); });
  scan.otherPortsHaveNoDevice = true;
  scan.devices = {{"COM1", "/dev/ttyS0"},
                  {"COM2", "/dev/ttyS1"},
                  {"COM3", "/dev/ttyS2"},
                  {"COM33", "/dev/ttyUSB0"},
                  {"COM40", "/dev/ttyUSB7"},  // the default mapping's device, not plugged in
                  {"COM50", "/dev/serial/by-id/usb-adapter-port0"}};  // from ports.cfg, unplugged
  scan.openErrors = {{"COM1", EACCES}, {"COM2", EBUSY}, {"COM40", ENOENT}, {"COM50", ENOENT}};
  scan.boards["COM3"] = {"SomeOtherFirmware", "1.0"};
  instance.Scan().ScanForController();
  instance.SetLogObserver(nullptr);

  ASSERT_EQ(scan.portsTried.size(), 2u);
  EXPECT_EQ(scan.portsTried[0], "") << "a new scan hides the list of the last one";
  EXPECT_EQ(scan.portsTried[1],
            "Ports tried:\n"
            "COM1 (/dev/ttyS0): permission denied: add yourself to the dialout group\n"
            "COM2 (/dev/ttyS1): busy: another program is using it\n"
            "COM3 (/dev/ttyS2): not a known firmware\n"
            "COM33 (/dev/ttyUSB0): no answer\n"
            "COM50 (/dev/serial/by-id/usb-adapter-port0): no such device\n"
            "250 more ports have no device");
  auto logged = [&log](const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  };
  EXPECT_TRUE(
      logged("No controller on COM1 (/dev/ttyS0): permission denied: add yourself to the "
             "dialout group (system error 13: Permission denied)"));
  EXPECT_TRUE(
      logged("No controller on COM40 (/dev/ttyUSB7): no such device (system error 2: No "
             "such file or directory)"));
  // A port that opened but gave no answer has no system error to log.
  EXPECT_TRUE(logged("No controller on COM33 (/dev/ttyUSB0): no answer"));
  // A port with no device has no device name in parentheses.
  EXPECT_TRUE(logged("No controller on COM200: no such device (system error 19: No such device)"));
  EXPECT_EQ(instance.Scan().PortsTried().size(), 255u) << "COM0 (no port requested) is not a port";

  // A requested port is named even when it has no device; a found board leaves no list.
  Params().ReqComPort = 6;
  scan.portsTried.clear();
  instance.Scan().ScanForController();
  EXPECT_EQ(scan.portsTried.back(), "Ports tried:\nCOM6: no such device");
  scan.boards["COM6"] = {"KL4MMillrunHalvex", "3.0"};
  scan.portsTried.clear();
  instance.Scan().ScanForController();
  EXPECT_EQ(scan.portsTried, std::vector<std::string>{""});
  EXPECT_TRUE(instance.Scan().PortsTried().empty());
}

// The queued RetryOrAbort runs in the pump after COM2's test, so COM9 is never tested, and the
// scan ends with caption 1 and an idle run.
TEST_F(PortScanTest, AbortDuringPassZeroStopsAfterTheCurrentPort) {
  scan.logs[2] = true;
  scan.logs[9] = true;
  // The operator presses Abort while COM2 is being tested: the click is handled in the pump
  // after that port.
  scan.onTest = [this](const std::string& port) {
    if (port == "COM2") ws.pending.push_back([this] { instance.Scan().RetryOrAbort(); });
  };
  instance.Scan().ScanForController();
  EXPECT_EQ(scan.tested, (std::vector<std::string>{"COM0", "COM2"}));
  EXPECT_EQ(scan.captions, (std::vector<int>{0, 1}));
  EXPECT_EQ(scan.status.back(), "");
  EXPECT_EQ(instance.Run().runState, kRunStateIdle);
}

// The requested port always comes first. Any REQCOMPORT assignment among the launcher's own words
// is dropped whatever its case or the spacing around the name, while a word whose name is
// something else, such as X=REQCOMPORT=1, is kept.
TEST(InstanceArguments, RequestedPortFirstThenTheLaunchersOwnWordsWithoutItsOwnRequestedPort) {
  EXPECT_EQ(InstanceArguments(3, {"SD=5", "LOGFILE=run.log"}),
            (std::vector<std::string>{"REQCOMPORT=3", "SD=5", "LOGFILE=run.log"}));
  EXPECT_EQ(InstanceArguments(7, {}), (std::vector<std::string>{"REQCOMPORT=7"}));
  // A launcher started with REQCOMPORT=0 must not hand it on: coming last it would win, and the
  // new instance would scan and launch again without end.
  EXPECT_EQ(InstanceArguments(7, {"REQCOMPORT=0", "reqcomport =0", "X=REQCOMPORT=1", "A"}),
            (std::vector<std::string>{"REQCOMPORT=7", "X=REQCOMPORT=1", "A"}));
}

}  // namespace
}  // namespace kova3
