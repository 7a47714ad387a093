// The drivers and the machine against the simulated board: queues that fill and drain, pause,
// stop, the early board's short replies, the two-axis board's "D" replies and lamp relays, and a
// board that stops answering or answers line noise.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "common/error.h"
#include "config/parameter_set.h"
#include "machine/four_axis/four_axis_machine.h"
#include "machine/make_machine.h"
#include "machine/two_axis/two_axis_machine.h"
#include "sim/sim_board.h"
#include "support/pty_peer.h"
#include "transport/corvane_com.h"

namespace kova3::testing {
namespace {

class DriverSimTest : public ::testing::Test {
 protected:
  void TearDown() override {
    machine_.reset();
    com_.reset();
    if (board_) board_->Stop();
  }

  // Starts the board and connects the machine to it as the program does: driver, reset, wait,
  // queue capacity.
  void Connect(const std::string& personality, int kind, int queue = 0) {
    sim::SimOptions o;
    o.personality = personality;
    o.speedFactor = 20.0;
    o.queueCapacity = queue;
    board_ = std::make_unique<sim::SimBoard>(o);
    board_->Start();
    data_.MapPort(5, board_->SlavePath());
    com_ = std::make_unique<CorvaneCom>();
    ASSERT_EQ(com_->PortOpenAndTest("COM5"), kTestFound);
    machine_ = MakeMachine(kind, *com_);
    M().ResetBoard(params_);
    ASSERT_EQ(M().IdleWait(250), 0);
    M().SetQueueCapacity(static_cast<std::int16_t>(M().LastQueueCount()));
  }

  // Queues one relative move per delta on axis `axis`, waiting for room the way the run engine
  // does; returns how often the board reported its queue full.
  int QueueMoves(const std::vector<std::int32_t>& deltas, std::int32_t axis) {
    int full = 0;
    for (const std::int32_t d : deltas) {
      for (int polls = 0;; ++polls) {
        EXPECT_LT(polls, 2000) << "the queue never drained";
        if (polls >= 2000) return full;
        const std::int32_t r = M().IdleWait(250);
        EXPECT_TRUE(r == 0 || r == 1 || r == 2 || r == -1) << r;
        if (r != -1 && M().LastQueueCount() > 0) break;
        ++full;
      }
      M().SetRequestedBinaryDeltaLocation(d, axis);
      M().GoToCurrentRequestedLocation();
      EXPECT_GE(M().QueueInUse(), 0);
      EXPECT_LE(M().QueueInUse(), M().QueueCapacity());
    }
    return full;
  }

  void WaitForIdle() {
    for (int polls = 0; polls < 2000; ++polls) {
      if (M().IdleWait(250) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a run engine would pump here
    }
    ADD_FAILURE() << "never idle";
  }

  Machine& M() { return *machine_; }
  KL4MMillrun& Four() { return dynamic_cast<FourAxisMachine&>(*machine_).Driver(); }
  Millrun2D& Two() { return dynamic_cast<TwoAxisMachine&>(*machine_).Driver(); }

  TempDataDir data_;
  std::unique_ptr<sim::SimBoard> board_;
  std::unique_ptr<CorvaneCom> com_;
  std::unique_ptr<Machine> machine_;
  ParameterSet params_;  // the settings the board is reset with
};

TEST_F(DriverSimTest, EarlyBoardQueueFillsAndDrainsWithShortReplies) {
  Connect("KL4MMillrun-2", 1);
  EXPECT_EQ(Four().BoardType(), 1);
  EXPECT_FALSE(Four().NewIdlePoll());
  EXPECT_EQ(M().QueueCapacity(), 4);
  M().SetAddressMode(false);
  M().SetRunRate(400);
  const std::vector<std::int32_t> deltas = {2047, -2048, 300, -200, 150, 400, 500, -600, 700, 1};
  // The two long moves first: while they run the host fills the four places.
  EXPECT_GT(QueueMoves(deltas, 1), 0);
  WaitForIdle();
  EXPECT_EQ(M().QueueInUse(), 0);
  // This board reports its last move with all four places free as "G4*", which the driver takes
  // for idle; the board itself says when the move has ended.
  ASSERT_TRUE(board_->WaitUntil([](const sim::SimState& s) { return s.queued == 0; },
                                std::chrono::milliseconds(5000)));
  const sim::SimReport report = board_->Report();
  ASSERT_EQ(report.moves.size(), deltas.size());
  EXPECT_EQ(report.axisTotals[1], std::accumulate(deltas.begin(), deltas.end(), std::int64_t{0}));
  for (std::size_t i = 0; i < deltas.size(); ++i) EXPECT_EQ(report.moves[i].deltas[1], deltas[i]);
}

TEST_F(DriverSimTest, LateBoardPausesResumesAndStops) {
  Connect("KL4MMillrun-5", 1);
  EXPECT_EQ(Four().BoardType(), 3);
  EXPECT_TRUE(Four().NewIdlePoll());
  EXPECT_EQ(M().QueueCapacity(), 31);
  M().SetAddressMode(false);
  M().SetRunRate(500);
  QueueMoves({2000, 2000, 2000, 2000}, 2);
  M().PauseMotors();
  EXPECT_EQ(M().IdleWait(250), 3);
  EXPECT_EQ(M().QueueInUse(), M().QueueCapacity() - M().LastQueueCount());
  M().ResumeMotors();
  const std::int32_t moving = M().IdleWait(250);
  EXPECT_TRUE(moving == 1 || moving == 0) << moving;
  M().StopMotors();
  EXPECT_EQ(M().IdleWait(250), 4);
  try {
    Four().IdleWaitForFullyStopped();
    ADD_FAILURE() << "no error";
  } catch (const KovaError& e) {
    EXPECT_EQ(e.number(), ErrorNumberForCode(9));
    EXPECT_EQ(e.source(), "KL4MRouter4D.IdleWaitForFullyStopped");
  }
}

TEST_F(DriverSimTest, TwoAxisBoardMovesAnswersDAndLightsItsRelays) {
  params_.MicroStepsPerStep = 12;
  Connect("TZ2K20Millrun", 2);
  EXPECT_EQ(params_.MicroStepsPerStep, 8);
  EXPECT_EQ(Two().BoardType(), 2);
  M().SetAddressMode(false);
  M().SetRunRate(2000);
  const std::vector<std::int32_t> deltas = {100, 200, -50};
  QueueMoves(deltas, 1);
  QueueMoves({7, 8}, 2);
  WaitForIdle();
  const sim::SimReport report = board_->Report();
  ASSERT_EQ(report.moves.size(), 5u);
  EXPECT_EQ(report.axisTotals[1], 250);
  EXPECT_EQ(report.axisTotals[2], 15);
  M().SetIOPorts(31);
  EXPECT_EQ(board_->State().lamps, 31);
  M().SetIOPorts(1);
  EXPECT_EQ(board_->State().lamps, 1);
  EXPECT_EQ(M().ReportLimitSwitches() & 0xF0, 0xF0);
  const std::int32_t latched = M().ReportLatchedData();
  EXPECT_TRUE(latched == 0 || latched == 1023) << latched;
}

TEST_F(DriverSimTest, FourAxisLampsFollowTheOutputBits) {
  Connect("KL4MMillrun-5", 1);
  M().SetIOPortDirections();
  M().SetIOPorts(31);
  EXPECT_EQ(board_->State().lamps, 31);
  M().SetIOPorts(0);
  EXPECT_EQ(board_->State().lamps, 0);
}

TEST_F(DriverSimTest, SilentBoardEndsTheWaitWithTheTransportsError) {
  for (const char* personality : {"KL4MMillrun-2", "KL4MMillrun-5", "dsPicMillrun2D"}) {
    SCOPED_TRACE(personality);
    Connect(personality, std::string(personality).find("2D") == std::string::npos ? 1 : 2);
    com_->SetFastIdleTime(200);
    com_->SetIdleTime(4444);
    board_->InjectFault(sim::Fault::kNoReply, 0);
    try {
      M().IdleWait(200);
      ADD_FAILURE() << "no error";
    } catch (const KovaError& e) {
      EXPECT_EQ(e.number(), ErrorNumberForCode(4));
      EXPECT_EQ(e.source(), "CorvaneCom.ReadToDone");
    }
    EXPECT_EQ(com_->IdleTime(), 4444);
    TearDown();
  }
}

TEST_F(DriverSimTest, LineNoiseIsAnIdleSynchError) {
  Connect("KL4MMillrun-5", 1);
  com_->SetIdleTime(5555);
  board_->InjectFault(sim::Fault::kGarbage, 1);
  try {
    M().IdleWait(250);
    ADD_FAILURE() << "no error";
  } catch (const KovaError& e) {
    EXPECT_EQ(e.number(), ErrorNumberForCode(4));
    EXPECT_EQ(e.source(), "KL4MMillrun.IdleWait");
    EXPECT_NE(e.description().find("Failed idle synch with board -- expected 'Ix*', 'Px*', 'Sx', "
                                   "'Gx*' or 'Ax*', saw "),
              std::string::npos)
        << e.description();
  }
  EXPECT_EQ(com_->IdleTime(), 5555);
  // The next poll finds the board again.
  EXPECT_EQ(M().IdleWait(250), 0);
}

}  // namespace
}  // namespace kova3::testing
