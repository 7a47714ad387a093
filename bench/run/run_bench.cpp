// A full default run against the simulated board, timed: how well the host keeps the machine
// supplied, and what a move costs on the host, on the line and in the log.
//
//   run_bench --baud 9600 [--shell-speed 1] [--pause SECONDS] [--speed 1] [--board KEY]
//             [--switch-poll-ms MS] [--keep 1]
//
// The board executes moves in real time and paces its line at the baud rate, as the machine does.
// --shell-speed N runs the default shell N times faster (its rate scale TRS and start/stop rate SSR
// times N, its ramp RR times N squared), so moves are N times shorter while the line stays as it
// is. --pause S pauses the run five seconds after its start for S seconds (as the Pause button
// does) and reports the log written meanwhile. --speed F makes the simulated board run F times
// faster than its rates say (a quick look only: the host then learns the board's pace from its
// answers). --switch-poll-ms MS reads the operator switches at most every MS milliseconds during
// the run (SWITCHPOLLMS; default 50): the switch reads are most of the line's traffic where moves
// are long. --keep 1 leaves the data directory with the run log in place and names it, for a look
// at what the log holds.
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/instance.h"
#include "common/error.h"
#include "common/window_system.h"
#include "config/config_host.h"
#include "config/parameter_set.h"
#include "machine/make_machine.h"
#include "run/motion.h"
#include "run/run_control.h"
#include "run/run_session.h"
#include "run/run_state.h"
#include "sim/sim_board.h"
#include "transport/byte_port.h"
#include "transport/corvane_com.h"

namespace {

struct LineCount {
  long long writes = 0;
  long long bytes = 0;
};

// The termios port, counting what the host writes.
class CountingPort : public kova3::BytePort {
 public:
  CountingPort(std::unique_ptr<kova3::BytePort> inner, LineCount* count)
      : inner_(std::move(inner)), count_(count) {}
  bool Open(const std::string& device) override { return inner_->Open(device); }
  SpeedResult SetSpeed(std::int32_t baud) override { return inner_->SetSpeed(baud); }
  bool SetReadLimit(std::int32_t msec) override { return inner_->SetReadLimit(msec); }
  int ReadByte(unsigned char& ch) override { return inner_->ReadByte(ch); }
  bool Write(const unsigned char* data, std::size_t n, std::size_t& written) override {
    const bool ok = inner_->Write(data, n, written);
    ++count_->writes;
    count_->bytes += static_cast<long long>(written);
    return ok;
  }
  bool PurgeInput() override { return inner_->PurgeInput(); }
  bool PendingOutput(std::int32_t& count) override { return inner_->PendingOutput(count); }
  void Close() override { inner_->Close(); }
  int LastError() const override { return inner_->LastError(); }

 private:
  std::unique_ptr<kova3::BytePort> inner_;
  LineCount* count_;
};

long long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

double ThreadCpuSeconds();
double WallSeconds();

// The operator: presses Pause a while into the run and Restart some seconds later, from inside the
// wait loop's pumping, as a click does; measures the log and the host's work while paused.
class PausingOperator : public kova3::WindowSystem {
 public:
  PausingOperator(double pauseAfter, double pauseSeconds, std::string logPath)
      : pauseAfter_(pauseAfter), pauseSeconds_(pauseSeconds), logPath_(std::move(logPath)) {}
  void Begin(kova3::RunSession& session) {
    session_ = &session;
    start_ = WallSeconds();
  }
  bool DispatchPendingMessages(bool) override {
    if (pauseSeconds_ <= 0 || start_ < 0 || session_ == nullptr) return false;
    const double now = WallSeconds();
    if (!paused_ && !done_ && now - start_ >= pauseAfter_ &&
        session_->runState == kova3::kRunStateRunning) {
      paused_ = true;
      pausedAt_ = now;
      kova3::PauseRun(*session_);
      logAtPause_ = FileSize(logPath_);
      cpuAtPause_ = ThreadCpuSeconds();
    } else if (paused_ && now - pausedAt_ >= pauseSeconds_) {
      paused_ = false;
      done_ = true;
      pausedFor_ = now - pausedAt_;
      logPaused_ = FileSize(logPath_) - logAtPause_;
      cpuPaused_ = ThreadCpuSeconds() - cpuAtPause_;
      kova3::RestartRun(*session_);
    }
    return false;
  }
  kova3::MessageBoxResult ShowMessageBox(const std::string&, const std::string&,
                                         kova3::MessageBoxButtons) override {
    return kova3::MessageBoxResult::kOk;
  }
  bool Measured() const { return done_; }
  double PausedFor() const { return pausedFor_; }
  long long LogPaused() const { return logPaused_; }
  double CpuPaused() const { return cpuPaused_; }

 private:
  kova3::RunSession* session_ = nullptr;
  double pauseAfter_, pauseSeconds_;
  std::string logPath_;
  double start_ = -1, pausedAt_ = 0, pausedFor_ = 0, cpuAtPause_ = 0, cpuPaused_ = 0;
  long long logAtPause_ = 0, logPaused_ = 0;
  bool paused_ = false, done_ = false;
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

static int RunBench(int argc, char** argv) {
  int baud = 9600;
  double speed = 1.0;
  double shellSpeed = 1.0;
  double pauseSeconds = 0;
  std::string personality = "KL4MMillrun-2";
  bool keep = false;
  int switchPollMs = -1;  // the parameter's default
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--baud") == 0) baud = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--speed") == 0) speed = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--board") == 0) personality = argv[i + 1];
    if (std::strcmp(argv[i], "--shell-speed") == 0) shellSpeed = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--pause") == 0) pauseSeconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--switch-poll-ms") == 0) switchPollMs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--keep") == 0) keep = std::atoi(argv[i + 1]) != 0;
  }

  char pattern[] = "/tmp/kova3-run-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  ::setenv("KOVA3_DATA_DIR", dir.c_str(), 1);
  // The instance's parameter store saves where the instance says (the data folder above), as in
  // the program.
  kova3::Instance instance;

  kova3::sim::SimOptions options;
  options.personality = personality;
  options.baudRate = baud;
  options.throttle = true;
  options.speedFactor = speed;
  kova3::sim::SimBoard board(options);
  board.Start();

  LineCount line;
  kova3::TransportHooks hooks;
  hooks.make_port = [&line] {
    return std::make_unique<CountingPort>(kova3::MakeTermiosPort(), &line);
  };
  instance.SetTransport(std::make_unique<kova3::CorvaneCom>(hooks));
  kova3::CorvaneCom& com = *instance.Transport();
  if (com.PortOpenAndTest(board.SlavePath()) != kova3::kTestFound) {
    std::fprintf(stderr, "run_bench: no board found on %s\n", board.SlavePath().c_str());
    return 1;
  }
  const std::string logPath = dir + "/run.log";
  com.LogFileOpen(logPath);
  instance.SetMachine(kova3::MakeMachine(kova3::kFourAxisBoard, com));
  PausingOperator operatorHands(5.0, pauseSeconds, logPath);
  kova3::RunSession session(operatorHands, instance, instance.Store(), instance.Texts());
  // The session drives the machine it is handed, as the program hands its own session the board's.
  session.UseMachine(instance.TheMachine());
  kova3::PrepareController(session);

  // N times the rates: the start/stop rate N times and the ramp N squared times, so that the
  // slow-down at the end takes the same distance in 1/N of the time.
  session.Params().TargetRateScale *= shellSpeed;
  session.Params().StartStopRate *= shellSpeed;
  session.Params().RampRate *= shellSpeed * shellSpeed;
  if (switchPollMs >= 0) session.Params().SwitchPollMs = switchPollMs;
  instance.SetWindowSystem(&operatorHands);
  struct stat before {};
  ::stat(logPath.c_str(), &before);
  line = LineCount{};
  const double cpu0 = ThreadCpuSeconds();
  const double wall0 = WallSeconds();
  operatorHands.Begin(session);
  kova3::StartRun(session, false);
  instance.SetWindowSystem(nullptr);
  const double cpu = ThreadCpuSeconds() - cpu0;
  const double wall = WallSeconds() - wall0;
  const LineCount runLine = line;
  com.LogFileClose();
  struct stat after {};
  ::stat(logPath.c_str(), &after);

  const kova3::sim::SimReport report = board.Report();
  long long moves = 0;
  double first = -1;
  double last = 0;
  for (const kova3::sim::ExecutedMove& m : report.moves) {
    if (m.kind != 'G') continue;
    ++moves;
    if (first < 0) first = m.startSeconds;
    last = std::max(last, m.startSeconds + m.seconds);
  }
  const double span = last - first;
  const double utilization = span > 0 ? 1.0 - report.starvationSeconds / span : 0;
  const double logBytes = static_cast<double>(after.st_size - before.st_size);

  const double paused = operatorHands.Measured() ? operatorHands.PausedFor() : 0.0;
  const double runCpu = cpu - (operatorHands.Measured() ? operatorHands.CpuPaused() : 0.0);
  const double perMove = moves > 0 ? 1.0 / static_cast<double>(moves) : 0.0;
  std::printf("board %s, %d baud, shell speed %g, board speed factor %g%s\n", personality.c_str(),
              baud, shellSpeed, speed, pauseSeconds > 0 ? ", paused once" : "");
  std::printf("  moves executed            %lld (run ended in state %d)\n", moves,
              session.runState);
  std::printf("  run wall time             %.1f s (motion span %.1f s simulated)\n", wall, span);
  std::printf(
      "  machine utilization       %.2f %% (queue empty while work was due: %.3f s in "
      "%zu gaps)\n",
      utilization * 100, report.starvationSeconds, report.starvation.size());
  std::printf("  commands per move         %.1f\n", static_cast<double>(runLine.writes) * perMove);
  std::printf("  bytes per move (to board) %.1f\n", static_cast<double>(runLine.bytes) * perMove);
  std::printf("  run-log bytes per move    %.0f\n", logBytes * perMove);
  std::printf("  host CPU per move         %.3f ms (%.2f %% of one core over the run)\n",
              cpu * 1000 * perMove, wall > 0 ? 100 * cpu / wall : 0.0);
  if (operatorHands.Measured()) {
    std::printf(
        "  paused                    %.1f s: run log %.0f bytes/s, host CPU %.2f %% of one "
        "core\n",
        paused, static_cast<double>(operatorHands.LogPaused()) / paused,
        100 * operatorHands.CpuPaused() / paused);
    std::printf("  host CPU while running    %.2f %% of one core\n",
                wall - paused > 0 ? 100 * runCpu / (wall - paused) : 0.0);
  }
  // One line for scripts: key=value.
  std::printf(
      "RESULT baud=%d shell_speed=%g pause=%g moves=%lld utilization=%.4f commands_per_move=%.2f "
      "bytes_per_move=%.1f log_per_move=%.0f cpu_ms_per_move=%.3f cpu_percent=%.3f "
      "log_per_paused_second=%.0f switch_poll_ms=%d\n",
      baud, shellSpeed, pauseSeconds, moves, utilization * 100,
      static_cast<double>(runLine.writes) * perMove, static_cast<double>(runLine.bytes) * perMove,
      logBytes * perMove, cpu * 1000 * perMove, wall > 0 ? 100 * cpu / wall : 0.0,
      paused > 0 ? static_cast<double>(operatorHands.LogPaused()) / paused : 0.0,
      static_cast<int>(session.Params().SwitchPollMs));

  instance.SetMachine(nullptr);
  instance.SetTransport(nullptr);
  board.Stop();
  if (keep) {
    std::printf("  run log kept in           %s\n", logPath.c_str());
    return 0;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

// A board that stops answering, or any other error of the line or the run, ends the benchmark with
// the error's report instead of std::terminate.
int main(int argc, char** argv) {
  try {
    return RunBench(argc, argv);
  } catch (const kova3::KovaError& e) {
    std::fprintf(stderr, "run_bench: error %d (0x%08X) from %s:\n%s\n", e.number(),
                 static_cast<unsigned>(e.number()), e.source().c_str(), e.description().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "run_bench: %s\n", e.what());
  }
  return 1;
}
