// The control commands of kova3-sim, in-process and through the program itself.
#include "sim/control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "sim/pty_host.h"
#include "sim/report.h"

// Passed to posix_spawn below so that the spawned simulator runs with the test's own environment.
extern char** environ;

namespace kova3::sim {
namespace {

using std::chrono::milliseconds;

// One board takes every command in turn, so each case builds on the state left by those before it;
// the queries further down read that combined state back through the pseudo-terminal.
TEST(ControlCommandTest, CommandsAndTheirReplies) {
  SimBoard board(SimOptions{});
  board.Start();
  testing::PtyHost host(board.SlavePath());
  bool quit = false;
  struct Case {
    const char* line;
    const char* reply;
  };
  // After these cases START is held (BURNISH was pressed and released again), limit input 2 is on,
  // latch bits 0x10 are set and one garbage reply is pending. The bad cases change none of that.
  const Case cases[] = {
      {"press start", "ok\n"},
      {"PRESS Burnish", "ok\n"},
      {"release burnish", "ok\n"},
      {"press nothing", "error: unknown switch nothing\n"},
      {"press", "error: unknown command: press\n"},
      {"limit 2 on", "ok\n"},
      {"limit 9 on", "error: usage: limit N on|off\n"},
      {"limit 2 maybe", "error: usage: limit N on|off\n"},
      {"latch 0x10", "ok\n"},
      {"latch -1", "error: usage: latch BITS\n"},
      {"fault garbage 1", "ok\n"},
      {"fault bogus", "error: unknown fault bogus\n"},
      {"fault tilde x", "error: usage: fault NAME [COUNT]\n"},
      {"", "error: empty command\n"},
      {"jump", "error: unknown command: jump\n"},
  };
  // Every reply ends in a newline, and only a "quit" command sets the flag, so it must still be
  // false here.
  for (const Case& c : cases) EXPECT_EQ(RunControlCommand(board, c.line, &quit), c.reply) << c.line;
  EXPECT_FALSE(quit);

  // The commands above reached the board.
  EXPECT_EQ(host.AskLast("i"), "\xFEZq#%&*");
  // The pending garbage fault took the reply to "i". START closed clears bit 0 of the active-low
  // slew inputs: 255 - 1 = 254.
  EXPECT_EQ(host.AskLast("2M7?"), "X,7,254\r\n*");
  // Limit 2 on clears bit 2 of the limit inputs: 255 - 4 = 251.
  EXPECT_EQ(host.AskLast("6?"), "X,6,251\r\n*");
  // The latch of 0x10 reads back as decimal 16. Reading it clears it, which is why the state line
  // shows latched=0.
  EXPECT_EQ(host.AskLast("L"), "L,16\r\n*");

  // Only the part before " sim=" is compared, so nothing after it in the state line is pinned
  // down.
  const std::string state = RunControlCommand(board, "state", &quit);
  EXPECT_EQ(state.substr(0, state.find(" sim=")),
            "state I free=4 queued=0 paused=0 stopped=0 position=0,0,0,0 outputs=0x0000 "
            "lamps=none latched=0 speed=9600 line=open");
  EXPECT_EQ(state.substr(state.size() - 4), "\nok\n");
  // "i", "2M7?", "6?" and "L": eight bytes, five commands ("2M" and "7?" each answered).
  EXPECT_NE(state.find(" received=8 answered=5\n"), std::string::npos) << state;
  // The first 34 characters are "firmware KL4MMillrun 2.12\n" (26) and "moves 0\n" (8). The
  // control commands queued no motion, so there are no moves.
  const std::string report = RunControlCommand(board, "report", &quit);
  EXPECT_EQ(report.substr(0, 34), "firmware KL4MMillrun 2.12\nmoves 0\n");
  EXPECT_EQ(report.substr(report.size() - 3), "ok\n");
  EXPECT_EQ(RunControlCommand(board, "quit", &quit), "ok\n");
  EXPECT_TRUE(quit);
}

// Builds a report by hand so that each section of FormatReport's text can be checked against a
// known value.
TEST(ReportTest, FormatsEveryPart) {
  SimReport r;
  r.firmware = "KL4MMillrun 2.12";
  ExecutedMove m;
  m.number = 1;
  m.kind = 'G';
  m.startSeconds = 0.5;
  m.seconds = 0.25;
  m.rate = -2000;
  m.deltas = {0, 500, -120, 0};
  r.moves.push_back(m);
  // The same ExecutedMove is reused, so the second move keeps the rate of -2000. Its completed
  // flag turned false prints as "abandoned".
  m.number = 2;
  m.kind = 'G';
  m.startSeconds = 0.75;
  m.seconds = 0.125;
  m.deltas = {0, 250, 0, 0};
  m.completed = false;
  r.moves.push_back(m);
  r.axisTotals = {0, 750, -120, 0};
  // The lamp values are bit masks. 22 = 2+4+16 names PAUSE, STOP and ABORT, and 31 sets all five
  // bits, START through ABORT.
  r.lamps.push_back({0.0, 0x16, 22});
  r.lamps.push_back({1.5, 0xEC00, 31});
  r.starvation.push_back({0.7, 0.05});
  r.starvationSeconds = 0.05;
  r.resets = 2;
  r.queueFullWaits = 1;
  EXPECT_EQ(FormatReport(r),
            "firmware KL4MMillrun 2.12\n"
            "moves 2\n"
            "move 1 G start=0.500000 seconds=0.250000 rate=-2000 W=0 X=500 Y=-120 Z=0 completed\n"
            "move 2 G start=0.750000 seconds=0.125000 rate=-2000 W=0 X=250 Y=0 Z=0 abandoned\n"
            "axis totals W=0 X=750 Y=-120 Z=0\n"
            "lamps 2\n"
            "lamp t=0.000000 word=0x0016 lamps=PAUSE+STOP+ABORT\n"
            "lamp t=1.500000 word=0xEC00 lamps=START+PAUSE+STOP+BURNISH+ABORT\n"
            "starvation seconds=0.050000 gaps=1\n"
            "gap start=0.700000 seconds=0.050000\n"
            "resets 2\n"
            "queue full waits 1\n");
  // An empty lamp mask is written as "none", not as an empty string.
  EXPECT_EQ(LampNames(0), "none");
}

// The program: options, the control socket and the report file on exit.
class ProgramTest : public ::testing::Test {
 protected:
  // Starts the simulator binary with the given arguments and does not wait for it. The program
  // path is passed as argv[0], and the list ends in nullptr as posix_spawn requires.
  int Run(const std::vector<std::string>& args, pid_t* pid) {
    std::vector<char*> argv;
    std::string program = KOVA3_SIM_PROGRAM;
    argv.push_back(program.data());
    // posix_spawn wants non-const char*, so the arguments are copied into strings the test owns.
    // The copy must outlive the call.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A result of 0 only means the child was started. Its exit status comes from Wait.
    return posix_spawn(pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  }
  // Blocks until the child ends. It returns the exit code, or -1 when the child did not exit
  // normally (for example when a signal killed it).
  int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// The exit codes differ by failure: 0 for help, 2 for an option value that does not parse, 1 for a
// personality the board refuses.
TEST_F(ProgramTest, HelpAndBadArguments) {
  pid_t pid;
  ASSERT_EQ(Run({"--help"}, &pid), 0);
  EXPECT_EQ(Wait(pid), 0);
  ASSERT_EQ(Run({"--queue", "zero"}, &pid), 0);
  EXPECT_EQ(Wait(pid), 2);
  ASSERT_EQ(Run({"--personality", "nothing"}, &pid), 0);
  EXPECT_EQ(Wait(pid), 1);
}

TEST_F(ProgramTest, ControlSocketAndReportFile) {
  const std::string dir = ::testing::TempDir();
  const std::string link = dir + "kova3-sim-prog-link";
  const std::string sock = dir + "kova3-sim-prog.sock";
  const std::string report = dir + "kova3-sim-prog-report.txt";
  // Files left from an earlier run are removed, so the wait below cannot connect to a stale socket
  // and the report read later cannot come from an old file.
  unlink(sock.c_str());
  unlink(report.c_str());
  pid_t pid;
  ASSERT_EQ(Run({"--link", link, "--control", sock, "--report", report, "--personality",
                 "dsPicMillrun2D", "--speed", "100"},
                &pid),
            0);
  // Wait for the socket to appear (the program publishes it after the link).
  int fd = -1;
  // Tries up to 500 times, 10 ms apart (about five seconds). A socket whose connect failed is
  // closed, and a new one is made for the next try.
  for (int i = 0; i < 500 && fd < 0; ++i) {
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      fd = -1;
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  ASSERT_GE(fd, 0);
  {
    // The host lives in its own scope, so the pseudo-terminal is closed before the control socket
    // asks the program to quit.
    testing::PtyHost host(link);
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(host.AskLast("-12?").substr(0, 21), "X,-12\r\ndsPicMillrun2D");
    // Rate -5000, a move of X 100 and Y 50, its "G", then an output word of 16384 (0x4000). The
    // report checks for both below.
    host.Ask("-5000R100x50yG16384D");
  }
  // Sends one control line and reads byte by byte until a line ends the reply: either the reply
  // ends in "ok\n", or an "error: " line is complete. A multi-line reply such as "state" therefore
  // keeps reading until its final "ok".
  auto ask = [&](const std::string& line) {
    const std::string out = line + "\n";
    EXPECT_EQ(write(fd, out.data(), out.size()), static_cast<ssize_t>(out.size()));
    std::string reply;
    char c;
    while (read(fd, &c, 1) == 1) {
      reply += c;
      if (c == '\n' &&
          (reply.rfind("ok\n") == reply.size() - 3 || reply.find("error: ") != std::string::npos)) {
        break;
      }
    }
    return reply;
  };
  EXPECT_EQ(ask("press STOP"), "ok\n");
  EXPECT_EQ(ask("fault nothing"), "error: unknown fault nothing\n");
  // "quit" answers "ok" before the program exits with status 0, which Wait checks after the socket
  // is closed.
  EXPECT_EQ(ask("quit"), "ok\n");
  close(fd);
  EXPECT_EQ(Wait(pid), 0);

  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().substr(0, 31), "firmware dsPicMillrun2D 1.02\nmo");
  // The move sent through the pseudo-terminal appears in the report written on exit, with its
  // deltas and as completed.
  EXPECT_NE(text.str().find(" W=0 X=100 Y=50 Z=0 completed\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("lamp t="), std::string::npos);
  // The 16384D word lights only START.
  EXPECT_NE(text.str().find(" word=0x4000 lamps=START\n"), std::string::npos);
  struct stat st;
  // After exit the link path no longer exists.
  EXPECT_NE(lstat(link.c_str(), &st), 0);  // the link goes with the program
}

}  // namespace
}  // namespace kova3::sim
