// kova3 --plan against shells small enough to count on paper. Nothing may be written: the data
// directory named by KOVA3_DATA_DIR is not even created.
#include "app/plan_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kova3::testing {
namespace {

class PlanCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kova3-plan-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ::setenv("KOVA3_DATA_DIR", (dir_ + "/data").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  int Plan(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return RunPlanCommand("kova3", args, out_, err_);
  }
  // The number after "key": in the printed object.
  double Number(const std::string& key) const {
    const std::string text = out_.str();
    const auto at = text.find("\"" + key + "\":");
    EXPECT_NE(at, std::string::npos) << key;
    return std::stod(text.substr(at + key.size() + 3));
  }

  std::string dir_;
  std::ostringstream out_;
  std::ostringstream err_;
};

// The hand-worked shell: default machine (16 micro steps a step, wheel 4 in, so WheelFactor 1 and
// RateScale 16/16 x 10 x 1 = 10), SHELLDIAMETER 1, no growth per layer, wheel angle 0 (slope 1),
// 2 layers of 1 main wrap.
//   zA = 1 x 3.14159265358979 x 10.78125 x 16 x 1 = 541.9247...; B = zA / 10.59 = 51.17;
//   C = 2.4 x B = 122.82.
//   Layer 1: (542, -542) at 3870 along the line, 3870 / sqrt 2 = 2736.5 -> 2737 on the faster
//            axis; (51, -123) at 3270, 3270 x 2.4 / 2.6 = 3018.46 -> 3018.
//   Layer 2: the main interval 0.262 x zA = 141.98 -> (142, -142) at 2737, then the wrap again.
//   None is longer than 2047: 5 moves. The stop sequence from 3018 down to 16 x 5 = 80 at a ramp
//   of 16 x 500 = 8000: (3018 - 80)(80 + 3018) / 16000 = 568.87, halves 284.44 -> (10, -10),
//   (284, -284), (284, -284) at 80: 3 moves. 8 moves in all.
//   Time: 2 x 542/2737 + 142/2737 + 2 x 123/3018 + 10/80 + 2 x 284/80 = 7.7544466 s.
//   Tape: 2 x 541.92 + 2 x 51.17 + 141.98 + 10 + 2 x 284.44 = 1907.05 micro steps at
//   12.56 / (16 x 200) = 0.003925 in each: 0.6237644 ft.
constexpr const char* kSmallShell =
    "SHELLDIAMETER=1\r\nTOTALLAYERCOUNT=2\r\nMAINREPEATCOUNT=1\r\nA_SCALE_ADJUST_PER_LAYER=0\r\n"
    "WHEELANGLE=0\r\n";

TEST_F(PlanCommandTest, SmallShellCountedOnPaper) {
  const std::string shell = Write("small.cfg", kSmallShell);
  ASSERT_EQ(Plan({shell}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  const std::string text = out_.str();
  EXPECT_EQ(text.rfind("{\"moves\":8,\"layers\":2,\"wraps\":[1,1],\"tape_feet\":", 0), 0u) << text;
  EXPECT_NEAR(Number("tape_feet"), 0.6237644338, 1e-9);
  EXPECT_NEAR(Number("motion_seconds"), 7.7544466304, 1e-9);
  EXPECT_NE(text.find("\"follow_on\":null}\n"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/data")) << "nothing written, not even the folder";
}

TEST_F(PlanCommandTest, WordsFollowOnSegmentsAndThirdAxisWraps) {
  // Words apply after the shell: 3 layers of 2 main wraps, 1 third-axis wrap.
  //   Layer 1: 2 wraps; layer 2: interval + 2 wraps; layer 3: 1 third-axis wrap, clean-up line,
  //   2 wraps: 4 + 5 + 7 = 16 lines, each one move (the longest, 1.2 x zA x 1.1 = 715, is short).
  // The follow-on ball.fin (CHAININTERVALTECHNIQUE 1 by default) adds the main interval and its
  // 1 layer of 2 wraps: 1 + 4 = 5 moves. The stop sequence: 3 moves. 24 moves, 4 layers.
  const std::string shell = Write("ball.cfg", kSmallShell);
  const std::string fin = Write("ball.fin", "TOTALLAYERCOUNT=1\r\n");
  ASSERT_EQ(Plan({shell, "TLC=3", "MRC=2", "TARC=1", "POLEADVANCEPERCENT=10"}), 0) << err_.str();
  EXPECT_EQ(out_.str().rfind("{\"moves\":24,\"layers\":4,\"wraps\":[2,2,3,2],", 0), 0u)
      << out_.str();
  EXPECT_NE(out_.str().find("\"follow_on\":\"" + fin + "\"}"), std::string::npos) << out_.str();

  // SHELLDIAMETER 8: zA = 4335.4; the first line (4335, -4335) is 4335 / 2046 + 1 = 3 segments,
  // the second (409, -982) one: per wrap 4 commands. One layer of one wrap and the stop sequence.
  std::filesystem::remove(fin);
  ASSERT_EQ(Plan({shell, "SD=8", "TLC=1"}), 0) << err_.str();
  EXPECT_EQ(out_.str().rfind("{\"moves\":7,\"layers\":1,\"wraps\":[1],", 0), 0u) << out_.str();
}

TEST_F(PlanCommandTest, PreviouslyUsedParametersOfTheInstanceAndRefusals) {
  // Without a shell: the instance's parameter file (chosen by REQCOMPORT as at start-up).
  std::filesystem::create_directories(dir_ + "/data");
  Write("data/C4.KOVA3.cfg", std::string(kSmallShell) + "TLC=1\r\n");
  ASSERT_EQ(Plan({"REQCOMPORT=4"}), 0) << err_.str();
  EXPECT_EQ(out_.str().rfind("{\"moves\":5,\"layers\":1,\"wraps\":[1],", 0), 0u) << out_.str();
  // And the defaults when there is none: 6 layers of 12 wraps, 3 third-axis wraps in 3 and 6.
  ASSERT_EQ(Plan({}), 0) << err_.str();
  EXPECT_NE(out_.str().find("\"layers\":6,\"wraps\":[12,12,15,12,12,15],"), std::string::npos)
      << out_.str();

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::string shell = Write("small.cfg", kSmallShell);
  for (const Case& c : std::vector<Case>{
           {{dir_ + "/missing.cfg"},
            "kova3 --plan: cannot read %/missing.cfg: No such file or directory\n"},
           {{dir_}, "kova3 --plan: cannot read %: Is a directory\n"},
           {{shell, "POLEDIAMETER=0"},
            "kova3 --plan: the run would be refused: a line of layer 1 would move an unbounded or "
            "undefined number of micro steps, beyond the 32-bit range of the board's commands. "
            "Check POLEDIAMETER=0, TAPESPACING=2.4\n"},
           // Counts no shell could need are refused from the counts, not walked for minutes.
           {{shell, "TLC=32766", "MRC=32766"},
            "kova3 --plan: the run would be refused: the plan has 2147319809 lines and 2152057138 "
            "moves, more than the 100000000 that a whole day of feeding the board could take. "
            "Check Number of layers: 32766, Wraps per layer: 32766, Third axis wraps: 3\n"},
           {{shell, "TLC=16000", "MRC=4000"},
            "kova3 --plan: the run would be refused: the plan has 128047997 lines and 129176927 "
            "moves, more than the 100000000 that a whole day of feeding the board could take. "
            "Check Number of layers: 16000, Wraps per layer: 4000, Third axis wraps: 3\n"},
           {{shell, "other.cfg"},
            "kova3 --plan: one shell file only, and then KEY=value words: "
            "other.cfg\n"},
       }) {
    std::string expected = c.message;
    if (const auto at = expected.find('%'); at != std::string::npos) {
      expected.replace(at, 1, dir_);
    }
    EXPECT_EQ(Plan(c.args), 2) << c.args[0];
    EXPECT_EQ(err_.str(), expected);
    EXPECT_EQ(out_.str(), "");
  }
}

TEST_F(PlanCommandTest, JsonTexts) {
  EXPECT_EQ(JsonNumber(0.5), "0.5");
  EXPECT_EQ(JsonNumber(1e20), "1e+20");
  EXPECT_EQ(JsonNumber(INFINITY), "null");
  EXPECT_EQ(JsonString("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000a\"");
}

}  // namespace
}  // namespace kova3::testing
