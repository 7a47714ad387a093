// The parameter store and the dictionaries log, report, name themselves, find the parameter file
// and end the program only through the host they are given.
#include "config/config_host.h"

#include <cerrno>
#include <string>

#include "common/file_error.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "config_fixture.h"

namespace kova3::testing {
namespace {

// Gives the host a program name and a parameter-file path that differ from the fixture's defaults,
// so each text, title and file the tests see can be traced back to the host.
class ConfigHostTest : public ConfigFixture {
 protected:
  // The base SetUp must run first, because it creates dir_, which the path below is built from,
  // and points the host at the recording window system.
  void SetUp() override {
    ConfigFixture::SetUp();
    host_.programName = "WRAPPER";
    host_.parameterFile = dir_ + "/own.cfg";
  }
};

// A missing file gives exactly one report, numbered 53, whose description is the system text for
// ENOENT. It also gives a log line built from resource 809. The store itself opens no message box.
TEST_F(ConfigHostTest, LinesAndFileErrorsGoToTheHostAndShowNothingThemselves) {
  const std::string missing = dir_ + "/none.cfg";
  store_.LoadParameterFile(missing);
  ExpectReport(0, "Trying to open parameters file " + missing, 53, SystemErrorText(ENOENT));
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(Logged("Loaded Resource 809:Trying to open parameters file " + missing));

  store_.ApplyParameterLine("SD=7", false);
  EXPECT_TRUE(Logged("   Parsing SD=7"));
  EXPECT_TRUE(windows_.boxes.empty());  // the host shows the report, not the store
}

// An empty path means the host's ParameterFilePath, here dir_/own.cfg. That path is writable
// because dir_ exists, unlike the fixture's data folder, which nothing has created.
TEST_F(ConfigHostTest, TheInstancesParameterFileIsTheHostsPath) {
  Params().ShellDiameter = 8;
  store_.SaveParameterFile("", kShellBlock);
  EXPECT_NE(ReadBytes(host_.parameterFile).find("SD=8\r\n"), std::string::npos);

  // Resetting to a fresh ParameterSet first ensures the 8 can only have come from the file.
  Params() = ParameterSet{};
  store_.LoadParameterFile("");
  EXPECT_EQ(Params().ShellDiameter, 8.0);
}

TEST_F(ConfigHostTest, TheHostsNameIsComposedIntoTextsAndTitles) {
  // The rebuild is needed because the table composes the program name when it is built, and the
  // fixture built it while the name was still KOVA3.
  texts_.BuildEnglishDictionary();
  EXPECT_EQ(texts_.ResourceText(808), "Missing WRAPPER Model");
  EXPECT_EQ(store_.MessageBoxTitle(), "WRAPPER");
  store_.SetComPort("COM5");
  EXPECT_EQ(store_.MessageBoxTitle(), "COM5: WRAPPER");
}

TEST_F(ConfigHostTest, ACaptionTheWindowsRefuseEndsTheProgramThroughTheHost) {
  // A caption target that always refuses. The dictionaries then show a box titled with the host's
  // name and end the program through the host, which throws ProgramExit here.
  class RefusingCaption : public CaptionTarget {
   public:
    bool SetCaption(const std::string&) override { return false; }
    void Repaint() override {}
  } control;
  EXPECT_THROW(texts_.SetResourceCaption(control, 101, "", ""), ProgramExit);
  ASSERT_EQ(windows_.boxes.size(), 1u);
  EXPECT_EQ(windows_.boxes[0].title, "WRAPPER");
}

// Two programs in one process (an instance and a test, or two tests) each have their own store and
// texts: what one reads, logs, shows and saves never reaches the other.
TEST_F(ConfigHostTest, TwoStoresAndTheirTextsAreIndependent) {
  // A second host, store and set of dictionaries, built in the test body. Nothing they do may
  // change the fixture's own objects.
  RecordingConfigHost otherHost;
  otherHost.programName = "OTHER";
  otherHost.parameterFile = dir_ + "/other.cfg";
  ParameterStore other(otherHost);
  Dictionaries otherTexts(otherHost, other);
  otherTexts.BuildEnglishDictionary();
  texts_.BuildEnglishDictionary();

  const std::string language = dir_ + "/de.lng";
  WriteBytes(language, "KOVA3RESOURCES\r\n808,Modell fehlt\r\n");
  other.ApplyParameterLine("SD=7", false);
  other.ApplyParameterLine("RESOURCEFILE=" + language, false);
  other.SetComPort("COM9");
  other.SetRegionalDecimalPoint(',');
  // An empty path with kShellBlock saves to otherHost's other.cfg, so the fixture host's own.cfg
  // must stay absent.
  other.SaveParameterFile("", kShellBlock);

  EXPECT_EQ(other.values.ShellDiameter, 7.0);
  EXPECT_EQ(Params().ShellDiameter, ParameterSet{}.ShellDiameter);
  EXPECT_EQ(otherTexts.ResourceText(808), "Modell fehlt");
  EXPECT_EQ(texts_.ResourceText(808), "Missing WRAPPER Model");
  EXPECT_EQ(Params().ResourceFileName, "");
  EXPECT_EQ(other.MessageBoxTitle(), "COM9: OTHER");
  EXPECT_EQ(store_.MessageBoxTitle(), "WRAPPER");
  EXPECT_EQ(store_.RegionalFigure(1.5, 1), "1.5");
  EXPECT_NE(ReadBytes(otherHost.parameterFile).find("SD=7\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(host_.parameterFile));
  // The fixture's log stays empty because every line from the other store goes to otherHost.lines
  // instead.
  EXPECT_TRUE(log_.empty());
  EXPECT_NE(std::find(otherHost.lines.begin(), otherHost.lines.end(), "   Parsing SD=7"),
            otherHost.lines.end());
}

}  // namespace
}  // namespace kova3::testing
