// The files that ship with the program, as the build tree lays them out beside build/bin (the same
// layout a package has beside /usr/bin): found from the executable's path, sound to load and to
// run, and copied into an operator's new data directory by the first start.
#include "app/shipped_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/instance.h"
#include "app/port_scan.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "run/plan_check.h"
#include "support/scoped_env.h"

namespace fs = std::filesystem;

namespace kova3 {
namespace {

using testing::AppFixture;
using testing::ReadBytes;
using testing::WriteBytes;

const std::string kShipped = KOVA3_SHIPPED_DIR;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ShippedFilesTest : public AppFixture {
 protected:
  // A program laid out as a package unpacks: root/usr/bin/kova3, root/usr/share/kova3/shells.
  std::string Layout(const std::vector<std::string>& shells) {
    const std::string root = dir_ + "/root/usr";
    fs::create_directories(root + "/bin");
    fs::create_directories(root + "/share/kova3/shells");
    for (const std::string& s : shells) {
      WriteBytes(root + "/share/kova3/shells/" + s, "SD=" + std::to_string(s.size()) + "\r\n");
    }
    return root + "/bin/kova3";
  }
};

TEST_F(ShippedFilesTest, FolderIsShareKova3BesideTheProgramsFolder) {
  const std::string exe = Layout({});
  EXPECT_EQ(ShippedFolder(exe), fs::canonical(dir_ + "/root/usr/share/kova3").string());
  // Through a symlinked or dotted path it is the same folder.
  EXPECT_EQ(ShippedFolder(dir_ + "/root/usr/bin/../bin/kova3"), ShippedFolder(exe));
  EXPECT_EQ(ShippedFolder(dir_ + "/elsewhere/bin/kova3"), "");
  EXPECT_EQ(ShippedFolder("kova3"), "");
  EXPECT_EQ(ShippedFolder(""), "");
}

TEST_F(ShippedFilesTest, ExampleShellsAreCopiedOnlyIntoADataDirectoryWithoutShells) {
  const std::string shipped = ShippedFolder(Layout({"B.fin", "A.cfg", "B.cfg"}));
  WriteBytes(shipped + "/shells/notes.txt", "not a shell");
  const std::string data = dir_ + "/new";
  fs::create_directories(data);
  // The port map, written before the first start, is not a shell.
  WriteBytes(data + "/Ports.cfg", "COM5=/tmp/x\r\n");

  EXPECT_EQ(CopyExampleShells(shipped, data),
            (std::vector<std::string>{"A.cfg", "B.cfg", "B.fin"}));
  EXPECT_EQ(ReadBytes(data + "/A.cfg"), "SD=5\r\n");
  EXPECT_EQ(Names(data), (std::vector<std::string>{"A.cfg", "B.cfg", "B.fin", "Ports.cfg"}));

  // The operator edits one and deletes another: a later start leaves the folder alone.
  WriteBytes(data + "/A.cfg", "SD=9\r\n");
  fs::remove(data + "/B.cfg");
  EXPECT_TRUE(CopyExampleShells(shipped, data).empty());
  EXPECT_EQ(ReadBytes(data + "/A.cfg"), "SD=9\r\n");
  EXPECT_FALSE(fs::exists(data + "/B.cfg"));

  // A folder that holds only a parameter file has been used before.
  const std::string used = dir_ + "/used";
  fs::create_directories(used);
  WriteBytes(used + "/C3.KOVA3.CFG", "SD=6\r\n");
  EXPECT_TRUE(CopyExampleShells(shipped, used).empty());
  // Nothing shipped, nothing copied.
  EXPECT_TRUE(CopyExampleShells("", dir_ + "/new2").empty());
}

// An accepted board nowhere: Main stops at the end of the scan.
class NoBoard : public ScanEnvironment {
 public:
  int PortOpenAndTest(const std::string&) override { return 1; }
  int WhichCopyright(const std::string&) override { return 0; }
  std::string FirmwareVersionFromCopyright() override { return ""; }
  void PortClose() override {}
  bool StartupLogExists(int) override { return false; }
  void StartInstance(int) override {}
  void ControllerConnected(int) override {}
  void EndLaunchingInstance() override {}
};

TEST_F(ShippedFilesTest, FirstStartCopiesIntoTheDocumentsFolderButNeverIntoAnOverride) {
  const std::string exe = Layout({"Ball.cfg"});
  NoBoard board;
  instance_.Scan().SetEnvironment(&board);
  testing::ScopedEnv home("HOME"), xdg("XDG_CONFIG_HOME");

  // KOVA3_DATA_DIR (tests, scripts, the demo): the folder stays as it was given.
  instance_.Main(exe, {"REQCOMPORT=3"});
  EXPECT_FALSE(fs::exists(data_dir_ + "/Ball.cfg"));
  EXPECT_FALSE(Logged("Copied example shell Ball.cfg"));

  // The operator's documents folder: the first start brings the example.
  ::unsetenv("KOVA3_DATA_DIR");  // the fixture's TearDown unsets it too
  home.Set(dir_ + "/home");
  xdg.Set(dir_ + "/home/.config");
  instance_.Main(exe, {"REQCOMPORT=3"});
  EXPECT_EQ(ReadBytes(dir_ + "/home/Documents/KOVA3/Ball.cfg"), "SD=8\r\n");
  EXPECT_TRUE(Logged("Copied example shell Ball.cfg"));

  instance_.Scan().SetEnvironment(nullptr);
}

TEST_F(ShippedFilesTest, EveryShippedShellLoadsAndPassesTheRunCheckOnEveryShippedModel) {
  const std::vector<std::string> shells = Names(kShipped + "/shells");
  const std::vector<std::string> models = Names(kShipped + "/models");
  ASSERT_FALSE(shells.empty());
  ASSERT_GE(models.size(), 2u);
  for (const std::string& model : models) {
    // A model sets the machine, not the shell: the shell dialogs would refuse it as a shell.
    EXPECT_EQ(CountShellParameterLines(kShipped + "/models/" + model), 0) << model;
    for (const std::string& name : shells) {
      EXPECT_GT(CountShellParameterLines(kShipped + "/shells/" + name), 0) << name;
      if (fs::path(name).extension() != ".cfg") continue;
      SCOPED_TRACE(model + " " + name);
      store_.LoadDefaults();
      store_.LoadParameterFile(kShipped + "/models/" + model);
      store_.LoadShellDefaults();
      store_.LoadParameterFile(kShipped + "/shells/" + name);
      EXPECT_EQ(Params().LastFileLoaded, kShipped + "/shells/" + name);
      EXPECT_GT(Params().ShellDiameter, 0);
      EXPECT_EQ(CheckRunPlan(Params(), false, &texts_),
                "");  // the full run, with its .fin when there is one
      EXPECT_EQ(CheckRunPlan(Params(), true, &texts_), "");  // the burnish pass
    }
  }
  EXPECT_TRUE(windows_.boxes.empty());
  // The check does refuse here what the board cannot take.
  Params().PoleDiameter = 0;
  EXPECT_NE(CheckRunPlan(Params(), false, &texts_), "");
  // The follow-on of the 6 inch shell changes the layers it runs, not the shell.
  store_.LoadDefaults();
  store_.LoadParameterFile(kShipped + "/shells/Shell6in.fin");
  EXPECT_EQ(Params().TotalLayerCount, 2);
  EXPECT_DOUBLE_EQ(Params().ShellDiameter, 6.0);
}

TEST_F(ShippedFilesTest, ShippedModelsNameThemselvesAndTheirMachines) {
  store_.LoadDefaults();
  store_.LoadParameterFile(kShipped + "/models/Demo.cf");
  EXPECT_EQ(Params().Model, "Demo");
  EXPECT_EQ(Params().MicroStepsPerStep, 16);
  store_.LoadDefaults();
  store_.LoadParameterFile(kShipped + "/models/Compact.cf");
  EXPECT_EQ(Params().Model, "Compact");
  EXPECT_EQ(Params().MicroStepsPerStep, 8);
  EXPECT_EQ(Params().WheelDiameter, 3);
}

TEST_F(ShippedFilesTest, EnglishLanguageFileHoldsEveryTextOfTheProgram) {
  // The template a translator starts from: it loads, and gives every ID the program's own text.
  ASSERT_EQ(texts_.LoadSelectedLanguage(kShipped + "/languages/English.lng"), 0);
  EXPECT_EQ(texts_.Selected(), texts_.English());
  EXPECT_TRUE(windows_.boxes.empty());
}

TEST_F(ShippedFilesTest, GermanTranslationCoversEveryTextOfTheProgram) {
  ASSERT_EQ(texts_.LoadSelectedLanguage(kShipped + "/languages/German.lng"), 0);
  EXPECT_TRUE(windows_.boxes.empty());
  std::vector<std::string> missing, extra;
  for (const auto& [id, text] : texts_.English()) {
    if (texts_.Selected().count(id) == 0) missing.push_back(id);
  }
  for (const auto& [id, text] : texts_.Selected()) {
    if (texts_.English().count(id) == 0) extra.push_back(id);
  }
  EXPECT_TRUE(missing.empty()) << "German.lng has no text for "
                               << ::testing::PrintToString(missing);
  EXPECT_TRUE(extra.empty()) << "German.lng has texts the program never asks for "
                             << ::testing::PrintToString(extra);
  // Read as UTF-8: the umlauts arrive whole.
  EXPECT_EQ(texts_.ResourceText(804),
            "\xC3\x96"
            "ffnen");
  EXPECT_EQ(texts_.ResourceText(106), "Ganzen &Lauf starten");
  EXPECT_EQ(texts_.ResourceText(932),
            "Zugriff verweigert: tragen Sie sich in die Gruppe dialout ein");
}

}  // namespace
}  // namespace kova3
