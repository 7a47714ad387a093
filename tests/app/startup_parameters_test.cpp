// The parameter store as the program drives it: Main fills it from the defaults, the instance's
// parameter file and the command line (in that order), the scan finds the requested port, and the
// run start saves it with store_.SaveParameterFile("", 0). The saved bytes are compared with files
// written by hand (golden/), not with anything the program produced.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/instance.h"
#include "app/port_scan.h"
#include "transport/port_map.h"

namespace kova3 {
namespace {

using testing::AppFixture;
using testing::ReadBytes;
using testing::WriteBytes;

// An accepted board answers on COM3; connecting and starting instances are only recorded, so that
// the test stops where the scan hands over to the driver or to the new instance.
class BoardOnCom3 : public ScanEnvironment {
 public:
  int PortOpenAndTest(const std::string& port) override {
    tested.push_back(port);
    return port == "COM3" ? 0 : 1;
  }
  int WhichCopyright(const std::string&) override { return 1; }
  std::string FirmwareVersionFromCopyright() override { return ""; }
  void PortClose() override {}
  bool StartupLogExists(int) override { return false; }
  void StartInstance(int port) override { started.push_back(port); }
  void ControllerConnected(int boardKind) override { connectedKind = boardKind; }
  void EndLaunchingInstance() override {}

  std::vector<std::string> tested;
  std::vector<int> started;
  int connectedKind = 0;
};

class StartupParametersTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    instance_.Scan().SetEnvironment(&scan_);
  }
  void TearDown() override {
    instance_.Scan().SetEnvironment(nullptr);
    AppFixture::TearDown();
  }

  // One start of the program as "kova3" with these command-line words.
  void Start(const std::vector<std::string>& words) {
    Params() = ParameterSet{};
    log_.clear();
    instance_.Main("/opt/kova3/bin/kova3", words);
  }

  static std::string Golden(const std::string& name) {
    return ReadBytes(std::string(KOVA3_APP_GOLDEN_DIR) + "/" + name);
  }

  // The lines of a CR LF text.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  // The log lines strictly between the first line equal to from and the next line equal to to.
  std::vector<std::string> LogBetween(const std::string& from, const std::string& to) const {
    auto begin = std::find(log_.begin(), log_.end(), from);
    EXPECT_NE(begin, log_.end()) << from;
    if (begin == log_.end()) return {};
    ++begin;
    return {begin, std::find(begin, log_.end(), to)};
  }

  std::string SavedParameterFile() const { return ReadBytes(data_dir_ + "/C3.KOVA3.cfg"); }

  BoardOnCom3 scan_;
};

TEST_F(StartupParametersTest, FirstStartOfAnInstanceSavesTheDefaultSetAtRunStart) {
  Start({"REQCOMPORT=3"});
  ASSERT_EQ(scan_.tested, std::vector<std::string>{"COM3"});
  ASSERT_EQ(scan_.connectedKind, 1);

  // The first pass over the command line comes before any log file; the start-up log follows.
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_[0], "   Parsing REQCOMPORT=3");
  EXPECT_EQ(log_[1], "KOVA3 version 3.9.0");
  EXPECT_EQ(LogFrom("Loading internal dictionary", 7),
            (std::vector<std::string>{
                "Loading internal dictionary", "Parsing default dictionary",
                "Loading default values", "Loading previously used parameters",
                "Loading command line parameters", "   Parsing REQCOMPORT=3", "Starting GUI"}));
  EXPECT_TRUE(Logged("Starting port scan"));

  log_.clear();
  store_.SaveParameterFile("", 0);  // what StartRun does first
  const std::string golden = Golden("first_start_C3.KOVA3.cfg");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(SavedParameterFile(), golden);

  // Every number line is logged as written, in file order; the four text lines are not.
  std::vector<std::string> numberLines;
  for (const std::string& line : Lines(golden)) {
    if (line.rfind("ComPort=", 0) != 0 && line.rfind("LastFileLoaded=", 0) != 0 &&
        line.rfind("Model=", 0) != 0 && line.rfind("ResourceFile=", 0) != 0) {
      numberLines.push_back(line);
    }
  }
  EXPECT_EQ(numberLines.size(), 30u);
  EXPECT_EQ(log_, numberLines);

  // The next start reads the file back and the next save writes the same bytes.
  Start({"REQCOMPORT=3"});
  store_.SaveParameterFile("", 0);
  EXPECT_EQ(SavedParameterFile(), golden);
}

TEST_F(StartupParametersTest, CommandLineOverridesThePreviousParametersWhichOverrideTheDefaults) {
  std::filesystem::create_directories(data_dir_);
  WriteBytes(data_dir_ + "/C3.KOVA3.cfg",
             "AutoCloseRunWindow=0\r\n"
             "ComPort=COM3\r\n"
             "Chain Interval Technique = 2\r\n"
             "DSU=7\r\n"
             "LastFileLoaded=/shells/six inch.cfg\r\n"
             "Model = Demo 2\r\n"
             "MICROSTEPSPERSTEP=8\r\n"
             "StartStopRate=12.5\r\n"
             "RR=750\r\n"
             "  WheelDiameter=3.25  \r\n"
             "MotorCurrentMA=1200\r\n"
             "Shell Diameter = 6.5\r\n"
             "TLC=8\r\n"
             "TARC=2.5\r\n"
             "PAVP=3.5\r\n"
             "WHEELANGLE=30\r\n"
             "REQA_OVER_B=9.75\r\n"
             "THIRDRATEINTERVAL=90.125\r\n"
             "LogFile=run.log\r\n");
  Start({"REQCOMPORT=3", "SD=5", "MSPS=32", "WA=60", "COMPORT=COM9"});
  ASSERT_EQ(scan_.connectedKind, 1);

  EXPECT_EQ(LogBetween("Loading previously used parameters", "Loading command line parameters"),
            (std::vector<std::string>{
                "   Parsing AUTOCLOSERUNWINDOW=0",
                "   Parsing COMPORT=COM3",
                "   Parsing CHAININTERVALTECHNIQUE=2",
                "   Parsing DSU=7",
                "   Parsing LASTFILELOADED=/shells/sixinch.cfg",
                "   Parsing MODEL=Demo2",
                "   Parsing MICROSTEPSPERSTEP=8",
                "   Parsing STARTSTOPRATE=12.5",
                "   Parsing RR=750",
                "   Parsing WHEELDIAMETER=3.25",
                "   Parsing MOTORCURRENTMA=1200",
                "   Parsing SHELLDIAMETER=6.5",
                "   Parsing TLC=8",
                "   Parsing TARC=2.5",
                "   Parsing PAVP=3.5",
                "   Parsing WHEELANGLE=30",
                "   Parsing REQA_OVER_B=9.75",
                "   Parsing THIRDRATEINTERVAL=90.125",
                "   Parsing LOGFILE=run.log",
            }));
  EXPECT_EQ(
      LogBetween("Loading command line parameters", "Starting GUI"),
      (std::vector<std::string>{"   Parsing REQCOMPORT=3", "   Parsing SD=5", "   Parsing MSPS=32",
                                "   Parsing WA=60", "   Parsing COMPORT=COM9"}));
  EXPECT_EQ(Params().LogFile, "run.log");

  store_.SaveParameterFile("", 0);
  const std::string golden = Golden("edited_start_C3.KOVA3.cfg");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(SavedParameterFile(), golden);
}

TEST_F(StartupParametersTest, PortsAreMappedFromTheProgramsOwnDataFolder) {
  // Without KOVA3_DATA_DIR the data folder is the XDG documents folder + "/KOVA3"; ports.cfg must
  // be read from that same folder, not from a guess of the transport's own.
  const std::string home = dir_ + "/home";
  std::filesystem::create_directories(home + "/.config");
  WriteBytes(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome != nullptr ? oldHome : "";
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("KOVA3_DATA_DIR");
  Start({"REQCOMPORT=3"});
  EXPECT_EQ(instance_.DataDirectory(), home + "/Dokumente/KOVA3");
  ASSERT_NE(instance_.Transport(), nullptr);
  EXPECT_EQ(instance_.Transport()->PortsDataDirectory(), instance_.DataDirectory())
      << "ports.cfg is read from the data folder the instance found";
  ::setenv("HOME", savedHome.c_str(), 1);
  ::setenv("KOVA3_DATA_DIR", data_dir_.c_str(), 1);
}

TEST_F(StartupParametersTest, WithoutARequestedPortTheFilesHaveNoPrefix) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, std::vector<std::string>{"REQCOMPORT=0"}}) {
    std::filesystem::remove_all(data_dir_);
    scan_.started.clear();
    Start(words);
    EXPECT_EQ(instance_.FilePrefix(), "");
    EXPECT_EQ(scan_.started, std::vector<int>{3});  // the launching instance hands COM3 on
    EXPECT_TRUE(std::filesystem::exists(data_dir_ + "/KOVA3LastStartup.log"));
    EXPECT_FALSE(std::filesystem::exists(data_dir_ + "/C0.KOVA3LastStartup.log"));
    store_.SaveParameterFile("", 0);
    EXPECT_TRUE(std::filesystem::exists(data_dir_ + "/KOVA3.cfg"));
  }
}

TEST_F(StartupParametersTest, MessagesBeforeTheDictionaryStepAreInEnglish) {
  // Each of these can be shown before Main reaches "Loading internal dictionary"; none may show a
  // "?811?" in place of its words.
  auto noMissingText = [](const std::string& text) { return text.find('?') == std::string::npos; };

  // A language file named on the command line that cannot be opened (first pass, before any log).
  Start({"REQCOMPORT=3", "RESOURCEFILE=" + dir_ + "/missing.lng"});
  ASSERT_FALSE(windows_.boxes.empty());
  const auto& resource = windows_.boxes.front();
  EXPECT_EQ(resource.title, "Failed to open " + dir_ + "/missing.lng as a resource file");
  EXPECT_NE(resource.text.find("\r\nError 53\r\n...Hex error code = 35\r\n...Source = KOVA3\r\n"
                               "...Description = No such file or directory"),
            std::string::npos)
      << resource.text;

  // A start-up log that cannot be opened: a folder of its name is in the way.
  windows_.boxes.clear();
  instance_.SetTransport(nullptr);  // closes the first start's log
  std::filesystem::remove(data_dir_ + "/C3.KOVA3LastStartup.log");
  std::filesystem::create_directories(data_dir_ + "/C3.KOVA3LastStartup.log");
  Start({"REQCOMPORT=3"});
  ASSERT_FALSE(windows_.boxes.empty());
  EXPECT_EQ(windows_.boxes.front().title,
            "Failed to open " + data_dir_ + "/C3.KOVA3LastStartup.log as a log file");
  EXPECT_NE(windows_.boxes.front().text.find("\r\n...Hex error code = "), std::string::npos);
  EXPECT_TRUE(noMissingText(windows_.boxes.front().text)) << windows_.boxes.front().text;

  // A data folder that cannot be made: a file stands where a folder is needed. The program ends.
  windows_.boxes.clear();
  WriteBytes(dir_ + "/plain-file", "x");
  const std::string impossible = dir_ + "/plain-file/KOVA3";
  ::setenv("KOVA3_DATA_DIR", impossible.c_str(), 1);
  EXPECT_THROW(Start({"REQCOMPORT=3"}), testing::ProgramExit);
  ::setenv("KOVA3_DATA_DIR", data_dir_.c_str(), 1);
  ASSERT_EQ(windows_.boxes.size(), 1u);
  EXPECT_EQ(windows_.boxes[0].title, "Reinstall Needed");
  EXPECT_EQ(windows_.boxes[0].text,
            "Could not create your KOVA3 data directory (" + impossible + ")");
}

TEST_F(StartupParametersTest, DefaultLanguageFileIsRememberedAndLoadedAsSelectedAtTheNextStart) {
  std::filesystem::create_directories(data_dir_);
  const std::string defaultLng = data_dir_ + "/default.lng";
  WriteBytes(defaultLng, "KOVA3RESOURCES\r\n106,Arrancar\r\n");

  Start({"REQCOMPORT=3"});
  EXPECT_EQ(Params().ResourceFileName, defaultLng);
  EXPECT_EQ(texts_.Defaults().size(), 1u);
  EXPECT_TRUE(texts_.Selected().empty());
  store_.SaveParameterFile("", 0);
  EXPECT_NE(SavedParameterFile().find("\r\nResourceFile=" + defaultLng + "\r\n"),
            std::string::npos);

  ClearDictionary(texts_.Defaults());
  Start({"REQCOMPORT=3"});
  EXPECT_EQ(texts_.Defaults().size(), 1u);
  EXPECT_EQ(texts_.Selected().size(), 1u);
  EXPECT_EQ(texts_.ResourceText(106), "Arrancar");

  // Select English Language, then a save: the next start has default.lng again, and no file names
  // a selected language any more.
  texts_.ResetToEnglish();
  EXPECT_EQ(texts_.ResourceText(106), "Start Full &Run");
  store_.SaveParameterFile("", 0);
  EXPECT_NE(SavedParameterFile().find("\r\nResourceFile=\r\n"), std::string::npos);
  ClearDictionary(texts_.Selected());
  Start({"REQCOMPORT=3"});
  EXPECT_EQ(texts_.Defaults().size(), 1u);
  EXPECT_TRUE(texts_.Selected().empty());
  EXPECT_EQ(texts_.ResourceText(106), "Arrancar");
  EXPECT_TRUE(windows_.boxes.empty());
}

}  // namespace
}  // namespace kova3
