// Start-up as the operator sees it: the splash during the scan, the main window once the board on
// the requested port answers, the failed scan with Retry, Abort and Exit, the model question.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <fstream>

#include "common/text_encoding.h"
#include "config/parameter_set.h"
#include "ui/main_window.h"
#include "ui/program_fixture.h"
#include "ui/splash_window.h"
#include "ui/windows.h"

namespace kova3::testing {
namespace {

using StartupTest = ProgramFixture;

// StartConnected lets the port scan find the board, so the splash gives way to the main window;
// the port number shows up in the captions and in the file prefix (COM5 gives "C5.").
TEST_F(StartupTest, RequestedPortWithBoardReachesTheMainWindowWithItsCaptionsAndPollingTimer) {
  StartConnected();
  ui::FrmMain& main = program_->MainWindow();
  ASSERT_TRUE(main.isVisible());
  EXPECT_FALSE(program_->Splash().isVisible());
  EXPECT_EQ(main.windowTitle().toStdString(), "COM5: KOVA3");
  EXPECT_EQ(ControlText(&main, "lblApplicationName"), "COM5: Model TestModel");
  EXPECT_EQ(ControlText(&main, "lblShellSize"), "6 inches");
  EXPECT_EQ(ControlText(&main, "btnFullRun"), "Start Full &Run");
  EXPECT_EQ(ControlText(&main, "lblShellName"), "");
  // The switch poll runs on this timer, so it must be running at 250 ms once the main window is
  // up.
  EXPECT_TRUE(main.tmrTimer()->isActive());
  EXPECT_EQ(main.tmrTimer()->interval(), 250);
  // The first ticks of the switch poll light START and BURNISH.
  EXPECT_TRUE(PumpUntil([&] { return board_->State().lamps == (1 | 8); }));
  // A good start raises no message box; any box here would be a warning the operator would have to
  // dismiss.
  EXPECT_TRUE(ws_.boxes.empty());
  EXPECT_EQ(instance_.ExeNameUpper(), "KOVA3");
  EXPECT_EQ(instance_.FilePrefix(), "C5.");
  // The run log must record both the opened port and the board's configuration reply.
  const std::string log = RunLog();
  EXPECT_NE(log.find("--->Opened port on COM5"), std::string::npos);
  EXPECT_NE(log.find("--->Board configuration data = <"), std::string::npos);
}

// No board answers on COM6, so the scan fails and the splash stays up waiting for the operator.
TEST_F(StartupTest, NoBoardOnRequestedPortLeavesTheSplashWithRetryAndRetryTestsTheSamePort) {
  StartProgram({"REQCOMPORT=6"});
  ui::FrmSplash& splash = program_->Splash();
  EXPECT_TRUE(splash.isVisible());
  EXPECT_FALSE(program_->MainWindowExists() && program_->MainWindow().isVisible());
  EXPECT_EQ(ControlText(&splash, "lblScanning"), "FAILED TO FIND BOARD");
  EXPECT_EQ(ControlText(&splash, "btnRetryOrAbort"), "&Retry");
  EXPECT_EQ(ControlText(&splash, "lblVersion"), "Version 3.9.0");
  EXPECT_EQ(ControlText(&splash, "lblProductName"), "KOVA3");
  EXPECT_EQ(ControlText(&splash, "btnExit"), "E&xit");

  // Retry: "&Abort" and "Testing COM6" while the port is tested, then the failure again.
  std::vector<std::string> seen;
  ws_.onBox = nullptr;
  // With a zero interval the probe fires on each pass of the event loop, so it samples the splash
  // while the click below runs the scan; the click returns only after that scan has finished.
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    seen.push_back(ControlText(&splash, "btnRetryOrAbort") + "|" +
                   ControlText(&splash, "lblScanning"));
  });
  probe.start(0);
  splash.findChild<QAbstractButton*>("btnRetryOrAbort")->click();
  probe.stop();
  // The probe must have fired at least once, or front() below would have nothing to read.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "&Abort|Testing COM6");
  EXPECT_EQ(ControlText(&splash, "lblScanning"), "FAILED TO FIND BOARD");
  EXPECT_EQ(ControlText(&splash, "btnRetryOrAbort"), "&Retry");
  // ended_ stays empty because a failed retry leaves the program waiting rather than ending it.
  EXPECT_TRUE(ended_.empty());
}

TEST_F(StartupTest, FailedScanShowsEachPortTriedWithItsDeviceAndTheSystemsReason) {
  // COM6 is mapped to a path that does not exist, so opening it fails with a device error and
  // system error 2.
  const std::string gone = DataFile("unplugged-adapter");
  std::ofstream(DataFile("ports.cfg"), std::ios::binary) << "COM6=" << gone << "\r\n";
  StartProgram({"REQCOMPORT=6"});
  ui::FrmSplash& splash = program_->Splash();
  EXPECT_EQ(ControlText(&splash, "lblScanning"), "FAILED TO FIND BOARD");
  auto* list = splash.findChild<QPlainTextEdit*>("txtPortsTried");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->toPlainText().toStdString(), "Ports tried:\nCOM6 (" + gone + "): no such device");
  // The startup log is stored as UTF-16 little-endian bytes and is converted to UTF-8 before it is
  // searched.
  const std::string log = Utf16ToUtf8(LeBytesToUtf16(ReadFile("C6.KOVA3LastStartup.log")));
  EXPECT_NE(log.find("--->No controller on COM6 (" + gone +
                     "): no such device (system error 2: No such file or directory)"),
            std::string::npos);

  // Retry with the board on the line: the new scan drops the old list, and the board is found.
  std::ofstream(DataFile("ports.cfg"), std::ios::binary) << "COM6=" << DataFile("com5") << "\r\n";
  // A model is set first so that finding the board leads straight to the main window instead of
  // the missing-model question.
  Params().Model = "TestModel";
  splash.findChild<QAbstractButton*>("btnRetryOrAbort")->click();
  EXPECT_TRUE(program_->MainWindow().isVisible());
  // The new scan hides the list of ports tried and clears it.
  EXPECT_TRUE(list->isHidden());
  EXPECT_EQ(list->toPlainText().toStdString(), "");
}

TEST_F(StartupTest, StartupLogFollowsTheStartOrderAndTheSecondStartRewritesIt) {
  // The program is started twice so the test can check that the second start replaces the log
  // rather than appending to it.
  for (int start = 0; start < 2; ++start) {
    StartProgram({"REQCOMPORT=6"});
    const std::string log = Utf16ToUtf8(LeBytesToUtf16(ReadFile("C6.KOVA3LastStartup.log")));
    std::vector<std::string> steps;
    // Each step is the text between a "--->" marker and the next CRLF; for example, "--->Starting
    // GUI\r\n" yields "Starting GUI". Moving at to end stops the next search from finding the same
    // marker.
    for (std::size_t at = log.find("--->"); at != std::string::npos; at = log.find("--->", at)) {
      const std::size_t end = log.find("\r\n", at);
      const std::string line = log.substr(at + 4, end - at - 4);
      at = end;
      // rfind(prefix, 0) == 0 is a starts-with test; only these step lines are kept, and all other
      // log lines are ignored.
      if (line.rfind("Loading", 0) == 0 || line.rfind("Parsing default", 0) == 0 ||
          line.rfind("Starting", 0) == 0 || line.rfind("KOVA3 version", 0) == 0) {
        steps.push_back(line);
      }
    }
    // The kept steps must come in exactly this order for each of the two starts.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "KOVA3 version 3.9.0", "Loading internal dictionary",
                         "Parsing default dictionary", "Loading default values",
                         "Loading previously used parameters", "Loading command line parameters",
                         "Starting GUI", "Starting port scan"}))
        << "start " << start;
    // Every log starts empty: the second start's log holds one start only.
    EXPECT_EQ(log.find("LOG FILE OPENED"), log.rfind("LOG FILE OPENED"));
  }
}

TEST_F(StartupTest, AbortDuringALaunchingScanStopsAfterTheCurrentPort) {
  // Every port maps to nothing, so each test fails at once; Abort arrives with the first pump.
  std::string ports;
  // This writes entries COM1 through COM255, each with an empty path, so every port test fails
  // immediately.
  for (int n = 1; n <= 255; ++n) ports += "COM" + std::to_string(n) + "=\r\n";
  std::ofstream(DataFile("ports.cfg"), std::ios::binary) << ports;
  // The operator presses Abort while COM0 is being tested.
  bool clicked = false;
  // The zero-interval timer stands in for the operator and clicks Abort only once, the first time
  // the label reads "Testing COM0".
  QTimer hand;
  QObject::connect(&hand, &QTimer::timeout, [&] {
    if (!clicked && ControlText(&program_->Splash(), "lblScanning") == "Testing COM0") {
      clicked = true;
      program_->Splash().findChild<QAbstractButton*>("btnRetryOrAbort")->click();
    }
  });
  hand.start(0);
  // No REQCOMPORT is given, so the launch scans through the ports instead of testing a single one;
  // the log then has no port prefix.
  StartProgram({});
  EXPECT_TRUE(clicked);
  const std::string log = Utf16ToUtf8(LeBytesToUtf16(ReadFile("KOVA3LastStartup.log")));
  EXPECT_NE(log.find("Loaded Resource 503:Testing COM0"), std::string::npos);
  // The trailing "\r" keeps the match to COM1 alone, so lines for COM10 to COM19 or COM100 to
  // COM199 cannot satisfy it.
  EXPECT_EQ(log.find("Loaded Resource 503:Testing COM1\r"), std::string::npos)
      << "the scan stopped after COM0";
  EXPECT_EQ(ControlText(&program_->Splash(), "lblScanning"), "FAILED TO FIND BOARD");
  EXPECT_EQ(ControlText(&program_->Splash(), "btnRetryOrAbort"), "&Retry");
  EXPECT_TRUE(ended_.empty()) << "nothing found: the program waits for Retry or Exit";
}

TEST_F(StartupTest, SplashExitEndsTheProgramAndReleasesTheTransport) {
  StartProgram({"REQCOMPORT=6"});
  program_->Splash().findChild<QAbstractButton*>("btnExit")->click();
  // Exit passes code 0 to the process ender and also releases the transport.
  EXPECT_EQ(ended_, std::vector<int>{0});
  EXPECT_EQ(instance_.Transport(), nullptr);
  EXPECT_FALSE(program_->Splash().isVisible());
}

TEST_F(StartupTest, ResourceIdsOnTheCommandLineShowOnTheSplash) {
  // DISPLAYRESOURCEID=1 wraps each resource text with its id, so 504 and "FAILED TO FIND BOARD"
  // becomes "(504:FAILED TO FIND BOARD)".
  StartProgram({"REQCOMPORT=6", "DISPLAYRESOURCEID=1"});
  EXPECT_EQ(ControlText(&program_->Splash(), "lblScanning"), "(504:FAILED TO FIND BOARD)");
  EXPECT_EQ(ControlText(&program_->Splash(), "btnExit"), "(500:E&xit)");
  EXPECT_EQ(ControlText(&program_->Splash(), "btnRetryOrAbort"), "(502:&Retry)");
}

TEST_F(StartupTest, MissingModelAsksAndCancelEndsTheProgram) {
  // The queued answer is Cancel, the choice meaning exit on the missing-model question, so the
  // start ends with code 0.
  ws_.answers.push_back(MessageBoxResult::kCancel);
  StartProgram({"REQCOMPORT=5"});
  ASSERT_EQ(ws_.boxes.size(), 1u);
  EXPECT_EQ(ws_.boxes[0].title, "COM5: Missing KOVA3 Model");
  EXPECT_EQ(ws_.boxes[0].text,
            "You have not yet selected a KOVA3 Model.\r\n"
            "Please select your model from the following file dialog box.\r\n"
            "Press OK to select your model, CANCEL to exit the program.");
  EXPECT_EQ(ws_.boxes[0].buttons, MessageBoxButtons::kOkCancel);
  EXPECT_EQ(ended_, std::vector<int>{0});
  EXPECT_EQ(instance_.Transport(), nullptr);
}

TEST_F(StartupTest, MissingModelOkOpensTheModelDialogAndLoadsTheChosenModel) {
  // The chosen model file sets both the model name and the shell size; the picker then returns
  // that file.
  std::ofstream(DataFile("Big.cf"), std::ios::binary) << "Model=BigMachine\r\nSD=9\r\n";
  pickerAnswers_.push_back(DataFile("Big.cf"));
  StartProgram({"REQCOMPORT=5"});
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].title, "COM5: Open");
  EXPECT_EQ(dialogs_[0].filterText, "Available KOVA3 Models (*.cf)");
  EXPECT_EQ(dialogs_[0].filterPattern, "*.cf");
  // The installed models beside the program (the build tree has them too).
  EXPECT_TRUE(dialogs_[0].startFolder.ends_with("/share/kova3/models")) << dialogs_[0].startFolder;
  EXPECT_TRUE(dialogs_[0].mustExist);
  EXPECT_FALSE(dialogs_[0].save);
  EXPECT_EQ(Params().Model, "BigMachine");
  EXPECT_EQ(ControlText(&program_->MainWindow(), "lblApplicationName"), "COM5: Model BigMachine");
  // LastFileLoaded stays empty because only a model was loaded, not a shell.
  EXPECT_EQ(Params().LastFileLoaded, "") << "no shell was loaded before the model";
  EXPECT_TRUE(program_->MainWindow().isVisible());
  EXPECT_TRUE(ended_.empty());
}

}  // namespace
}  // namespace kova3::testing
