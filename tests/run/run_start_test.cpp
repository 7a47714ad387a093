// StartRun against the scripted facade: the windows and the board through a whole run, the plans
// that are refused before the board is touched, and the state an error leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/error.h"
#include "fake_facade.h"
#include "run/run_control.h"
#include "run/run_progress.h"
#include "run_fixture.h"

namespace kova3::testing {
namespace {

using C = RunStatusControl;

class StartRunTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    Fake().Reset();
    Params().ShellDiameter = 1;
    Params().TotalLayerCount = 2;
    Params().MainRepeatCount = 1;
  }
  bool Called(const std::string& call) const {
    return std::find(Fake().calls.begin(), Fake().calls.end(), call) != Fake().calls.end();
  }
  int Goes() const {
    return static_cast<int>(std::count(Fake().calls.begin(), Fake().calls.end(), "G"));
  }
};

TEST_F(StartRunTest, ARunFromStartToTheMainWindow) {
  Params().LastFileLoaded = WriteShell("small.cfg", "TOTALLAYERCOUNT=2\r\n");
  StartRun(session_, false);
  EXPECT_EQ(session_.runState, kRunStateIdle);
  // Plan: 2 + (1 + 2) lines, then the stop sequence's three moves.
  EXPECT_EQ(Goes(), 5 + 3);
  EXPECT_TRUE(Logged("Starting run using shell file " + Params().LastFileLoaded));
  EXPECT_EQ(runStatus_.Text(C::kLblShellName), "small.cfg");
  EXPECT_EQ(runStatus_.Caption(C::kBtnAbort), 705);
  EXPECT_FALSE(runStatus_.Enabled(C::kBtnPauseOrRestart));
  EXPECT_TRUE(runStatus_.checked[C::kChkAutoCloseRun]);
  // Auto Return: the run status window goes, the main window comes back with its timer.
  EXPECT_FALSE(runStatus_.visible);
  EXPECT_TRUE(mainWindow_.visible);
  EXPECT_TRUE(mainWindow_.timerOn);
  EXPECT_EQ(mainWindow_.events.front(), "Hide");
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/data/KOVA3.cfg"));
  // Enabling the motors: reset, polarities (read value XOR 0x41), rates, relative moves.
  const auto& calls = Fake().calls;
  const auto reset = std::find(calls.begin(), calls.end(), "ResetBoard");
  ASSERT_NE(reset, calls.end());
  EXPECT_EQ(
      std::vector<std::string>(reset, reset + 12),
      (std::vector<std::string>{"ResetBoard", "IdleWait(250)=0", "ReportPulsePolarities",
                                "SetIOPorts(0)", "SetIOPortDirections", "SetIOPorts(0)",
                                "SetIOPorts(0)", "ReportLatchedData", "EnableMotorPulses(18)",
                                "SetStopOKRate(80)", "SetRampRate(8000)", "SetAddressMode(0)"}));
  EXPECT_TRUE(Called("SetIOPorts(22)"));
  EXPECT_EQ(TheFakeMachine().QueueCapacity(), 15);
  EXPECT_EQ(session_.ring.last, 30);
}

TEST_F(StartRunTest, WithoutAutoReturnTheRunWindowStaysUntilLoadNewShell) {
  Params().AutoCloseRunWindow = 0;
  Parameters().shellModified = true;
  StartRun(session_, false);
  EXPECT_TRUE(runStatus_.visible);
  EXPECT_FALSE(mainWindow_.visible);
  EXPECT_EQ(runStatus_.Caption(C::kLblShellName), 713);
  EXPECT_TRUE(Logged("Starting run on UNSAVED, EDITED version of shell file "));
  RunStatusAbortClick(session_);  // "Load New Shell"
  EXPECT_FALSE(runStatus_.visible);
  EXPECT_TRUE(mainWindow_.visible);
}

struct Refusal {
  const char* name;
  void (*setUp)(ParameterSet&);
  const char* message;
};

class RefusedPlanTest : public StartRunTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedPlanTest, IsRefusedBeforeTheBoardIsTouched) {
  GetParam().setUp(Params());
  const ParameterSet before = Params();
  StartRun(session_, false);
  ASSERT_EQ(windows_.boxes.size(), 1u);
  const std::string& text = windows_.boxes[0].second;
  EXPECT_EQ(text, std::string("The run was not started: ") + GetParam().message + ".");
  EXPECT_EQ(windows_.boxes[0].first, "COM3: KOVA3");
  EXPECT_FALSE(Called("ResetBoard"));
  EXPECT_TRUE(Fake().MotionCalls().empty());
  EXPECT_EQ(session_.runState, kRunStateIdle);
  EXPECT_FALSE(runStatus_.visible);
  EXPECT_TRUE(mainWindow_.visible);
  EXPECT_TRUE(mainWindow_.timerOn);
  EXPECT_EQ(Params().PoleDiameter, before.PoleDiameter);
  EXPECT_TRUE(Logged(text));
  // Refused before a line was walked, or after a walk too short to need the windows.
  EXPECT_EQ(windows_.pumps, 0);
  EXPECT_TRUE(planCheck_.events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Plans, RefusedPlanTest,
    ::testing::Values(
        Refusal{"PoleDiameterZero", [](ParameterSet& p) { p.PoleDiameter = 0; },
                "a line of layer 1 would move an unbounded or undefined number of micro steps, "
                "beyond the 32-bit range of the board's commands. Check POLEDIAMETER=0, "
                "TAPESPACING=2.4"},
        Refusal{"RampRateGivingZero", [](ParameterSet& p) { p.RampRate = 0.01; },
                "the stop sequence needs a ramp rate above 0 to slow down from 3018 to 80 micro "
                "steps per second, but the ramp rate is 0. Check RAMPRATE=0.01, "
                "MICROSTEPSPERSTEP=16"},
        Refusal{"ShellTooLarge", [](ParameterSet& p) { p.ShellDiameter = 1e12; },
                "a line of layer 1 would move 541924732744239 micro steps, beyond the 32-bit "
                "range of the board's commands. Check SHELLDIAMETER=1000000000000, "
                "DISTSCALEFACTOR=10.78125, A_SCALE_ADJUST_PER_LAYER=10, POLEADVANCEPERCENT=10, "
                "THIRDAXISSCALEPERCENT=87.65"},
        Refusal{"RateTooHigh", [](ParameterSet& p) { p.TargetRateScale = 1e9; },
                "a line of layer 1 would need a motor rate of 273650324319.194 micro steps per "
                "second, beyond the 32-bit range of the board's commands. Check "
                "MAINRATEFIRSTLINE=387, THIRDAXISRATEFIRSTLINE=238, TARGETRATESCALE=1000000000"},
        Refusal{"StartStopRateBeyond32Bits", [](ParameterSet& p) { p.StartStopRate = 1e12; },
                "STARTSTOPRATE gives 16000000000000 micro steps per second, beyond the 32-bit "
                "range of the board's commands. Check STARTSTOPRATE=1000000000000, "
                "MICROSTEPSPERSTEP=16"},
        // Walked, this plan would hold the windows for minutes.
        Refusal{"CountsNearTheirLimit",
                [](ParameterSet& p) {
                  p.TotalLayerCount = 32766;
                  p.MainRepeatCount = 32766;
                },
                "the plan has 2147319809 lines and 575202112666 moves, more than the 100000000 "
                "that a whole day of feeding the board could take. Check Number of layers: "
                "32766, Wraps per layer: 32766, Third axis wraps: 3"}),
    [](const auto& info) { return std::string(info.param.name); });

// 2 x 300 x 300 main lines and the intervals of 300 layers: 180,899 lines, so the walk reports
// (and pumps) twice, at 65,536 and 131,072 lines.
void LargePlan(ParameterSet& p) {
  p.TotalLayerCount = 300;
  p.MainRepeatCount = 300;
}

TEST_F(StartRunTest, LargePlanIsCheckedWithTheWindowsAliveAndThenRuns) {
  LargePlan(Params());
  struct AtPump {
    bool mainEnabled, mainTimer, indicator, boardReset;
  };
  std::vector<AtPump> atPumps;
  windows_.onPump = [&] {
    atPumps.push_back(
        {mainWindow_.enabled, mainWindow_.timerOn, planCheck_.visible, Called("ResetBoard")});
    // A start that reaches the program now (a click on its way) is not a second run.
    if (atPumps.size() == 1) StartRun(session_, false);
  };
  // The run itself is not needed here: it ends at its first word to the board.
  Fake().onCall = [](const std::string& call) {
    if (call == "ResetBoard") throw KovaError(ErrorNumberForCode(4), "test", "end of the test");
  };
  mainWindow_.enabled = true;
  mainWindow_.timerOn = true;
  EXPECT_THROW(StartRun(session_, false), KovaError);
  ASSERT_EQ(atPumps.size(), 2u);
  for (const AtPump& a : atPumps) {
    EXPECT_FALSE(a.mainEnabled);
    EXPECT_FALSE(a.mainTimer) << "no switch poll while the plan is walked";
    EXPECT_TRUE(a.indicator);
    EXPECT_FALSE(a.boardReset);
  }
  EXPECT_EQ(windows_.pumps, 2);
  EXPECT_EQ(planCheck_.percents, (std::vector<int>{36, 72}));
  EXPECT_EQ(planCheck_.events, (std::vector<std::string>{"Show", "Hide"}));
  EXPECT_TRUE(Logged("Run start ignored: the plan of a run is being checked"));
  EXPECT_EQ(Count("Starting run"), 1);
  // The main window is usable again before the run hides it.
  const auto& ev = mainWindow_.events;
  const auto disable = std::find(ev.begin(), ev.end(), "Disable");
  const auto enable = std::find(ev.begin(), ev.end(), "Enable");
  const auto hide = std::find(ev.begin(), ev.end(), "Hide");
  ASSERT_NE(enable, ev.end());
  EXPECT_LT(disable, enable);
  EXPECT_LT(enable, hide);
  EXPECT_TRUE(mainWindow_.enabled);
  EXPECT_TRUE(Called("ResetBoard"));
}

struct CancelWay {
  const char* name;
  void (*request)(PumpingWindowSystem& windows, RunSession& session);
};

class CancelledCheckTest : public StartRunTest, public ::testing::WithParamInterface<CancelWay> {};

TEST_P(CancelledCheckTest, StopsTheCheckAndStartsNoRun) {
  LargePlan(Params());
  windows_.onPump = [&] { GetParam().request(windows_, session_); };
  log_.clear();
  StartRun(session_, false);
  EXPECT_EQ(windows_.pumps, 1) << "the walk stops at the pump that saw the request";
  EXPECT_TRUE(Logged("The run was not started: the check of its plan was cancelled."));
  EXPECT_EQ(Count("Starting"), 0);
  EXPECT_TRUE(windows_.boxes.empty()) << "the operator asked for it: no message";
  EXPECT_FALSE(Called("ResetBoard"));
  EXPECT_TRUE(Fake().MotionCalls().empty());
  EXPECT_EQ(session_.runState, kRunStateIdle);
  EXPECT_FALSE(runStatus_.visible);
  EXPECT_EQ(planCheck_.events, (std::vector<std::string>{"Show", "Hide"}));
  EXPECT_TRUE(mainWindow_.visible);
  EXPECT_TRUE(mainWindow_.enabled);
  EXPECT_TRUE(mainWindow_.timerOn);
  // A cancel asked for when no check is walking is forgotten: the next run starts.
  windows_.onPump = nullptr;
  windows_.quitRequested = false;
  CancelRunCheck(session_);
  Params().TotalLayerCount = 2;
  Params().MainRepeatCount = 1;
  StartRun(session_, false);
  EXPECT_EQ(Goes(), 5 + 3);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CancelledCheckTest,
    ::testing::Values(CancelWay{"IndicatorsCancel",
                                [](PumpingWindowSystem&, RunSession& s) { CancelRunCheck(s); }},
                      CancelWay{"ProgramAskedToEnd", [](PumpingWindowSystem& w,
                                                        RunSession&) { w.quitRequested = true; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartRunTest, FollowOnShellWithAZeroPoleDiameterRefusesTheWholeRun) {
  Params().LastFileLoaded = WriteShell("ball.cfg", "TOTALLAYERCOUNT=2\r\n");
  WriteShell("ball.fin", "POLEDIAMETER=0\r\nTOTALLAYERCOUNT=1\r\n");
  StartRun(session_, false);
  ASSERT_EQ(windows_.boxes.size(), 1u);
  EXPECT_NE(windows_.boxes[0].second.find("ball.fin: a line of layer 1 would move"),
            std::string::npos)
      << windows_.boxes[0].second;
  EXPECT_NE(windows_.boxes[0].second.find("POLEDIAMETER=0"), std::string::npos);
  EXPECT_FALSE(Called("ResetBoard"));
  EXPECT_EQ(Params().LastFileLoaded, dir_ + "/ball.cfg");
  EXPECT_DOUBLE_EQ(Params().PoleDiameter, 10.59);
  // A burnish pass never chains, so the same shell may be burnished.
  windows_.boxes.clear();
  StartRun(session_, true);
  EXPECT_TRUE(windows_.boxes.empty());
  EXPECT_TRUE(Called("ResetBoard"));
}

TEST_F(StartRunTest, FollowOnShellNamedInCapitalsIsCheckedAndRun) {
  const std::string cfg = WriteShell("BALL.CFG", "TOTALLAYERCOUNT=1\r\nSHELLDIAMETER=1\r\n");
  const std::string fin = WriteShell("BALL.FIN", "TOTALLAYERCOUNT=1\r\nSHELLDIAMETER=2\r\n");
  store_.LoadParameterFile(cfg);
  StartRun(session_, false);
  EXPECT_TRUE(Logged("Found a FIN file (" + fin + ") -- attempting load"));
  EXPECT_EQ(Count("Starting layer 1,"), 2) << "the shell's layer, then the follow-on's";
  // The check before the run walks the same follow-on: a bad one refuses the run.
  WriteShell("BALL.FIN", "POLEDIAMETER=0\r\nTOTALLAYERCOUNT=1\r\n");
  Fake().calls.clear();
  StartRun(session_, false);
  ASSERT_EQ(windows_.boxes.size(), 1u);
  EXPECT_NE(windows_.boxes[0].second.find("BALL.FIN: a line of layer 1 would move"),
            std::string::npos)
      << windows_.boxes[0].second;
  EXPECT_FALSE(Called("ResetBoard"));
}

TEST_F(StartRunTest, NegativeRampRateFromAShellFileRunsWithoutSlowDownMoves) {
  // The stop sequence's turn-off distance comes out negative, so it queues no slow-down moves:
  // nothing of the plan is unbounded, and the run goes as the plan says.
  store_.LoadParameterFile(WriteShell("ramp.cfg", "RAMPRATE=-500\r\nTOTALLAYERCOUNT=2\r\n"));
  StartRun(session_, false);
  EXPECT_TRUE(windows_.boxes.empty()) << windows_.boxes[0].second;
  EXPECT_TRUE(Called("SetRampRate(-8000)"));
  EXPECT_EQ(Goes(), 5);
  EXPECT_NE(Find("zTurnOffDistance=-"), -1);
  EXPECT_FALSE(Logged("Sending stop sequence"));
  EXPECT_EQ(session_.runState, kRunStateIdle);
}

TEST_F(StartRunTest, ZeroPoleDiameterWithoutWrapsSendsNothingOddAndRuns) {
  Params().PoleDiameter = 0;
  Params().MainRepeatCount = 0;
  Params().ThirdAxisRepeatCount = 0;
  StartRun(session_, false);
  EXPECT_TRUE(windows_.boxes.empty());
  EXPECT_EQ(session_.runState, kRunStateIdle);
}

TEST_F(StartRunTest, AnErrorDuringTheRunLeavesTheEngineIdleAndPassesOn) {
  int goes = 0;
  Fake().onCall = [&](const std::string& call) {
    if (call == "G" && ++goes == 3) {
      throw KovaError(ErrorNumberForCode(4), "KL4MMillrun.IdleWait", "Failed idle synch");
    }
  };
  try {
    StartRun(session_, false);
    FAIL() << "the error must reach the caller";
  } catch (const KovaError& e) {
    EXPECT_EQ(e.number(), ErrorNumberForCode(4));
    EXPECT_EQ(e.source(), "KL4MMillrun.IdleWait");
    EXPECT_EQ(e.description(), "Failed idle synch");
  }
  EXPECT_EQ(session_.runState, kRunStateIdle);
  EXPECT_EQ(runStatus_.Caption(C::kBtnAbort), 705);
  EXPECT_TRUE(runStatus_.Enabled(C::kBtnAbort));
  EXPECT_FALSE(runStatus_.Enabled(C::kBtnPauseOrRestart));
  // The program carries on: the next run starts and completes.
  Fake().onCall = nullptr;
  Fake().calls.clear();
  StartRun(session_, false);
  EXPECT_EQ(session_.runState, kRunStateIdle);
  EXPECT_EQ(Goes(), 5 + 3);
}

TEST_F(StartRunTest, TheBannerAndTitleFollowTheRunToItsEnd) {
  // The board reports the pause the stop sequence itself asks for: that is stopping, not paused.
  Fake().reportsPause = true;
  StartRun(session_, false);
  EXPECT_EQ(runStatus_.banners, (std::vector<int>{910, 912, 914}));  // RUNNING STOPPING FINISHED
  EXPECT_EQ(runStatus_.titles, (std::vector<int>{700, 916, 918}));
  EXPECT_EQ(runStatus_.leaders[C::kForm], "COM3: ");
  EXPECT_EQ(runStatus_.colours[C::kLblRunState], RunPhaseColour(RunPhase::kFinished));
  EXPECT_EQ(runStatus_.Text(C::kLblTimePaused), "0:00:00");
  // The final figures are the plan's last: two layers of one wrap, all of the motion executed.
  EXPECT_EQ(runStatus_.Text(C::kLblLayerTotal), "2");
  EXPECT_EQ(runStatus_.Text(C::kLblWrapValue), "1");
  EXPECT_EQ(runStatus_.Text(C::kLblLayerProgress), "Layer 2 of 2");
  EXPECT_EQ(runStatus_.Text(C::kLblWrapProgress), "Wrap 1 of 1");
  EXPECT_EQ(runStatus_.permille[C::kPrgMotion], 1000);
  EXPECT_EQ(runStatus_.Text(C::kLblTimeLeft), "0:00:00");
}

TEST_F(StartRunTest, PausedTheRunningTimeAndTheTimeLeftStandStill) {
  // Pause once the run is under way, wait paused, restart, then abort. The clock of the fixture
  // moves a second at every look, so time passes on every pass of the wait.
  Params().MainRepeatCount = 4;
  Params().AutoCloseRunWindow = 0;
  Fake().reportsPause = true;
  struct Seen {
    std::string running, paused, left;
    int permille;
  };
  std::vector<Seen> seen;
  auto look = [&] {
    seen.push_back({runStatus_.Text(C::kLblElapsedTime), runStatus_.Text(C::kLblTimePaused),
                    runStatus_.Text(C::kLblTimeLeft), runStatus_.permille[C::kPrgMotion]});
  };
  int pausedPumps = 0;
  windows_.onPump = [&] {
    if (session_.runState == kRunStateRunning && seen.empty() && Goes() >= 3) {
      RunStatusPauseOrRestartClick(session_);
      look();
    } else if (session_.runState == kRunStatePaused && seen.size() == 1 && ++pausedPumps == 8) {
      look();
      RunStatusPauseOrRestartClick(session_);
    } else if (session_.runState == kRunStateRunning && seen.size() == 2 && Goes() >= 6) {
      RunStatusAbortClick(session_);
      look();
    }
  };
  StartRun(session_, false);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(runStatus_.banners, (std::vector<int>{910, 911, 910, 913}));
  EXPECT_EQ(runStatus_.titles, (std::vector<int>{700, 915, 700, 917}));
  EXPECT_EQ(runStatus_.colours[C::kLblRunState], RunPhaseColour(RunPhase::kAborted));
  // Paused: the running time and the time left did not move; the paused time did.
  EXPECT_EQ(seen[1].running, seen[0].running);
  EXPECT_EQ(seen[1].left, seen[0].left);
  EXPECT_EQ(seen[1].permille, seen[0].permille);
  EXPECT_GT(seen[1].paused, seen[0].paused);
  // After the restart the running time goes on from where it stood.
  EXPECT_GT(seen[2].running, seen[1].running);
  // Aborted, the run keeps what the board executed: less than the plan.
  EXPECT_LT(runStatus_.permille[C::kPrgMotion], 1000);
  EXPECT_NE(runStatus_.Text(C::kLblTimeLeft), "0:00:00");
}

TEST_F(StartRunTest, TheCheckBeforeTheRunLeavesNoTraceInTheLog) {
  // The plan is walked once, follow-on shell included, before anything moves; the run log must
  // still read as the run alone: the follow-on file is found and parsed once, by the run.
  const std::string cfg = WriteShell("ball.cfg", "TOTALLAYERCOUNT=1\r\nSHELLDIAMETER=1\r\n");
  const std::string fin = WriteShell("ball.fin", "TOTALLAYERCOUNT=1\r\nSHELLDIAMETER=2\r\n");
  store_.LoadParameterFile(cfg);
  log_.clear();
  StartRun(session_, false);
  const auto count = [&](const std::string& line) {
    return std::count(log_.begin(), log_.end(), line);
  };
  EXPECT_EQ(count("Found a FIN file (" + fin + ") -- attempting load"), 1);
  EXPECT_EQ(count("   Parsing SHELLDIAMETER=2"), 1);
  // The run's own shell is not read again: its parameters come back from memory.
  EXPECT_EQ(count("   Parsing SHELLDIAMETER=1"), 0);
  EXPECT_EQ(count("Starting run using shell file " + cfg), 1);
}

TEST_F(StartRunTest, AnErrorDuringTheFollowOnPutsTheRunsOwnShellBack) {
  const std::string cfg = WriteShell("ball.cfg", "TOTALLAYERCOUNT=2\r\nSHELLDIAMETER=1\r\n");
  WriteShell("ball.fin", "TOTALLAYERCOUNT=1\r\nSHELLDIAMETER=2\r\n");
  store_.LoadParameterFile(cfg);
  Params().TapeSpacing = 2.5;  // edited, not saved
  Parameters().shellModified = true;
  Fake().onCall = [&](const std::string&) {
    if (Params().ShellDiameter == 2 && Goes() > 6) {
      throw KovaError(ErrorNumberForCode(7), "CorvaneCom.CharRead", "Port gone");
    }
  };
  EXPECT_THROW(StartRun(session_, false), KovaError);
  EXPECT_EQ(session_.runState, kRunStateIdle);
  EXPECT_EQ(Params().LastFileLoaded, cfg);
  EXPECT_DOUBLE_EQ(Params().ShellDiameter, 1);
  EXPECT_DOUBLE_EQ(Params().TapeSpacing, 2.5);
  EXPECT_TRUE(Parameters().shellModified);
}

TEST_F(StartRunTest, UnsavedEditsSurviveAChainedRun) {
  const std::string cfg = WriteShell("ball.cfg", "TOTALLAYERCOUNT=1\r\nSHELLDIAMETER=1\r\n");
  WriteShell("ball.fin", "TOTALLAYERCOUNT=2\r\nSHELLDIAMETER=2\r\nDSU=1\r\n");
  store_.LoadParameterFile(cfg);
  Params().ShellDiameter = 3;  // edited, not saved
  Parameters().shellModified = true;
  // The operator unticks Auto Return while the follow-on runs.
  windows_.onPump = [&] {
    if (Params().ShellDiameter == 2 && Params().AutoCloseRunWindow != 0) {
      RunStatusAutoCloseRunClick(session_, false);
    }
  };
  StartRun(session_, false);
  ASSERT_EQ(Count("Starting layer "), 1 + 2);
  EXPECT_DOUBLE_EQ(Params().ShellDiameter, 3);
  EXPECT_TRUE(Parameters().shellModified);
  EXPECT_EQ(Params().LastFileLoaded, cfg);
  EXPECT_EQ(Params().ShowDistanceAsMeters, 0) << "the follow-on file's settings do not stay";
  EXPECT_EQ(Params().AutoCloseRunWindow, 0) << "the operator's choice during the run stays";
  EXPECT_TRUE(runStatus_.visible);
  // "Load New Shell" saves the parameters: the edit is what the parameter file keeps.
  RunStatusAbortClick(session_);
  std::ifstream in(dir_ + "/data/KOVA3.cfg", std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("\nSD=3\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("AutoCloseRunWindow=0\r\n"), std::string::npos) << saved;
}

TEST_F(StartRunTest, AnErrorWhileTheSwitchDialogIsUpRestoresTheWindows) {
  Fake().slew = 0xF & ~kSwitchStop;  // held closed at the end of the run
  int polls = 0;
  Fake().onCall = [&](const std::string& call) {
    if (call == "ReportSlewSwitches" && switchStatus_.visible && ++polls == 2) {
      throw KovaError(ErrorNumberForCode(7), "CorvaneCom.CharRead", "Port gone");
    }
  };
  EXPECT_THROW(StartRun(session_, false), KovaError);
  EXPECT_FALSE(switchStatus_.visible);
  EXPECT_TRUE(runStatus_.Enabled(C::kForm));
  EXPECT_TRUE(mainWindow_.enabled);
  EXPECT_EQ(session_.runState, kRunStateIdle);
}

}  // namespace
}  // namespace kova3::testing
