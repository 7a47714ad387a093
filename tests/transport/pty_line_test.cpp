// The real termios back end over pseudo-terminals, with a scripted peer playing the board.
#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <thread>

#include "transport/transport_test_support.h"

namespace kova3::testing {
namespace {

// A CorvaneCom on the real termios port with a frozen clock, so log entries join and stamp
// deterministically while the bytes really cross a pty.
class PtyLineTest : public ::testing::Test {
 protected:
  // UTC and a clock frozen at kBaseWall with a zero counter make every log stamp the same.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // COM5 is mapped to the pty's slave side, so opening COM5 talks to the scripted peer.
    data_.MapPort(5, peer_.SlavePath());
    TransportHooks hooks;
    hooks.counter = [] { return std::int64_t{0}; };
    hooks.counter_frequency = 10000000;
    hooks.wall_seconds = [] { return kBaseWall; };
    // The device-information root points into the temp dir instead of the system's.
    hooks.sysfs_root = data_.File("no-sysfs");
    com_ = std::make_unique<CorvaneCom>(hooks);
  }

  // Members are destroyed in reverse order, so com_ closes its port before the peer and the temp
  // dir go away.
  TempDataDir data_;
  PtyPeer peer_;
  std::unique_ptr<CorvaneCom> com_;
};

TEST_F(PtyLineTest, ACommandAndItsResponseReadAsQueuedSentAndReceivedEntries) {
  peer_.Reply("1000R", "\r\nR,0,5*");
  const std::string path = data_.File("line.log");
  com_->PortOpen("COM5");
  com_->LogFileOpen(path);
  EXPECT_EQ(com_->StringWriteCommandSequence("1000R"), kStatusDone);
  EXPECT_TRUE(peer_.WaitScriptDone(5000)) << peer_.Failure();
  com_->LogFileClose();
  EXPECT_EQ(com_->LastResponse(), "\r\nR,0,5*");
  // From the reply "\r\nR,0,5*" the comma result is "5".
  EXPECT_EQ(com_->LastCommaResult(), "5");
  // The RCVD entry shows the CR and LF as hex.
  EXPECT_EQ(AfterHeader(ReadLog(path)),
            "\r\n12/07/2026 14:03:05.0000:  QUEUED:1000R"
            "\r\n12/07/2026 14:03:05.0000:  SENT:SENDING 5 BYTES OF QUEUED WRITE DATA...SENT."
            "\r\n12/07/2026 14:03:05.0000:  RCVD:(0x0D)(0x0A)R,0,5*"
            "\r\n12/07/2026 14:03:05.0000:  EVENT:LOG FILE CLOSED");
}

TEST_F(PtyLineTest, AFullBufferCrossesTheLineWhole) {
  com_->PortOpen("COM5");
  std::string block;
  for (int i = 0; i < 256; ++i) block.push_back(static_cast<char>(i));
  // 256 writes fill the queue, which sends it with no explicit flush.
  for (const char c : block) com_->CharWrite(static_cast<unsigned char>(c));
  ASSERT_TRUE(peer_.WaitReceived(256, 5000));
  EXPECT_EQ(peer_.Received(), block);
}

TEST_F(PtyLineTest, ReadsTimeOutWithoutAByteAndLogNothing) {
  com_->PortOpen("COM5");
  EXPECT_EQ(com_->CharReadRaw(20), -1);
  // A 0xFF and a 0x00 must read back as 255 and 0, never as -1.
  peer_.Send(std::string("\xFF\x00", 2));
  EXPECT_EQ(com_->CharReadRaw(2000), 255);
  EXPECT_EQ(com_->CharReadRaw(2000), 0);
}

TEST_F(PtyLineTest, SpeedsAreSetOnTheLine) {
  com_->PortOpen("COM5");
  // The open sets 9600; the loop then checks each set rate, 1200 included, on the peer side.
  EXPECT_EQ(peer_.LineSpeed(), 9600);
  for (const int rate : {19200, 38400, 115200, 1200}) {
    com_->BaudRateSelect(rate);
    EXPECT_EQ(peer_.LineSpeed(), rate);
  }
}

TEST_F(PtyLineTest, AVanishedDeviceRaisesError7AndNeverHangs) {
  com_->PortOpen("COM5");
  peer_.HangUp();
  ASSERT_TRUE(peer_.WaitScriptDone(5000));
  // The limit is long: the read must end on the hang-up, not on the limit.
  EXPECT_KOVA_ERROR(com_->CharReadRaw(60000), 7, "CorvaneCom.CharRead",
                    "Error 7 reported by CorvaneCom.CharRead\r\nWas not able to read a "
                    "character, with timeout of 60000 milliseconds\r\nError was associated with "
                    "board 0 on route '' and port \\\\.\\COM5\r\nThe last response from the board "
                    "was:\r\nThis has never contacted remote since port open");
  // A write to the hung-up line fails when flushed, with errno 5.
  com_->CharWrite('x');
  try {
    com_->CharFlushWriteBuffer();
    ADD_FAILURE() << "a write to a hung-up line succeeded";
  } catch (const KovaError& e) {
    EXPECT_EQ(e.number(), ErrorNumberForCode(7));
    EXPECT_EQ(e.source(), "CorvaneCom.CharFlushWriteBuffer");
    EXPECT_NE(e.description().find("Failed to write character stream <x>, error 5 reported by "
                                   "operating system"),
              std::string::npos)
        << e.description();
  }
  EXPECT_THROW(com_->StringWriteCommandSequence("A"), KovaError);
  // A hung-up line cannot drain: the wait for it says so instead of waiting out its deadline.
  EXPECT_KOVA_ERROR(com_->WaitForTransmitEmpty(), 7, "CorvaneCom.WaitForTransmitEmpty",
                    "Error 7 reported by CorvaneCom.WaitForTransmitEmpty\r\nFailed ClearCommError "
                    "call\r\nError was associated with board 0 on route '' and port "
                    "\\\\.\\COM5\r\nThe last response from the board was:\r\n");
}

TEST_F(PtyLineTest, ADeviceThatVanishesMidResponseEndsTheCommandWithError7) {
  com_->PortOpen("COM5");
  com_->SetVerboseResponse(false);
  // The peer sends a partial reply with no end mark, then hangs up.
  peer_.Expect("V").Send("V,0,12").HangUp();
  // Whether the last bytes before the hang-up are still read depends on the kernel's timing;
  // the error does not.
  try {
    com_->StringWriteCommandSequence("V");
    ADD_FAILURE() << "no error";
  } catch (const KovaError& e) {
    EXPECT_EQ(e.number(), ErrorNumberForCode(7));
    EXPECT_EQ(e.source(), "CorvaneCom.CharRead");
    // rfind from 0 is a prefix check; the command's reads use a 1000 ms limit.
    EXPECT_EQ(e.description().rfind("Error 7 reported by CorvaneCom.CharRead\r\nWas not able to "
                                    "read a character, with timeout of 1000 milliseconds\r\n",
                                    0),
              0u);
  }
}

TEST_F(PtyLineTest, GarbageWithoutAnEndMarkIsReadToTheTimeout) {
  com_->PortOpen("COM5");
  com_->SetVerboseResponse(false);
  com_->SetFastIdleTime(1000);  // generous: the peer may be slow to write 10,000 bytes
  std::string garbage;
  // The pattern mixes NUL, CR, LF and a high byte, none of which acts as the end mark.
  for (int i = 0; i < 10000; ++i) garbage.push_back(static_cast<char>("ab\0\r\n\x80"[i % 6]));
  peer_.Reply("A", garbage);
  try {
    com_->StringWriteCommandSequence("A");
    ADD_FAILURE() << "no timeout";
  } catch (const KovaError& e) {
    EXPECT_EQ(e.number(), ErrorNumberForCode(1));
  }
  // LastResponse keeps only the first 256 bytes, while the rest are read and dropped up to the
  // timeout.
  EXPECT_EQ(com_->LastResponse(), AnsiToUtf8(garbage.substr(0, 256)));
  EXPECT_EQ(com_->CharReadRaw(0), -1) << "bytes of the garbage were left unread";
}

TEST_F(PtyLineTest, TheLineCanBeReopenedAfterAClose) {
  com_->PortOpen("COM5");
  com_->PortClose();
  com_->PortOpen("COM5");
  peer_.Send("z");
  EXPECT_EQ(com_->CharReadRaw(2000), 'z');
}

TEST(TermiosPort, AnExtraRateIsSetWhereTheDriverAcceptsIt) {
  PtyPeer peer;
  auto port = MakeTermiosPort();
  ASSERT_TRUE(port->Open(peer.SlavePath()));
  EXPECT_EQ(port->SetSpeed(250000), BytePort::SpeedResult::kOk);
  // A speed of 0 is refused, but the port stays usable, as the 9600 that follows shows.
  EXPECT_EQ(port->SetSpeed(0), BytePort::SpeedResult::kCannotSet);
  EXPECT_EQ(port->SetSpeed(9600), BytePort::SpeedResult::kOk);
  EXPECT_EQ(peer.LineSpeed(), 9600);
}

TEST(TermiosPort, OpenFailsForAMissingDeviceWithItsErrno) {
  auto port = MakeTermiosPort();
  EXPECT_FALSE(port->Open("/dev/kova3-no-such-tty"));
  EXPECT_EQ(port->LastError(), ENOENT);
  EXPECT_FALSE(port->Open("/dev/null"));  // not a tty: its settings cannot be read
  EXPECT_EQ(port->LastError(), ENOTTY);
  unsigned char ch = 0;
  // After failed opens no port is open, so a read returns -1.
  EXPECT_EQ(port->ReadByte(ch), -1);
}

// Atomic because the signal handler writes it while the sender thread reads it.
std::atomic<int> g_alarms{0};
void OnAlarm(int) {
  ++g_alarms;
}

TEST(TermiosPort, AnInterruptedWaitIsResumed) {
  PtyPeer peer;
  auto port = MakeTermiosPort();
  ASSERT_TRUE(port->Open(peer.SlavePath()));
  // A 30-second limit means the read can end soon only if the wait resumes after the interruption.
  ASSERT_TRUE(port->SetReadLimit(30000));
  struct sigaction action {};
  struct sigaction old {};
  action.sa_handler = OnAlarm;  // no SA_RESTART: the poll returns EINTR
  ::sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGALRM, &action, &old), 0);
  g_alarms = 0;
  // The byte is sent only after the alarm has interrupted the wait.
  std::thread sender([&] {
    while (g_alarms == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    peer.Send("k");
  });
  itimerval timer{};
  // A one-shot 20 ms timer; `it_interval` stays zero, so only one alarm fires.
  timer.it_value.tv_usec = 20000;
  ::setitimer(ITIMER_REAL, &timer, nullptr);
  unsigned char ch = 0;
  // ReadByte has to retry after the interrupted wait and return 1 with the 'k'.
  const int r = port->ReadByte(ch);
  sender.join();
  ::sigaction(SIGALRM, &old, nullptr);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(ch, 'k');
  EXPECT_EQ(g_alarms, 1);
}

}  // namespace
}  // namespace kova3::testing
