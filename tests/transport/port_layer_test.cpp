/*
 * Tests CorvaneCom's port layer against the fake line of FakeWorldTest, where `data_.MapPort` ties
 * COM numbers to devices and `world_.line` records every device opened, speed set, write, purge
 * and read limit. The cases cover how names become port names and devices, what an open logs and
 * resets, and opening on demand. They also cover the 256-byte write queue and the error 7 report
 * each failing line call raises. Written bytes wait in a queue and reach the line as one write on
 * flush, when the queue fills, or before a read; a speed change or close drops them.
 */
#include "transport/transport_test_support.h"

namespace kova3::testing {
namespace {

using PortLayerTest = FakeWorldTest;

TEST_F(PortLayerTest, PortNamesKeepTheDevicePrefixFormAndMapToDevices) {
  // COM5 is mapped here, so its case opens this device; the other COM numbers open the defaults in
  // the table, such as COM3 to /dev/ttyS2, COM32 to /dev/ttyS31, COM40 to /dev/ttyUSB7 and COM65
  // to /dev/ttyACM0.
  data_.MapPort(5, "/dev/ttyFIVE");
  struct Case {
    const char* name;
    const char* port_name;
    const char* device;
  };
  const Case cases[] = {
      {"COM3", "\\\\.\\COM3", "/dev/ttyS2"},
      {"\\\\.\\com3", "\\\\.\\COM3", "/dev/ttyS2"},
      {"COM32", "\\\\.\\COM32", "/dev/ttyS31"},
      {"com40", "\\\\.\\COM40", "/dev/ttyUSB7"},
      {"COM65", "\\\\.\\COM65", "/dev/ttyACM0"},
      {"COM5", "\\\\.\\COM5", "/dev/ttyFIVE"},
      {"/dev/serial/by-id/usb-x", "\\\\.\\/DEV/SERIAL/BY-ID/USB-X", "/dev/serial/by-id/usb-x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    com_->PortOpen(c.name);
    EXPECT_EQ(com_->PortName(), c.port_name);
    // `opened` keeps growing over the cases, so its last entry belongs to this open.
    EXPECT_EQ(world_.line->opened.back(), c.device);
    EXPECT_TRUE(com_->PortIsOpen());
    EXPECT_FALSE(com_->IsFTDI());
  }
  // An empty name reopens the stored one.
  com_->PortOpen("");
  EXPECT_EQ(world_.line->opened.back(), "/dev/serial/by-id/usb-x");
}

// An empty mapping for 65 overrides its default device; COM97 and COM0 have no device at all.
TEST_F(PortLayerTest, NumbersWithoutADeviceAreNeverOpened) {
  data_.MapPort(65, "");
  for (const char* name : {"COM65", "COM97", "COM0"}) {
    SCOPED_TRACE(name);
    const std::string port_name = std::string("\\\\.\\") + name;
    // Error 6 names the prefixed port and the never-contacted response, because nothing has been
    // opened yet.
    EXPECT_KOVA_ERROR(com_->PortOpen(name), 6, "CorvaneCom.PortOpen",
                      "Error 6 reported by CorvaneCom.PortOpen\r\nFailed to open COM port <" +
                          port_name + ">\r\nError was associated with board 0 on route '' and " +
                          "port " + port_name +
                          "\r\nThe last response from the board was:\r\nThis has never "
                          "contacted remote since port open");
  }
  // The failure comes before any open reaches the fake line.
  EXPECT_TRUE(world_.line->opened.empty());
  EXPECT_FALSE(com_->PortIsOpen());
}

TEST_F(PortLayerTest, OpeningLogsTheFtdiAttemptTheSpeedAndTheInputFlush) {
  // The log is opened first so that the events of both opens are captured.
  const std::string path = OpenLog();
  com_->PortOpen("COM3");
  com_->PortOpen("/dev/x");
  com_->PortClose();
  com_->PortClose();  // closing a closed port logs nothing
  com_->LogFileClose();
  // A COM name checks the special-port list and finds it empty, while a non-COM name skips that
  // check with its own event. Both then open as a plain port at 9600, wait for output to drain and
  // flush input.
  EXPECT_EQ(Entries(ReadLog(path)),
            (std::vector<std::string>{
                " EVENT:Opening COM port \\\\.\\COM3",
                " EVENT:Extracting FTDI info list",
                " EVENT:...0 FTDI ports detected",
                " EVENT:... No FTDI ports: request ignored",
                " EVENT:Not FTDI port -- trying to open as true COM port \\\\.\\COM3",
                " EVENT:Set baud rate to 9600",
                " EVENT:WAITING FOR SERIAL OUTPUT DATA TO BE ALL SENT",
                " EVENT:FLUSHING SERIAL INPUT DATA",
                " EVENT:Closing COM port \\\\.\\COM3",
                " EVENT:Opening COM port \\\\.\\/DEV/X",
                " EVENT:Port name is not a COM port: \\\\.\\/DEV/X",
                " EVENT:Not FTDI port -- trying to open as true COM port \\\\.\\/DEV/X",
                " EVENT:Set baud rate to 9600",
                " EVENT:WAITING FOR SERIAL OUTPUT DATA TO BE ALL SENT",
                " EVENT:FLUSHING SERIAL INPUT DATA",
                " EVENT:Closing COM port \\\\.\\/DEV/X",
                " EVENT:LOG FILE CLOSED",
            }));
  // One input purge is made per open; the second close adds none.
  EXPECT_EQ(world_.line->purges, 2);
}

TEST_F(PortLayerTest, OpeningResetsTheIdentificationState) {
  com_->PortOpen("COM3");
  world_.line->Queue("X,-12\r\nKL4M\r\n*");
  com_->SetVerboseResponse(false);
  com_->StringWriteCommandSequence("?");
  ASSERT_EQ(com_->Copyright(), "KL4M");
  com_->PortOpen("COM4");
  EXPECT_EQ(com_->Copyright(), "");
  EXPECT_EQ(com_->LastCommaResult(), "");
  EXPECT_EQ(com_->LastResponse(), "This has never contacted remote since port open");
}

TEST_F(PortLayerTest, TheFirstReadOrWriteOpensTheNamedPortOnDemand) {
  com_->SetDefaultBaudRate(19200);
  data_.MapPort(2, "/dev/two");
  com_->PortOpen("COM2");
  com_->PortClose();
  world_.line->Queue("k");
  // The port is closed, so this read reopens the last named port at the default rate set above:
  // /dev/two appears twice and the speed is 19200.
  EXPECT_EQ(com_->CharReadRaw(10), 'k');
  EXPECT_EQ(world_.line->opened, (std::vector<std::string>{"/dev/two", "/dev/two"}));
  EXPECT_EQ(world_.line->speeds.back(), 19200);
}

TEST_F(PortLayerTest, DefaultBaudRateRecordsNonStandardRatesAsTheExtraRate) {
  struct Case {
    int32_t rate;
    int32_t baud;
    bool extra_tried;
  };
  // The extra rate shows in the trial speeds of an identification.
  const Case cases[] = {
      {0, 9600, false}, {19200, 19200, false}, {250000, 250000, true}, {115200, 115200, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // A rate of 0 falls back to 9600; the table's other rates become the default as given.
    com_->SetDefaultBaudRate(c.rate);
    EXPECT_EQ(com_->BaudRate(), c.baud);
    EXPECT_FALSE(com_->PortIsOpen()) << "recording a rate touches no port";
  }
  com_->PortOpenAndTest("COM3");
  // The first speed belongs to the open itself; the rest are the trial speeds of the
  // identification, ending with 250000 from the table.
  std::vector<int> tried(world_.line->speeds.begin() + 1, world_.line->speeds.end());
  EXPECT_EQ(tried, (std::vector<int>{9600, 19200, 38400, 115200, 250000}));
}

TEST_F(PortLayerTest, The256thQueuedByteSendsAllInOneWrite) {
  com_->PortOpen("COM3");
  // The queue holds 255 bytes without sending anything.
  for (int i = 0; i < 255; ++i) com_->CharWrite(static_cast<unsigned char>(i));
  EXPECT_TRUE(world_.line->writes.empty());
  // The 256th byte sends the whole queue in one write, and every byte value, 255 included, passes
  // unchanged.
  com_->CharWrite(255);
  ASSERT_EQ(world_.line->writes.size(), 1u);
  EXPECT_EQ(world_.line->writes[0].size(), 256u);
  EXPECT_EQ(static_cast<unsigned char>(world_.line->writes[0][255]), 255);
  com_->CharWrite('a');
  EXPECT_EQ(com_->CharReadRaw(0), -1);  // a read sends what is queued first
  EXPECT_EQ(world_.line->writes.back(), "a");
}

TEST_F(PortLayerTest, ChangingSpeedOrClosingDropsQueuedBytes) {
  com_->PortOpen("COM3");
  com_->CharWrite('a');
  // The speed change drops the queued 'a', and the close below drops 'b'; only 'c', written after
  // reopening with an empty name, reaches the line.
  com_->BaudRateSelect(38400);
  com_->CharWrite('b');
  com_->PortClose();
  com_->PortOpen("");
  com_->CharWrite('c');
  com_->CharFlushWriteBuffer();
  EXPECT_EQ(world_.line->written, "c");
}

TEST_F(PortLayerTest, ReadsReturnEveryByteValueOrMinusOne) {
  com_->PortOpen("COM3");
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  world_.line->Queue(all);
  // A byte reads as 0 to 255, zero included, so -1 is left free to mean a timeout.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(com_->CharReadRaw(5), i);
  EXPECT_EQ(com_->CharReadRaw(5), -1);
  unsigned char ch = 'q';
  // On a timeout CharRead leaves `ch` as it was and hands its 7 ms limit to the line as the read
  // limit.
  EXPECT_EQ(com_->CharRead(ch, 7), -1);
  EXPECT_EQ(ch, 'q');
  EXPECT_EQ(world_.line->read_limits.back(), 7);
}

TEST_F(PortLayerTest, BlockedWriteLoggingShowsDotsButSendsTheBytes) {
  com_->PortOpen("COM3");
  const std::string path = OpenLog();
  // With blocked logging the QUEUED entry shows one dot per byte ("pw" gives ".."), yet the real
  // bytes are sent.
  com_->SetBlockCharWriteLog(true);
  com_->StringWrite("pw");
  com_->CharFlushWriteBuffer();
  com_->LogFileClose();
  EXPECT_EQ(world_.line->written, "pw");
  const auto entries = Entries(ReadLog(path));
  EXPECT_EQ(entries[0], " QUEUED:..");
  EXPECT_EQ(entries[1], " SENT:SENDING 2 BYTES OF QUEUED WRITE DATA...SENT.");
}

// One failing operation of the line, and the report it must give.
struct FaultCase {
  const char* what;
  // Injected after the port is open, so the open itself succeeds.
  std::function<void(FakeLine&, FakeWorld&)> fault;
  std::function<void(CorvaneCom&)> action;
  const char* source;
  const char* message;
  // True only for the speed failures, which close the port.
  bool port_closed;
};

TEST_F(PortLayerTest, EveryFailingCallRaisesError7WithItsOwnText) {
  const FaultCase cases[] = {
      {"speed unreadable",
       [](FakeLine& l, FakeWorld&) { l.speed_result = BytePort::SpeedResult::kCannotRead; },
       [](CorvaneCom& c) { c.BaudRateSelect(19200); }, "CorvaneCom.BaudRateSelect",
       "Could not extract the current baud rate.  Requested new rate =19200", true},
      {"speed refused",
       [](FakeLine& l, FakeWorld&) { l.speed_result = BytePort::SpeedResult::kCannotSet; },
       [](CorvaneCom& c) { c.BaudRateSelect(250000); }, "CorvaneCom.BaudRateSelect",
       "Could not set the new baud rate of250000", true},
      {"write fails", [](FakeLine& l, FakeWorld&) { l.write_errno = 5; },
       [](CorvaneCom& c) {
         c.StringWrite("AB\x01");
         c.CharFlushWriteBuffer();
       },
       "CorvaneCom.CharFlushWriteBuffer",
       "Failed to write character stream <AB\x01>, error 5 reported by operating system", false},
      {"short write", [](FakeLine& l, FakeWorld&) { l.write_accepts = 2; },
       [](CorvaneCom& c) {
         c.StringWrite("ABC");
         c.CharFlushWriteBuffer();
       },
       "CorvaneCom.CharFlushWriteBuffer",
       "Failed to write part of character stream <ABC>.  Stream was 3 characters long, "
       "operating system wrote 2 characters.",
       false},
      {"flush limits refused", [](FakeLine& l, FakeWorld&) { l.read_limit_fails = true; },
       [](CorvaneCom& c) {
         // The fast idle time is the read limit set while flushing, so the refused limit reports
         // 250 milliseconds.
         c.SetFastIdleTime(250);
         c.CharWrite('x');
         c.CharFlushWriteBuffer();
       },
       "CorvaneCom.CharFlushWriteBuffer",
       "Was not able to set comm timeouts, with timeout of 250 milliseconds", false},
      {"read limits refused", [](FakeLine& l, FakeWorld&) { l.read_limit_fails = true; },
       [](CorvaneCom& c) { c.CharReadRaw(20); }, "CorvaneCom.CharRead",
       "Was not able to set comm timeouts, with timeout of 20 milliseconds", false},
      {"read fails", [](FakeLine& l, FakeWorld&) { l.read_errno = 5; },
       [](CorvaneCom& c) { c.CharReadRaw(20); }, "CorvaneCom.CharRead",
       "Was not able to read a character, with timeout of 20 milliseconds", false},
      {"purge fails", [](FakeLine& l, FakeWorld&) { l.purge_fails = true; },
       [](CorvaneCom& c) { c.FlushInput(); }, "CorvaneCom.FlushInput", "Failed PurgeComm call",
       false},
      {"output count fails", [](FakeLine& l, FakeWorld&) { l.pending_fails = true; },
       [](CorvaneCom& c) { c.WaitForTransmitEmpty(); }, "CorvaneCom.WaitForTransmitEmpty",
       "Failed ClearCommError call", false},
      {"output never drains",
       [](FakeLine& l, FakeWorld& w) {
         // Three bytes stay pending while each wall-clock read moves a second on, so the
         // one-second drain deadline passes.
         l.pending_output = 3;
         w.wall_step = 1;
       },
       [](CorvaneCom& c) { c.WaitForTransmitEmpty(); }, "CorvaneCom.WaitForTransmitEmpty",
       "It took more than 1 second to empty the transmit buffer", false},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh world and CorvaneCom, so one case's fault cannot reach the next.
    FakeWorld world;
    world.wall = kBaseWall;
    CorvaneCom com(world.Hooks());
    com.PortOpen("COM3");
    c.fault(*world.line, world);
    try {
      c.action(com);
      ADD_FAILURE() << "no error";
    } catch (const KovaError& e) {
      EXPECT_EQ(e.number(), ErrorNumberForCode(7));
      EXPECT_EQ(e.source(), c.source);
      // Only the head is compared, because the route, port and last response that follow differ by
      // case. The message goes through AnsiToUtf8 as the description does, so the raw bytes echoed
      // from a failed write compare equal.
      const std::string head = std::string("Error 7 reported by ") + c.source + "\r\n" +
                               AnsiToUtf8(c.message) + "\r\nError was associated with board 0";
      EXPECT_EQ(e.description().substr(0, head.size()), head);
    }
    EXPECT_EQ(com.PortIsOpen(), !c.port_closed);
  }
}

TEST_F(PortLayerTest, AFailedWriteLosesItsBytesInsteadOfSendingThemTwice) {
  com_->PortOpen("COM3");
  world_.line->write_errno = 5;
  com_->StringWrite("MOVE");
  // The failed flush empties the queue, so "MOVE" is not sent again ahead of '!'.
  EXPECT_THROW(com_->CharFlushWriteBuffer(), KovaError);
  world_.line->write_errno = 0;
  com_->CharWrite('!');
  com_->CharFlushWriteBuffer();
  EXPECT_EQ(world_.line->written, "!");
}

TEST_F(PortLayerTest, DrainingWaitsUntilTheOutputCountReachesZero) {
  com_->PortOpen("COM3");
  int polls = 0;
  world_.line->pending_output = 2;
  // The fake port is asked for its count on every pass; let it drain after a few.
  TransportHooks hooks = world_.Hooks();
  // The hook captures `polls` and the world by reference and is called on every pass of the drain
  // wait; at the third pass the count drops to zero.
  hooks.yield = [&] {
    if (++polls == 3) world_.line->pending_output = 0;
  };
  CorvaneCom com(hooks);
  // Opening waits for output to drain, so this open alone drives the three polls.
  com.PortOpen("COM3");
  EXPECT_EQ(polls, 3);
}

}  // namespace
}  // namespace kova3::testing
