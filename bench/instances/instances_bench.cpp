// Many machines on one host: N operator programs at once, each a kova3 process offscreen on its
// own simulated board (a kova3-sim process on a pseudo-terminal, its line paced at the baud rate
// and its moves taking their real time), each running the default shell from its START switch.
//
//   instances_bench [--instances 16] [--baud 9600] [--shell-speed 4] [--keep 1] [--bin DIR]
//
// The programs share one data directory, as the instances of one launch do: ports.cfg maps COMn to
// board n and instance n is started with REQCOMPORT=n, so it never opens another port. Once every
// main window is idle (the board shows the START and BURNISH lamps), START is pressed on every
// board, and let go when the run's lamps come on; a run is over when the idle lamps are back and
// the board's queue is empty. Then every program is sent SIGTERM and must end with status 0 and
// its run log closed; the boards are told to quit.
//
// Per instance, over the run (START pressed to the idle lamps back):
//   utilization      the board's own account: 1 - (time its queue stood empty while moves were
//                    still to come) / (first move's start to last move's end)
//   commands, bytes  what the board answered and received, per move the board executed
//   run log          growth of Cn.run.log per move
//   host CPU         utime + stime of the kova3 process (all its threads) over the run's wall time
//   idle CPU         the same over 10 s at the idle main window before START is pressed
// --shell-speed N multiplies the default shell's rate scale and start/stop rate by N and its ramp
// by N squared, as run_bench does, so the run lasts 1/N of its time on the same line. --keep 1
// leaves the data directory (run logs, board reports, the programs' output) and names it. --bin
// is the folder with kova3 and kova3-sim (default: this program's own).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

volatile sig_atomic_t g_interrupted = 0;

void OnSignal(int) {
  g_interrupted = 1;
}

double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(seconds * 1e6)));
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

long long FileSize(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// User and system time of a process, all its threads, from /proc/<pid>/stat (fields 14 and 15,
// counted after the command name, which may itself hold spaces and parentheses). -1 once gone.
double ProcessCpuSeconds(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(stat.substr(paren + 1));
  std::vector<std::string> f;
  for (std::string w; fields >> w;) f.push_back(w);
  // f[0] is field 3 (the state), so utime and stime are f[11] and f[12].
  if (f.size() < 13) return -1;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / ticks;
}

// Starts a program with exactly the environment given, its output going to `output`.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const fs::path& output) {
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "instances_bench: cannot start %s: %s\n", args[0].c_str(),
                 std::strerror(rc));
    return -1;
  }
  return pid;
}

// The exit status as a shell shows it (128 + signal), or -1 while the process still runs.
int Reap(pid_t pid, bool block) {
  int status = 0;
  const pid_t r = waitpid(pid, &status, block ? 0 : WNOHANG);
  if (r != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits up to `limit` seconds for the process to end; its exit status, or -1.
int WaitExit(pid_t pid, double limit) {
  const double end = WallSeconds() + limit;
  for (;;) {
    const int status = Reap(pid, false);
    if (status >= 0) return status;
    if (WallSeconds() > end) return -1;
    Sleep(0.05);
  }
}

// One connection to a board's control socket: a command line out, its reply up to the line "ok"
// or "error: ...".
class Control {
 public:
  ~Control() { Close(); }
  bool Connect(const fs::path& socketPath) {
    Close();
    sockaddr_un addr{};
    const std::string path = socketPath.string();
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      Close();
      return false;
    }
    return true;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // The reply without its closing "ok" line; empty with *ok false on an error or a dead board.
  std::string Ask(const std::string& command, bool* ok) {
    *ok = false;
    if (fd_ < 0) return "";
    const std::string line = command + "\n";
    if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
      return "";
    }
    std::string reply;
    for (;;) {
      // Every reply ends with a line of its own: "ok", or "error: ...".
      if (!reply.empty() && reply.back() == '\n') {
        const std::size_t from = reply.rfind('\n', reply.size() - 2);
        const std::string last = reply.substr(from == std::string::npos ? 0 : from + 1);
        if (last == "ok\n") {
          *ok = true;
          return reply.substr(0, reply.size() - last.size());
        }
        if (last.rfind("error: ", 0) == 0) return reply;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return reply;
      char buf[65536];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return reply;
      reply.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
};

// The words key=value of the board's "state" line.
std::map<std::string, std::string> StateFields(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::istringstream in(line);
  for (std::string w; in >> w;) {
    const std::size_t eq = w.find('=');
    if (eq != std::string::npos) fields[w.substr(0, eq)] = w.substr(eq + 1);
  }
  return fields;
}

// What a board's report says of a run: its moves (kind G), their span and the starvation.
struct BoardAccount {
  long long moves = 0;
  double span = 0;
  double starvation = 0;
  long long gaps = 0;
  bool read = false;
};

BoardAccount ParseReport(const std::string& report) {
  BoardAccount a;
  double first = -1, last = 0;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string tag, number, kind;
    words >> tag;
    if (tag == "move") {
      words >> number >> kind;
      if (kind != "G") continue;
      auto fields = StateFields(line);
      const double start = std::atof(fields["start"].c_str());
      const double seconds = std::atof(fields["seconds"].c_str());
      ++a.moves;
      if (first < 0) first = start;
      last = std::max(last, start + seconds);
    } else if (tag == "starvation") {
      auto fields = StateFields(line);
      a.starvation = std::atof(fields["seconds"].c_str());
      a.gaps = std::atoll(fields["gaps"].c_str());
      a.read = true;
    }
  }
  a.span = first >= 0 ? last - first : 0;
  return a;
}

// "LOG FILE CLOSED" as the log holds it: UTF-16LE.
bool LogClosed(const fs::path& log) {
  std::string needle;
  for (char c : std::string("LOG FILE CLOSED")) {
    needle += c;
    needle += '\0';
  }
  return ReadFile(log).find(needle) != std::string::npos;
}

enum class Phase { kConnecting, kIdle, kPressed, kRunning, kDone, kFailed };

struct Instance {
  int com = 0;
  pid_t sim = -1, program = -1;
  Control control;
  Phase phase = Phase::kConnecting;
  std::string failure;
  double wall0 = 0, wall1 = 0, cpu0 = 0, cpu1 = 0, simCpu0 = 0, simCpu1 = 0;
  double idleCpuPercent = 0;
  long long log0 = 0, log1 = 0, received0 = 0, received1 = 0, answered0 = 0, answered1 = 0;
  BoardAccount account;
  int exitStatus = -1;
  bool logClosed = false;
};

struct Options {
  int instances = 16;
  int baud = 9600;
  double shellSpeed = 4;
  bool keep = false;
  fs::path bin;
};

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[i + 1];
    if (a == "--instances") {
      o->instances = std::atoi(v);
    } else if (a == "--baud") {
      o->baud = std::atoi(v);
    } else if (a == "--shell-speed") {
      o->shellSpeed = std::atof(v);
    } else if (a == "--keep") {
      o->keep = std::atoi(v) != 0;
    } else if (a == "--bin") {
      o->bin = v;
    } else {
      return false;
    }
  }
  return o->instances > 0 && o->instances <= 255 && o->baud > 0 && o->shellSpeed > 0;
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The default shell's rates (rate scale 10, start/stop rate 5, ramp 500) at N times the speed.
std::vector<std::string> ShellArgs(double speed) {
  return {"TRS=" + Number(10 * speed), "SSR=" + Number(5 * speed),
          "RR=" + Number(500 * speed * speed)};
}

class Bench {
 public:
  explicit Bench(Options o) : o_(std::move(o)), all_(static_cast<std::size_t>(o_.instances)) {}
  ~Bench() { Clean(); }

  int Run();

 private:
  std::vector<std::string> ProgramEnv() const {
    return {"KOVA3_DATA_DIR=" + dir_.string(), "QT_QPA_PLATFORM=offscreen", "HOME=" + dir_.string(),
            "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  }
  bool Setup();
  bool StartBoards();
  bool StartPrograms();
  bool WaitAll(Phase phase, double limit, const char* what);
  void MeasureIdle(double seconds);
  void PressStart();
  void Step(Instance& in);
  void Finish(Instance& in);
  void EndPrograms();
  void EndBoards();
  void Clean();
  int Print() const;
  bool Ask(Instance& in, const std::string& command, std::string* reply);
  fs::path Path(const std::string& name, int com) const {
    return dir_ / (name + std::to_string(com));
  }

  Options o_;
  std::vector<Instance> all_;
  fs::path dir_;
  double plannedMotion_ = 0;
  long long plannedMoves_ = 0;
};

bool Bench::Ask(Instance& in, const std::string& command, std::string* reply) {
  bool ok = false;
  *reply = in.control.Ask(command, &ok);
  if (!ok && in.failure.empty()) in.failure = "board " + command + ": " + *reply;
  return ok;
}

bool Bench::Setup() {
  char pattern[] = "/tmp/kova3-instances-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return false;
  dir_ = pattern;
  std::ofstream ports(dir_ / "ports.cfg", std::ios::binary);
  for (Instance& in : all_) {
    in.com = static_cast<int>(&in - all_.data()) + 1;
    ports << "COM" << in.com << "=" << Path("com", in.com).string() << "\r\n";
  }
  ports.close();

  // The plan of the run as the program works it out, also a check that it takes the rates.
  std::vector<std::string> args = {(o_.bin / "kova3").string(), "--plan"};
  for (const std::string& a : ShellArgs(o_.shellSpeed)) args.push_back(a);
  const pid_t plan = Spawn(args, ProgramEnv(), dir_ / "plan.json");
  if (plan < 0 || WaitExit(plan, 120) != 0) {
    std::fprintf(stderr, "instances_bench: kova3 --plan failed: %s\n",
                 ReadFile(dir_ / "plan.json").c_str());
    return false;
  }
  const std::string json = ReadFile(dir_ / "plan.json");
  const std::size_t m = json.find("\"moves\":");
  const std::size_t t = json.find("\"motion_seconds\":");
  if (m != std::string::npos) plannedMoves_ = std::atoll(json.c_str() + m + 8);
  if (t != std::string::npos) plannedMotion_ = std::atof(json.c_str() + t + 17);
  return plannedMotion_ > 0;
}

bool Bench::StartBoards() {
  for (Instance& in : all_) {
    in.sim =
        Spawn({(o_.bin / "kova3-sim").string(), "--link", Path("com", in.com).string(), "--control",
               Path("sim", in.com).string() + ".sock", "--throttle", "--baud",
               std::to_string(o_.baud), "--report", Path("sim", in.com).string() + "-report.txt"},
              {"PATH=/usr/bin:/bin"}, Path("sim", in.com).string() + ".out");
    if (in.sim < 0) return false;
  }
  for (Instance& in : all_) {
    const double end = WallSeconds() + 60;
    while (!in.control.Connect(Path("sim", in.com).string() + ".sock")) {
      const bool ended = Reap(in.sim, false) >= 0;
      if (ended) in.sim = -1;
      if (ended || WallSeconds() > end || g_interrupted) {
        std::fprintf(stderr, "instances_bench: board %d did not start: %s\n", in.com,
                     ReadFile(Path("sim", in.com).string() + ".out").c_str());
        return false;
      }
      Sleep(0.05);
    }
  }
  return true;
}

bool Bench::StartPrograms() {
  for (Instance& in : all_) {
    std::vector<std::string> args = {(o_.bin / "kova3").string(),
                                     "REQCOMPORT=" + std::to_string(in.com), "LOGFILE=run.log",
                                     "MODEL=Bench"};
    for (const std::string& a : ShellArgs(o_.shellSpeed)) args.push_back(a);
    in.program = Spawn(args, ProgramEnv(), Path("kova3-", in.com).string() + ".out");
    if (in.program < 0) return false;
  }
  return true;
}

// Moves every instance on by what its board shows; false once the limit passes or on a signal.
bool Bench::WaitAll(Phase phase, double limit, const char* what) {
  const double end = WallSeconds() + limit;
  for (;;) {
    bool all = true;
    for (Instance& in : all_) {
      Step(in);
      if (in.phase == Phase::kFailed) {
        std::fprintf(stderr, "instances_bench: instance %d: %s\n", in.com, in.failure.c_str());
        return false;
      }
      if (in.phase != phase) all = false;
    }
    if (all) return true;
    if (g_interrupted) return false;
    if (WallSeconds() > end) {
      std::fprintf(stderr, "instances_bench: not all instances %s within %.0f s\n", what, limit);
      return false;
    }
    Sleep(0.1);
  }
}

void Bench::Step(Instance& in) {
  if (in.phase == Phase::kDone || in.phase == Phase::kFailed) return;
  const int status = Reap(in.program, false);
  if (status >= 0) {
    in.program = -1;
    in.phase = Phase::kFailed;
    in.failure = "kova3 ended early with status " + std::to_string(status);
    return;
  }
  std::string reply;
  if (!Ask(in, "state", &reply)) {
    in.phase = Phase::kFailed;
    return;
  }
  auto s = StateFields(reply);
  // The idle main window lights START and BURNISH; a run PAUSE, STOP and ABORT.
  const bool idleLamps = s["lamps"] == "START+BURNISH";
  switch (in.phase) {
    case Phase::kConnecting:
      if (idleLamps) in.phase = Phase::kIdle;
      break;
    case Phase::kPressed:
      if (!idleLamps) {
        // The run has begun: the operator lets go of the switch.
        if (Ask(in, "release START", &reply)) in.phase = Phase::kRunning;
      }
      break;
    case Phase::kRunning:
      if (idleLamps && s["queued"] == "0") {
        in.wall1 = WallSeconds();
        in.cpu1 = ProcessCpuSeconds(in.program);
        in.simCpu1 = ProcessCpuSeconds(in.sim);
        in.log1 = FileSize(dir_ / ("C" + std::to_string(in.com) + ".run.log"));
        in.received1 = std::atoll(s["received"].c_str());
        in.answered1 = std::atoll(s["answered"].c_str());
        in.phase = Phase::kDone;
      }
      break;
    default:
      break;
  }
}

// What an idle main window costs: it reads the board's switches all the time.
void Bench::MeasureIdle(double seconds) {
  std::vector<double> cpu;
  for (const Instance& in : all_) cpu.push_back(ProcessCpuSeconds(in.program));
  const double wall0 = WallSeconds();
  while (WallSeconds() - wall0 < seconds && !g_interrupted) Sleep(0.1);
  const double wall = WallSeconds() - wall0;
  for (Instance& in : all_) {
    in.idleCpuPercent = 100 * (ProcessCpuSeconds(in.program) - cpu[&in - all_.data()]) / wall;
  }
}

void Bench::PressStart() {
  for (Instance& in : all_) {
    std::string reply;
    if (!Ask(in, "state", &reply)) continue;
    auto s = StateFields(reply);
    in.received0 = std::atoll(s["received"].c_str());
    in.answered0 = std::atoll(s["answered"].c_str());
    in.log0 = FileSize(dir_ / ("C" + std::to_string(in.com) + ".run.log"));
    in.cpu0 = ProcessCpuSeconds(in.program);
    in.simCpu0 = ProcessCpuSeconds(in.sim);
    in.wall0 = WallSeconds();
    if (Ask(in, "press START", &reply)) in.phase = Phase::kPressed;
  }
}

void Bench::Finish(Instance& in) {
  std::string reply;
  if (Ask(in, "report", &reply)) in.account = ParseReport(reply);
}

void Bench::EndPrograms() {
  for (Instance& in : all_) {
    if (in.program > 0) kill(in.program, SIGTERM);
  }
  for (Instance& in : all_) {
    if (in.program <= 0) continue;
    in.exitStatus = WaitExit(in.program, 60);
    if (in.exitStatus < 0) {
      kill(in.program, SIGKILL);
      Reap(in.program, true);
    }
    in.program = -1;
    in.logClosed = LogClosed(dir_ / ("C" + std::to_string(in.com) + ".run.log"));
  }
}

void Bench::EndBoards() {
  for (Instance& in : all_) {
    bool told = false;
    if (in.sim > 0) in.control.Ask("quit", &told);
    if (in.sim > 0 && !told) kill(in.sim, SIGTERM);
    in.control.Close();
  }
  for (Instance& in : all_) {
    if (in.sim <= 0) continue;
    if (WaitExit(in.sim, 10) < 0) {
      kill(in.sim, SIGKILL);
      Reap(in.sim, true);
    }
    in.sim = -1;
  }
}

// Whatever is still running is ended, whatever happened before.
void Bench::Clean() {
  for (Instance& in : all_) {
    if (in.program > 0) {
      kill(in.program, SIGKILL);
      Reap(in.program, true);
      in.program = -1;
    }
  }
  EndBoards();
  if (!dir_.empty() && !o_.keep) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

int Bench::Run() {
  if (!Setup()) return 1;
  std::printf(
      "%d kova3 processes offscreen, each on its own kova3-sim board; %d baud, shell speed %g "
      "(planned: %lld lines, %.1f s of motion)\n",
      o_.instances, o_.baud, o_.shellSpeed, plannedMoves_, plannedMotion_);
  std::fflush(stdout);
  bool ok =
      StartBoards() && StartPrograms() && WaitAll(Phase::kIdle, 300, "reached the main window");
  if (ok) {
    MeasureIdle(10);
    PressStart();
    ok = WaitAll(Phase::kDone, 120 + 4 * plannedMotion_, "finished the run");
  }
  if (ok) {
    for (Instance& in : all_) Finish(in);
  }
  EndPrograms();
  EndBoards();
  if (!ok) {
    // What went wrong is in the programs' output and logs: the directory stays.
    o_.keep = true;
    std::fprintf(stderr, "instances_bench: data directory kept in %s\n", dir_.c_str());
    return 1;
  }
  const int status = Print();
  if (o_.keep) std::printf("  data directory kept in %s\n", dir_.c_str());
  return status;
}

int Bench::Print() const {
  int status = 0;
  double umin = 1e9, usum = 0, csum = 0, cmax = 0, msum = 0, ksum = 0, bsum = 0, lsum = 0;
  double ssum = 0, isum = 0;
  int clean = 0;
  std::printf(
      "  inst  moves  wall s  motion s  utilization  gaps  commands/move  bytes/move  "
      "run log/move  host CPU/move  host CPU  idle CPU  exit\n");
  for (const Instance& in : all_) {
    const BoardAccount& a = in.account;
    const double perMove = a.moves > 0 ? 1.0 / static_cast<double>(a.moves) : 0;
    const double wall = in.wall1 - in.wall0;
    const double cpu = in.cpu1 - in.cpu0;
    const double util = a.span > 0 ? 100 * (1 - a.starvation / a.span) : 0;
    const double cpuPercent = wall > 0 ? 100 * cpu / wall : 0;
    const double commands = static_cast<double>(in.answered1 - in.answered0) * perMove;
    const double bytes = static_cast<double>(in.received1 - in.received0) * perMove;
    const double log = static_cast<double>(in.log1 - in.log0) * perMove;
    const bool exitedClean = in.exitStatus == 0 && in.logClosed;
    std::printf(
        "  %4d  %5lld  %6.1f  %8.1f  %9.2f %%  %4lld  %13.1f  %10.1f  %10.0f B  %10.3f ms  "
        "%6.2f %%  %6.2f %%  %s\n",
        in.com, a.moves, wall, a.span, util, a.gaps, commands, bytes, log, cpu * 1000 * perMove,
        cpuPercent, in.idleCpuPercent,
        exitedClean ? "0, log closed"
                    : ("status " + std::to_string(in.exitStatus) +
                       (in.logClosed ? ", log closed" : ", log NOT closed"))
                          .c_str());
    std::printf(
        "RESULT instance=%d moves=%lld utilization=%.4f gaps=%lld commands_per_move=%.2f "
        "bytes_per_move=%.1f log_per_move=%.0f cpu_ms_per_move=%.3f cpu_percent=%.3f "
        "idle_cpu_percent=%.3f sim_cpu_percent=%.3f exit=%d log_closed=%d\n",
        in.com, a.moves, util, a.gaps, commands, bytes, log, cpu * 1000 * perMove, cpuPercent,
        in.idleCpuPercent, wall > 0 ? 100 * (in.simCpu1 - in.simCpu0) / wall : 0.0, in.exitStatus,
        in.logClosed ? 1 : 0);
    if (a.moves == 0 || !a.read || !exitedClean) status = 1;
    if (exitedClean) ++clean;
    umin = std::min(umin, util);
    usum += util;
    csum += cpuPercent;
    cmax = std::max(cmax, cpuPercent);
    msum += cpu * 1000 * perMove;
    ksum += commands;
    bsum += bytes;
    lsum += log;
    isum += in.idleCpuPercent;
    ssum += wall > 0 ? 100 * (in.simCpu1 - in.simCpu0) / wall : 0.0;
  }
  const double n = static_cast<double>(all_.size());
  int above = 0;
  for (const Instance& in : all_) {
    const BoardAccount& a = in.account;
    if (a.span > 0 && 1 - a.starvation / a.span >= 0.999) ++above;
  }
  std::printf(
      "  all %d: utilization min %.2f %%, mean %.2f %% (%d of %d at 99.90 %% or more); "
      "%.1f commands and %.1f bytes per move; run log %.0f B per move; host CPU mean %.2f %% of "
      "one core (max %.2f %%), %.3f ms per move; idle at the main window %.2f %%; each board "
      "%.2f %%; %d of %d ended cleanly on SIGTERM\n",
      o_.instances, umin, usum / n, above, o_.instances, ksum / n, bsum / n, lsum / n, csum / n,
      cmax, msum / n, isum / n, ssum / n, clean, o_.instances);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: instances_bench [--instances N] [--baud N] [--shell-speed N] [--keep 1] "
                 "[--bin DIR]\n");
    return 2;
  }
  if (o.bin.empty()) o.bin = fs::read_symlink("/proc/self/exe").parent_path();
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  Bench bench(o);
  return bench.Run();
}
