// A full default run against the simulated board, timed: how well the host keeps the machine
// supplied, and what a move costs on the host, on the line and in the log.
//
//   run_bench --baud 9600 [--speed 1]
//
// With --speed 1 the board executes moves in real time and paces its line at the baud rate, as
// the machine does; a larger speed factor shortens the motion (not the line) for a quick look.
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/globals.h"
#include "common/error.h"
#include "config/parameter_set.h"
#include "controller/controller_driver.h"
#include "run/motion.h"
#include "run/run_control.h"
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
  std::string personality = "KL4MMillrun-2";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--baud") == 0) baud = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--speed") == 0) speed = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--board") == 0) personality = argv[i + 1];
  }

  char pattern[] = "/tmp/kova3-run-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  ::setenv("KOVA3_DATA_DIR", dir.c_str(), 1);
  kova3::ExeNameUpper = "KOVA3";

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
  kova3::SetTransport(std::make_unique<kova3::CorvaneCom>(hooks));
  kova3::CorvaneCom& com = *kova3::Transport();
  if (com.PortOpenAndTest(board.SlavePath()) != kova3::kTestFound) {
    std::fprintf(stderr, "run_bench: no board found on %s\n", board.SlavePath().c_str());
    return 1;
  }
  const std::string logPath = dir + "/run.log";
  com.LogFileOpen(logPath);
  kova3::BoardKind = 1;
  kova3::CreateControllerDriver(com);
  kova3::PrepareController();

  struct stat before {};
  ::stat(logPath.c_str(), &before);
  line = LineCount{};
  const double cpu0 = ThreadCpuSeconds();
  const double wall0 = WallSeconds();
  kova3::StartRun(false);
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

  std::printf("board %s, %d baud, speed factor %g\n", personality.c_str(), baud, speed);
  std::printf("  moves executed            %lld (run ended in state %d)\n", moves, kova3::RunState);
  std::printf("  run wall time             %.1f s (motion span %.1f s simulated)\n", wall, span);
  std::printf(
      "  machine utilization       %.1f %% (queue empty while work was due: %.2f s in "
      "%zu gaps)\n",
      utilization * 100, report.starvationSeconds, report.starvation.size());
  std::printf("  host CPU per 1000 moves   %.3f s\n", moves > 0 ? cpu * 1000 / moves : 0.0);
  std::printf("  commands per move         %.1f\n",
              moves > 0 ? static_cast<double>(runLine.writes) / moves : 0.0);
  std::printf("  bytes per move (to board) %.1f\n",
              moves > 0 ? static_cast<double>(runLine.bytes) / moves : 0.0);
  std::printf("  log bytes per move        %.0f\n", moves > 0 ? logBytes / moves : 0.0);

  kova3::ReleaseControllerDriver();
  kova3::SetTransport(nullptr);
  board.Stop();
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
