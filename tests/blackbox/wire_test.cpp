// The program as a black box on the wire: kova3 started offscreen with REQCOMPORT=5 against a
// scripted four-axis board of our own on a pty, runs started from the machine's switches. Every
// byte it sends is compared with golden streams derived from the program's rules by
// golden/derive_golden.py (not recorded from the program), and the files it saves are compared
// with hand-written expectations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/text_encoding.h"
#include "scripted_board.h"

extern char** environ;

namespace kova3::blackbox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Action = BoardEvent::Action;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Golden(const std::string& name) {
  std::ifstream in(fs::path(KOVA3_GOLDEN_DIR) / (name + ".txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "*E" stands for a blinking lamp word: the time of day decides whether it is 0 or the word.
bool Same(const std::string& expected, const std::string& got) {
  if (expected == "*E") return !got.empty() && got.back() == 'E';
  return expected == got;
}

bool IsPoll(const std::string& t) {
  return t == "L" || t == "6?" || t == "7?" || t == "i";
}

std::vector<std::string> WithoutPolls(const std::vector<std::string>& tokens) {
  std::vector<std::string> out;
  for (const auto& t : tokens)
    if (!IsPoll(t)) out.push_back(t);
  return out;
}

std::string Join(const std::vector<std::string>& v, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to && i < v.size(); ++i) s += (i > from ? " " : "") + v[i];
  return s;
}

// One instance of the program with its own data directory and board.
class Session {
 public:
  explicit Session(std::vector<BoardEvent> events) {
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("kova3-blackbox-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    std::ofstream(dir_ / "data" / "ports.cfg") << "COM5=" << (dir_ / "com5").string() << "\r\n";
    board_ = std::make_unique<ScriptedBoard>(dir_ / "com5", std::move(events));
  }
  ~Session() {
    Stop();
    board_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void Start() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string v = *e;
      if (v.rfind("KOVA3_DATA_DIR=", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0)
        env.push_back(v);
    }
    env.push_back("KOVA3_DATA_DIR=" + (dir_ / "data").string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<std::string> args = {KOVA3_PROGRAM, "REQCOMPORT=5", "MODEL=TestModel",
                                     "LOGFILE=run.log"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&pid_, KOVA3_PROGRAM, &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
  }

  // Waits (a generous hang guard, not a timing check) until the board has answered count tokens
  // and the program has gone on to `more` further tokens, then ends the program.
  bool RunUntil(std::size_t count, std::size_t more = 8) {
    const auto end = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < end) {
      if (board_->Tokens().size() >= count + more) break;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    const bool done = board_->Tokens().size() >= count + more;
    Stop();
    return done;
  }

  // Waits until the program has ended or limit has passed; true when it ended by a signal.
  bool EndedBySignal(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFSIGNALED(status);
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::vector<std::string> Tokens() const { return board_->Tokens(); }
  fs::path Data() const { return dir_ / "data"; }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(25ms);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  fs::path dir_;
  std::unique_ptr<ScriptedBoard> board_;
  pid_t pid_ = -1;
};

// START pulled low at the second lit main-window poll, released at the run's reset.
std::vector<BoardEvent> StartRunEvents(int sw = kStart) {
  return {{"9E", 2, Action::kPress, sw}, {"!", 2, Action::kRelease, sw}};
}

// Runs a session and compares its whole stream with a golden stream; after the golden end only
// main-window polls ("9E" "L" "6?" "7?") may follow.
void ExpectGoldenStream(const std::string& golden, std::vector<BoardEvent> events,
                        std::vector<std::string>* tokensOut = nullptr, fs::path* dataOut = nullptr,
                        Session** keep = nullptr) {
  const std::vector<std::string> expected = Golden(golden);
  ASSERT_FALSE(expected.empty()) << golden;
  auto session = std::make_unique<Session>(std::move(events));
  session->Start();
  const bool complete = session->RunUntil(expected.size());
  const std::vector<std::string> got = session->Tokens();
  for (std::size_t i = 0; i < expected.size() && i < got.size(); ++i) {
    if (!Same(expected[i], got[i])) {
      ADD_FAILURE() << golden << ": token " << i << " expected '" << expected[i] << "', got '"
                    << got[i] << "'\n  expected: " << Join(expected, i < 6 ? 0 : i - 6, i + 6)
                    << "\n  got:      " << Join(got, i < 6 ? 0 : i - 6, i + 6);
      return;
    }
  }
  ASSERT_TRUE(complete) << golden << ": the program stopped talking after " << got.size() << " of "
                        << expected.size() << " tokens";
  const std::vector<std::string> tick = {"9E", "L", "6?", "7?"};
  for (std::size_t i = expected.size(); i + tick.size() <= got.size(); i += tick.size()) {
    ASSERT_EQ(std::vector<std::string>(got.begin() + static_cast<long>(i),
                                       got.begin() + static_cast<long>(i + tick.size())),
              tick)
        << golden << ": after the return to the main window, at token " << i;
  }
  if (tokensOut) *tokensOut = got;
  if (dataOut) *dataOut = session->Data();
  if (keep) *keep = session.release();
}

TEST(BlackBoxWire, DefaultFullRunFromTheStartSwitchIsSentByteForByte) {
  std::vector<std::string> got;
  Session* session = nullptr;
  fs::path data;
  ExpectGoldenStream("default_run", StartRunEvents(), &got, &data, &session);
  std::unique_ptr<Session> owner(session);
  ASSERT_NE(session, nullptr);

  // The hand-derived first moves, polls left out: zA = 6 x 3.14159265358979 x 10.78125 x 16
  // = 3251.548 micro steps, so the first line is (3252, -3252) at the fastest-motor rate
  // round(387 x 10 / sqrt 2) = 2737, split in two segments of 1626; the second line is
  // (B, -C) = (307.04, -736.89) -> (307, -737) at round(736.89 x 3270 / 798.3) = 3018.
  // Deltas: word = (d AND 4095) OR 0x8000 OR axis x 8192, high byte first.
  const std::vector<std::string> moves = WithoutPolls(got);
  const std::vector<std::string> firstWrap = {"22E",    "-2737R",  "<a6 5a>", "<c9 a6>",
                                              "G",      "<a6 5a>", "<c9 a6>", "G",
                                              "-3018R", "<a1 33>", "<cd 1f>", "G"};
  auto at = std::search(moves.begin(), moves.end(), firstWrap.begin(), firstWrap.end());
  EXPECT_NE(at, moves.end()) << "first wrap of layer 1 not found as derived by hand";

  // Stop sequence after the last line (rate 3018): turn-off distance (3018 - 80) x (80 + 3018) /
  // (8000 x 2) = 568.88, half of it 284 per move after a 10-step move, all at -80.
  const std::vector<std::string> stop = {
      "-80R",    "<a0 0a>", "<cf f6>", "G",   "-80R", "<a1 1c>", "<ce e4>", "G", "-80R",
      "<a1 1c>", "<ce e4>", "G",       "16E", "q",    "q",       "21E",     "Q", "!",
      "-12?",    "2M",      "-17?",    "0E",  "255F", "0E",      "0E"};
  EXPECT_NE(std::search(moves.begin(), moves.end(), stop.begin(), stop.end()), moves.end())
      << "stop sequence not found as derived by hand";

  // The parameter file saved at the start of the run (and again on the return), machine block
  // then shell block, CR LF, no WA= line for the default wheel angle.
  EXPECT_EQ(
      ReadFile(data / "C5.KOVA3.cfg"),
      "AutoCloseRunWindow=1\r\nComPort=COM5\r\nCHAININTERVALTECHNIQUE=1\r\nDSU=0\r\n"
      "LastFileLoaded=\r\nModel=TestModel\r\nMSPS=16\r\nSSR=5\r\nRR=500\r\nResourceFile=\r\n"
      "WheelDiameter=4\r\nMotorCurrentMA=1000\r\nASAPL=10\r\nBLC=2\r\nBRIP=10\r\n"
      "DSF=10.78125\r\nMISP=26.2\r\nMRC=12\r\nMRFL=387\r\nMRSI=387\r\nMRSL=327\r\nPAVP=10\r\n"
      "PD=10.59\r\nSD=6\r\nTARC=3\r\nTARFL=238\r\nTASIP=6.23529\r\nTARSL=179\r\nTASP=87.65\r\n"
      "TLC=6\r\nTRI=100\r\nTRS=10\r\nTS=2.4\r\nLayerPattern=0\r\n");

  // The run log (UTF-16LE) shows the first move's bytes as queued, sent and received.
  const std::string log = Utf16ToUtf8(LeBytesToUtf16(ReadFile(data / "C5.run.log")));
  for (const char* entry :
       {":  QUEUED:-2737R\r\n", ":  SENT:SENDING 6 BYTES OF QUEUED WRITE DATA...SENT.\r\n",
        ":  QUEUED:(0xA6)Z\r\n", ":  QUEUED:(0xC9)(0xA6)\r\n", ":  RCVD:3*\r\n",
        ":  EVENT:--->Board configuration data = <Board Type=3, SN=B4660-7, Flags=5 <P27TEXT>, "
        "MRef=2>\r\n",
        ":  EVENT:--->     Line Delta X=3252, Delta Y=-3252, Requested Rate=3870, Fastest Motor "
        "rate=2737, Real distance=3588\r\n"}) {
    EXPECT_NE(log.find(entry), std::string::npos) << entry;
  }
}

TEST(BlackBoxWire, SwitchesDuringARunPauseRestartAndAbort) {
  // PAUSE while running pauses ("q", lamps 21); START while paused restarts ("r", lamps 22).
  ExpectGoldenStream("pause_restart", {{"9E", 2, Action::kPress, kStart},
                                       {"!", 2, Action::kRelease, kStart},
                                       {"G", 5, Action::kPress, kPause},
                                       {"q", 1, Action::kRelease, kPause},
                                       {"21E", 1, Action::kPress, kStart},
                                       {"r", 1, Action::kRelease, kStart}});
  // STOP while running pauses, and the STOP bit, still latched once the board has reported the
  // pause, aborts: no slow-down moves, "16E" "q", the paused report, "Q" and the reset.
  ExpectGoldenStream("stop_switch", {{"9E", 2, Action::kPress, kStart},
                                     {"!", 2, Action::kRelease, kStart},
                                     {"G", 5, Action::kPress, kStop},
                                     {"q", 1, Action::kRelease, kStop}});
  // A latched input event aborts a running run.
  ExpectGoldenStream("latched_abort", {{"9E", 2, Action::kPress, kStart},
                                       {"!", 2, Action::kRelease, kStart},
                                       {"G", 7, Action::kLatch, 0}});
}

TEST(BlackBoxWire, BurnishSwitchRunsTheBurnishLayersAtTheRaisedRate) {
  // Two layers (BURNISHLAYERCOUNT) at RateScale x 1.1: the first line's rate is
  // round(387 x 11 / sqrt 2) = 3010.
  std::vector<std::string> got;
  ExpectGoldenStream("burnish", StartRunEvents(kBurnish), &got);
  const auto moves = WithoutPolls(got);
  EXPECT_NE(std::find(moves.begin(), moves.end(), "-3010R"), moves.end());
}

// An error raised while the program connects (here the board leaves the reset "!" of the
// connection unanswered, which the transport reports as error 4, "Failed to synchronize with
// board") must be reported and leave a running program, never abort it.
TEST(BlackBoxWire, AnErrorWhileConnectingIsReportedNotACrash) {
  Session session({{"16419?", 1, Action::kMute, 1}});
  session.Start();
  EXPECT_FALSE(session.EndedBySignal(10s));
  const std::vector<std::string> got = session.Tokens();
  EXPECT_NE(std::find(got.begin(), got.end(), "!"), got.end());
}

}  // namespace
}  // namespace kova3::blackbox
