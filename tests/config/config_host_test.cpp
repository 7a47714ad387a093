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

class ConfigHostTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    host_.programName = "WRAPPER";
    host_.parameterFile = dir_ + "/own.cfg";
  }
};

TEST_F(ConfigHostTest, LinesAndFileErrorsGoToTheHostAndShowNothingThemselves) {
  const std::string missing = dir_ + "/none.cfg";
  LoadParameterFile(missing);
  ExpectReport(0, "Trying to open parameters file " + missing, 53, SystemErrorText(ENOENT));
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(Logged("Loaded Resource 809:Trying to open parameters file " + missing));

  ApplyParameterLine("SD=7", false);
  EXPECT_TRUE(Logged("   Parsing SD=7"));
  EXPECT_TRUE(windows_.boxes.empty());  // the host shows the report, not the store
}

TEST_F(ConfigHostTest, TheInstancesParameterFileIsTheHostsPath) {
  Params().ShellDiameter = 8;
  SaveParameterFile("", kShellBlock);
  EXPECT_NE(ReadBytes(host_.parameterFile).find("SD=8\r\n"), std::string::npos);

  Params() = ParameterSet{};
  LoadParameterFile("");
  EXPECT_EQ(Params().ShellDiameter, 8.0);
}

TEST_F(ConfigHostTest, TheHostsNameIsComposedIntoTextsAndTitles) {
  BuildEnglishDictionary();
  EXPECT_EQ(ResourceText(808), "Missing WRAPPER Model");
  EXPECT_EQ(MessageBoxTitle(), "WRAPPER");
  SetComPort("COM5");
  EXPECT_EQ(MessageBoxTitle(), "COM5: WRAPPER");
}

TEST_F(ConfigHostTest, ACaptionTheWindowsRefuseEndsTheProgramThroughTheHost) {
  class RefusingCaption : public CaptionTarget {
   public:
    bool SetCaption(const std::string&) override { return false; }
    void Repaint() override {}
  } control;
  EXPECT_THROW(SetResourceCaption(control, 101, "", ""), ProgramExit);
  ASSERT_EQ(windows_.boxes.size(), 1u);
  EXPECT_EQ(windows_.boxes[0].title, "WRAPPER");
}

TEST_F(ConfigHostTest, WithoutAHostNothingIsLoggedAndTheNameIsTheProgramsOwn) {
  InstallConfigHost(nullptr);
  ApplyParameterLine("SD=7", false);
  EXPECT_EQ(Params().ShellDiameter, 7.0);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(Host().ProgramName(), "KOVA3");
  EXPECT_EQ(FileError(Host().ProgramName(), ENOSPC).number(), 61);
}

}  // namespace
}  // namespace kova3::testing
