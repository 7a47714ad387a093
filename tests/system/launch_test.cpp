// The whole program as the operator starts it: a launching instance with two simulated boards on
// COM3 and COM7 starts one instance per board with REQCOMPORT=n and ends; each instance shows its
// main window with its own parameter file and logs, and ends cleanly on SIGTERM. An instance runs
// shells from the panel's switches, and a PAUSE after a START held for a while holds until START
// is pressed anew.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/text_encoding.h"
#include "sim/sim_board.h"
#include "support/file_bytes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kova3::testing::ReadBytes;

// Logs are UTF-16LE with a byte-order mark.
std::string ReadLog(const fs::path& p) {
  const std::string bytes = ReadBytes(p);
  return kova3::Utf16ToUtf8(kova3::LeBytesToUtf16(bytes));
}

// Polls cond every 50 ms for up to limit; the limit is generous, the test never asserts on time.
template <typename Cond>
bool WaitFor(Cond cond, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return cond();
}

// The processes whose environment names our data directory (the instances the launcher started).
std::vector<pid_t> ProcessesWithDataDir(const std::string& dir) {
  std::vector<pid_t> pids;
  const std::string marker = "KOVA3_DATA_DIR=" + dir;
  DIR* d = opendir("/proc");
  if (d == nullptr) return pids;
  while (dirent* e = readdir(d)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0 || pid == getpid()) continue;
    const std::string env = ReadBytes(fs::path("/proc") / e->d_name / "environ");
    std::size_t at = 0;
    bool found = false;
    while (at < env.size()) {
      const std::size_t end = env.find('\0', at);
      if (env.compare(at, end - at, marker) == 0) found = true;
      if (end == std::string::npos) break;
      at = end + 1;
    }
    const std::string stat = ReadBytes(fs::path("/proc") / e->d_name / "stat");
    // A zombie has finished already.
    const std::size_t paren = stat.rfind(')');
    const bool zombie =
        paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
    if (found && !zombie) pids.push_back(pid);
  }
  closedir(d);
  return pids;
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kova3-system-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (int port : {3, 7}) {
      kova3::sim::SimOptions o;
      o.personality = port == 3 ? "KL4MMillrun-2" : "TZ2K20MillrunHalvex";
      o.linkPath = (dir_ / ("com" + std::to_string(port))).string();
      o.speedFactor = 20;
      boards_.push_back(std::make_unique<kova3::sim::SimBoard>(o));
      boards_.back()->Start();
    }
    // Every other COM number maps to nothing, so the scan never touches this machine's ports.
    std::ofstream ports(dir_ / "ports.cfg", std::ios::binary);
    for (int n = 1; n <= 255; ++n) {
      ports << "COM" << n << "=";
      if (n == 3 || n == 7) ports << (dir_ / ("com" + std::to_string(n))).string();
      ports << "\r\n";
    }
    // Each instance has a parameter file of its own: a different shell size for each.
    std::ofstream(dir_ / "C3.KOVA3.cfg", std::ios::binary) << "ShellDiameter=7.5\r\n";
    std::ofstream(dir_ / "C7.KOVA3.cfg", std::ios::binary) << "ShellDiameter=4\r\n";
  }

  void TearDown() override {
    for (pid_t pid : ProcessesWithDataDir(dir_.string())) kill(pid, SIGKILL);
    for (auto& b : boards_) b->Stop();
    fs::remove_all(dir_);
  }

  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {KOVA3_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"KOVA3_DATA_DIR=" + dir_.string(), "QT_QPA_PLATFORM=offscreen",
                                    "HOME=" + dir_.string(), "PATH=/usr/bin:/bin"};
    // The sanitizers' settings reach the program too (its suppressions, halt on a finding).
    for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, all[0].c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
  }

  static int WaitExit(pid_t pid) {
    int status = 0;
    bool done = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 120s);
    if (!done) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  fs::path dir_;
  std::vector<std::unique_ptr<kova3::sim::SimBoard>> boards_;
};

TEST_F(LaunchTest, LauncherStartsOneInstancePerBoardAndEachShowsItsOwnMainWindow) {
  const pid_t launcher = Start({"LOGFILE=run.log", "MODEL=SystemTest"});
  EXPECT_EQ(WaitExit(launcher), 0);

  const std::string startup = ReadLog(dir_ / "KOVA3LastStartup.log");
  const std::string program = fs::canonical(KOVA3_PROGRAM).string();
  EXPECT_NE(
      startup.find("--->Shell " + program + " REQCOMPORT=3 LOGFILE=run.log MODEL=SystemTest\r\n"),
      std::string::npos)
      << startup.substr(0, 4000);
  EXPECT_NE(
      startup.find("--->Shell " + program + " REQCOMPORT=7 LOGFILE=run.log MODEL=SystemTest\r\n"),
      std::string::npos);

  // Each instance connects and loads its main window: its run log shows the port and the window's
  // captions, with the shell size of its own parameter file.
  for (auto [port, size] : {std::pair{3, "7.5 inches"}, std::pair{7, "4 inches"}}) {
    const fs::path runLog = dir_ / ("C" + std::to_string(port) + ".run.log");
    const std::string title = "COM" + std::to_string(port) + ": KOVA3";
    ASSERT_TRUE(WaitFor([&] {
      return ReadLog(runLog).find("Loaded Resource 111:") != std::string::npos;
    })) << runLog;
    const std::string log = ReadLog(runLog);
    EXPECT_NE(log.find("--->Opened port on COM" + std::to_string(port)), std::string::npos);
    EXPECT_NE(log.find("Loaded Resource 100:" + title), std::string::npos) << log.substr(0, 3000);
    EXPECT_NE(log.find(std::string("Loaded Resource 108:") + size), std::string::npos);
    EXPECT_TRUE(fs::exists(dir_ / ("C" + std::to_string(port) + ".KOVA3LastStartup.log")));
  }

  // SIGTERM to one, SIGINT (Ctrl+C) to the other: each closes its port and its log and ends.
  const std::vector<pid_t> instances = ProcessesWithDataDir(dir_.string());
  ASSERT_EQ(instances.size(), 2u);
  kill(instances[0], SIGTERM);
  kill(instances[1], SIGINT);
  EXPECT_TRUE(WaitFor([&] { return ProcessesWithDataDir(dir_.string()).empty(); }));
  // The log was closed, not cut off: its last entry is the close.
  for (int port : {3, 7}) {
    const std::string log = ReadLog(dir_ / ("C" + std::to_string(port) + ".run.log"));
    EXPECT_NE(log.find("--->Ended by a signal"), std::string::npos) << port;
    const std::size_t closed = log.rfind("LOG FILE CLOSED");
    ASSERT_NE(closed, std::string::npos) << port;
    EXPECT_EQ(log.find("--->", closed), std::string::npos) << "nothing after the close";
  }
}

TEST_F(LaunchTest, SecondLaunchTestsThePortsWithStartupLogsFirst) {
  // Start-up logs of earlier instances on COM7 and COM3 (left as a previous start leaves them).
  std::ofstream(dir_ / "C7.KOVA3LastStartup.log") << "x";
  std::ofstream(dir_ / "C3.KOVA3LastStartup.log") << "x";
  const pid_t launcher = Start({"LOGFILE=run.log", "MODEL=SystemTest"});
  EXPECT_EQ(WaitExit(launcher), 0);
  const std::string startup = ReadLog(dir_ / "KOVA3LastStartup.log");
  const std::size_t com3 = startup.find("Loaded Resource 503:Testing COM3");
  const std::size_t com7 = startup.find("Loaded Resource 503:Testing COM7");
  const std::size_t com1 = startup.find("Loaded Resource 503:Testing COM1\r");
  ASSERT_NE(com3, std::string::npos);
  ASSERT_NE(com1, std::string::npos);
  EXPECT_LT(com3, com7);
  EXPECT_LT(com7, com1) << "pass 0 visits the logged ports before pass 1 starts at COM1";
  // Both boards are found in pass 0; pass 1 leaves them to their instances: two in all.
  std::size_t shells = 0;
  for (std::size_t at = startup.find("--->Shell "); at != std::string::npos;
       at = startup.find("--->Shell ", at + 1)) {
    ++shells;
  }
  EXPECT_EQ(shells, 2u);
}

TEST_F(LaunchTest, InstanceRunsAShellFromTheStartSwitchAndSavesItsParameters) {
  const pid_t instance =
      Start({"REQCOMPORT=3", "LOGFILE=run.log", "MODEL=SystemTest", "TLC=2", "MRC=3"});
  kova3::sim::SimBoard& board = *boards_[0];
  // The idle main window's poll lights START and BURNISH.
  ASSERT_TRUE(WaitFor([&] { return board.State().lamps == (1 | 8); }));
  board.Press(kova3::sim::Switch::kStart);
  // Running: PAUSE, STOP and ABORT lit; the operator lets go of START.
  // (Should the run be over before this look, START still closed holds the switch dialog until
  // it is released, so the release below is never too late.)
  ASSERT_TRUE(WaitFor(
      [&] { return board.State().lamps == (2 | 4 | 16) || !board.Report().moves.empty(); }));
  board.Release(kova3::sim::Switch::kStart);
  // Back at the main window once the moves are done (Auto Return).
  ASSERT_TRUE(WaitFor([&] {
    const kova3::sim::SimState st = board.State();
    return st.lamps == (1 | 8) && st.queued == 0;
  }));
  EXPECT_GT(board.Report().moves.size(), 6u);
  const std::string cfg = ReadBytes(dir_ / "C3.KOVA3.cfg");
  EXPECT_NE(cfg.find("Model=SystemTest\r\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("TLC=2\r\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("SD=7.5\r\n"), std::string::npos) << "its own parameter file was read";

  // A second shell, ended by SIGTERM in its middle: the board is reset, the machine stops.
  const std::size_t before = board.Report().moves.size();
  const std::int64_t resets = board.Report().resets;
  board.Press(kova3::sim::Switch::kStart);
  ASSERT_TRUE(WaitFor([&] { return board.Report().moves.size() > before + 2; }));
  kill(instance, SIGTERM);
  EXPECT_EQ(WaitExit(instance), 0);
  board.Release(kova3::sim::Switch::kStart);
  EXPECT_GT(board.Report().resets, resets);
  EXPECT_EQ(board.State().queued, 0);
  EXPECT_EQ(board.State().lamps, 0);

  // Both runs are in the history file: the first finished, the second aborted by the signal,
  // with an end and what the board had taken of it; no log file of the database stays behind.
  const fs::path history = dir_ / "history.sqlite";
  EXPECT_FALSE(fs::exists(dir_ / "history.sqlite-wal"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(history.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::string rows;
  sqlite3_exec(
      db,
      "SELECT port, model, outcome, message, ended_at <> '', moves > 0,"
      " CASE outcome WHEN 'finished' THEN layers_done ELSE '-' END FROM runs ORDER BY id",
      [](void* to, int n, char** values, char**) {
        auto& s = *static_cast<std::string*>(to);
        for (int i = 0; i < n; ++i) s += std::string(values[i] ? values[i] : "NULL") + "|";
        s += "\n";
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(rows,
            "COM3|SystemTest|finished||1|1|2|\n"
            "COM3|SystemTest|aborted|Ended by a signal|1|1|-|\n");
}

// Counts the lines of text that contain part.
std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

TEST_F(LaunchTest, PauseAfterAHeldStartHoldsUntilStartIsPressedAnew) {
  // A shell long enough to be in its middle through all of this (a few hundred moves).
  const pid_t instance =
      Start({"REQCOMPORT=3", "LOGFILE=run.log", "MODEL=SystemTest", "TLC=12", "MRC=20"});
  kova3::sim::SimBoard& board = *boards_[0];
  const fs::path runLog = dir_ / "C3.run.log";
  constexpr int kRunning = 2 | 4 | 16;  // PAUSE, STOP, ABORT lit
  constexpr int kPaused = 1 | 4 | 16;   // START, STOP, ABORT lit
  ASSERT_TRUE(WaitFor([&] { return board.State().lamps == (1 | 8); }));

  // START pressed and held for a second of the run, then let go.
  board.Press(kova3::sim::Switch::kStart);
  ASSERT_TRUE(WaitFor([&] { return board.State().lamps == kRunning; }));
  std::this_thread::sleep_for(1s);
  board.Release(kova3::sim::Switch::kStart);
  ASSERT_TRUE(WaitFor([&] { return !board.Report().moves.empty(); }));

  // PAUSE pressed once: the board is told to pause and the lamps show it.
  board.Press(kova3::sim::Switch::kPause);
  ASSERT_TRUE(WaitFor([&] {
    const kova3::sim::SimState st = board.State();
    return st.paused && st.lamps == kPaused;
  }));
  board.Release(kova3::sim::Switch::kPause);

  // It stays paused: the program goes on reading the switches and asking the board (a hundred
  // answers, a few seconds' worth of its paused loop) and never restarts; no move starts.
  const std::size_t movesAtPause = board.Report().moves.size();
  const std::int64_t answersAtPause = board.State().responses;
  ASSERT_TRUE(WaitFor([&] { return board.State().responses >= answersAtPause + 100; }));
  std::string log = ReadLog(runLog);
  EXPECT_EQ(CountOf(log, "Pause requested: old state number = 1"), 1u);
  EXPECT_EQ(CountOf(log, "Restart requested"), 0u) << "the held START must not undo the pause";
  EXPECT_TRUE(board.State().paused);
  EXPECT_EQ(board.State().lamps, kPaused);
  EXPECT_EQ(board.Report().moves.size(), movesAtPause);

  // START pressed anew: the run goes on.
  board.Press(kova3::sim::Switch::kStart);
  ASSERT_TRUE(WaitFor([&] { return board.Report().moves.size() > movesAtPause + 2; }));
  board.Release(kova3::sim::Switch::kStart);
  log = ReadLog(runLog);
  EXPECT_EQ(CountOf(log, "Restart requested while in pause state"), 1u);
  // On the board, between the pause's lamps and the restart's no move began.
  const kova3::sim::SimReport report = board.Report();
  double pausedAt = -1;
  double restartedAt = -1;
  for (const kova3::sim::LampChange& l : report.lamps) {
    if (l.lamps == kPaused && pausedAt < 0) pausedAt = l.simSeconds;
    if (l.lamps == kRunning && pausedAt >= 0 && restartedAt < 0) restartedAt = l.simSeconds;
  }
  ASSERT_GE(pausedAt, 0);
  ASSERT_GT(restartedAt, pausedAt);
  for (const kova3::sim::ExecutedMove& m : report.moves) {
    EXPECT_FALSE(m.startSeconds > pausedAt && m.startSeconds < restartedAt)
        << "move " << m.number << " began at " << m.startSeconds << " while paused (" << pausedAt
        << " to " << restartedAt << ")";
  }

  kill(instance, SIGTERM);
  EXPECT_EQ(WaitExit(instance), 0);
  EXPECT_EQ(board.State().queued, 0);
}

}  // namespace
