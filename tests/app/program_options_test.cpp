// The words that end the program before it starts (--version, --help, a mistyped option), and
// that every other word still reaches the start-up.
#include "app/program_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace kova3 {
namespace {

// The name and version make the --version line "kova3 3.9.0", and the help text quotes both
// folders, so the expected texts below can name them exactly.
const ProgramFacts kFacts{"kova3", "3.9.0", "/opt/x/share/kova3", "/home/op/Documents/KOVA3"};

struct Outcome {
  std::optional<int> code;
  std::string out, err;
};

// Runs HandleProgramOptions on fresh streams and returns its code with everything it wrote; an
// empty code means the program goes on to its normal start.
Outcome Handle(const std::vector<std::string>& words) {
  std::ostringstream out, err;
  const std::optional<int> code = HandleProgramOptions(words, kFacts, out, err);
  return {code, out.str(), err.str()};
}

// Only the first word starting with "--" decides: "--version" after "REQCOMPORT=3" exits 0 despite
// the later "--bogus", while "--bogus" before "--version" exits 2, and single-dash words are not
// options.
TEST(ProgramOptionsTest, FirstOptionWordDecides) {
  struct Case {
    std::vector<std::string> words;
    std::optional<int> code;
    std::string outStart, err;
  };
  const Case cases[] = {
      {{}, std::nullopt, "", ""},
      // Parameter words, and words the parameter reader ignores, start the program as before.
      {{"REQCOMPORT=3", "SD=6", "LOGFILE=run.log"}, std::nullopt, "", ""},
      {{"-x", "plain", "=5", ""}, std::nullopt, "", ""},
      {{"--version"}, 0, "kova3 3.9.0\n", ""},
      {{"REQCOMPORT=3", "--version", "--bogus"}, 0, "kova3 3.9.0\n", ""},
      {{"--help"}, 0, "Usage: kova3 [KEY=value ...]\n", ""},
      {{"SD=6", "--sd=6"}, 2, "", "kova3: unknown option --sd=6 (try kova3 --help)\n"},
      {{"--"}, 2, "", "kova3: unknown option -- (try kova3 --help)\n"},
      {{"--bogus", "--version"}, 2, "", "kova3: unknown option --bogus (try kova3 --help)\n"},
      // --plan takes the other words as its shell and KEY=value words (plan_command_test.cpp).
      {{"TLC=1", "--plan", "/nonexistent/x.cfg"},
       2,
       "",
       "kova3 --plan: cannot read /nonexistent/x.cfg: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const Outcome o = Handle(c.words);
    EXPECT_EQ(o.code, c.code);
    // Only the start of standard output is compared, so the long help text need not be spelled
    // out; when no start is expected, the whole output must be empty.
    EXPECT_EQ(o.out.substr(0, c.outStart.size()), c.outStart);
    if (c.outStart.empty()) {
      EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(o.err, c.err);
  }
}

TEST(ProgramOptionsTest, HelpNamesTheWordsTheEnvironmentAndTheFiles) {
  const std::string help = HelpText(kFacts);
  for (const char* needle :
       {"--help", "--version", "--plan [SHELL.cfg]", "REQCOMPORT=n", "LOGFILE=name", "MODEL=name",
        "RESOURCEFILE=path", "MMD=3581", "DISPLAYRESOURCEID=1", "KOVA3_DATA_DIR", "QT_QPA_PLATFORM",
        "in the data directory (now /home/op/Documents/KOVA3)", "KOVA3.cfg, Cn.KOVA3.cfg",
        "KOVA3LastStartup.log", "ports.cfg", "default.lng",
        "Shipped files (models, shells, languages): /opt/x/share/kova3", "Exit status"}) {
    EXPECT_NE(help.find(needle), std::string::npos) << needle;
  }
  // With no shipped folder, the help text says there is none beside the program instead of naming
  // a path.
  ProgramFacts bare = kFacts;
  bare.shippedFolder.clear();
  EXPECT_NE(HelpText(bare).find("none beside this program"), std::string::npos);
}

TEST(ProgramOptionsTest, DataDirectoryIsDescribedWithoutBeingCreated) {
  testing::ScopedEnv data("KOVA3_DATA_DIR"), home("HOME"), xdg("XDG_CONFIG_HOME");
  data.Set("/nonexistent/kova3-data");
  EXPECT_EQ(DataDirectoryDescription("kova3"), "/nonexistent/kova3-data");
  data.Unset();
  home.Set("/nonexistent/home");
  // KOVA3_DATA_DIR wins when set; otherwise the path is HOME/Documents/KOVA3 even with
  // XDG_CONFIG_HOME pointing elsewhere, and none of these folders exist, so describing them
  // creates nothing.
  xdg.Set("/nonexistent/config");
  EXPECT_EQ(DataDirectoryDescription("kova3"), "/nonexistent/home/Documents/KOVA3");
  // Without HOME, a text in parentheses stands in place of a path.
  home.Unset();
  EXPECT_EQ(DataDirectoryDescription("kova3"), "(no documents folder: HOME is not set)");
}

}  // namespace
}  // namespace kova3
