#include <algorithm>

#include "transport/transport_test_support.h"

namespace kova3::testing {
namespace {

constexpr const char* kCopyrightReply =
    "\r\nX,-12\r\nKL4MMillrun 3.09 \xA9 2024 Maker\r\nAll rights reserved\r\n*";

// Counts occurrences that may overlap, because each search restarts one character after the last
// match: "aa" occurs twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The identification's own log events, in order.
std::vector<std::string> TestEvents(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string& e : Entries(log)) {
    // rfind from position 0 only tests whether the entry starts with the prefix.
    if (e.rfind(" EVENT:Testing", 0) == 0 || e.rfind(" EVENT:...", 0) == 0) out.push_back(e);
  }
  return out;
}

class IdentificationPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // COM5 leads to the pty. The sysfs root is a folder that is never created, so no FTDI ports
    // are found.
    data_.MapPort(5, peer_.SlavePath());
    TransportHooks hooks;
    hooks.sysfs_root = data_.File("no-sysfs");
    com_ = std::make_unique<CorvaneCom>(hooks);
    log_ = data_.File("scan.log");
    com_->LogFileOpen(log_);
  }
  std::string Log() {
    // Closes the log before reading it back, so calling Log ends logging for the test.
    com_->LogFileClose();
    return ReadLog(log_);
  }

  TempDataDir data_;
  PtyPeer peer_;
  std::unique_ptr<CorvaneCom> com_;
  std::string log_;
};

TEST_F(IdentificationPtyTest, ABoardAnsweringOnlyAt38400IsFoundAtTheThirdSpeed) {
  // The peer answers only at 38400. The two attempts at each of 9600 and 19200 time out and the
  // first at 38400 succeeds, so 2 + 2 + 1 = 5 requests.
  peer_.Answer("-12?", [](int baud) { return baud == 38400 ? kCopyrightReply : ""; });
  EXPECT_EQ(com_->PortOpenAndTest("COM5"), kTestFound);
  EXPECT_EQ(com_->BaudRate(), 38400);
  EXPECT_TRUE(com_->PortIsOpen());
  EXPECT_EQ(com_->Copyright(), "KL4MMillrun 3.09 \xC2\xA9 2024 Maker\r\nAll rights reserved");
  EXPECT_EQ(com_->FirmwareNameFromCopyright(), "KL4MMillrun");
  EXPECT_EQ(com_->FirmwareVersionFromCopyright(), "3.09");
  // What it changed for the test is put back.
  EXPECT_EQ(com_->FastIdleTime(), 1000);
  EXPECT_TRUE(com_->VerboseResponse());
  // Each attempt: the flush character alone, then the request behind the empty route "{}".
  EXPECT_EQ(Count(peer_.Received(), "0{}-12?"), 5u);
  EXPECT_EQ(TestEvents(Log()), (std::vector<std::string>{
                                   " EVENT:...0 FTDI ports detected",
                                   " EVENT:... No FTDI ports: request ignored",
                                   " EVENT:Testing port at baud rate 9600",
                                   " EVENT:... timeout on send of copyright request",
                                   " EVENT:... timeout on send of copyright request",
                                   " EVENT:Testing port at baud rate 19200",
                                   " EVENT:... timeout on send of copyright request",
                                   " EVENT:... timeout on send of copyright request",
                                   " EVENT:Testing port at baud rate 38400",
                                   " EVENT:... Copyright found! KL4MMillrun 3.09 \xC2\xA9 2024 "
                                   "Maker\r\nAll rights reserved",
                               }));
}

TEST_F(IdentificationPtyTest, AnOpenPortIsRetestedAtItsCurrentSpeedFirst) {
  // The first call finds the board at 115200. The second names the same port in full form and is
  // answered at once at that speed, so there is one request and no second open.
  peer_.Answer("-12?", [](int baud) { return baud == 115200 ? kCopyrightReply : ""; });
  ASSERT_EQ(com_->PortOpenAndTest("COM5"), kTestFound);
  peer_.ClearReceived();
  EXPECT_EQ(com_->PortOpenAndTest("\\\\.\\COM5"), kTestFound);
  EXPECT_EQ(Count(peer_.Received(), "-12?"), 1u);
  const std::string log = Log();
  EXPECT_EQ(Count(log, "Opening COM port"), 1u) << "the open port was reopened";
}

TEST_F(IdentificationPtyTest, AModemEchoingTheRequestStopsTheTestAtOnce) {
  // The peer returns everything it receives, so the reply is the request itself behind the empty
  // route. Testing stops after that first request, still at 9600.
  peer_.EchoAll(true);
  EXPECT_EQ(com_->PortOpenAndTest("COM5"), kTestNoAnswer);
  EXPECT_EQ(Count(peer_.Received(), "-12?"), 1u);
  EXPECT_EQ(com_->LastResponse(), "{}-12?");
  EXPECT_EQ(com_->BaudRate(), 9600);
  EXPECT_EQ(TestEvents(Log()),
            (std::vector<std::string>{
                " EVENT:...0 FTDI ports detected",
                " EVENT:... No FTDI ports: request ignored",
                " EVENT:Testing port at baud rate 9600",
                " EVENT:... timeout on send of copyright request",
                " EVENT:... the selected port is probably a modem, since it echoed the request "
                "for a copyright report!",
            }));
}

TEST_F(IdentificationPtyTest, AnAnswerWithoutCopyrightTriesEverySpeedTwice) {
  peer_.Answer("-12?", [](int) { return "X,5,1*"; });
  EXPECT_EQ(com_->PortOpenAndTest("COM5"), kTestNoCopyright);
  EXPECT_EQ(Count(peer_.Received(), "-12?"), 8u);
  EXPECT_EQ(com_->BaudRate(), 115200);
  EXPECT_EQ(com_->Copyright(), "NO COPYRIGHT");
  const std::string log = Log();
  EXPECT_EQ(Count(log,
                  " EVENT:... Extract of the copyright failed.  The last response from the "
                  "board was:\r\nX,5,1*"),
            8u);
}

TEST_F(IdentificationPtyTest, TheScanFindsTheFirstPortWithABoard) {
  // COM1 to COM4 map to no device, and the same pty is mapped again at 6. So a scan from -3 stops
  // at 5, one from 6 to 6 finds 6, and one from 1 to 4 returns 0.
  for (int com = 1; com <= 4; ++com) data_.MapPort(com, "");
  data_.MapPort(6, peer_.SlavePath());
  peer_.Answer("-12?", [](int) { return kCopyrightReply; });
  EXPECT_EQ(com_->PortFindAndOpen(-3, 6), 5);
  EXPECT_EQ(com_->PortName(), "\\\\.\\COM5");
  EXPECT_EQ(com_->PortFindAndOpen(6, 6), 6);
  EXPECT_EQ(com_->PortFindAndOpen(1, 4), 0);
}

TEST_F(IdentificationPtyTest, WithExceptionRaisesForNoPortAndForNoCopyright) {
  data_.MapPort(9, "");
  EXPECT_KOVA_ERROR(com_->PortOpenAndTestWithException("COM9"), 6,
                    "CorvaneCom.PortOpenAndTestWithException",
                    "Error 6 reported by CorvaneCom.PortOpenAndTestWithException\r\nFailed to "
                    "open communications port <COM9>\r\nError was associated with board 0 on "
                    "route '' and port \\\\.\\COM9\r\nThe last response from the board "
                    "was:\r\nThis has never contacted remote since port open");
  peer_.Answer("-12?", [](int baud) { return baud == 9600 ? "X,5,1*" : ""; });
  EXPECT_KOVA_ERROR(com_->PortOpenAndTestWithException("COM5"), 3,
                    "CorvaneCom.PortOpenAndTestWithException",
                    "Error 3 reported by CorvaneCom.PortOpenAndTestWithException\r\nFailed to "
                    "detect a valid copyright on port COM5. Saw:\r\nNO COPYRIGHT\r\nError was "
                    "associated with board 0 on route '' and port \\\\.\\COM5\r\nThe last "
                    "response from the board was:\r\n");
}

TEST_F(IdentificationPtyTest, OpeningWithNoNameScansForABoard) {
  // Every COM number maps to no device except 17, where the board answers.
  for (int com = 1; com <= 255; ++com) data_.MapPort(com, "");
  data_.MapPort(17, peer_.SlavePath());
  peer_.Answer("-12?", [](int) { return kCopyrightReply; });
  com_->PortOpen("");
  EXPECT_EQ(com_->PortName(), "\\\\.\\COM17");
  EXPECT_EQ(com_->FirmwareNameFromCopyright(), "KL4MMillrun");
}

TEST(IdentificationScan, AScanThatFindsNothingRaisesError6) {
  TempDataDir data;
  FakeWorld world;
  // Every open fails, so the scan for an empty name ends on COM255 with error 6.
  world.line->open_errno = ENOENT;
  CorvaneCom com(world.Hooks());
  EXPECT_KOVA_ERROR(com.PortOpen(""), 6, "CorvaneCom.PortOpenAndTestWithException",
                    "Error 6 reported by CorvaneCom.PortOpenAndTestWithException\r\nFailed to "
                    "find communications port with valid Corvane product\r\nError was associated "
                    "with board 0 on route '' and port \\\\.\\COM255\r\nThe last response from "
                    "the board was:\r\nThis has never contacted remote since port open");
  // COM1 to COM96 have a default device; the numbers above have none and are never opened.
  EXPECT_EQ(world.line->opened.size(), 96u);
}

TEST(IdentificationRoute, ABoardBehindARouteIsAskedThroughIt) {
  TempDataDir data;
  FakeWorld world;
  CorvaneCom com(world.Hooks());
  com.PortOpen("COM3");
  com.DefineBoard(0, "", 1000, "{7");
  com.MayConnectToBoard(1);
  com.MayConnectToBoard(0);  // loads board 0's route "{7" (and sends it)
  world.line->replies = {{"-12?", std::string(kCopyrightReply)}};
  EXPECT_EQ(com.PortOpenAndTest("COM3"), kTestFound);
  // The route "{7" goes out behind the flush character and before the request, so the last seven
  // bytes are "0{7-12?".
  EXPECT_EQ(world.line->written.substr(world.line->written.size() - 7), "0{7-12?");
}

TEST(WhichCopyright, FirstNameThatTheTextBeginsWithIgnoringCase) {
  CorvaneCom com;
  com.SetCopyright("KL4MMillrunHalvex 5.02 (c) 2021");
  struct Case {
    const char* names;
    int32_t index;
  };
  const Case cases[] = {
      {"KL4MMillrunHalvex KL4MMillrun", 1},
      {"KL4MMillrun KL4MMillrunHalvex", 1},  // the prefix listed first wins
      {"TZ2K20Millrun kl4mmillrunhalvex", 2},
      {"TZ2K20Millrun dsPicMillrun2D", 0},
      {"", 0},
      {"A  B", 2},  // two blanks make an empty name, which matches anything
  };
  for (const Case& c : cases) EXPECT_EQ(com.WhichCopyright(c.names), c.index) << c.names;
  com.SetCopyright("");
  EXPECT_EQ(com.WhichCopyright("KL4M"), 0);
}

TEST(CheckCopyright, RaisesError3WithTheCallersSource) {
  CorvaneCom com;
  com.SetCopyright("TZ2K20Millrun 1.0");
  // A matching name raises nothing; with no match, error 3 carries the given source and the
  // expected names.
  com.CheckCopyright("KL4MMillrun TZ2K20Millrun", "KL4MMillrun.CheckCopyright");
  EXPECT_KOVA_ERROR(com.CheckCopyright("KL4MMillrun", "KL4MMillrun.CheckCopyright"), 3,
                    "KL4MMillrun.CheckCopyright",
                    "Error 3 reported by KL4MMillrun.CheckCopyright\r\nDetected incorrect "
                    "fimware.\r\nExpected 'KL4MMillrun', saw copyright of:\r\nTZ2K20Millrun "
                    "1.0\r\nError was associated with board 0 on route '' and port \r\nThe last "
                    "response from the board was:\r\nThis has never contacted remote");
}

TEST(CopyrightWords, NameIsTheFirstWordAndVersionTheFirstNumberBeforeTheCopyright) {
  struct Case {
    const char* copyright;
    const char* name;
    const char* version;
  };
  const Case cases[] = {
      {"KL4MMillrun 3.09 \xC2\xA9 2024 Maker", "KL4MMillrun", "3.09"},
      {"KL4MMillrun \xC2\xA9 2024 v3", "KL4MMillrun", "BETA"},  // the number after the sign
      {"KL4MMillrun\xC2\xA9"
       "2024",
       "KL4MMillrun", "BETA"},
      {"   TZ2K20Millrun 14", "TZ2K20Millrun", "14"},
      {"dsPicMillrun2D:2.07$x", "dsPicMillrun2D", "2.07"},
      {"Name\r\n-1.5 more", "Name", "-1.5"},
      {"Name  v2 +7", "Name", "+7"},  // the empty word between two blanks is no number
      {"Name Copyrighted 1.0", "Name", "BETA"},
      {"Name 1.2.3 4", "Name", "4"},
      {"Name . 5", "Name", "5"},
      {"Name", "Name", "BETA"},
      {"", "", ""},
      {" \r\n $: ", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copyright);
    CorvaneCom com;
    com.SetCopyright(c.copyright);
    EXPECT_EQ(com.FirmwareNameFromCopyright(), c.name);
    EXPECT_EQ(com.FirmwareVersionFromCopyright(), c.version);
  }
}

}  // namespace
}  // namespace kova3::testing
