// What the transport costs against the line: command round trips over a pseudo-terminal with the
// event log on, the peer answering each command at once. Reports commands per second and the
// host CPU (this thread only, so the peer's work is not counted) per round trip.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_peer.h"
#include "transport/corvane_com.h"

namespace {

double ThreadCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Each (letter, reply) pair: the peer answers the letter with the reply.
using Answers = std::vector<std::pair<std::string, std::string>>;

void RunCommands(benchmark::State& state, const std::string& command, const Answers& answers,
                 bool log) {
  kova3::testing::TempDataDir data;
  kova3::testing::PtyPeer peer;
  data.MapPort(5, peer.SlavePath());
  // An answer goes out as soon as its command letter arrives.
  for (const auto& [letter, reply] : answers) {
    peer.Answer(letter, [reply = reply](int) { return reply; });
  }
  kova3::CorvaneCom com;
  com.PortOpen("COM5");
  com.SetVerboseResponse(false);
  if (log) com.LogFileOpen(data.File("bench.log"));
  const double cpu_start = ThreadCpuSeconds();
  for (auto _ : state) {
    if (com.StringWriteCommandSequence(command) != kova3::kStatusDone) {
      state.SkipWithError("command not answered");
      break;
    }
  }
  const double cpu = ThreadCpuSeconds() - cpu_start;
  state.SetItemsProcessed(state.iterations());
  state.counters["commands/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["host_cpu_us/command"] =
      state.iterations() > 0 ? cpu * 1e6 / static_cast<double>(state.iterations()) : 0;
  com.LogFileClose();
}

void BM_CommandRoundTripLogged(benchmark::State& state) {
  RunCommands(state, "1000G", {{"G", "\r\nG,0,42*"}}, true);
}
void BM_CommandRoundTripUnlogged(benchmark::State& state) {
  RunCommands(state, "1000G", {{"G", "\r\nG,0,42*"}}, false);
}
// A longer exchange: a move's rate, two deltas and the queued go, the reply carrying the free
// queue places, as the run engine sends one per move.
void BM_MoveSequenceLogged(benchmark::State& state) {
  RunCommands(state, "20000R1500,-300Q", {{"R", "\r\nR,0*"}, {"Q", "\r\nX,0,1500,-300,17*"}}, true);
}

BENCHMARK(BM_CommandRoundTripLogged)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CommandRoundTripUnlogged)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MoveSequenceLogged)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
