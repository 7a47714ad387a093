// What an instance gives the rest of the program: its data folder and parameter file, its logs,
// its error report and the file errors named by it; and the version from the build.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/app_fixture.h"
#include "app/folders.h"
#include "app/instance.h"
#include "app/version.h"
#include "common/file_error.h"
#include "common/text_encoding.h"
#include "config/config_host.h"
#include "config/parameter_set.h"
#include "support/scoped_env.h"

namespace kova3 {
namespace {

using testing::AppFixture;
using testing::ProgramExit;
using testing::ReadBytes;
using testing::WriteBytes;

using testing::ScopedEnv;

// Each test gets its own ScopedEnv holders for HOME and XDG_CONFIG_HOME, and the tests set or
// unset those variables through them.
class DataDirectoryTest : public AppFixture {
 protected:
  ScopedEnv home_{"HOME"};
  ScopedEnv xdg_{"XDG_CONFIG_HOME"};
};

// The fixture's override is replaced by a folder two levels deep that does not exist yet.
// DataDirectory must create it along with its parents, and without a message box. The parameter
// file is the upper-case program name plus .cfg, with the file prefix put in front: KOVA3.cfg,
// then C3.KOVA3.cfg.
TEST_F(DataDirectoryTest, OverrideIsCreatedOnDemandWithItsParents) {
  const std::string nested = dir_ + "/a/b/data";
  ::setenv("KOVA3_DATA_DIR", nested.c_str(), 1);
  EXPECT_EQ(instance_.DataDirectory(), nested);
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_EQ(instance_.ParameterFilePath(), nested + "/KOVA3.cfg");
  instance_.SetFilePrefix("C3.");
  EXPECT_EQ(instance_.ParameterFilePath(), nested + "/C3.KOVA3.cfg");
  EXPECT_TRUE(windows_.boxes.empty());
}

// Without the override, the data folder is the documents folder plus the program name. With no
// user-dirs file under XDG_CONFIG_HOME, that is HOME/Documents. Once the file sets
// XDG_DOCUMENTS_DIR with $HOME expanded, that path wins, and renaming the program to WRAP moves
// the folder to HOME/Dokumente/WRAP.
TEST_F(DataDirectoryTest, DocumentsFolderFromTheUserDirsFileOrHome) {
  ::unsetenv("KOVA3_DATA_DIR");
  home_.Set(dir_);
  xdg_.Set(dir_ + "/config");
  EXPECT_EQ(SpecialFolderPath(46, 0), dir_ + "/Documents");
  EXPECT_EQ(instance_.DataDirectory(), dir_ + "/Documents/KOVA3");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/Documents/KOVA3"));

  std::filesystem::create_directories(dir_ + "/config");
  // Only the XDG_DOCUMENTS_DIR line decides the result; the comment and the desktop entry must be
  // passed over.
  WriteBytes(dir_ + "/config/user-dirs.dirs",
             "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
             "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  instance_.SetExeNameUpper("WRAP");
  EXPECT_EQ(instance_.DataDirectory(), dir_ + "/Dokumente/WRAP");
  EXPECT_EQ(SpecialFolderPath(5, 0), "");  // only the documents folder is known
}

// With neither the override nor HOME there is no documents folder. Exactly one message box
// appears, and the call ends through the exit hook, which throws ProgramExit in the fixture.
TEST_F(DataDirectoryTest, NoDocumentsFolderEndsTheProgramWithTheReinstallMessage) {
  ::unsetenv("KOVA3_DATA_DIR");
  home_.Unset();
  EXPECT_THROW(instance_.DataDirectory(), ProgramExit);
  ASSERT_EQ(windows_.boxes.size(), 1u);
  EXPECT_EQ(windows_.boxes[0].title, "Reinstall Needed");
  EXPECT_EQ(windows_.boxes[0].text,
            "Could not locate your common documents directory! Please reinstall KOVA3 while "
            "logged in as an administrator.");
}

// A plain file in the path makes the folder impossible to create. The message names the full path
// that failed, not just the program's folder.
TEST_F(DataDirectoryTest, FolderThatCannotBeCreatedEndsTheProgram) {
  WriteBytes(dir_ + "/plain", "a file, not a folder");
  const std::string blocked = dir_ + "/plain/data";
  ::setenv("KOVA3_DATA_DIR", blocked.c_str(), 1);
  EXPECT_THROW(instance_.DataDirectory(), ProgramExit);
  ASSERT_EQ(windows_.boxes.size(), 1u);
  EXPECT_EQ(windows_.boxes[0].title, "Reinstall Needed");
  EXPECT_EQ(windows_.boxes[0].text, "Could not create your KOVA3 data directory (" + blocked + ")");
}

// The transport is what writes the log files, so every test here starts with one.
class LogFileTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    instance_.SetTransport(std::make_unique<CorvaneCom>());
  }
  // The log as UTF-8 text, after checking its byte-order mark.
  std::string LogText(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    // The file must begin with the UTF-16 little-endian byte-order mark; the remaining bytes are
    // decoded as UTF-16LE.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << path;
    return Utf16ToUtf8(LeBytesToUtf16(bytes.size() >= 2 ? bytes.substr(2) : ""));
  }
};

// A log switch keeps only the file name from the path it is given and places the file in the data
// folder with the prefix, so /some/other/folder/run.log becomes data/C3.run.log. Old contents are
// discarded, not appended to.
TEST_F(LogFileTest, SwitchStartsAnEmptyPrefixedLogInTheDataFolder) {
  instance_.SetFilePrefix("C3.");
  const std::string path = data_dir_ + "/C3.run.log";
  std::filesystem::create_directories(data_dir_);
  WriteBytes(path, "\xFF\xFE" + Utf16ToLeBytes(u"OLD RUN\r\n"));

  // The cap is set in megabytes and reaches the transport in bytes: 3 << 20 is 3,145,728.
  Params().LogMaxMB = 3;
  instance_.SwitchLogFile("/some/other/folder/run.log");  // only the file name counts
  EXPECT_EQ(instance_.Transport()->LogMaxBytes(), 3 << 20) << "LOGMAXMB caps the log";
  instance_.LogLine("hello");
  instance_.SetTransport(nullptr);  // releasing the transport closes its log

  const std::string text = LogText(path);
  EXPECT_EQ(text.find("OLD RUN"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("/some/other/folder/run.log"));
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  struct utsname u {};
  ASSERT_EQ(::uname(&u), 0);
  // The header lines, the logged line and the closing line must all appear; their order is checked
  // further down.
  for (const std::string& line :
       {std::string("--->KOVA3 version 3.9.0"), "--->Loaded from: <" + exe + ">",
        std::string("--->Windows version "), std::string(", full encoded OS version =0x"),
        std::string("--->hello"), std::string("LOG FILE CLOSED")}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // The OS line packs the kernel release like the old version word: major, minor, patch level.
  unsigned major = 0, minor = 0, patch = 0;
  // For a release such as 6.1.12, the packed word is 6 | 1 << 8 | 12 << 16 = 0xC0106. A release
  // with fewer than three numbers leaves the missing parts at 0, because sscanf does not touch
  // fields it cannot read.
  std::sscanf(u.release, "%u.%u.%u", &major, &minor, &patch);
  char packed[16];
  std::snprintf(packed, sizeof packed, "%X", major | (minor << 8) | (patch << 16));
  const std::string osLine = std::string("--->Windows version ") + std::to_string(major) + "." +
                             std::to_string(minor) + ", full encoded OS version =0x" + packed +
                             "\r\n";
  EXPECT_NE(text.find(osLine), std::string::npos) << osLine << "\n" << text;
  // The version line comes before the load path, and both come before the first line written
  // through LogLine.
  EXPECT_LT(text.find("version 3.9.0"), text.find("Loaded from"));
  EXPECT_LT(text.find("Loaded from"), text.find("--->hello"));
}

// A path ending in a slash has an empty file name. The switch therefore closes the current log,
// which gets its closing line, and opens no new one; later lines reach only the observer.
TEST_F(LogFileTest, EmptyNameClosesTheLogAndOpensNone) {
  instance_.SwitchLogFile("KOVA3LastStartup.log");
  const std::string path = data_dir_ + "/KOVA3LastStartup.log";
  ASSERT_TRUE(std::filesystem::exists(path));
  instance_.SwitchLogFile("/folder/only/");
  instance_.LogLine("after the switch");
  EXPECT_FALSE(instance_.Transport()->LogIsOpen());
  const std::string text = LogText(path);
  EXPECT_NE(text.find("LOG FILE CLOSED"), std::string::npos);
  EXPECT_EQ(text.find("after the switch"), std::string::npos);
  EXPECT_TRUE(Logged("after the switch"));  // the observer still sees it
}

TEST_F(LogFileTest, ALogThatCannotBeOpenedIsReportedAndTheProgramGoesOnWithoutALog) {
  // LOGFILE names a folder that is in the way: the open fails, which must not end the start-up or
  // the connection; the operator sees why and the program runs without that log.
  instance_.SwitchLogFile("KOVA3LastStartup.log");
  // A folder with the log's name blocks the file, so opening it fails with the system's "Is a
  // directory".
  std::filesystem::create_directories(data_dir_ + "/logs");
  const std::string path = data_dir_ + "/logs";
  EXPECT_NO_THROW(instance_.SwitchLogFile("logs"));
  EXPECT_FALSE(instance_.Transport()->LogIsOpen());
  EXPECT_TRUE(std::filesystem::is_directory(path));
  // The report is a single box. Its title is also the first line of the text, followed by the
  // number in decimal and hex (75 and 4B), the source and the system's description.
  ASSERT_EQ(windows_.boxes.size(), 1u);
  const std::string title = "Failed to open " + path + " as a log file";
  EXPECT_EQ(windows_.boxes[0].title, title);
  EXPECT_EQ(windows_.boxes[0].text, title +
                                        "\r\nError 75\r\n...Hex error code = 4B\r\n...Source = "
                                        "CorvaneCom.LogFileOpen\r\n...Description = Cannot open "
                                        "the log file <" +
                                        path + ">: Is a directory");

  // The next switch opens a log as usual.
  instance_.SwitchLogFile("run.log");
  EXPECT_TRUE(instance_.Transport()->LogIsOpen());
}

// Without a transport, neither logging nor switching has any effect, and no log file is created.
TEST_F(LogFileTest, WithoutATransportLoggingDoesNothing) {
  instance_.SetTransport(nullptr);
  EXPECT_EQ(instance_.Transport(), nullptr);
  instance_.LogLine("nobody listens");
  instance_.SwitchLogFile("x.log");
  EXPECT_FALSE(std::filesystem::exists(data_dir_ + "/x.log"));
}

class ErrorReportTest : public AppFixture {};

// The hex line shows a negative number as its 32-bit two's complement: -2147191497 is 0x80047537.
// With ShowResourceIds set, each label is preceded by its resource number in parentheses, and 255
// appears as FF.
TEST_F(ErrorReportTest, NumberInDecimalAndHexSourceAndDescription) {
  instance_.ErrorReport(
      "Trying to open parameters file /x.cfg",
      KovaError(ErrorNumberForCode(7), "CorvaneCom.CharRead", "Port COM3 closed"));
  ASSERT_EQ(windows_.boxes.size(), 1u);
  EXPECT_EQ(windows_.boxes[0].title, "Trying to open parameters file /x.cfg");
  EXPECT_EQ(windows_.boxes[0].buttons, MessageBoxButtons::kOk);
  EXPECT_EQ(windows_.boxes[0].text,
            "Trying to open parameters file /x.cfg\r\nError -2147191497\r\n...Hex error code = "
            "80047537\r\n...Source = CorvaneCom.CharRead\r\n...Description = Port COM3 closed");

  Params().ShowResourceIds = true;
  instance_.ErrorReport("T", KovaError(255, "S", "D"));
  EXPECT_EQ(windows_.boxes[1].text,
            "T\r\n(811:Error) 255\r\n(812:...Hex error code =) FF\r\n(813:...Source =) "
            "S\r\n(814:...Description =) D");
}

// FileError turns an errno into a runtime error number. ENOENT gives 53 when only the file is
// missing but 76 when its folder is missing too; EACCES gives 70; an unknown errno gives 75, with
// "Error" and the errno as its description.
TEST_F(ErrorReportTest, FileErrorsCarryTheRuntimeNumberAndTheSystemText) {
  const KovaError e = FileError(instance_.ExeNameUpper(), ENOENT, dir_ + "/none.cfg");
  EXPECT_EQ(e.number(), 53);
  EXPECT_EQ(e.source(), "KOVA3");
  EXPECT_EQ(e.description(), "No such file or directory");
  EXPECT_EQ(FileError(instance_.ExeNameUpper(), ENOENT, dir_ + "/no/none.cfg").number(), 76);
  EXPECT_EQ(FileError(instance_.ExeNameUpper(), EACCES).number(), 70);
  EXPECT_EQ(FileError(instance_.ExeNameUpper(), EACCES).description(), "Permission denied");
  EXPECT_EQ(FileError(instance_.ExeNameUpper(), 99999).number(), 75);
  EXPECT_EQ(FileError(instance_.ExeNameUpper(), 99999).description(), "Error 99999");
}

// The parameter store and the dictionaries log and report through the program's host: their lines
// are the event log's, their file errors the program's message box, named by the program.
TEST_F(ErrorReportTest, TheConfigurationReportsThroughTheProgram) {
  // The report's source is the program name in effect at that moment, WRAP. The report's title is
  // also logged together with its resource number.
  instance_.SetExeNameUpper("WRAP");
  const std::string missing = dir_ + "/none.cfg";
  store_.LoadParameterFile(missing);
  ASSERT_EQ(windows_.boxes.size(), 1u);
  const std::string title = "Trying to open parameters file " + missing;
  EXPECT_EQ(windows_.boxes[0].text, title +
                                        "\r\nError 53\r\n...Hex error code = 35\r\n...Source = "
                                        "WRAP\r\n...Description = No such file or directory");
  EXPECT_TRUE(Logged("Loaded Resource 809:" + title));

  instance_.EventLog().Line("one line");
  EXPECT_EQ(log_.back(), "one line");
  // The store's host is the instance itself, so the parameter path comes from the instance, and
  // EndProgram ends up in the fixture's throwing exit hook.
  EXPECT_EQ(&store_.Host(), static_cast<ConfigHost*>(&instance_));
  EXPECT_EQ(store_.Host().ParameterFilePath(), instance_.ParameterFilePath());
  EXPECT_THROW(store_.Host().EndProgram(), ProgramExit);
}

// The build's version must match the "3.9.0" that the log header test above expects.
TEST(Version, FromTheBuild) {
  EXPECT_EQ(VersionText(), "3.9.0");
}

}  // namespace
}  // namespace kova3
