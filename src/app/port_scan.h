// Finding the controller at start-up: the two-pass scan of COM0..COM255, the test of one port
// against the accepted firmware list, and the Retry/Abort button of the splash window.
//
// An instance started with REQCOMPORT=n tests only COMn and connects to it. The launching instance
// (no requested port) starts one new instance per accepted board it finds and then ends.
#pragma once

#include <cstdint>
#include <string>

namespace kova3 {

// The firmware names handed to the identification, in this order; the position found decides the
// driver (see BoardKindForFirmware).
inline constexpr const char* kAcceptedFirmwareList =
    "KL4MMillrunHalvex KL4MMillrun TZ2K20MillrunHalvex";

// The driver for a firmware position in kAcceptedFirmwareList (1-based, 0 = none) and, for plain
// "KL4MMillrun", its version word: 1 four-axis, 2 two-axis, 0 not accepted. Plain KL4MMillrun is
// accepted only in the versions 2.10 to 2.14, written exactly so.
int BoardKindForFirmware(int position, const std::string& version);

// What the scan needs from the rest of the program. The program's own environment reaches the one
// transport, the data directory, the process launcher, OnControllerConnected and ExitProgram; tests
// put a fake in its place.
class ScanEnvironment {
 public:
  virtual ~ScanEnvironment() = default;
  // Opens the port and asks for the controller's identification; 0 when a controller answered.
  virtual int PortOpenAndTest(const std::string& port) = 0;
  virtual int WhichCopyright(const std::string& list) = 0;
  virtual std::string FirmwareVersionFromCopyright() = 0;
  virtual void PortClose() = 0;
  // True when a start-up log of an instance for COMn exists in the data directory.
  virtual bool StartupLogExists(int port) = 0;
  // Starts a new instance of the program for COMn (the port is closed already). Raises a
  // KovaError when the process cannot be started.
  virtual void StartInstance(int port) = 0;
  // The requested port holds an accepted controller; BoardKind is set.
  virtual void ControllerConnected(int boardKind) = 0;
  // The launching instance has started its instances: the program ends.
  virtual void EndLaunchingInstance() = 0;
  // Around a whole scan, so that the port table (ports.cfg) is read once for all its ports.
  virtual void BeginScan() {}
  virtual void EndScan() {}
};

// The program's own environment (transport, data directory, posix_spawn, OnControllerConnected,
// ExitProgram).
ScanEnvironment& ProgramScanEnvironment();
// Replaces the environment (not owned); nullptr restores the program's own.
void InstallScanEnvironment(ScanEnvironment* environment);

// Loop counter of the scan (0..255) and the accepted controllers found by the last scan.
extern std::int32_t ScanPort;
extern std::int32_t BoardsFound;

// Tests one port: 0, or the BoardKind of an accepted controller (the port then stays open).
int TestPortForController(const std::string& port);
// The scan; called by Main and by Retry.
void ScanForController();
// The splash window's Retry/Abort button: rescans when no scan runs, otherwise asks the running
// scan to stop after its current port.
void RetryOrAbortScan();

}  // namespace kova3
