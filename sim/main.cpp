// kova3-sim: the simulated controller board as a program. It opens a pseudo-terminal, publishes
// its slave as --link PATH (map a COM number to it in ports.cfg), and runs until "quit" on the
// control socket or SIGINT/SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sim/control.h"
#include "sim/sim_board.h"

namespace {

using kova3::sim::SimOptions;

// Self-pipe for SIGINT/SIGTERM: the handler writes a byte to the write end and the main loop polls
// the read end, so a signal wakes poll without the handler touching any other state.
int g_signalPipe[2] = {-1, -1};

// Does nothing but write(), which may be called from a signal handler; its result is discarded
// because the loop only needs the pipe to become readable.
void OnSignal(int) {
  const char c = 's';
  [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &c, 1);
}

void PrintHelp() {
  std::printf(
      "Usage: kova3-sim [options]\n"
      "A controller board in software on a pseudo-terminal, for the program, its tests, the demo\n"
      "and the benchmarks.\n"
      "\n"
      "Options:\n"
      "  --link PATH          make PATH a symlink to the board's serial device\n"
      "  --personality KEY    the firmware to be (default KL4MMillrun-2; see below)\n"
      "  --version TEXT       version text in the copyright (default: the personality's)\n"
      "  --queue N            motion queue places (default: the personality's)\n"
      "  --baud N             answer only when the line is set to N baud (default: any)\n"
      "  --throttle           pace bytes at the line speed, so line time is real\n"
      "  --speed F            simulated seconds per real second for motion (default 1)\n"
      "  --control PATH       listen for control commands on this unix-domain socket\n"
      "  --report FILE        write the report to FILE on exit\n"
      "  --help               this text\n"
      "\n"
      "Personalities:\n");
  for (const auto& p : kova3::sim::Personalities()) {
    std::printf("  %-21s %s %s, %d places: %s\n", p.key.c_str(), p.firmware.c_str(),
                p.version.c_str(), p.queueCapacity, p.summary.c_str());
  }
  std::printf(
      "\n"
      "Control commands (one per line on the socket; each reply ends with a line \"ok\" or\n"
      "\"error: ...\"):\n%s"
      "\n"
      "Example: kova3-sim --link /tmp/kova3-com5 --control /tmp/kova3-sim.sock --speed 10 &\n"
      "         then COM5=/tmp/kova3-com5 in ports.cfg, and for instance\n"
      "         echo 'press START' | nc -U /tmp/kova3-sim.sock   (any unix-socket client)\n",
      kova3::sim::ControlCommandHelp());
}

// Succeeds only when the whole string is a number: "12x" fails because from_chars stops before the
// end.
bool ParseInt(const std::string& s, int* out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseDouble(const std::string& s, double* out) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Returns a listening unix-domain socket at `path`, or -1 after printing why; sun_path must hold
// the path plus its terminating NUL, hence the >= check.
int Listen(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "kova3-sim: control socket path too long: %s\n", path.c_str());
    return -1;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Removes a stale socket file at the path, which would otherwise make bind fail.
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
    std::fprintf(stderr, "kova3-sim: cannot listen on %s: %s\n", path.c_str(),
                 std::strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

// Repeats write until everything is sent, giving up silently on an error or a zero-byte write;
// with SIGPIPE ignored, a vanished client gives an error instead of killing the process.
void WriteAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  std::string controlPath, reportPath;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Consumes the next argument by advancing i; returning false makes the else-if chain fall
    // through to the bad-argument branch.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "kova3-sim: %s needs a value\n", a.c_str());
        return false;
      }
      *out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return 0;
    } else if (a == "--throttle") {
      options.throttle = true;
    } else if (a == "--link" && value(&v)) {
      options.linkPath = v;
    } else if (a == "--personality" && value(&v)) {
      options.personality = v;
    } else if (a == "--version" && value(&v)) {
      options.firmwareVersion = v;
    } else if (a == "--queue" && value(&v) && ParseInt(v, &options.queueCapacity) &&
               options.queueCapacity > 0) {
    } else if (a == "--baud" && value(&v) && ParseInt(v, &options.baudRate) &&
               options.baudRate >= 0) {
    } else if (a == "--speed" && value(&v) && ParseDouble(v, &options.speedFactor) &&
               options.speedFactor > 0) {
    } else if (a == "--control" && value(&v)) {
      controlPath = v;
    } else if (a == "--report" && value(&v)) {
      reportPath = v;
    } else {
      std::fprintf(stderr, "kova3-sim: bad argument: %s (try --help)\n", a.c_str());
      return 2;
    }
  }

  // Start reports failure by throwing, which ends the program with status 1 before any socket or
  // signal setup.
  kova3::sim::SimBoard board(options);
  try {
    board.Start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kova3-sim: %s\n", e.what());
    return 1;
  }
  std::printf("kova3-sim: %s on %s%s%s\n", options.personality.c_str(), board.SlavePath().c_str(),
              options.linkPath.empty() ? "" : " linked as ", options.linkPath.c_str());
  std::fflush(stdout);

  // The pipe exists before the handlers are installed, so OnSignal never writes to the initial -1.
  if (pipe2(g_signalPipe, O_CLOEXEC) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const int listenFd = controlPath.empty() ? -1 : Listen(controlPath);
  if (!controlPath.empty() && listenFd < 0) return 1;
  std::map<int, std::string> clients;  // fd -> partial line
  bool quit = false;
  while (!quit) {
    // Rebuilt every pass because clients come and go; index 0 is always the signal pipe, so a
    // signal is acted on before any pending client input.
    std::vector<pollfd> fds = {{g_signalPipe[0], POLLIN, 0}};
    if (listenFd >= 0) fds.push_back({listenFd, POLLIN, 0});
    for (const auto& [fd, _] : clients) fds.push_back({fd, POLLIN, 0});
    // A timeout of -1 blocks until something is ready; EINTR from a signal retries, and the next
    // poll then sees the byte in the pipe.
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) break;
    for (std::size_t i = 1; i < fds.size() && !quit; ++i) {
      // Hang-ups and errors are routed to read as well, whose 0 or -1 result closes that client.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (fds[i].fd == listenFd) {
        const int c = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) clients[c] = "";
        continue;
      }
      char buf[1024];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      // Erasing from clients here is harmless to the loop because fds is a separate copy built
      // before poll.
      if (n <= 0) {
        close(fds[i].fd);
        clients.erase(fds[i].fd);
        continue;
      }
      std::string& partial = clients[fds[i].fd];
      partial.append(buf, static_cast<std::size_t>(n));
      // Runs each complete line and keeps any unfinished tail for the next read: with "press
      // START\n" followed by "sta" in the buffer, "press START" runs and "sta" waits for the rest.
      // Checking quit stops lines after a "quit" from running.
      for (std::size_t nl; !quit && (nl = partial.find('\n')) != std::string::npos;) {
        std::string line = partial.substr(0, nl);
        partial.erase(0, nl + 1);
        // Accepts CRLF clients; empty lines get no reply at all.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        WriteAll(fds[i].fd, kova3::sim::RunControlCommand(board, line, &quit));
      }
    }
  }
  // The socket file is removed on exit so the next start can bind the same path.
  for (const auto& [fd, _] : clients) close(fd);
  if (listenFd >= 0) {
    close(listenFd);
    unlink(controlPath.c_str());
  }
  // The report text is read only after the board has been stopped.
  board.Stop();
  if (!reportPath.empty()) {
    std::ofstream out(reportPath, std::ios::binary | std::ios::trunc);
    out << board.ReportText();
    // Checked after writing, so failure to open and failure to write both exit with status 1.
    if (!out) {
      std::fprintf(stderr, "kova3-sim: cannot write report %s\n", reportPath.c_str());
      return 1;
    }
  }
  return 0;
}
