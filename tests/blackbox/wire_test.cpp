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
#include <string>
#include <thread>
#include <vector>

#include "common/text_encoding.h"
#include "scripted_board.h"
#include "support/file_bytes.h"

extern char** environ;

namespace kova3::blackbox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kova3::testing::ReadBytes;
using Action = BoardEvent::Action;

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

// The stream as it is compared: every byte of every command in order, except what only the board's
// speed decides. The status polls ("i", "h") are left out: the wait loop asks the board when its
// queue should have room, so how many it needs depends on time. With the switches read on every
// pass (SWITCHPOLLMS=0) a pass that only sleeps repeats the read before it; a read that repeats
// the one just before it is kept once. Moves, lamp words, pauses, restarts and stops are all kept.
std::vector<std::string> Canonical(const std::vector<std::string>& tokens) {
  std::vector<std::string> out;
  for (const std::string& t : tokens) {
    if (t == "i" || t == "h") continue;
    out.push_back(t);
    const std::size_t n = out.size();
    if (n >= 6 && out[n - 3] == "L" && std::equal(out.end() - 3, out.end(), out.end() - 6)) {
      out.resize(n - 3);
    }
  }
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
  explicit Session(std::vector<BoardEvent> events, Firmware firmware = Firmware::kFourAxis212) {
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("kova3-blackbox-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    std::ofstream(dir_ / "data" / "ports.cfg") << "COM5=" << (dir_ / "com5").string() << "\r\n";
    board_ = std::make_unique<ScriptedBoard>(dir_ / "com5", std::move(events), firmware);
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
    // The switches are read before every move, as the golden streams derive them, so that where a
    // pause or an abort falls among the moves does not depend on the speed of the machine.
    std::vector<std::string> args = {KOVA3_PROGRAM, "REQCOMPORT=5", "MODEL=TestModel",
                                     "LOGFILE=run.log", "SWITCHPOLLMS=0"};
    args.insert(args.end(), extra_args_.begin(), extra_args_.end());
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

  // Waits (a hang guard, as above) until done(tokens) holds, then ends the program.
  template <typename Done>
  bool RunUntilSeen(Done done) {
    const auto end = std::chrono::steady_clock::now() + 90s;
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < end) {
      seen = done(board_->Tokens());
      int status = 0;
      if (!seen && waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      if (!seen) std::this_thread::sleep_for(50ms);
    }
    Stop();
    return seen;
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
  void AddArgument(const std::string& arg) { extra_args_.push_back(arg); }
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
  std::vector<std::string> extra_args_;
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
  const std::vector<std::string> expected = Canonical(Golden(golden));
  ASSERT_FALSE(expected.empty()) << golden;
  auto session = std::make_unique<Session>(std::move(events));
  session->Start();
  const bool complete = session->RunUntilSeen([&](const std::vector<std::string>& tokens) {
    return Canonical(tokens).size() >= expected.size() + 8;
  });
  const std::vector<std::string> got = Canonical(session->Tokens());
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
      ReadBytes(data / "C5.KOVA3.cfg"),
      "AutoCloseRunWindow=1\r\nComPort=COM5\r\nCHAININTERVALTECHNIQUE=1\r\nDSU=0\r\n"
      "LastFileLoaded=\r\nModel=TestModel\r\nMSPS=16\r\nSSR=5\r\nRR=500\r\nResourceFile=\r\n"
      "WheelDiameter=4\r\nMotorCurrentMA=1000\r\nASAPL=10\r\nBLC=2\r\nBRIP=10\r\n"
      "DSF=10.78125\r\nMISP=26.2\r\nMRC=12\r\nMRFL=387\r\nMRSI=387\r\nMRSL=327\r\nPAVP=10\r\n"
      "PD=10.59\r\nSD=6\r\nTARC=3\r\nTARFL=238\r\nTASIP=6.23529\r\nTARSL=179\r\nTASP=87.65\r\n"
      "TLC=6\r\nTRI=100\r\nTRS=10\r\nTS=2.4\r\nLayerPattern=0\r\n");

  // The run log (UTF-16LE) shows the first move's bytes as queued, sent and received.
  const std::string log = Utf16ToUtf8(LeBytesToUtf16(ReadBytes(data / "C5.run.log")));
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

// The other boards the scan accepts, derived by hand from the rules (queue of 4 places, START
// pulled low at the second lit main-window poll and released at the run's reset, as above).

std::vector<std::string> Without(const std::vector<std::string>& tokens,
                                 const std::vector<std::string>& polls) {
  std::vector<std::string> out;
  for (const auto& t : tokens)
    if (std::find(polls.begin(), polls.end(), t) == polls.end()) out.push_back(t);
  return out;
}

void ExpectPrefix(const std::vector<std::string>& expectedTokens,
                  const std::vector<std::string>& gotTokens) {
  const std::vector<std::string> expected = Canonical(expectedTokens);
  const std::vector<std::string> got = Canonical(gotTokens);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_LT(i, got.size()) << "the program stopped talking after " << got.size() << " tokens";
    ASSERT_EQ(expected[i], got[i])
        << "token " << i << "\n  expected: " << Join(expected, i < 6 ? 0 : i - 6, i + 6)
        << "\n  got:      " << Join(got, i < 6 ? 0 : i - 6, i + 6);
  }
}

// Runs a whole default run and returns every token up to the return to the main window (the
// stop tail found without polls) plus a few main-window ticks.
std::vector<std::string> WholeRun(Firmware firmware, std::vector<BoardEvent> events,
                                  const std::vector<std::string>& polls,
                                  const std::vector<std::string>& stopTail,
                                  const std::string& tick) {
  Session session(std::move(events), firmware);
  session.Start();
  std::vector<std::string> got;
  const bool seen = session.RunUntilSeen([&](const std::vector<std::string>& tokens) {
    const auto quiet = Without(tokens, polls);
    const auto at = std::search(quiet.begin(), quiet.end(), stopTail.begin(), stopTail.end());
    if (at == quiet.end()) return false;
    got = tokens;
    // Two main-window ticks after the stop.
    return std::count(at, quiet.end(), tick) >= 2;
  });
  const auto quiet = Without(session.Tokens(), polls);
  EXPECT_TRUE(seen) << "stop sequence not seen as derived by hand; the last tokens without polls: "
                    << Join(quiet, quiet.size() > 40 ? quiet.size() - 40 : 0, quiet.size());
  return got;
}

// Two-axis "TZ2K20MillrunHalvex 1.07" (a two-axis machine, driver Millrun2D, board type 2).
// Connection: the driver identifies the board ("-12?") when created; the configuration queries
// select motor X with "1B". The reset sends the microstep size 16 / MSPS 16 = 1 before "!",
// identifies again, and sets the running current 1000 mA = 1.0 A x 1000 counts per ampere for
// both motors ("3B" "1000H"). No pulse polarities are read or set. Outputs go through the relay
// word "D": lamps 9 -> 0x4000 | 0x0800 = 18432, 22 -> 0x2000 | 0x8000 | 0x0400 = 41984,
// 21 -> 0xC400 = 50176, 16 -> 0x0400 = 1024; directions are "24576t". Switches: latched "L",
// limits query 5, switches query 6 (TTL values). Moves: relative "x" and "y" text deltas.
TEST(BlackBoxWire, TwoAxisBoardConnectionRunAndStopAsDerived) {
  const std::vector<std::string> reset = {"1!", "-12?",   "3B", "1000H", "h",
                                          "0D", "24576t", "0D", "0D",    "L"};
  const std::vector<std::string> config = {"X",      "1B", "16416?", "16418?", "16417?",
                                           "16420?", "X",  "-27?",   "16419?"};
  std::vector<std::string> expected = {"0{}-12?", "-12?"};
  expected.insert(expected.end(), config.begin(), config.end());
  expected.insert(expected.end(), reset.begin(), reset.end());
  expected.insert(expected.end(), config.begin(), config.end());
  for (const char* t : {"0D", "0D", "0D", "L", "L", "5?", "6?",                // main window shown
                        "18432D", "L", "5?", "6?", "18432D", "L", "5?", "6?",  // START seen
                        "0D", "0D"})
    expected.push_back(t);
  expected.insert(expected.end(), reset.begin(), reset.end());
  for (const char* t : {"80K", "8000P", "41984D",
                        // first line (3252, -3252) at 2737 in two segments; the reset left no
                        // motor selected, so the first switch read selects X again
                        "L", "1B", "5?", "6?", "h", "-2737R", "L", "5?", "6?", "h", "1626x",
                        "-1626y", "G", "L", "5?", "6?", "h", "1626x", "-1626y", "G",
                        // second line (307, -737) at 3018 in one move
                        "L", "5?", "6?", "h", "-3018R", "307x", "-737y", "G"})
    expected.push_back(t);

  const std::vector<std::string> polls = {"L", "5?", "6?", "h"};
  std::vector<std::string> stop = {"-80R",  "10x", "-10y", "G",      "-80R",  "284x",
                                   "-284y", "G",   "-80R", "284x",   "-284y", "G",
                                   "1024D", "q",   "q",    "50176D", "Q"};
  for (const auto& t : Without(reset, polls)) stop.push_back(t);
  for (const char* t : {"1B", "0D", "0D"}) stop.push_back(t);
  const auto got =
      WholeRun(Firmware::kTwoAxis,
               {{"18432D", 2, Action::kPress, kStart}, {"1!", 2, Action::kRelease, kStart}}, polls,
               stop, "18432D");
  ExpectPrefix(expected, got);
  // The same plan as the four-axis golden run: every move and segment queued once.
  const auto goldenRun = Golden("default_run");
  EXPECT_EQ(std::count(got.begin(), got.end(), "G"),
            std::count(goldenRun.begin(), goldenRun.end(), "G"));
}

// Four-axis "KL4MMillrunHalvex 5.20" (a four-axis machine, board type 3 from the version): after
// the reset's "-12?" the identification asks the maximum rate ("-15?", motor X still selected: the
// selection is forgotten only after it); the "h" poll gets full answers; the pulse polarities are
// query 8; one-axis moves are text deltas "x" and "y".
TEST(BlackBoxWire, TypeThreeFourAxisBoardConnectionRunAndStopAsDerived) {
  const std::vector<std::string> reset = {"!",  "-12?", "-15?", "h",  "2M", "8?",
                                          "0E", "255F", "0E",   "0E", "L"};
  std::vector<std::string> expected = {"0{}-12?", "X",      "2M", "16416?", "16418?",
                                       "16417?",  "16420?", "X",  "-27?",   "16419?"};
  expected.insert(expected.end(), reset.begin(), reset.end());
  for (const char* t : {"X",  "16416?", "16418?", "16417?", "16420?", "X",  "-27?", "16419?", "0E",
                        "0E", "0E",     "L",      "L",      "6?",     "7?", "9E",   "L",      "6?",
                        "7?", "9E",     "L",      "6?",     "7?",     "0E", "0E"})
    expected.push_back(t);
  expected.insert(expected.end(), reset.begin(), reset.end());
  for (const char* t : {"65O",    "80K", "8000P", "22E",    "L",     "6?",     "7?",     "h",
                        "-2737R", "L",   "6?",    "7?",     "h",     "1626x",  "-1626y", "G",
                        "L",      "6?",  "7?",    "h",      "1626x", "-1626y", "G",      "L",
                        "6?",     "7?",  "h",     "-3018R", "307x",  "-737y",  "G"})
    expected.push_back(t);

  const std::vector<std::string> polls = {"L", "6?", "7?", "h"};
  std::vector<std::string> stop = {"-80R",  "10x", "-10y", "G",    "-80R",  "284x",
                                   "-284y", "G",   "-80R", "284x", "-284y", "G",
                                   "16E",   "q",   "q",    "21E",  "Q"};
  for (const auto& t : Without(reset, polls)) stop.push_back(t);
  for (const char* t : {"0E", "0E"}) stop.push_back(t);
  const auto got = WholeRun(Firmware::kFourAxisHalvex520, StartRunEvents(), polls, stop, "9E");
  ExpectPrefix(expected, got);
  // The same plan as the four-axis golden run: every move and segment queued once.
  const auto goldenRun = Golden("default_run");
  EXPECT_EQ(std::count(got.begin(), got.end(), "G"),
            std::count(goldenRun.begin(), goldenRun.end(), "G"));
}

// The two-axis board's switches during a run: PAUSE pauses ("q", lamps 21 -> relay word 50176),
// START while paused restarts with the two-axis restart "r" and lamps 22 (41984); a latched input
// event (bit 4 of "L", which the machine turns into 1023) aborts: "q", no slow-down moves, lamps 16
// (1024), the paused report ("q", 50176), "Q" and the reset.
TEST(BlackBoxWire, TwoAxisSwitchesPauseRestartAndLatchedAbort) {
  const std::vector<std::string> polls = {"L", "5?", "6?", "h"};
  auto seenAfter = [&](std::vector<BoardEvent> events, const std::vector<std::string>& wanted) {
    Session session(std::move(events), Firmware::kTwoAxis);
    session.Start();
    const bool seen = session.RunUntilSeen([&](const std::vector<std::string>& tokens) {
      const auto quiet = Without(tokens, polls);
      return std::search(quiet.begin(), quiet.end(), wanted.begin(), wanted.end()) != quiet.end();
    });
    const auto quiet = Without(session.Tokens(), polls);
    EXPECT_TRUE(seen) << Join(wanted, 0, wanted.size()) << "\n  not in: "
                      << Join(quiet, quiet.size() > 60 ? quiet.size() - 60 : 0, quiet.size());
  };
  const std::vector<BoardEvent> start = {{"18432D", 2, Action::kPress, kStart},
                                         {"1!", 2, Action::kRelease, kStart}};
  auto with = [&](std::vector<BoardEvent> more) {
    std::vector<BoardEvent> all = start;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  seenAfter(with({{"G", 5, Action::kPress, kPause},
                  {"q", 1, Action::kRelease, kPause},
                  {"50176D", 1, Action::kPress, kStart},
                  {"r", 1, Action::kRelease, kStart}}),
            {"G", "q", "50176D", "r", "41984D", "-3018R", "307x", "-737y", "G"});
  seenAfter(with({{"G", 7, Action::kLatch, 0}}),
            {"G", "q", "1024D", "q", "q", "50176D", "Q", "1!", "-12?", "3B", "1000H", "0D",
             "24576t", "0D", "0D", "1B", "0D", "0D", "18432D"});
}

// 12 microsteps per step on the two-axis board: the board steps in 16, 8, 4, 2 or 1, so the
// setting becomes 8 (saved so at the run start), the reset sends 16 / 8 = 2 before "!", the
// start/stop and ramp rates are Int(8 x 5) = 40 and Int(8 x 500) = 4000, and the first line is
// zA = 6 x 3.14159265358979 x 10.78125 x 8 = 1625.77 -> (1626, -1626), one move at
// round(387 x 8 / 16 x 10 / sqrt 2) = 1368.
TEST(BlackBoxWire, TwoAxisMicrostepsAreRoundedToWhatTheBoardSupports) {
  Session session({{"18432D", 2, Action::kPress, kStart}, {"2!", 2, Action::kRelease, kStart}},
                  Firmware::kTwoAxis);
  session.AddArgument("MSPS=12");
  session.Start();
  const std::vector<std::string> polls = {"L", "5?", "6?", "h"};
  const std::vector<std::string> wanted = {"2!",     "-12?",  "3B",     "1000H", "0D",     "24576t",
                                           "0D",     "0D",    "40K",    "4000P", "41984D", "1B",
                                           "-1368R", "1626x", "-1626y", "G"};
  const bool seen = session.RunUntilSeen([&](const std::vector<std::string>& tokens) {
    const auto quiet = Without(tokens, polls);
    return std::search(quiet.begin(), quiet.end(), wanted.begin(), wanted.end()) != quiet.end();
  });
  const auto quiet = Without(session.Tokens(), polls);
  EXPECT_TRUE(seen) << Join(quiet, 0, 80);
  const std::string saved = ReadBytes(session.Data() / "C5.KOVA3.cfg");
  EXPECT_NE(saved.find("\r\nMSPS=8\r\n"), std::string::npos) << saved;
}

}  // namespace
}  // namespace kova3::blackbox
