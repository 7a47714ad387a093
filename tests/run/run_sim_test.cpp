// Whole runs against the simulated board: what the board executed must be what the plan sent,
// move by move, through pause, restart, abort, switches, limits, follow-on shells and the stop
// sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "run/plan_check.h"
#include "run/plan_summary.h"
#include "run/run_control.h"
#include "run/run_record.h"
#include "run_fixture.h"
#include "sim_rig.h"

namespace kova3::testing {
namespace {

using C = RunStatusControl;
using S = SwitchStatusControl;

struct Move {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t rate = 0;
  friend bool operator==(const Move&, const Move&) = default;
};

std::ostream& operator<<(std::ostream& os, const Move& m) {
  return os << "(" << m.x << ", " << m.y << " @ " << m.rate << ")";
}

// "lX=-1666, lY=1000" at the end of a log line.
Move ParseDeltas(const std::string& line, std::int32_t rate) {
  const auto x = line.find("lX=");
  const auto y = line.find(", lY=");
  return {std::stoi(line.substr(x + 3, y - x - 3)), std::stoi(line.substr(y + 5)), rate};
}

class RunSimTest : public RunFixture {
 protected:
  void StartBoard(const std::string& personality = "KL4MMillrun-2", double speed = 200) {
    sim::SimOptions o;
    o.personality = personality;
    o.speedFactor = speed;
    rig_ = std::make_unique<SimRig>(o);
    ASSERT_TRUE(rig_->found());
    session_.UseMachine(rig_->machine());  // as the program hands its session the machine
    PrepareController(session_);           // as at program start
    log_.clear();
  }

  // The moves the host sent, from its log: every single move and every segment, with the rate
  // in force (sent negated).
  std::vector<Move> SentMoves() const {
    std::vector<Move> out;
    std::int32_t rate = 0;
    for (const std::string& line : log_) {
      if (line.rfind("     Line Delta X=", 0) == 0) {
        rate = -std::stoi(line.substr(line.find("Fastest Motor rate=") + 19));
      } else if (line == "Sending stop sequence") {
        rate = -session_.constants.lStartStopRate;
      } else if (line.rfind("     PATCH: works as a single move of ", 0) == 0 ||
                 line.rfind("     ...Next segment: ", 0) == 0) {
        out.push_back(ParseDeltas(line, rate));
      }
    }
    return out;
  }

  std::vector<Move> ExecutedMoves(bool* allCompleted = nullptr) const {
    std::vector<Move> out;
    bool completed = true;
    for (const sim::ExecutedMove& m : rig_->board().Report().moves) {
      if (m.kind != 'G') continue;
      out.push_back({m.deltas[1], m.deltas[2], m.rate});
      completed = completed && m.completed;
    }
    if (allCompleted) *allCompleted = completed;
    return out;
  }

  // Waits for the board to have executed what was sent (the run's end waits for idle, but the
  // report is taken on the board's own thread).
  void SettleBoard() {
    rig_->board().WaitUntil([](const sim::SimState& s) { return s.queued == 0; },
                            std::chrono::milliseconds(5000));
  }

  std::vector<int> LampWords() const {
    std::vector<int> out;
    for (const sim::LampChange& c : rig_->board().Report().lamps) {
      if (out.empty() || out.back() != c.lamps) out.push_back(c.lamps);
    }
    return out;
  }

  int SentSoFar() const { return Count("Inserting distance ") - 1; }

  // The board executed every move as sent, in order. The stop sequence's slow-down moves are the
  // exception by design: the board is paused and stopped while it works through them, so they
  // may be cut short (the last ones not started at all).
  void ExpectExecutedAsSent() const {
    const std::vector<Move> sent = SentMoves();
    bool completed = false;
    std::vector<Move> executed = ExecutedMoves(&completed);
    const bool stopSequence = Logged("Sending stop sequence");
    const std::size_t tail = stopSequence ? 3 : 0;
    ASSERT_GE(sent.size(), tail);
    ASSERT_LE(executed.size(), sent.size());
    ASSERT_GE(executed.size(), sent.size() - tail);
    for (std::size_t i = 0; i < executed.size(); ++i) {
      if (i < sent.size() - tail) {
        ASSERT_EQ(executed[i], sent[i]) << "move " << i;
      } else {
        EXPECT_EQ(executed[i].rate, sent[i].rate) << "slow-down move " << i;
        EXPECT_LE(std::abs(executed[i].x), std::abs(sent[i].x)) << "slow-down move " << i;
        EXPECT_EQ(executed[i].x, -executed[i].y) << "slow-down move " << i;
      }
    }
    std::size_t incomplete = 0;
    for (const sim::ExecutedMove& m : rig_->board().Report().moves) {
      if (m.kind == 'G' && !m.completed) ++incomplete;
    }
    EXPECT_LE(incomplete, tail == 0 ? 1u : 1u) << "only the move under way at the stop is cut";
  }

  std::unique_ptr<SimRig> rig_;
};

class FullRunTest : public RunSimTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FullRunTest, DefaultShellExecutesThePlanMoveByMove) {
  StartBoard(GetParam());
  StartRun(session_, false);
  SettleBoard();
  EXPECT_EQ(session_.runState, kRunStateIdle);
  // Six layers of twelve main wraps, three main intervals, two third-axis groups of three wraps
  // with their clean-up lines.
  EXPECT_EQ(Count("     Line Delta X="), 6 * 24 + 3 + 2 * 7);
  ExpectExecutedAsSent();
  const std::vector<Move> sent = SentMoves();
  const std::vector<Move> executed = ExecutedMoves();
  // Every executed segment within what one delta command takes.
  for (const Move& m : executed) EXPECT_LE(std::max(std::abs(m.x), std::abs(m.y)), 2047);
  // The stop sequence ends it: 10 steps then twice half the turn-off distance at the start/stop
  // rate, from the last line's rate.
  ASSERT_GE(sent.size(), 3u);
  std::int32_t lastRate = 0;
  for (const std::string& line : log_) {
    if (line.rfind("     Line Delta X=", 0) == 0) {
      lastRate = std::stoi(line.substr(line.find("Fastest Motor rate=") + 19));
    }
  }
  const double h = (lastRate - 80.0) * (80.0 + lastRate) / (8000.0 * 2) / 2;
  const auto k = static_cast<std::int32_t>(std::nearbyint(h));
  EXPECT_EQ(std::vector<Move>(sent.end() - 3, sent.end()),
            (std::vector<Move>{{10, -10, -80}, {k, -k, -80}, {k, -k, -80}}));
  // Lamps: off at the start, running, stopping, off.
  // (The board may report the pause of the stop sequence's final wait: the run passes through
  // the paused lamps on its way out.)
  const std::vector<int> lamps = LampWords();
  ASSERT_GE(lamps.size(), 3u);
  EXPECT_EQ(lamps.back(), 0);
  const auto running = std::find(lamps.begin(), lamps.end(), 22);
  ASSERT_NE(running, lamps.end());
  EXPECT_EQ(*(running + 1), 16);
  EXPECT_TRUE(mainWindow_.visible);
  EXPECT_EQ(runStatus_.Caption(C::kBtnAbort), 705);
  // The figures shown at the end stay within the plan: the stop sequence's moves end the last
  // wrap's motion and are shown with it. Layer 6 lays three third-axis wraps and twelve main ones.
  EXPECT_EQ(runStatus_.Text(C::kLblLayerTotal), "6");
  EXPECT_EQ(runStatus_.Text(C::kLblWrapValue), "12");
  EXPECT_EQ(runStatus_.Caption(C::kLblRunState), 914);  // FINISHED
  EXPECT_EQ(runStatus_.Text(C::kLblLayerProgress), "Layer 6 of 6");
  EXPECT_EQ(runStatus_.Text(C::kLblWrapProgress), "Wrap 15 of 15");
  EXPECT_EQ(runStatus_.permille[C::kPrgMotion], 1000);
  EXPECT_EQ(runStatus_.Text(C::kLblTimeLeft), "0:00:00");
  // The run log keeps the plan's counters as they stand: the stop sequence's moves are logged on
  // the layer after the last, and only the window shows them with the last wrap.
  std::string lastInsert;
  for (const std::string& line : log_) {
    if (line.rfind("Inserting distance ", 0) == 0) lastInsert = line;
  }
  EXPECT_NE(lastInsert.find(" on layer 7 wrap "), std::string::npos) << lastInsert;
}

INSTANTIATE_TEST_SUITE_P(Boards, FullRunTest,
                         ::testing::Values("KL4MMillrun-2", "TZ2K20MillrunHalvex"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& ch : n) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

TEST_F(RunSimTest, BurnishPassRunsItsOwnLayersFaster) {
  StartBoard();
  Params().TotalLayerCount = 3;
  Params().BurnishLayerCount = 2;
  Params().MainRepeatCount = 2;
  StartRun(session_, true);
  SettleBoard();
  EXPECT_EQ(Count("Starting layer "), 2);
  ExpectExecutedAsSent();
  const std::vector<Move> executed = ExecutedMoves();
  ASSERT_FALSE(executed.empty());
  EXPECT_EQ(executed[0].rate,
            -static_cast<std::int32_t>(std::nearbyint(387 * 11 / std::sqrt(2.0))));
  // The figures at the end are those of the plan's last wrap, not of the layer after the last.
  EXPECT_EQ(runStatus_.Text(C::kLblLayerTotal), "2");
  EXPECT_EQ(runStatus_.Text(C::kLblWrapValue), "2");
  EXPECT_EQ(runStatus_.Text(C::kLblLayerProgress), "Layer 2 of 2");
  EXPECT_EQ(runStatus_.Text(C::kLblWrapProgress), "Wrap 2 of 2");
  EXPECT_EQ(runStatus_.banners, (std::vector<int>{910, 912, 914}));  // RUNNING STOPPING FINISHED
  EXPECT_EQ(runStatus_.titles.back(), 918);
}

class ChainTest : public RunSimTest, public ::testing::WithParamInterface<int> {};

TEST_P(ChainTest, CfgShellContinuesWithItsFinShellThenReloads) {
  StartBoard();
  const int technique = GetParam();
  const std::string cfg = WriteShell("ball.cfg",
                                     "SHELLDIAMETER=1\r\nTOTALLAYERCOUNT=2\r\nMAINREPEATCOUNT=1\r\n"
                                     "THIRDAXISREPEATCOUNT=1\r\nMAININTERVALSCALEPERCENT=20\r\n"
                                     "A_SCALE_ADJUST_PER_LAYER=50\r\nCHAININTERVALTECHNIQUE=" +
                                         std::to_string(technique) + "\r\n");
  const std::string fin = WriteShell("ball.fin",
                                     "SHELLDIAMETER=2\r\nTOTALLAYERCOUNT=1\r\nMAINREPEATCOUNT=1\r\n"
                                     "THIRDAXISREPEATCOUNT=2\r\nMAININTERVALSCALEPERCENT=40\r\n");
  store_.LoadParameterFile(cfg);
  const double cfgZa = 1 * 3.14159265358979 * 10.78125 * 16;
  Params().ShellDiameter = 3;  // edited, not saved: the edit is still there after the run
  Parameters().shellModified = true;
  StartRun(session_, false);
  SettleBoard();
  EXPECT_EQ(session_.runState, kRunStateIdle);
  const int found = Find("Found a FIN file (" + fin + ") -- attempting load");
  ASSERT_GE(found, 0);
  const int finLayer = Find("Starting layer 1", found);
  ASSERT_GT(finLayer, found);
  std::vector<std::string> between;
  for (int i = found; i < finLayer; ++i) {
    if (log_[i].rfind("     Line Delta X=", 0) == 0) between.push_back(log_[i]);
  }
  // The interval between the shells. The edited diameter (3) was what the run used for its own
  // layers; layer 2's zAScaled is 1.5 x zA.
  const double lastScaled = 1.5 * 3 / 1 * cfgZa;
  switch (technique) {
    case 0:  // the cfg's third-axis group (1 wrap) and clean-up, before the load
      ASSERT_EQ(between.size(), 3u);
      EXPECT_LT(Find("     Line Delta X="), Find("   Parsing SHELLDIAMETER=2", found));
      break;
    case 1: {  // the fin's main interval fraction on the cfg's last zAScaled
      ASSERT_EQ(between.size(), 1u);
      const auto d = static_cast<std::int32_t>(std::nearbyint(0.4 * lastScaled));
      EXPECT_EQ(between[0].rfind("     Line Delta X=" + std::to_string(d) +
                                     ", Delta Y=" + std::to_string(-d) + ",",
                                 0),
                0u)
          << between[0];
      break;
    }
    case 2:  // the fin's third-axis group (2 wraps) and clean-up
      ASSERT_EQ(between.size(), 5u);
      break;
  }
  ExpectExecutedAsSent();
  EXPECT_EQ(Params().LastFileLoaded, cfg);
  EXPECT_DOUBLE_EQ(Params().ShellDiameter, 3);
  EXPECT_TRUE(Parameters().shellModified);
  EXPECT_EQ(Count("Found a FIN file"), 1);
}

INSTANTIATE_TEST_SUITE_P(Techniques, ChainTest, ::testing::Values(0, 1, 2));

// A run small enough to be quick, long enough to act on while it goes.
void MediumShell(ParameterSet& p) {
  p.TotalLayerCount = 3;
  p.MainRepeatCount = 4;
  p.ShellDiameter = 2;
}

TEST_F(RunSimTest, PauseAndRestartFromTheButton) {
  StartBoard("KL4MMillrun-2", 20);
  MediumShell(Params());
  int pausedPumps = 0;
  windows_.onPump = [&] {
    if (session_.runState == kRunStateRunning && SentSoFar() == 5 && !session_.showsRestart &&
        pausedPumps == 0) {
      RunStatusPauseOrRestartClick(session_);
    } else if (session_.runState == kRunStatePaused && ++pausedPumps == 5) {
      RunStatusPauseOrRestartClick(session_);
    }
  };
  StartRun(session_, false);
  SettleBoard();
  EXPECT_EQ(pausedPumps, 5);
  EXPECT_TRUE(Logged("Pause requested: old state number = 1"));
  EXPECT_TRUE(Logged("Restart requested while in pause state: recoving state to number = 1"));
  EXPECT_TRUE(Logged("... restart is now returning to run state..."));
  EXPECT_EQ(session_.runState, kRunStateIdle);
  ExpectExecutedAsSent();
  const std::vector<int> lamps = LampWords();
  const std::vector<int> pauseAndBack = {22, 21, 22};
  EXPECT_NE(std::search(lamps.begin(), lamps.end(), pauseAndBack.begin(), pauseAndBack.end()),
            lamps.end());
}

TEST_F(RunSimTest, PauseAndRestartFromTheSwitches) {
  StartBoard("KL4MMillrun-2", 20);
  MediumShell(Params());
  int phase = 0;
  windows_.onPump = [&] {
    sim::SimBoard& b = rig_->board();
    if (phase == 0 && SentSoFar() == 5) {
      b.Press(sim::Switch::kPause);
      phase = 1;
    } else if (phase == 1 && session_.runState == kRunStatePaused) {
      b.Release(sim::Switch::kPause);
      b.Press(sim::Switch::kStart);
      phase = 2;
    } else if (phase == 2 && session_.runState == kRunStateRunning) {
      b.Release(sim::Switch::kStart);
      phase = 3;
    }
  };
  StartRun(session_, false);
  SettleBoard();
  EXPECT_EQ(phase, 3);
  EXPECT_TRUE(Logged("Pause requested: old state number = 1"));
  EXPECT_TRUE(Logged("... restart is now returning to run state..."));
  ExpectExecutedAsSent();
  EXPECT_EQ(switchStatus_.shows, 0) << "every switch was open at the end";
}

// The operator starts the run with the START switch and keeps it pressed for a second, then
// presses PAUSE: the run stays paused, also while START is still held and after it is let go,
// until START is pressed anew.
TEST_F(RunSimTest, StartHeldFromThePanelThenPauseStaysPausedUntilStartIsPressedAnew) {
  StartBoard("KL4MMillrun-2", 4);  // slow enough to be still running after a second
  MediumShell(Params());
  mainWindow_.onRun = [&](bool burnish) { StartRun(session_, burnish); };
  enum Phase { kStartHeld, kPausePressed, kStartStillHeld, kStartLetGo, kStartPressedAnew, kDone };
  int phase = kStartHeld;
  int passes = 0;
  auto since = std::chrono::steady_clock::now();
  auto held = [&](std::chrono::milliseconds d) {
    return std::chrono::steady_clock::now() - since >= d;
  };
  int pauseAt = -1;
  int runningWhilePaused = 0;  // passes that found the run running before START was pressed anew
  windows_.onPump = [&] {
    sim::SimBoard& b = rig_->board();
    ++passes;
    if (switchStatus_.visible) {  // the run ended before the script did: let go of everything
      for (const sim::Switch w : {sim::Switch::kStart, sim::Switch::kPause}) b.Release(w);
    }
    if ((phase == kStartStillHeld || phase == kStartLetGo) &&
        session_.runState != kRunStatePaused) {
      ++runningWhilePaused;
    }
    switch (phase) {
      case kStartHeld:
        if (session_.runState == kRunStateRunning && held(std::chrono::milliseconds(1000))) {
          b.Press(sim::Switch::kPause);
          pauseAt = SentSoFar();
          phase = kPausePressed;
        }
        break;
      case kPausePressed:
        if (session_.runState == kRunStatePaused) {
          b.Release(sim::Switch::kPause);
          phase = kStartStillHeld;
          passes = 0;
        }
        break;
      case kStartStillHeld:
        if (passes >= 50) {
          b.Release(sim::Switch::kStart);
          phase = kStartLetGo;
          passes = 0;
        }
        break;
      case kStartLetGo:
        if (passes >= 50) {
          b.Press(sim::Switch::kStart);
          phase = kStartPressedAnew;
        }
        break;
      case kStartPressedAnew:
        if (session_.runState == kRunStateRunning) {
          b.Release(sim::Switch::kStart);
          phase = kDone;
        }
        break;
    }
  };
  rig_->board().Press(sim::Switch::kStart);
  since = std::chrono::steady_clock::now();
  IdleSwitchPoll(session_);
  SettleBoard();
  EXPECT_EQ(phase, kDone) << "pause pressed after " << pauseAt << " moves";
  EXPECT_EQ(runningWhilePaused, 0);
  EXPECT_EQ(Count("Pause requested: old state number = 1"), 1);
  EXPECT_EQ(Count("Restart requested while in pause state"), 1);
  EXPECT_EQ(session_.runState, kRunStateIdle);
  ExpectExecutedAsSent();
  // Paused and resumed once (the stop sequence's final wait may pass through the paused lamps).
  const std::vector<int> lamps = LampWords();
  int resumes = 0;
  for (std::size_t i = 1; i < lamps.size(); ++i) resumes += lamps[i - 1] == 21 && lamps[i] == 22;
  EXPECT_EQ(resumes, 1);
}

TEST_F(RunSimTest, AbortWhileRunning) {
  StartBoard("KL4MMillrun-2", 20);
  MediumShell(Params());
  windows_.onPump = [&] {
    if (session_.runState == kRunStateRunning && SentSoFar() == 5) RunStatusAbortClick(session_);
  };
  StartRun(session_, false);
  EXPECT_EQ(session_.runState, kRunStateIdle);
  EXPECT_EQ(SentSoFar(), 5);
  EXPECT_FALSE(Logged("Disabling motors"));
  EXPECT_EQ(Count("Starting layer "), 3) << "the plan still walks its layers";
  EXPECT_EQ(runStatus_.Caption(C::kBtnAbort), 705);
  EXPECT_TRUE(
      Logged("PollWaitForMotorIdle wait has detected being in abort state - IdleWait reported 0") ||
      Logged("PollWaitForMotorIdle wait has detected being in abort state - IdleWait "
             "reported 1"));
  // The board executed at most what was sent, and was reset at the end.
  EXPECT_LE(ExecutedMoves().size(), SentMoves().size());
  EXPECT_GE(rig_->board().Report().resets, 1);
  EXPECT_EQ(rig_->board().State().queued, 0);
}

TEST_F(RunSimTest, AbortWhilePaused) {
  StartBoard("KL4MMillrun-2", 20);
  MediumShell(Params());
  int pausedPumps = 0;
  windows_.onPump = [&] {
    if (session_.runState == kRunStateRunning && SentSoFar() == 4)
      RunStatusPauseOrRestartClick(session_);
    if (session_.runState == kRunStatePaused && ++pausedPumps == 3) RunStatusAbortClick(session_);
  };
  StartRun(session_, false);
  EXPECT_EQ(session_.runState, kRunStateIdle);
  EXPECT_TRUE(
      Logged("PollWaitForMotorIdle wait has detected being in abort state - IdleWait reported 3"));
  EXPECT_FALSE(Logged("Sending stop sequence"));
  EXPECT_EQ(runStatus_.Caption(C::kBtnAbort), 705);
  EXPECT_EQ(SentSoFar(), 4);
}

TEST_F(RunSimTest, StopSwitchPausesThenAbortsAndHoldsTheSwitchDialog) {
  StartBoard("KL4MMillrun-2", 20);
  MediumShell(Params());
  std::map<S, RgbColour> shownColours;
  windows_.onPump = [&] {
    if (session_.runState == kRunStateRunning && SentSoFar() == 5)
      rig_->board().Press(sim::Switch::kStop);
    if (switchStatus_.visible) {
      shownColours = switchStatus_.colours;
      rig_->board().Release(sim::Switch::kStop);
    }
  };
  StartRun(session_, false);
  EXPECT_EQ(session_.runState, kRunStateIdle);
  EXPECT_TRUE(Logged("Pause requested: old state number = 1"));
  EXPECT_EQ(SentSoFar(), 5);
  EXPECT_EQ(switchStatus_.shows, 1);
  EXPECT_EQ(shownColours[S::kLblStop], (RgbColour{255, 128, 128}));
  EXPECT_FALSE(switchStatus_.visible);
  EXPECT_TRUE(mainWindow_.visible);
}

// The exact command stream of a small shell, kept as a golden file. Repetitions that depend on
// timing (more polls while the queue drains, more passes of the wait loop) are folded, so the
// file holds what the program says and in which order, not how often it had to ask.
std::vector<std::string> WireLines(const std::vector<std::string>& writes) {
  std::vector<std::string> lines;
  for (const std::string& write : writes) {
    std::string line;
    for (const char ch : write) {
      const auto u = static_cast<unsigned char>(ch);
      if (u >= 0x20 && u < 0x7F && ch != '<') {
        line += ch;
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "<%02X>", u);
        line += hex;
      }
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> FoldRepeats(std::vector<std::string> lines) {
  bool folded = true;
  while (folded) {
    folded = false;
    for (std::size_t len = 1; len <= 12 && !folded; ++len) {
      for (std::size_t i = 0; i + 2 * len <= lines.size(); ++i) {
        if (std::equal(lines.begin() + static_cast<std::ptrdiff_t>(i),
                       lines.begin() + static_cast<std::ptrdiff_t>(i + len),
                       lines.begin() + static_cast<std::ptrdiff_t>(i + len))) {
          lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i + len),
                      lines.begin() + static_cast<std::ptrdiff_t>(i + 2 * len));
          folded = true;
          break;
        }
      }
    }
  }
  return lines;
}

TEST_F(RunSimTest, SmallShellWireStreamMatchesTheGoldenFile) {
  StartBoard("KL4MMillrun-2", 50);
  Params().TotalLayerCount = 3;
  Params().MainRepeatCount = 2;
  Params().ThirdAxisRepeatCount = 1;
  Params().ShellDiameter = 4;  // the first lines of a wrap need two segments
  // The switches read on every pass, as before every move; the status polls ("i") are left out:
  // how many the wait loop needs depends on the time the board takes, and only their number may
  // differ from one run to the next. Every other byte, and its order, is compared.
  Params().SwitchPollMs = 0;
  rig_->TakeSent();
  StartRun(session_, false);
  std::vector<std::string> lines = WireLines(rig_->TakeSent());
  lines.erase(std::remove(lines.begin(), lines.end(), "i"), lines.end());
  std::string text;
  for (const std::string& line : FoldRepeats(lines)) text += line + "\n";
  const std::string golden = std::string(KOVA3_RUN_GOLDEN_DIR) + "/small_shell_wire.txt";
  if (std::getenv("KOVA3_UPDATE_GOLDEN") != nullptr)
    std::ofstream(golden, std::ios::binary) << text;
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in.good()) << golden << " (set KOVA3_UPDATE_GOLDEN=1 to write it)";
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  EXPECT_EQ(text, expected);
}

TEST_F(RunSimTest, LineLostDuringARunLeavesTheEngineIdleAndTheMainWindowBack) {
  StartBoard("KL4MMillrun-2", 20);
  MediumShell(Params());
  windows_.onPump = [&] {
    if (SentSoFar() == 5) rig_->board().InjectFault(sim::Fault::kCloseLine);
  };
  std::int32_t number = 0;
  std::string source;
  try {
    StartRun(session_, false);
  } catch (const KovaError& e) {
    number = e.number();
    source = e.source();
  }
  EXPECT_NE(number, 0) << "the transport's error reaches the caller";
  EXPECT_FALSE(source.empty());
  EXPECT_EQ(session_.runState, kRunStateIdle);
  EXPECT_EQ(runStatus_.Caption(C::kBtnAbort), 705);
  EXPECT_FALSE(runStatus_.Enabled(C::kBtnPauseOrRestart));
  // Back to the main window: the line is gone, so the switch check fails, but the main window
  // is shown (its switch poll stays off) and the run status window is gone.
  windows_.onPump = nullptr;
  EXPECT_THROW(ReturnToMainWindow(session_), KovaError);
  EXPECT_TRUE(mainWindow_.visible);
  EXPECT_FALSE(mainWindow_.timerOn);
  EXPECT_FALSE(runStatus_.visible);
}

// A board that falls silent in the middle of a move command: the answer the program awaits is
// bounded to about two seconds (no minute-long freeze with the windows dead), after which the
// board counts as lost: the error goes the way of every board error (a verbose board's missing
// line end or a missing answer, both error 4), the engine is left idle and the main window comes
// back.
struct SilentReply {
  const char* name;
  const char* silentAfter;  // the run's log line after which the board answers nothing more
};

void PrintTo(const SilentReply& r, std::ostream* os) {
  *os << r.name;
}

class SilentBoardTest : public RunSimTest, public ::testing::WithParamInterface<SilentReply> {};

TEST_P(SilentBoardTest, IsALostBoardWithinAboutTwoSeconds) {
  StartBoard("KL4MMillrun-2", 20);  // two-byte deltas
  MediumShell(Params());
  int moves = 0;
  bool silent = false;
  host_.onLine = [&](const std::string& line) {
    if (line == "     ...Set of lY worked, doing the motion)") ++moves;
    if (!silent && moves >= 5 && line == GetParam().silentAfter) {
      rig_->board().InjectFault(sim::Fault::kNoReply, 0);
      rig_->TakeReadLimits();
      silent = true;
    }
  };
  std::int32_t number = 0;
  try {
    StartRun(session_, false);
  } catch (const KovaError& e) {
    number = e.number();
  }
  ASSERT_TRUE(silent);
  EXPECT_EQ(number, ErrorNumberForCode(4));
  // Once the board fell silent, no character was awaited for more than 2 s.
  const std::vector<std::int32_t> limits = rig_->TakeReadLimits();
  ASSERT_FALSE(limits.empty());
  for (const std::int32_t limit : limits) EXPECT_LE(limit, 2000);
  EXPECT_EQ(session_.runState, kRunStateIdle);
  EXPECT_EQ(runStatus_.Caption(C::kBtnAbort), 705);
  EXPECT_FALSE(runStatus_.Enabled(C::kBtnPauseOrRestart));
  windows_.onPump = nullptr;
  EXPECT_THROW(ReturnToMainWindow(session_), KovaError);
  EXPECT_TRUE(mainWindow_.visible);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SilentBoardTest,
    ::testing::Values(SilentReply{"QueuedCommand", "     ...Set of lY worked, doing the motion)"},
                      SilentReply{"TwoByteDelta", "     ...Set of lX worked, trying lY)"}),
    [](const auto& info) { return std::string(info.param.name); });

class PanelStartTest : public RunSimTest, public ::testing::WithParamInterface<sim::Switch> {};

TEST_P(PanelStartTest, SwitchAtTheMainWindowStartsTheRunItNames) {
  StartBoard("KL4MMillrun-2", 200);
  Params().TotalLayerCount = 3;
  Params().BurnishLayerCount = 1;
  Params().MainRepeatCount = 2;
  Params().ShellDiameter = 2;
  std::vector<bool> runs;
  mainWindow_.onRun = [&](bool burnish) {
    runs.push_back(burnish);
    StartRun(session_, burnish);
  };
  rig_->board().Press(GetParam());
  windows_.onPump = [&] { rig_->board().Release(GetParam()); };
  IdleSwitchPoll(session_);
  const bool burnish = GetParam() == sim::Switch::kBurnish;
  EXPECT_EQ(runs, std::vector<bool>{burnish});
  EXPECT_EQ(Count("Starting layer "), burnish ? 1 : 3);
  EXPECT_EQ(session_.runState, kRunStateIdle);
  ExpectExecutedAsSent();
  EXPECT_EQ(switchStatus_.shows, 0) << "released during the run";
  EXPECT_TRUE(mainWindow_.visible);
  EXPECT_TRUE(mainWindow_.timerOn);
  EXPECT_EQ(session_.lampMode, kLampsOff);
}

INSTANTIATE_TEST_SUITE_P(Switches, PanelStartTest,
                         ::testing::Values(sim::Switch::kStart, sim::Switch::kBurnish),
                         [](const auto& info) {
                           return info.param == sim::Switch::kStart ? std::string("Start")
                                                                    : std::string("Burnish");
                         });

struct AbortCause {
  const char* name;
  void (*cause)(sim::SimBoard&);
  void (*clear)(sim::SimBoard&);
};

class AbortCauseTest : public RunSimTest, public ::testing::WithParamInterface<AbortCause> {};

TEST_P(AbortCauseTest, AbortsTheRunAndHoldsAbortUntilCleared) {
  StartBoard("KL4MMillrun-2", 20);
  MediumShell(Params());
  std::map<S, RgbColour> shownColours;
  windows_.onPump = [&] {
    if (session_.runState == kRunStateRunning && SentSoFar() == 5) GetParam().cause(rig_->board());
    if (switchStatus_.visible) {
      shownColours = switchStatus_.colours;
      GetParam().clear(rig_->board());
    }
  };
  StartRun(session_, false);
  EXPECT_EQ(session_.runState, kRunStateIdle);
  EXPECT_EQ(SentSoFar(), 5);
  EXPECT_FALSE(Logged("Disabling motors"));
  EXPECT_EQ(switchStatus_.shows, 1);
  EXPECT_EQ(shownColours[S::kLblAbort], (RgbColour{255, 128, 128}));
  EXPECT_TRUE(mainWindow_.visible);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, AbortCauseTest,
    ::testing::Values(AbortCause{"LimitInput", [](sim::SimBoard& b) { b.SetLimit(2, true); },
                                 [](sim::SimBoard& b) { b.SetLimit(2, false); }},
                      AbortCause{"AbortSwitch",
                                 [](sim::SimBoard& b) { b.Press(sim::Switch::kAbort); },
                                 [](sim::SimBoard& b) { b.Release(sim::Switch::kAbort); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The run's record: what the journal is handed at the start and at the end of a run.
class RecordingJournal : public RunJournal {
 public:
  void RunStarted(RunRecord& record) override {
    record.id = 41;
    started.push_back(record);
  }
  void RunEnded(RunRecord& record) override { ended.push_back(record); }
  std::vector<RunRecord> started;
  std::vector<RunRecord> ended;
};

class RunRecordTest : public RunSimTest {
 protected:
  void SetUp() override {
    RunSimTest::SetUp();
    Params().ComPort = "COM3";
    Params().Model = "Demo";
  }
  // The run's figures as the plan works them out before it (what kova3 --plan prints).
  PlanSummary Plan() {
    PlanSummary summary;
    const PlanCheckResult check = WalkAndCheckRun(Params(), false, &summary);
    summary.AddStopSequence(check.lastFast, check.constants);
    return summary;
  }
  RecordingJournal journal_;
};

struct FinishedShell {
  const char* name;
  const char* cfg;  // empty: the medium shell in memory
  const char* fin;
};

void PrintTo(const FinishedShell& s, std::ostream* os) {
  *os << s.name;
}

class FinishedRecordTest : public RunRecordTest,
                           public ::testing::WithParamInterface<FinishedShell> {};

TEST_P(FinishedRecordTest, FinishedRunHasThePlansFigures) {
  StartBoard();
  MediumShell(Params());
  if (*GetParam().cfg != '\0') {
    store_.LoadParameterFile(WriteShell("ball.cfg", GetParam().cfg));
    if (*GetParam().fin != '\0') WriteShell("ball.fin", GetParam().fin);
  }
  const PlanSummary plan = Plan();
  StartRun(session_, false, journal_);
  SettleBoard();
  ASSERT_EQ(journal_.started.size(), 1u);
  const RunRecord& start = journal_.started[0];
  EXPECT_EQ(start.port, "COM3");
  EXPECT_EQ(start.model, "Demo");
  EXPECT_EQ(start.shell, *GetParam().cfg != '\0' ? "ball.cfg" : "");
  EXPECT_TRUE(ParseIsoUtc(start.startedAt)) << start.startedAt;
  EXPECT_EQ(start.endedAt, "");
  EXPECT_EQ(start.outcome, RunOutcome::kError);
  EXPECT_EQ(start.message, kRunNotEndedMessage);

  ASSERT_EQ(journal_.ended.size(), 1u);
  const RunRecord& end = journal_.ended[0];
  EXPECT_EQ(end.id, 41) << "the end completes the start's row";
  EXPECT_EQ(end.outcome, RunOutcome::kFinished);
  EXPECT_EQ(end.message, "");
  EXPECT_GE(*ParseIsoUtc(end.endedAt), *ParseIsoUtc(end.startedAt));
  EXPECT_EQ(end.moves, plan.moves);
  EXPECT_EQ(end.moves, static_cast<std::int64_t>(SentMoves().size()));
  EXPECT_EQ(end.layersDone, static_cast<std::int32_t>(plan.wrapsPerLayer.size()));
  EXPECT_NEAR(end.tapeFeet, plan.TapeFeet(), 1e-9 * plan.TapeFeet());
  EXPECT_GT(end.tapeFeet, 0);
  EXPECT_EQ(end.pauses, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Shells, FinishedRecordTest,
    ::testing::Values(FinishedShell{"InMemory", "", ""},
                      FinishedShell{
                          "WithFollowOn",
                          "SHELLDIAMETER=1\r\nTOTALLAYERCOUNT=2\r\nMAINREPEATCOUNT=1\r\n",
                          "SHELLDIAMETER=2\r\nTOTALLAYERCOUNT=3\r\nMAINREPEATCOUNT=1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunRecordTest, AbortedRunHasItsReasonPausesAndWhatTheMachineReached) {
  StartBoard("KL4MMillrun-2", 20);
  MediumShell(Params());
  int pausedPumps = 0;
  windows_.onPump = [&] {
    if (session_.runState == kRunStateRunning && SentSoFar() == 4)
      RunStatusPauseOrRestartClick(session_);
    if (session_.runState == kRunStatePaused && ++pausedPumps == 3) RunStatusAbortClick(session_);
  };
  StartRun(session_, false, journal_);
  ASSERT_EQ(journal_.ended.size(), 1u);
  const RunRecord& end = journal_.ended[0];
  EXPECT_EQ(end.outcome, RunOutcome::kAborted);
  EXPECT_EQ(end.message, "Abort Run in the run window");
  EXPECT_EQ(end.moves, 4);
  EXPECT_EQ(end.pauses, 1);
  EXPECT_EQ(end.layersDone, 0) << "aborted in the first layer";
  // At most the tape of the moves sent; what the run window last showed as reached.
  const double sentFeet = session_.tapeTotal * session_.constants.InchesPerStep / 12;
  EXPECT_LE(end.tapeFeet, sentFeet);
  EXPECT_EQ(end.tapeFeet,
            session_.ring.lastShownReached.distance * session_.constants.InchesPerStep / 12);
}

TEST_F(RunRecordTest, StopSwitchAbortIsNamedAndLayersReachedCount) {
  StartBoard("KL4MMillrun-2", 20);
  MediumShell(Params());
  Params().TotalLayerCount = 4;
  Params().MainRepeatCount = 1;  // short layers: the stop comes in a later one
  windows_.onPump = [&] {
    if (session_.runState == kRunStateRunning && SentSoFar() == 12)
      rig_->board().Press(sim::Switch::kStop);
    if (switchStatus_.visible) rig_->board().Release(sim::Switch::kStop);
  };
  StartRun(session_, false, journal_);
  ASSERT_EQ(journal_.ended.size(), 1u);
  const RunRecord& end = journal_.ended[0];
  EXPECT_EQ(end.outcome, RunOutcome::kAborted);
  EXPECT_EQ(end.message, "STOP switch");
  EXPECT_EQ(end.pauses, 1) << "the STOP switch pauses first";
  EXPECT_EQ(end.moves, 12);
  EXPECT_EQ(end.layersDone, session_.ring.lastShownReached.layersDone);
  EXPECT_GE(end.layersDone, 1) << "twelve moves of two-line layers reach past the first";
  EXPECT_LT(end.layersDone, 4);
}

TEST_F(RunRecordTest, LineLostMidRunEndsTheRecordWithTheError) {
  StartBoard("KL4MMillrun-2", 20);
  MediumShell(Params());
  windows_.onPump = [&] {
    if (SentSoFar() == 5) rig_->board().InjectFault(sim::Fault::kCloseLine);
  };
  std::string description;
  try {
    StartRun(session_, false, journal_);
  } catch (const KovaError& e) {
    description = e.description();
  }
  ASSERT_FALSE(description.empty());
  ASSERT_EQ(journal_.ended.size(), 1u);
  EXPECT_EQ(journal_.ended[0].outcome, RunOutcome::kError);
  EXPECT_EQ(journal_.ended[0].message, description);
  EXPECT_EQ(journal_.ended[0].moves, 5);
  // The window action that reports the error finds the controller gone: the record says lost.
  session_.records.MarkLost();
  ASSERT_EQ(journal_.ended.size(), 2u);
  EXPECT_EQ(journal_.ended[1].id, 41);
  EXPECT_EQ(journal_.ended[1].outcome, RunOutcome::kLost);
  EXPECT_EQ(journal_.ended[1].message, description);
  session_.records.MarkLost();
  EXPECT_EQ(journal_.ended.size(), 2u) << "marked once, for the run that just ended";
}

TEST_F(RunRecordTest, ErrorAfterAFinishedRunLeavesItFinished) {
  StartBoard();
  Params().TotalLayerCount = 1;
  Params().MainRepeatCount = 1;
  StartRun(session_, false, journal_);
  ASSERT_EQ(journal_.ended.size(), 1u);
  EXPECT_EQ(journal_.ended[0].outcome, RunOutcome::kFinished);
  // The line dies on the way back to the main window: not the run's outcome.
  session_.records.MarkLost();
  EXPECT_EQ(journal_.ended.size(), 1u);
}

TEST_F(RunRecordTest, ErrorOfAnActionNestedInTheRunEndsItAsAnError) {
  // A click handled inside the run's pumping raises; the window boundary keeps the error and
  // asks the run to stop, which it does as an abort would.
  StartBoard("KL4MMillrun-2", 20);
  MediumShell(Params());
  windows_.onPump = [&] {
    if (session_.runState == kRunStateRunning && SentSoFar() == 5) {
      session_.records.NoteError("Error in a window action");
      session_.runState = kRunStateAborting;
    }
  };
  StartRun(session_, false, journal_);
  ASSERT_EQ(journal_.ended.size(), 1u);
  EXPECT_EQ(journal_.ended[0].outcome, RunOutcome::kError);
  EXPECT_EQ(journal_.ended[0].message, "Error in a window action");
  EXPECT_EQ(journal_.ended[0].moves, 5);
}

// A journal that fails every write (as a broken one might, despite its promise).
class ThrowingJournal : public RunJournal {
 public:
  void RunStarted(RunRecord&) override {
    ++calls;
    throw std::runtime_error("disk full");
  }
  void RunEnded(RunRecord&) override {
    ++calls;
    throw std::runtime_error("disk full");
  }
  int calls = 0;
};

TEST_F(RunRecordTest, JournalThatFailsNeverStopsTheRun) {
  StartBoard();
  MediumShell(Params());
  ThrowingJournal journal;
  StartRun(session_, false, journal);
  SettleBoard();
  EXPECT_EQ(journal.calls, 2);
  EXPECT_EQ(session_.runState, kRunStateIdle);
  ExpectExecutedAsSent();
  EXPECT_EQ(static_cast<std::int64_t>(SentMoves().size()), Plan().moves);
}

}  // namespace
}  // namespace kova3::testing
