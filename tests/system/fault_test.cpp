// Faults end to end: the whole program in this process (its Qt windows offscreen, message boxes
// recorded) against the simulated board on a pseudo-terminal, a shell with its follow-on opened
// from the main window and run. Each fault strikes in the middle of the run; the test checks what
// the operator is shown, the state the machine and the windows are left in, and that the
// parameter file and the shell files are whole afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "run/run_state.h"
#include "ui/main_window.h"
#include "ui/program_fixture.h"
#include "ui/run_status_window.h"
#include "ui/windows.h"

namespace kova3::testing {
namespace {

namespace fs = std::filesystem;

QAbstractButton* Button(QWidget* w, const char* name) {
  return w->findChild<QAbstractButton*>(name);
}

// A shell long enough that a fault lands in its middle, and its follow-on.
constexpr char kShell[] = "TLC=6\r\nMRC=12\r\nSD=5\r\n";
constexpr char kFollowOn[] = "TLC=2\r\nMRC=3\r\nSD=5.5\r\n";

class FaultTest : public ProgramFixture {
 protected:
  // Connects, opens Shell.cfg from the main window (which saves the parameter file) and keeps the
  // bytes of every file the program must leave whole.
  void StartWithShell() {
    std::ofstream(DataFile("Shell.cfg"), std::ios::binary) << kShell;
    std::ofstream(DataFile("Shell.fin"), std::ios::binary) << kFollowOn;
    StartConnected();
    pickerAnswers_.push_back(DataFile("Shell.cfg"));
    program_->MainWindow().findChild<QAction*>("mnuFileOpen")->trigger();
    ASSERT_TRUE(ws_.boxes.empty()) << ws_.boxes[0].text;
    parameters_ = ReadFile("C5.KOVA3.cfg");
    ASSERT_NE(parameters_.find("LastFileLoaded=" + DataFile("Shell.cfg") + "\r\n"),
              std::string::npos)
        << parameters_;
  }

  // Runs fault once the board has executed a few moves of the run started by a click on Full Run.
  void RunWithFaultMidRun(const std::function<void()>& fault) {
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (board_->Report().moves.size() > 3) {
        timer.stop();
        fault();
      }
    });
    timer.start(2);
    Button(&program_->MainWindow(), "btnFullRun")->click();
    timer.stop();
  }

  // The parameter file as it was before the run (the run changes no parameter, so every save
  // writes the same bytes), the shell files untouched, and no temporary file left behind.
  void ExpectFilesIntact() {
    EXPECT_EQ(ReadFile("C5.KOVA3.cfg"), parameters_);
    EXPECT_EQ(ReadFile("Shell.cfg"), kShell);
    EXPECT_EQ(ReadFile("Shell.fin"), kFollowOn);
    for (const auto& entry : fs::directory_iterator(dir_)) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
  }

  std::string parameters_;
};

std::string BoxTexts(const std::vector<RecordingQtWindowSystem::Box>& boxes) {
  std::string all;
  for (const auto& b : boxes) all += "[" + b.title + "]\n" + b.text + "\n";
  return all;
}

// The motion elements of moves[from, to) as the board executed them, one "kind W X Y Z" text each:
// two runs of one shell wind the same. A move a stop or a reset cut short shows as "cut": how far
// it got depends on the pace of the machine running the test, and so does the part of a run that
// is not motion.
std::vector<std::string> Motion(const std::vector<sim::ExecutedMove>& moves, std::size_t from,
                                std::size_t to) {
  std::vector<std::string> motion;
  for (std::size_t i = from; i < to && i < moves.size(); ++i) {
    const sim::ExecutedMove& m = moves[i];
    if (m.kind != 'G' && m.kind != 'A') continue;
    if (!m.completed) {
      motion.push_back("cut");
      continue;
    }
    motion.push_back(std::string(1, m.kind) + " " + std::to_string(m.deltas[0]) + " " +
                     std::to_string(m.deltas[1]) + " " + std::to_string(m.deltas[2]) + " " +
                     std::to_string(m.deltas[3]));
  }
  return motion;
}

// Runs the event loop for a while (no assertion on time: what follows checks that nothing more
// came of it).
void PumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::string LostContact(const std::string& device) {
  return "Lost contact with the controller on COM5 (" + device + "): check its cable and power";
}

// A fault of the line or of the board that leaves it unusable in the middle of a run: the stop
// that follows the error reaches no board either, so the operator is told in plain words which
// port lost contact, with the numbered report of the first failure below, once; the main window
// comes back without its poll, offering Reconnect.
struct LineFault {
  const char* name;
  sim::Fault fault;
  const char* inReport;  // a piece of the numbered report
};

const LineFault kLineFaults[] = {
    // The cable pulled: the device goes away.
    {"LineClosed", sim::Fault::kCloseLine, "...Source = CorvaneCom."},
    // The board powered but mute.
    {"BoardSilent", sim::Fault::kNoReply, "...Source = CorvaneCom."},
    // Every reply is line noise ending like a reply: the first one the program judges is named.
    {"GarbageInEveryReply", sim::Fault::kGarbage, "Zq#%&*"},
};

class LineFaultTest : public FaultTest, public ::testing::WithParamInterface<LineFault> {};

TEST_P(LineFaultTest, MidRunTheOperatorIsToldOnceAndTheMainWindowShowsNoContact) {
  StartWithShell();
  RunWithFaultMidRun([&] { board_->InjectFault(GetParam().fault, 0); });
  PumpFor(500);
  ASSERT_EQ(ws_.boxes.size(), 1u) << ws_.boxes.back().text;
  const auto& box = ws_.boxes.front();
  EXPECT_EQ(box.title, "COM5: KOVA3");
  EXPECT_EQ(box.text.rfind(LostContact(simOptions_.linkPath) + "\r\n\r\nCOM5: KOVA3\r\nError ", 0),
            0u)
      << box.text;
  EXPECT_NE(box.text.find(GetParam().inReport), std::string::npos) << box.text;

  EXPECT_EQ(instance_.Run().runState, kRunStateIdle);
  EXPECT_FALSE(program_->RunStatus().isVisible());
  ui::FrmMain& main = program_->MainWindow();
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(main.isEnabled());
  EXPECT_FALSE(main.tmrTimer()->isActive());
  EXPECT_EQ(ControlText(&main, "lblConnection"), LostContact(simOptions_.linkPath));
  EXPECT_FALSE(Button(&main, "btnFullRun")->isEnabled());
  EXPECT_TRUE(Button(&main, "btnReconnect")->isVisibleTo(&main));

  const std::string log = RunLog();
  EXPECT_NE(log.find("--->Error "), std::string::npos);
  EXPECT_NE(log.find("--->Lost contact with the controller on COM5 ("), std::string::npos);
  ExpectFilesIntact();
}

INSTANTIATE_TEST_SUITE_P(Faults, LineFaultTest, ::testing::ValuesIn(kLineFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultTest, BoardResetWithoutAWordMidRunGoesUnnoticedAndTheRunEndsAsUsual) {
  // A board that resets without a word answers as an idle board with an empty queue, which is
  // what a board that has finished its moves says too: nothing on the line tells the two apart.
  // The run sends the rest of its moves and ends; the lamps the reset put out come back with the
  // main window. (What the reset dropped from the board's queue is lost to the shell.)
  StartWithShell();
  // The same shell once without the fault: its moves, and the resets a run sends itself.
  std::int64_t resets = board_->Report().resets;
  Button(&program_->MainWindow(), "btnFullRun")->click();
  const std::size_t wholeRun = board_->Report().moves.size();
  const std::int64_t runResets = board_->Report().resets - resets;
  ASSERT_GT(wholeRun, 100u);

  resets = board_->Report().resets;
  RunWithFaultMidRun([&] { board_->InjectFault(sim::Fault::kReset); });
  EXPECT_EQ(board_->Report().resets - resets, runResets + 1);
  // As many moves as the whole run has were sent (what the reset cut short or dropped from the
  // board's queue aside).
  const std::vector<sim::ExecutedMove> moves = board_->Report().moves;
  EXPECT_EQ(Motion(moves, wholeRun, moves.size()).size(), Motion(moves, 0, wholeRun).size());
  EXPECT_TRUE(ws_.boxes.empty()) << BoxTexts(ws_.boxes);
  EXPECT_EQ(instance_.Run().runState, kRunStateIdle);
  EXPECT_TRUE(program_->MainWindow().isVisible());
  EXPECT_TRUE(PumpUntil([&] { return board_->State().lamps == (1 | 8); }));
  ExpectFilesIntact();
}

// One reply spoiled by line noise in the middle of the run, the line sound before and after: the
// board carried the command out, only its answer was lost. The run goes on and winds exactly what a
// clean run of the same shell winds, nobody is bothered with a message, and the noise stays in the
// run log. A spoiled switch read used to be taken as the reply before it (255 for the latched
// inputs, 0 for the limit inputs), which aborted the run.
struct OneGarbledReply {
  const char* name;
  const char* replyStart;  // the reply spoiled: the next one that starts so
};

const OneGarbledReply kGarbledReplies[] = {
    {"Acknowledgement", "*"},  // a bare "*" (a rate, a delta)
    {"LatchedInputs", "L,"},   // the ABORT switch and the guards
    {"LimitInputs", "X,6,"},  {"OperatorSwitches", "X,7,"},
    {"FreePlaces", "2*"},  // a poll's or a move's count of free queue places
};

class OneGarbledReplyTest : public FaultTest,
                            public ::testing::WithParamInterface<OneGarbledReply> {};

TEST_P(OneGarbledReplyTest, TheRunGoesOnAndWindsTheSameAsACleanRun) {
  StartWithShell();
  Button(&program_->MainWindow(), "btnFullRun")->click();
  const std::size_t wholeRun = board_->Report().moves.size();
  ASSERT_GT(wholeRun, 100u);

  const std::string start = GetParam().replyStart;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (board_->Report().moves.size() > wholeRun + 20) {
      timer.stop();
      board_->GarbleNextReply([start](const std::string& r) { return r.rfind(start, 0) == 0; });
    }
  });
  timer.start(2);
  Button(&program_->MainWindow(), "btnFullRun")->click();
  timer.stop();
  PumpFor(300);

  const std::vector<sim::ExecutedMove> moves = board_->Report().moves;
  // Move for move the same wraps. The stop at the end of a run cuts its last slow-down moves
  // short or not, as the pace of the machine running the test has it, so the few moves of the
  // stop sequence are left out of the comparison (the fault struck long before them).
  const std::vector<std::string> clean = Motion(moves, 0, wholeRun);
  const std::vector<std::string> noisy = Motion(moves, wholeRun, moves.size());
  constexpr std::size_t kStopSequence = 3;
  EXPECT_LE(std::max(clean.size(), noisy.size()) - std::min(clean.size(), noisy.size()), 1u);
  const std::size_t compared = std::min(clean.size(), noisy.size()) - kStopSequence;
  for (std::size_t i = 0; i < compared; ++i) {
    if (noisy[i] != clean[i]) {
      ADD_FAILURE() << "motion element " << i << ": " << noisy[i] << " instead of " << clean[i];
      break;
    }
  }
  EXPECT_TRUE(ws_.boxes.empty()) << BoxTexts(ws_.boxes);
  EXPECT_EQ(instance_.Run().runState, kRunStateIdle);
  EXPECT_TRUE(program_->MainWindow().isVisible());
  EXPECT_EQ(ControlText(&program_->MainWindow(), "lblConnection").find("Lost contact"),
            std::string::npos);
  const std::string log = RunLog();
  EXPECT_NE(log.find("RCVD:(0xFE)Zq#%&*"), std::string::npos);
  EXPECT_EQ(log.find("ABORTED"), std::string::npos);
  ExpectFilesIntact();
}

INSTANTIATE_TEST_SUITE_P(Faults, OneGarbledReplyTest, ::testing::ValuesIn(kGarbledReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// A small file system of its own over the data folder, so that the disk can be filled to the last
// byte: a tmpfs mounted in a mount namespace private to the test's thread (the program's file work
// runs on this thread; the simulated board's thread touches no file). Mounting needs root, as
// CI and the workshop machines run; elsewhere the tests that need it are skipped.
class SmallDisk {
 public:
  // Mounts it over folder; an empty string when done, otherwise why not.
  std::string Mount(const fs::path& folder) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("private mounts: ") + std::strerror(errno);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=2m,mode=0755") != 0)
      return std::string("mount tmpfs: ") + std::strerror(errno);
    folder_ = folder;
    return {};
  }
  ~SmallDisk() { Unmount(); }
  // Lets go of it; what the program still holds open there stays usable until it is closed.
  void Unmount() {
    if (!folder_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
    folder_.clear();
  }
  // Takes every free block.
  void Fill() {
    const int fd = ::open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    // Byte by byte into the last part-used block as well.
    while (::write(fd, "x", 1) > 0) {
    }
    ::close(fd);
  }
  void Free() { fs::remove(folder_ / "filler"); }

 private:
  fs::path folder_;
};

class DiskFaultTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    const std::string why = disk_.Mount(dir_);
    if (!why.empty()) GTEST_SKIP() << "a small file system could not be mounted (" << why << ")";
    std::ofstream(dir_ / "ports.cfg", std::ios::binary)
        << "COM5=" << simOptions_.linkPath << "\r\nCOM6=\r\n";
  }
  void TearDown() override {
    disk_.Unmount();
    FaultTest::TearDown();
  }
  SmallDisk disk_;
};

// The history of runs is kept in the data folder too: a run on a full disk or in a read-only
// folder may not be recorded, which the main window says after the run in a box of its own.
bool IsHistoryBox(const RecordingQtWindowSystem::Box& box) {
  return box.text.rfind("This run could not be recorded in the history file:\r\n", 0) == 0;
}

// The boxes but the history's, and how many of those there were.
std::vector<RecordingQtWindowSystem::Box> WithoutHistory(
    const std::vector<RecordingQtWindowSystem::Box>& boxes, std::size_t* history) {
  std::vector<RecordingQtWindowSystem::Box> rest;
  *history = 0;
  for (const auto& b : boxes) {
    if (IsHistoryBox(b)) {
      ++*history;
    } else {
      rest.push_back(b);
    }
  }
  return rest;
}

// The report of a failed save of path.
void ExpectSaveFailure(const RecordingQtWindowSystem::Box& box, const std::string& path,
                       const std::string& number, const std::string& why) {
  const std::string title = "Trying to create parameters file " + path;
  EXPECT_EQ(box.title, title);
  EXPECT_EQ(box.text, title + "\r\nError " + number +
                          "\r\n...Hex error code = " + (number == "61" ? "3D" : "46") +
                          "\r\n...Source = KOVA3\r\n" + "...Description = " + why);
}

void ExpectLogGivenUp(const RecordingQtWindowSystem::Box& box, const std::string& log) {
  EXPECT_EQ(box.title, "COM5: KOVA3: the log file was given up");
  EXPECT_NE(box.text.find("\r\nError 61\r\n"), std::string::npos) << box.text;
  EXPECT_NE(box.text.find("...Source = CorvaneCom.EventLog\r\n...Description = Cannot write the "
                          "log <" +
                          log + ">: No space left on device; the program goes on without this log"),
            std::string::npos)
      << box.text;
}

TEST_F(DiskFaultTest, FullDiskAtTheMainWindowFailsTheSavesWithAMessageAndKeepsTheOldFiles) {
  StartWithShell();
  disk_.Fill();
  // Open saves the parameter file: the save fails, the old file stays. The lines the load logs
  // find the disk full as well: the log is given up, and that is said once.
  pickerAnswers_.push_back(DataFile("Shell.cfg"));
  program_->MainWindow().findChild<QAction*>("mnuFileOpen")->trigger();
  ASSERT_EQ(ws_.boxes.size(), 2u) << BoxTexts(ws_.boxes);
  ExpectSaveFailure(ws_.boxes[0], DataFile("C5.KOVA3.cfg"), "61", "No space left on device");
  ExpectLogGivenUp(ws_.boxes[1], DataFile("C5.run.log"));
  ExpectFilesIntact();

  // Save As over the shell file: its save fails and it stays as it was; so does the parameter
  // file's save that follows.
  pickerAnswers_.push_back(DataFile("Shell.cfg"));
  program_->MainWindow().findChild<QAction*>("mnuFileSaveAs")->trigger();
  ASSERT_EQ(ws_.boxes.size(), 4u) << BoxTexts(ws_.boxes);
  ExpectSaveFailure(ws_.boxes[2], DataFile("Shell.cfg"), "61", "No space left on device");
  ExpectSaveFailure(ws_.boxes[3], DataFile("C5.KOVA3.cfg"), "61", "No space left on device");
  ExpectFilesIntact();
  EXPECT_TRUE(program_->MainWindow().tmrTimer()->isActive());

  // With room again a run goes as usual, without its log and without saying so again.
  disk_.Free();
  const std::string logBefore = ReadFile("C5.run.log");
  Button(&program_->MainWindow(), "btnFullRun")->click();
  PumpFor(500);
  EXPECT_EQ(ws_.boxes.size(), 4u) << BoxTexts(ws_.boxes);
  EXPECT_GT(board_->Report().moves.size(), 100u);
  EXPECT_EQ(ReadFile("C5.run.log"), logBefore);
  ExpectFilesIntact();
}

TEST_F(DiskFaultTest, FullDiskMidRunTheRunGoesOnWithoutItsLogAndSaysSoOnce) {
  StartWithShell();
  // The same shell once on a disk with room, for the number of moves of the whole run.
  Button(&program_->MainWindow(), "btnFullRun")->click();
  ASSERT_TRUE(ws_.boxes.empty()) << BoxTexts(ws_.boxes);
  const std::size_t wholeRun = board_->Report().moves.size();
  ASSERT_GT(wholeRun, 100u);

  RunWithFaultMidRun([&] { disk_.Fill(); });
  const std::vector<sim::ExecutedMove> moves = board_->Report().moves;
  EXPECT_EQ(Motion(moves, wholeRun, moves.size()), Motion(moves, 0, wholeRun))
      << "every move of the run was sent";
  EXPECT_EQ(instance_.Run().runState, kRunStateIdle);
  EXPECT_TRUE(program_->MainWindow().isVisible());
  EXPECT_TRUE(program_->MainWindow().tmrTimer()->isActive());
  // After the run: the save on the way back to the main window failed, and the log was given up.
  // (Whether the history finds room in the pages its file already holds depends on where the
  // disk filled; it says so at most once.)
  PumpFor(500);
  std::size_t history = 0;
  const auto boxes = WithoutHistory(ws_.boxes, &history);
  ASSERT_EQ(boxes.size(), 2u) << BoxTexts(ws_.boxes);
  ExpectSaveFailure(boxes[0], DataFile("C5.KOVA3.cfg"), "61", "No space left on device");
  ExpectLogGivenUp(boxes[1], DataFile("C5.run.log"));
  EXPECT_LE(history, 1u);
  const std::size_t shown = ws_.boxes.size();
  ExpectFilesIntact();
  // The log keeps what it held before the disk filled.
  const std::string log = RunLog();
  EXPECT_NE(log.find("LOG FILE OPENED AT "), std::string::npos);
  EXPECT_EQ(log.find("LOG FILE CLOSED"), std::string::npos);

  // Room again: nothing more is said, and the next run saves the parameter file.
  disk_.Free();
  Button(&program_->MainWindow(), "btnFullRun")->click();
  PumpFor(500);
  EXPECT_EQ(ws_.boxes.size(), shown) << BoxTexts(ws_.boxes);
  ExpectFilesIntact();
}

// Root passes every permission check: the test's thread lays down the capability that lets it, so
// that a read-only folder refuses the program as it refuses an operator. (The program's file work
// runs on this thread.)
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() { Set(false); }
  ~WithoutPermissionOverride() { Set(true); }

 private:
  static void Set(bool on) {
    if (::geteuid() != 0) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
    if (on) {
      data[0].effective |= 1u << CAP_DAC_OVERRIDE;
    } else {
      data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    }
    ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
  }
};

TEST_F(FaultTest, ReadOnlyDataFolderFailsTheSavesWithAMessageAndTheRunStillRuns) {
  StartWithShell();
  const std::size_t before = board_->Report().moves.size();
  {
    fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    WithoutPermissionOverride readOnly;
    // The run's save at its start fails with a message and the run goes on; the save on the way
    // back fails the same way, and the run cannot be recorded in a history file that cannot be
    // made. The open log file is still written.
    Button(&program_->MainWindow(), "btnFullRun")->click();
    PumpFor(500);
    ASSERT_EQ(ws_.boxes.size(), 3u) << BoxTexts(ws_.boxes);
    ExpectSaveFailure(ws_.boxes[0], DataFile("C5.KOVA3.cfg"), "70", "Permission denied");
    ExpectSaveFailure(ws_.boxes[1], DataFile("C5.KOVA3.cfg"), "70", "Permission denied");
    EXPECT_TRUE(IsHistoryBox(ws_.boxes[2])) << ws_.boxes[2].text;
    EXPECT_GT(board_->Report().moves.size(), before + 100);
    EXPECT_TRUE(program_->MainWindow().tmrTimer()->isActive());
  }
  fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
  ExpectFilesIntact();
  EXPECT_NE(RunLog().find("--->PollWaitForMotorIdle"), std::string::npos);
}

}  // namespace
}  // namespace kova3::testing
