/*
 * Exercises the board table of CorvaneCom: each id keeps a route string, an idle time,
 * long-command letters and a verbose flag, and MayConnectToBoard makes those settings current,
 * writing the route only when the selected board changes. AddBoard and DefineBoard fill entries,
 * while SetMaxBoardCount and the table's size decide which ids can be selected; bad ids raise
 * error 5. The same fixture also checks the flush wait derived from line speed and route length,
 * FlushRoute's purge limit, and the "/" switches that StringWriteCommandSequence handles locally
 * without writing to the line.
 */
#include "transport/transport_test_support.h"

namespace kova3::testing {
namespace {

class BoardsTest : public FakeWorldTest {
 protected:
  void SetUp() override {
    FakeWorldTest::SetUp();
    // The port is opened before the line's records are cleared, so each test's expectations count
    // only what its own calls write.
    com_->PortOpen("COM3");
    world_.line->writes.clear();
    world_.line->written.clear();
  }
};

TEST_F(BoardsTest, AddedBoardsSendTheirRouteOnceWhenSelected) {
  // Ids come back as 1 then 2 here; board 0 is current at the start and has no route.
  EXPECT_EQ(com_->AddBoard("G", 5000, "{1"), 1);
  EXPECT_EQ(com_->AddBoard("", 7000, "{2"), 2);
  // Taken before the first selection, so the single extra purge below can only come from it.
  const int purges = world_.line->purges;
  com_->MayConnectToBoard(1);
  EXPECT_EQ(world_.line->writes, std::vector<std::string>{"{1"});
  EXPECT_EQ(world_.line->purges, purges + 1);  // what came back to the route is discarded
  EXPECT_EQ(com_->IdleTime(), 5000);
  // Board 1 is already current, so selecting it again writes nothing and the record stays "{1".
  com_->MayConnectToBoard(1);
  EXPECT_EQ(world_.line->written, "{1");
  com_->MayConnectToBoard(2);
  com_->MayConnectToBoard(0);  // board 0 has no route: nothing sent
  EXPECT_EQ(world_.line->written, "{1{2");
  // Back on board 0 the idle time is 60000, the same value the failed switches in the last test
  // leave in place.
  EXPECT_EQ(com_->IdleTime(), 60000);
}

TEST_F(BoardsTest, EachBoardKeepsItsLongCommandsIdleTimeAndVerboseFlag) {
  const int32_t id = com_->AddBoard("g", 4321, "");
  com_->MayConnectToBoard(id);
  EXPECT_TRUE(com_->VerboseResponse());  // a defined board starts verbose
  com_->SetVerboseResponse(false);
  // Cleared so that read_limits.back() shows only the wait used for the next command's reply.
  world_.line->read_limits.clear();
  // DefineBoard keeps the letters as given ("Ig"), so an upper-case "G" command is ordinary.
  EXPECT_THROW(com_->StringWriteCommandSequence("G"), KovaError);
  // An ordinary command waits 1000 ms for its reply and raises when none comes.
  EXPECT_EQ(world_.line->read_limits.back(), 1000);
  com_->SetLongCommands("ab");  // stored upper case as "IAB"
  // The command is upper-cased before matching, so "b" finds B in "IAB" and waits the board's 4321
  // ms idle time instead, returning a timeout status; the lower-case "g" kept by DefineBoard can
  // never match.
  EXPECT_EQ(com_->StringWriteCommandSequence("b"), kStatusTimeout);
  EXPECT_EQ(world_.line->read_limits.back(), 4321);
  com_->MayConnectToBoard(0);
  EXPECT_TRUE(com_->VerboseResponse());
  // Returning to the board restores both its verbose flag and the long commands set while it was
  // current.
  com_->MayConnectToBoard(id);
  EXPECT_FALSE(com_->VerboseResponse());
  EXPECT_EQ(com_->StringWriteCommandSequence("A"), kStatusTimeout);  // "IAB" came back with it
}

TEST_F(BoardsTest, RedefiningTheCurrentBoardWaitsForItsNextSelection) {
  const int32_t id = com_->AddBoard("", 100, "{r");
  com_->MayConnectToBoard(id);
  // Redefining the current board changes only its table entry; the active idle time and route stay
  // those of the earlier selection.
  com_->DefineBoard(id, "", 200, "{s");
  EXPECT_EQ(com_->IdleTime(), 100);
  com_->MayConnectToBoard(0);
  // Leaving and selecting it again loads 200 and writes the new route, so the line holds both
  // routes.
  com_->MayConnectToBoard(id);
  EXPECT_EQ(com_->IdleTime(), 200);
  EXPECT_EQ(world_.line->written, "{r{s");
}

TEST_F(BoardsTest, BadBoardIdsRaiseError5WithoutTheBoardLine) {
  // Id 11 lies past the starting table, whose last id is 10, and -1 lies below it; neither message
  // carries the board line.
  EXPECT_KOVA_ERROR(com_->MayConnectToBoard(11), 5, "CorvaneCom.MayConnectToBoard",
                    "Error 5 reported by CorvaneCom.MayConnectToBoard\r\nAttempt to connect to "
                    "board (11), which has not yet been defined.\r\nThe last response from the "
                    "board was:\r\nThis has never contacted remote since port open");
  EXPECT_KOVA_ERROR(com_->MayConnectToBoard(-1), 5, "CorvaneCom.MayConnectToBoard",
                    "Error 5 reported by CorvaneCom.MayConnectToBoard\r\nAttempt to connect to "
                    "board (-1), which has not yet been defined.\r\nThe last response from the "
                    "board was:\r\nThis has never contacted remote since port open");
  // DefineBoard rejects negative ids; a large id grows the table instead, as the next test shows.
  EXPECT_KOVA_ERROR(com_->DefineBoard(-3, "", 1, ""), 5, "CorvaneCom.DefineBoard",
                    "Error 5 reported by CorvaneCom.DefineBoard\r\nCannot define a negative "
                    "board id - <-3> was requested\r\nThe last response from the board "
                    "was:\r\nThis has never contacted remote since port open");
  // Inside the table an undefined id is accepted with its empty entry.
  com_->MayConnectToBoard(10);
  // An entry never defined has zero idle time and verbose off, whereas a defined board starts
  // verbose.
  EXPECT_EQ(com_->IdleTime(), 0);
  EXPECT_FALSE(com_->VerboseResponse());
}

TEST_F(BoardsTest, DefiningAnIdBeyondTheTableGrowsItByTen) {
  com_->AddBoard("", 1, "{1");
  com_->DefineBoard(12, "", 2, "{12");
  // Defining id 12 past the end sizes the table to 12 + 1 + 10 = 23 entries, so 22 is the last id
  // that can be selected and 23 raises.
  com_->MayConnectToBoard(22);  // ids 0 to 22 exist now
  EXPECT_THROW(com_->MayConnectToBoard(23), KovaError);
  com_->MayConnectToBoard(1);
  com_->MayConnectToBoard(12);
  // Only the two defined routes reach the line; the empty entry 22 writes nothing.
  EXPECT_EQ(world_.line->written, "{1{12");
}

TEST_F(BoardsTest, ShrinkingTheTableBelowTheCurrentBoardKeepsItUsable) {
  com_->DefineBoard(8, "", 1, "");
  com_->MayConnectToBoard(8);
  // The table now holds ids 0 and 1, yet board 8 stays current and its verbose flag can still be
  // set and read.
  com_->SetMaxBoardCount(2);
  com_->SetVerboseResponse(false);
  EXPECT_FALSE(com_->VerboseResponse());
  // Selecting 8 again is checked against the shrunk table and raises.
  EXPECT_THROW(com_->MayConnectToBoard(8), KovaError);
}

TEST_F(BoardsTest, RouteWriteStoresAndSendsAtOnce) {
  // SetRoute stores the route in the current board 0's entry and writes it at once.
  com_->SetRoute("{9");
  EXPECT_EQ(world_.line->written, "{9");
  // Board 1 is an empty entry, so nothing is written; coming back to board 0 sends the stored "{9"
  // again.
  com_->MayConnectToBoard(1);
  com_->MayConnectToBoard(0);
  EXPECT_EQ(world_.line->written, "{9{9");
}

TEST(FlushRouteWait, TenBitCharactersForTheRouteAndTwoMoreRoundedToEven) {
  struct Case {
    int32_t baud;
    std::size_t route;
    int32_t msec;
  };
  // The wait is (route + 2) characters of 10 bits each, in ms, plus 0.5, rounded half to even,
  // with 16 as the floor: for 9600 and 150 that is 152 × 10000 / 9600 = 158.33, and 158.83 becomes
  // 159.
  const Case cases[] = {
      {115200, 0, 16},                 // far below the floor
      {9600, 150, 159},                // 158.33 + 0.5
      {9600, 0, 16},    {300, 0, 67},  // 66.67 + 0.5
      {10000, 18, 20},                 // 20.5: ties go to even
      {10000, 19, 22},                 // 21.5
      {0, 0, 16},                      // no speed at all: never a division fault
      {-9600, 4, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CorvaneCom::FlushRouteWait(c.baud, c.route), c.msec) << c.baud << " " << c.route;
  }
}

TEST_F(BoardsTest, FlushRouteSendsTheFlushCharacterAndPurgesAtMost1001Characters) {
  const std::string path = OpenLog();
  com_->SetFlushChar('#');
  world_.line->Queue(std::string(5, 'z'));
  // At the default 9600 with no route the wait comes to about 3 ms, so the floor of 16 is used.
  com_->FlushRoute();
  EXPECT_EQ(world_.line->written, "#");
  world_.line->Queue(std::string(1500, 'z'));
  com_->FlushRoute();
  // At most 1001 characters are purged per call, leaving 499 of the 1500 queued.
  EXPECT_EQ(world_.line->input.size(), 499u);
  com_->LogFileClose();
  const std::string log = ReadLog(path);
  EXPECT_NE(log.find("EVENT:Corvane.FlushRoute wait time is 16 milliseconds"), std::string::npos);
  EXPECT_NE(log.find("EVENT:Corvane.FlushRoute purged 5 characters received..."),
            std::string::npos);
  EXPECT_NE(log.find("EVENT:Corvane.FlushRoute purged 1001 characters received..."),
            std::string::npos);
  // The purge's read is bounded by the flush wait.
  EXPECT_EQ(world_.line->read_limits.back(), 16);
}

TEST_F(BoardsTest, FlushRouteWaitFollowsSpeedAndRoute) {
  const std::string path = OpenLog();
  com_->BaudRateSelect(9600);
  com_->AddBoard("", 1, std::string(150, '{'));
  com_->MayConnectToBoard(1);
  com_->FlushRoute();
  // The same figures as the 9600 and 150 case in the table above.
  EXPECT_EQ(world_.line->read_limits.back(), 159);
  com_->LogFileClose();
  EXPECT_NE(ReadLog(path).find("wait time is 159 milliseconds"), std::string::npos);
}

TEST_F(BoardsTest, LocalSwitchesChangeSettingsAndSendNothing) {
  EXPECT_EQ(com_->StringWriteCommandSequence("/b19200"), kStatusDone);
  EXPECT_EQ(com_->BaudRate(), 19200);
  EXPECT_EQ(world_.line->speeds.back(), 19200);
  // The switch letter is accepted in either case, and a blank may follow it.
  EXPECT_EQ(com_->StringWriteCommandSequence("/I 2500"), kStatusDone);
  EXPECT_EQ(com_->IdleTime(), 2500);
  EXPECT_EQ(com_->StringWriteCommandSequence("/cxy"), kStatusDone);
  com_->SetVerboseResponse(false);
  // With verbose off and "Y" now a long command, the reply wait is the 2500 ms idle time set
  // above, and the call times out.
  EXPECT_EQ(com_->StringWriteCommandSequence("Y"), kStatusTimeout);  // now a long command
  EXPECT_EQ(com_->StringWriteCommandSequence("/PCOM7"), kStatusDone);
  // The port name gains the "\\.\" prefix.
  EXPECT_EQ(com_->PortName(), "\\\\.\\COM7");
  // Only the ordinary command reached the line; none of the switches wrote anything.
  EXPECT_EQ(world_.line->written, "Y");
}

TEST_F(BoardsTest, BadLocalSwitchesRaiseAndChangeNothing) {
  // Unlike the bad-id errors, this message includes the board line with board, route and port.
  EXPECT_KOVA_ERROR(com_->StringWriteCommandSequence("/x1"), 5, "CorvaneCom.InterpretSwitch",
                    "Error 5 reported by CorvaneCom.InterpretSwitch\r\nUnknown command "
                    "requested: Command was </x1>\r\nError was associated with board 0 on route "
                    "'' and port \\\\.\\COM3\r\nThe last response from the board was:\r\nThis "
                    "has never contacted remote since port open");
  EXPECT_THROW(com_->StringWriteCommandSequence("/"), KovaError);
  for (const char* bad : {"/bfast", "/b", "/i1e3x", "/b99999999999"}) {
    SCOPED_TRACE(bad);
    try {
      com_->StringWriteCommandSequence(bad);
      ADD_FAILURE() << "no conversion error";
    } catch (const KovaError& e) {
      EXPECT_EQ(e.source(), "CorvaneCom.InterpretSwitch");
      // Text that fails to convert, or is missing, raises 13 or 6 from InterpretSwitch.
      EXPECT_TRUE(e.number() == 13 || e.number() == 6) << e.number();
    }
  }
  // Every failed switch left the baud rate, the idle time and the line untouched.
  EXPECT_EQ(com_->BaudRate(), 9600);
  EXPECT_EQ(com_->IdleTime(), 60000);
  EXPECT_TRUE(world_.line->written.empty());
}

}  // namespace
}  // namespace kova3::testing
