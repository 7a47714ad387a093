/*
 * Checks how ErrRaise builds its message from number, source, description, the board line and the
 * last response, and that it logs that text before throwing. It also covers window-message
 * dispatch through the hooks, the key=value lookup behind the system-description getters, and the
 * order of shutdown when the object is destroyed.
 */
#include <sys/utsname.h>

#include <fstream>

#include "support/fake_window_system.h"
#include "transport/transport_test_support.h"

namespace kova3::testing {
namespace {

using ErrorsTest = FakeWorldTest;

TEST_F(ErrorsTest, ErrRaiseComposesNumberSourceAndDescriptionWithTheBoardLine) {
  // A queued reply lets one exchange happen, so the last response below is "V,0,ok*" rather than
  // the never-contacted text.
  world_.line->replies = {{"V", "V,0,ok*"}};
  com_->SetVerboseResponse(false);
  com_->PortOpen("COM3");
  int32_t written = 0;
  com_->StringWriteCommand("V", written, 0);
  // Opened after the exchange, so the log's body holds just the error event.
  const std::string path = OpenLog();
  const std::string text =
      "Error 7 reported by CorvaneCom.CharRead\r\nthe line is gone\r\n"
      "Error was associated with board 0 on route '' and port \\\\.\\COM3\r\n"
      "The last response from the board was:\r\nV,0,ok*";
  EXPECT_KOVA_ERROR(com_->ErrRaise(7, "CorvaneCom.CharRead", "the line is gone"), 7,
                    "CorvaneCom.CharRead", text);
  // Written to the log before it is raised, as one event.
  EXPECT_NE(ReadLog(path).find("  EVENT:" + text), std::string::npos);
  // Raising closes nothing and keeps the last response.
  EXPECT_TRUE(com_->PortIsOpen());
  EXPECT_EQ(com_->LastResponse(), "V,0,ok*");
}

TEST_F(ErrorsTest, NegativeNumbersLeaveOutTheBoardLine) {
  try {
    // A negative number leaves out the board line and shows only its magnitude in the text.
    com_->ErrRaise(-5, "CorvaneCom.DefineBoard", "bad id");
    FAIL();
  } catch (const KovaError& e) {
    // The thrown number is not -5 but 5 added to a fixed negative base, checked both as bits and
    // as arithmetic.
    EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x80047535u);
    EXPECT_EQ(e.number(), 5 - 2147191504);
    EXPECT_EQ(e.description(),
              "Error 5 reported by CorvaneCom.DefineBoard\r\nbad id\r\n"
              "The last response from the board was:\r\nThis has never contacted remote");
  }
}

TEST_F(ErrorsTest, RaisingWithTheLogClosedWritesNothing) {
  const std::string path = OpenLog();
  com_->LogFileClose();
  const std::string before = ReadFileBytes(path);
  // With the port never opened, the port field is empty and the last-response text lacks "since
  // port open".
  EXPECT_KOVA_ERROR(com_->ErrRaise(2, "X.Y", "m"), 2, "X.Y",
                    "Error 2 reported by X.Y\r\nm\r\nError was associated with board 0 on route "
                    "'' and port \r\nThe last response from the board was:\r\nThis has never "
                    "contacted remote");
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(ErrorsTest, DispatchHandlesOneOrAllPendingMessagesAndReportsQuit) {
  FakeWindowSystem ws;
  // With no window system in the hooks nothing is dispatched, and false comes back.
  EXPECT_FALSE(com_->DispatchWindowsPendingMessages(true)) << "without a window system";
  TransportHooks hooks = world_.Hooks();
  hooks.window_system = &ws;
  com_ = std::make_unique<CorvaneCom>(hooks);
  int handled = 0;
  ws.pending = {[&] { ++handled; }, [&] { ++handled; }, [&] { ++handled; }};
  // Passing false handles one pending message; passing true handles the rest.
  EXPECT_FALSE(com_->DispatchWindowsPendingMessages(false));
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(com_->DispatchWindowsPendingMessages(true));
  EXPECT_EQ(handled, 3);
  ws.pending = {[&] { ++handled; }};
  ws.quit_requested = true;
  // A requested quit returns true before any message is handled, leaving the pending one in place.
  EXPECT_TRUE(com_->DispatchWindowsPendingMessages(true));
  EXPECT_EQ(handled, 3);
  EXPECT_EQ(ws.pending.size(), 1u);
}

TEST_F(ErrorsTest, KeyValueLookupOfTheSystemDescription) {
  const std::string file = data_.File("os-release");
  // Values may be bare, empty, or wrapped in double or single quotes, which are stripped.
  std::ofstream(file) << "NAME=\"Plain Linux\"\nVERSION_ID=12\nEMPTY=\nQUOTED='a b'\n";
  EXPECT_EQ(com_->RegGetValue(0, file, "NAME"), "Plain Linux");
  EXPECT_EQ(com_->RegGetValue(0, file, "VERSION_ID"), "12");
  EXPECT_EQ(com_->RegGetValue(0, file, "QUOTED"), "a b");
  EXPECT_EQ(com_->RegGetValue(0, file, "EMPTY"), "");
  EXPECT_EQ(com_->RegGetValue(0, file, "VERSION"), "");  // a prefix of another key is no match
  EXPECT_EQ(com_->RegGetValue(0, data_.File("missing"), "NAME"), "");
  utsname u{};
  ASSERT_EQ(::uname(&u), 0);
  // The build string is the kernel release reported by uname.
  EXPECT_EQ(com_->GetWindowsBuild(), u.release);
  EXPECT_FALSE(com_->GetWindowsName().empty());
  EXPECT_EQ(com_->GetWindowsCurrentVersion().find(' '), std::string::npos);
  EXPECT_EQ(com_->PollKeepSystemAwake(1), 0);
}

TEST_F(ErrorsTest, DestructionClosesThePortThenTheLog) {
  com_->PortOpen("COM3");
  const std::string path = OpenLog();
  com_.reset();
  // The port is closed once, and its closing event is logged before the log's own closing entry.
  EXPECT_EQ(world_.line->closes, 1);
  const std::string tail = AfterHeader(ReadLog(path));
  EXPECT_EQ(tail,
            "\r\n12/07/2026 14:03:05.0000:  EVENT:Closing COM port \\\\.\\COM3"
            "\r\n12/07/2026 14:03:05.0000:  EVENT:LOG FILE CLOSED");
}

}  // namespace
}  // namespace kova3::testing
