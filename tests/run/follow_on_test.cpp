// The follow-on shell file found beside a .cfg shell, whatever the letter case of its extension.
#include "run/follow_on.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_fixture.h"

namespace kova3::testing {
namespace {

class FollowOnTest : public RunFixture {};

TEST_F(FollowOnTest, FoundInAnyLetterCasePreferringTheExactThenTheShellsCase) {
  struct Case {
    const char* shell;
    std::vector<const char*> files;  // beside the shell
    const char* expected;            // "" for none
  };
  const std::vector<Case> cases = {
      {"ball.cfg", {"ball.fin"}, "ball.fin"},
      {"BALL.CFG", {"BALL.FIN"}, "BALL.FIN"},
      {"ball.cfg", {"ball.FIN"}, "ball.FIN"},
      {"BALL.CFG", {"BALL.fin", "BALL.FIN"}, "BALL.fin"},
      {"BALL.CFG", {"BALL.Fin", "BALL.FIN"}, "BALL.FIN"},
      {"Ball.Cfg", {"Ball.FIN", "Ball.Fin"}, "Ball.Fin"},
      {"Ball.Cfg", {"Ball.fIN", "Ball.FiN"}, "Ball.FiN"},  // any case, first in name order
      {"ball.cfg", {"BALL.FIN", "ball.fin.bak", "ballfin"}, ""},
      {"ball.txt", {"ball.fin"}, ""},
      {"ball.cfg", {}, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = dir_ + "/" + std::to_string(++n);
    std::filesystem::create_directories(folder);
    for (const char* f : c.files) WriteShell(std::to_string(n) + "/" + f, "TOTALLAYERCOUNT=1\r\n");
    const std::string expected = *c.expected ? folder + "/" + c.expected : std::string();
    EXPECT_EQ(FindFollowOnShell(folder + "/" + c.shell), expected) << c.shell << " #" << n;
  }
  EXPECT_EQ(FindFollowOnShell(""), "");
  EXPECT_EQ(FindFollowOnShell(dir_ + "/missing/ball.cfg"), "");
}

}  // namespace
}  // namespace kova3::testing
