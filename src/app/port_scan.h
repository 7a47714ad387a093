// Finding the controller at start-up: the two-pass scan of COM0..COM255, the test of one port
// against the accepted firmware list, and the Retry/Abort button of the splash window.
//
// An instance started with REQCOMPORT=n tests only COMn and connects to it. The launching instance
// (no requested port) starts one new instance per accepted board it finds and then ends.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/accepted_firmware.h"

namespace kova3 {

// What the scan needs from the rest of the program. The instance's own environment reaches its
// transport, its data directory, the process launcher, its connection step and ExitProgram; tests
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
  // The requested port holds an accepted controller of that board kind.
  virtual void ControllerConnected(int boardKind) = 0;
  // The launching instance has started its instances: the program ends.
  virtual void EndLaunchingInstance() = 0;
  // Around a whole scan, so that the port table (ports.cfg) is read once for all its ports.
  virtual void BeginScan() {}
  virtual void EndScan() {}
  // After PortOpenAndTest: the device the port stands for ("" when the number names none) and
  // the system's error number of an open that failed (0 when it opened).
  virtual std::string LastOpenDevice() { return {}; }
  virtual int LastOpenError() { return 0; }
};

// A port the last scan tested without finding an accepted controller, and why.
struct PortTried {
  int number = 0;      // the COM number
  std::string device;  // the device it stands for; "" when it names none
  std::string reason;  // in the operator's words (port_reasons.h)
  int openError = 0;   // the system's error number when it could not be opened
  bool noDevice = false;
};

class Instance;

// The scan of one instance: which environment it tests ports in, how far it came and what it
// found.
class PortScan {
 public:
  explicit PortScan(Instance& instance);
  ~PortScan();
  PortScan(const PortScan&) = delete;
  PortScan& operator=(const PortScan&) = delete;

  // The instance's own environment (its transport, data directory, posix_spawn, its connection
  // step and ExitProgram), or the one installed in its place (not owned; nullptr restores it).
  ScanEnvironment& Environment();
  void SetEnvironment(ScanEnvironment* environment) { installed_ = environment; }

  // The accepted controllers found by the last scan.
  int BoardsFound() const { return boardsFound_; }

  // The ports of the last scan that held no accepted controller, in COM order (a port tested in
  // both passes once, with its last result). Emptied when a scan starts.
  std::vector<PortTried> PortsTried() const;
  // What the splash shows under "FAILED TO FIND BOARD": "Ports tried:", then one line per port
  // ("COM5 (/dev/ttyUSB0): permission denied: ..."). Ports of the default mapping that merely
  // have no device are counted in one line ("250 more ports have no device") unless the scan
  // tested a requested port only; a missing device named in ports.cfg is listed.
  std::string PortsTriedText() const;

  // Tests one port: 0, or the board kind of an accepted controller (the port then stays open). A
  // port that holds none is noted in PortsTried and named in the log with its device and reason.
  int TestPortForController(const std::string& port);
  // The scan; run by Main and by Retry.
  void ScanForController();
  // The splash window's Retry/Abort button: rescans when no scan runs, otherwise asks the
  // running scan to stop after its current port.
  void RetryOrAbort();

 private:
  void NotePortTried(const std::string& port, int testResult);
  bool ConnectOrReport(int kind);

  Instance& instance_;
  std::unique_ptr<ScanEnvironment> own_;
  ScanEnvironment* installed_ = nullptr;
  // Loop counter of the scan (0..255) and the accepted controllers it found.
  int scanPort_ = 0;
  int boardsFound_ = 0;
  std::map<int, PortTried> tried_;
  bool requestedOnly_ = false;
};

}  // namespace kova3
