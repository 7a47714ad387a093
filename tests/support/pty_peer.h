// A scripted peer on the far end of a pseudo-terminal: the program opens the pty's slave side as
// its serial line (through ports.cfg, COMn=<slave path>), and the peer plays the board on the
// master side from its own thread. A script of steps runs in order (expect these bytes, send those,
// hang up); standing answers reply whenever a trigger arrives, optionally by line speed (the peer
// reads the speed the program set on the line).
//
//   kova3::testing::TempDataDir data;            // sets KOVA3_DATA_DIR for the test
//   kova3::testing::PtyPeer peer;
//   data.MapPort(5, peer.SlavePath());            // COM5=/dev/pts/N
//   peer.Reply("0{}-12?", "X,-12\r\nKL4MMillrun 3.09\r\n*");
//   ... com.PortOpen("COM5") ...
//   EXPECT_TRUE(peer.WaitScriptDone(2000)) << peer.Failure();
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kova3::testing {

class PtyPeer {
 public:
  PtyPeer();
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  // The device the program opens (/dev/pts/N).
  const std::string& SlavePath() const { return slave_path_; }

  // --- script steps, run in order
  // Waits until the next bytes received are exactly `bytes` (bytes received before the step
  // started and not yet consumed by an Expect count). A mismatch stops the script (Failure()).
  PtyPeer& Expect(std::string bytes);
  PtyPeer& Send(std::string bytes);
  PtyPeer& Reply(std::string expect, std::string reply);
  // Waits until `count` more bytes have arrived and consumes them without checking.
  PtyPeer& Skip(std::size_t count);
  // Closes the master side: the program's line hangs up (EIO on its next read or write).
  PtyPeer& HangUp();

  // --- standing answers, checked on every arrival
  // Whenever `trigger` has arrived (since the last answer to it), sends responder(line speed).
  void Answer(std::string trigger, std::function<std::string(int baud)> responder);
  // A modem in command mode: every byte received is sent straight back.
  void EchoAll(bool on);

  // True when every script step has run (false after timeout_ms or a mismatch).
  bool WaitScriptDone(int timeout_ms);
  std::string Failure() const;
  // Every byte received since the start (or the last ClearReceived).
  std::string Received() const;
  void ClearReceived();
  // Waits until at least n bytes have been received in total.
  bool WaitReceived(std::size_t n, int timeout_ms);
  // The input speed set on the line, in baud (0 when unknown).
  int LineSpeed() const;

 private:
  struct Step {
    enum Kind { kExpect, kSend, kSkip, kHangUp } kind;
    std::string bytes;
    std::size_t count = 0;
  };
  struct Standing {
    std::string trigger;
    std::function<std::string(int)> responder;
    std::size_t scanned = 0;
  };

  void Run();
  void ProcessLocked();  // with mutex_ held
  void WriteAll(const std::string& bytes);
  void AddStep(Step step);

  int master_ = -1;
  int slave_ = -1;  // kept open so the line outlives the program's closes and shows its speed
  std::string slave_path_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Step> steps_;
  std::size_t next_step_ = 0;
  std::string received_;
  std::size_t consumed_ = 0;
  std::vector<Standing> standing_;
  bool echo_ = false;
  std::string failure_;
  bool stop_ = false;
  bool hung_up_ = false;
  std::thread thread_;
};

// A data directory for one test: a fresh temporary folder named by KOVA3_DATA_DIR while the object
// lives, with helpers to write ports.cfg.
class TempDataDir {
 public:
  TempDataDir();
  ~TempDataDir();
  const std::string& Path() const { return path_; }
  // Adds COMn=device to ports.cfg (device may be empty: the number is then never opened).
  void MapPort(int com, const std::string& device);
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  void WritePortsConfig();
  std::string path_;
  std::string old_value_;
  bool had_old_ = false;
  std::map<int, std::string> ports_;
};

// Reads a whole file as bytes ("" when missing).
std::string ReadFileBytes(const std::string& path);

}  // namespace kova3::testing
