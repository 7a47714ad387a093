/*
 * Pins down the event log's text: each entry starts with CR LF and a stamp built from the wall
 * time at creation plus the counter ticks elapsed since, then a type label and the text. Entries
 * of one type join while they fall within a millisecond of the entry's start, received and queued
 * bytes join whatever the time, and repeated exchanges fold into one summary event. The file is
 * UTF-16, appended to on reopening, rotated at a size cap, and given up with one stored failure
 * when a write or the rotation fails; a "con" target writes to standard output instead.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "transport/transport_test_support.h"

namespace kova3::testing {
namespace {

using EventLogTest = FakeWorldTest;

TEST_F(EventLogTest, HeaderHasSixEventsInOrderWithStampsFromCreation) {
  // 412000 ticks at 10 MHz is 41.2 ms, which the four-digit fraction shows as 0412 tenths of a
  // millisecond.
  world_.counter = 412 * 1000;  // 41.2 ms after creation at 10 MHz
  const std::string path = OpenLog();
  com_->LogFileClose();
  const std::string log = ReadLog(path);
  const std::string stamp = "\r\n12/07/2026 14:03:05.0412:  EVENT:";
  const std::string opening = stamp +
                              "LOG FILE OPENED AT 12/07/2026 14:03:05.  Time tick frequency is "
                              "10000000" +
                              stamp + "Windows information: ";
  // Every header entry shares the one stamp because the counter does not move while it is written.
  ASSERT_EQ(log.rfind(opening, 0), 0u) << log;
  const char* const kLabels[] = {
      "Windows information: ", "  Physical memory: Total=",       "  Virtual memory: Total=",
      "  Page file: Total=",   "  Available extended page file:", "LOG FILE CLOSED"};
  std::size_t at = 0;
  for (const char* label : kLabels) {
    const std::size_t next = log.find(stamp + label, at);
    ASSERT_NE(next, std::string::npos) << label << " missing or out of order in " << log;
    // Searching on from one past each hit makes the labels' order part of the check.
    at = next + 1;
  }
  EXPECT_NE(log.find(", version="), std::string::npos);
  EXPECT_NE(log.find(", build="), std::string::npos);
  EXPECT_NE(log.find("% in use)"), std::string::npos);
  // The extended figure is always zero here; the text has no blank after its colon.
  EXPECT_NE(log.find("  Available extended page file:0 bytes"), std::string::npos) << log;
}

TEST_F(EventLogTest, StampFractionCountsTenthsOfMillisecondsSinceCreation) {
  const std::string path = OpenLog();
  struct Case {
    std::int64_t ticks;  // since creation, 10 MHz
    const char* stamp;
  };
  const Case cases[] = {
      {0, "12/07/2026 14:03:05.0000:  EVENT:a"},
      {999, "12/07/2026 14:03:05.0000:  EVENT:a"},      // 99.9 us: still .0000
      {1000, "12/07/2026 14:03:05.0001:  EVENT:a"},     // 0.1 ms
      {9999999, "12/07/2026 14:03:05.9999:  EVENT:a"},  // just under a second
      {10000000, "12/07/2026 14:03:06.0000:  EVENT:a"},
      {36000000000 + 5000, "12/07/2026 15:03:05.0005:  EVENT:a"},  // an hour on
  };
  for (const Case& c : cases) {
    world_.counter = c.ticks;
    com_->LogFileWriteTime(kLogEvent, "a");
  }
  com_->LogFileClose();
  const std::string body = AfterHeader(ReadLog(path));
  std::string expected;
  for (const Case& c : cases) expected += std::string("\r\n") + c.stamp;
  // Only the prefix is compared, so the closing entry that follows does not matter.
  EXPECT_EQ(body.substr(0, expected.size()), expected);
}

TEST_F(EventLogTest, LabelsOfEveryType) {
  const std::string path = OpenLog();
  // Types 2, 3 and 4 are received, sent and queued; any other number, negative ones too, prints as
  // UNKNOWN with its value, and empty text still makes an entry.
  com_->LogFileWriteTime(2, "r");
  com_->LogFileWriteTime(3, "s");
  com_->LogFileWriteTime(4, "q");
  com_->LogFileWriteTime(7, "u");
  com_->LogFileWriteTime(-3, "");
  com_->LogFileClose();
  const std::string s = "\r\n12/07/2026 14:03:05.0000: ";
  EXPECT_EQ(AfterHeader(ReadLog(path)), s + " RCVD:r" + s + " SENT:s" + s + " QUEUED:q" + s +
                                            " UNKNOWN(7):u" + s + " UNKNOWN(-3):" + s +
                                            " EVENT:LOG FILE CLOSED");
}

TEST_F(EventLogTest, StringsJoinWithinAMillisecondOfTheEntryStart) {
  const std::string path = OpenLog();
  // 100000 ticks is 10 ms, so the entry's stamp ends in 0100.
  world_.counter = 100000;
  com_->LogFileWriteString(kLogSent, "one");
  world_.counter += 9999;  // 0.9999 ms after the entry started: joins
  com_->LogFileWriteString(kLogSent, "+two");
  world_.counter += 1;  // a full millisecond after the start: new entry
  com_->LogFileWriteString(kLogSent, "three");
  com_->LogFileWriteString(kLogEvent, "four");  // another type: new entry, same instant
  com_->LogFileClose();
  const std::string s = "\r\n12/07/2026 14:03:05.01";
  // Joined text gets no separator, and each entry shows the stamp of its first write.
  EXPECT_EQ(AfterHeader(ReadLog(path)), s + "00:  SENT:one+two" + s + "10:  SENT:three" + s +
                                            "10:  EVENT:four" + s + "10:  EVENT:LOG FILE CLOSED");
}

TEST_F(EventLogTest, BytesJoinTheirEntryWithoutATimeRuleAndShowControlsInHex) {
  const std::string path = OpenLog();
  // Printable ASCII, space and ~ included, appears as is; CR, LF, tab, DEL, NUL and 0xA9 appear as
  // (0xHH).
  const unsigned char sent[] = {'X', ',', '0', '*', '\r', '\n', 9, 127, 126, 0, 0xA9, 32, 31};
  for (std::size_t i = 0; i < sizeof sent; ++i) {
    world_.counter += 50000000;  // bytes five seconds apart still share one entry
    com_->LogFileWriteChar(kLogReceived, sent[i]);
  }
  // The first byte came 5 s after creation and gave the entry its stamp; the queued byte comes 13
  // × 5 = 65 s after creation, and the change of type starts a new entry.
  com_->LogFileWriteChar(kLogQueued, 'A');
  com_->LogFileClose();
  EXPECT_EQ(AfterHeader(ReadLog(path)),
            "\r\n12/07/2026 14:03:10.0000:  RCVD:X,0*(0x0D)(0x0A)(0x09)(0x7F)~(0x00)(0xA9) (0x1F)"
            "\r\n12/07/2026 14:04:10.0000:  QUEUED:A"
            "\r\n12/07/2026 14:04:10.0000:  EVENT:LOG FILE CLOSED");
}

TEST_F(EventLogTest, ExactTimeNameGivesMicrosecondsAndOneEntryPerReceivedByte) {
  // The exact-time mode is chosen from the file name without regard to case.
  for (const char* name : {"run-exacttime.log", "RUN-ExactTime.LOG"}) {
    SCOPED_TRACE(name);
    const std::string path = OpenLog(name);
    // 12345678 ticks is 1.2345678 s; the six-digit fraction truncates it to 234567.
    world_.counter = 12345678;  // 1.2345678 s
    com_->LogFileWriteChar(kLogReceived, 'o');
    world_.counter += 3;
    // Three ticks later the fraction reads 234568; in this mode each received byte gets its own
    // entry, while queued bytes still join.
    com_->LogFileWriteChar(kLogReceived, 'k');
    com_->LogFileWriteChar(kLogQueued, 'a');
    com_->LogFileWriteChar(kLogQueued, 'b');
    com_->LogFileClose();
    EXPECT_EQ(AfterHeader(ReadLog(path)),
              "\r\n12/07/2026 14:03:06.234567:  RCVD:o"
              "\r\n12/07/2026 14:03:06.234568:  RCVD:k"
              "\r\n12/07/2026 14:03:06.234568:  QUEUED:ab"
              "\r\n12/07/2026 14:03:06.234568:  EVENT:LOG FILE CLOSED");
    // Reset so the second name starts from the same instant.
    world_.counter = 0;
  }
}

TEST_F(EventLogTest, ReopeningAppendsAfterTheOldEntriesWithOneByteOrderMark) {
  const std::string path = OpenLog();
  com_->LogFileWriteTime(kLogEvent, "first run");
  com_->LogFileClose();
  // The size of the first run's file marks where the appended header must begin.
  const std::size_t first_size = ReadFileBytes(path).size();
  OpenLog();
  com_->LogFileClose();
  const std::string bytes = ReadFileBytes(path);
  ASSERT_GT(bytes.size(), first_size);
  // The second header starts with its own CR LF, straight after the first log's last entry.
  EXPECT_EQ(bytes.substr(first_size, 4), std::string("\r\0\n\0", 4));
  const std::string log = ReadLog(path);
  EXPECT_EQ(log.find("\xEF\xBB\xBF"), std::string::npos) << "a second byte-order mark";
  // The first log's closing entry runs straight into the second header's opening entry.
  EXPECT_NE(log.find("EVENT:first run\r\n12/07/2026 14:03:05.0000:  EVENT:LOG FILE CLOSED\r\n"
                     "12/07/2026 14:03:05.0000:  EVENT:LOG FILE OPENED AT"),
            std::string::npos)
      << log;
}

TEST_F(EventLogTest, NonAsciiTextIsWrittenAsUtf16) {
  const std::string path = OpenLog();
  com_->LogFileWriteTime(kLogEvent, "Spule \xC2\xA9 \xE2\x82\xAC");
  com_->LogFileClose();
  // UTF-8 text given to the log reads back unchanged after passing through the UTF-16 file.
  EXPECT_NE(ReadLog(path).find("EVENT:Spule \xC2\xA9 \xE2\x82\xAC\r\n"), std::string::npos);
}

TEST_F(EventLogTest, WithNoLogOpenEveryWriteIsANoOp) {
  EXPECT_FALSE(com_->LogIsOpen());
  com_->LogFileWriteTime(kLogEvent, "x");
  com_->LogFileWriteString(kLogEvent, "x");
  com_->LogFileWriteChar(kLogReceived, 'x');
  // Closing with nothing open is allowed too.
  com_->LogFileClose();
  const std::string path = OpenLog();
  com_->LogFileClose();
  com_->LogFileClose();  // closing a closed log writes nothing more
  const std::string log = ReadLog(path);
  EXPECT_EQ(log.find("EVENT:x"), std::string::npos);
  // The first and last CLOSED entries are the same one, so the second close added nothing.
  EXPECT_EQ(log.find("LOG FILE CLOSED"), log.rfind("LOG FILE CLOSED"));
}

TEST_F(EventLogTest, OpeningAnotherLogClosesTheFirst) {
  const std::string a = OpenLog("a.log");
  const std::string b = OpenLog("b.log");
  com_->LogFileWriteTime(kLogEvent, "to b");
  com_->LogFileClose();
  EXPECT_NE(ReadLog(a).find("LOG FILE CLOSED"), std::string::npos);
  // Text written after the second open goes only to b; a got its closing entry when b was opened.
  EXPECT_EQ(ReadLog(a).find("to b"), std::string::npos);
  EXPECT_NE(ReadLog(b).find("to b"), std::string::npos);
}

TEST_F(EventLogTest, AFileThatCannotBeCreatedReachesTheCallerAndLeavesTheLogClosed) {
  OpenLog("a.log");
  try {
    // The folder does not exist, so creating the file fails with error 76.
    com_->LogFileOpen(data_.File("missing-folder/x.log"));
    ADD_FAILURE() << "no error";
  } catch (const KovaError& e) {
    EXPECT_EQ(e.number(), 76);
    EXPECT_EQ(e.source(), "CorvaneCom.LogFileOpen");
  }
  // The earlier log a was closed by the attempt and is not reopened, so later writes go nowhere.
  EXPECT_FALSE(com_->LogIsOpen());
  com_->LogFileWriteTime(kLogEvent, "dropped");
  EXPECT_EQ(ReadLog(data_.File("a.log")).find("dropped"), std::string::npos);
}

TEST_F(EventLogTest, ConsoleTargetWritesToStandardOutputWithoutExactTime) {
  for (const char* name : {"con:", "CON"}) {
    SCOPED_TRACE(name);
    ::testing::internal::CaptureStdout();
    com_->LogFileOpen(name);
    com_->LogFileWriteChar(kLogReceived, 'a');
    com_->LogFileWriteChar(kLogReceived, 'b');
    com_->LogFileClose();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("\r\n12/07/2026 14:03:05.0000:  EVENT:LOG FILE OPENED AT", 0), 0u) << out;
    EXPECT_NE(out.find("  RCVD:ab\r\n"), std::string::npos) << out;
    // Both spellings reach standard output, the bytes join as one RCVD:ab entry, and no file of
    // that name appears.
    EXPECT_EQ(::access(name, F_OK), -1) << "a file was created for the console";
  }
}

// One command and its reply, as the transport logs them.
void Exchange(CorvaneCom& com, const std::string& out, const std::string& in) {
  for (const char c : out) com.LogFileWriteChar(kLogQueued, static_cast<unsigned char>(c));
  com.LogFileWriteTime(kLogSent, "SENDING " + std::to_string(out.size()) + " BYTES");
  for (const char c : in) com.LogFileWriteChar(kLogReceived, static_cast<unsigned char>(c));
}

TEST_F(EventLogTest, RepeatedExchangesAreCountedAndReportedWithTheirTimeSpan) {
  const std::string path = OpenLog();
  world_.counter = 10000;  // 1 ms
  // The first exchange, at 1 ms, is written in full.
  Exchange(*com_, "i", "G0*");
  for (int i = 0; i < 4; ++i) {
    world_.counter += 20000;  // every 2 ms
    // Four identical exchanges follow at 3, 5, 7 and 9 ms and are only counted.
    Exchange(*com_, "i", "G0*");
  }
  world_.counter += 20000;
  Exchange(*com_, "i", "G1*");  // a place is free: written as always
  com_->LogFileClose();
  const std::string s = "\r\n12/07/2026 14:03:05.0";
  // The summary carries the stamp of the last repeat, 9 ms, and names the first and last repeat
  // times; the different reply at 11 ms is then written as usual.
  EXPECT_EQ(AfterHeader(ReadLog(path)),
            s + "010:  QUEUED:i" + s + "010:  SENT:SENDING 1 BYTES" + s + "010:  RCVD:G0*" + s +
                "090:  EVENT:THE EXCHANGE ABOVE REPEATED 4 MORE TIMES FROM 12/07/2026 "
                "14:03:05.0030 TO 12/07/2026 14:03:05.0090" +
                s + "110:  QUEUED:i" + s + "110:  SENT:SENDING 1 BYTES" + s + "110:  RCVD:G1*" + s +
                "110:  EVENT:LOG FILE CLOSED");
}

TEST_F(EventLogTest, ALogRotatesAtItsSizeCapKeepingOneOlderFile) {
  com_->SetLogMaxBytes(0);
  // A cap of zero is raised to 1 MiB.
  EXPECT_EQ(com_->LogMaxBytes(), 1 << 20) << "below a mebibyte counts as one";
  const std::string path = OpenLog();
  const std::string line(500, 'x');
  // About 2.5 MiB of events: two rotations.
  for (int i = 0; i < 2500; ++i) com_->LogFileWriteTime(kLogEvent, line + std::to_string(i));
  com_->LogFileClose();
  const std::string now = ReadLog(path);
  const std::string older = ReadLog(path + ".1");
  EXPECT_EQ(
      now.rfind("\r\n12/07/2026 14:03:05.0000:  EVENT:LOG FILE CONTINUED FROM " + path + ".1 (", 0),
      0u)
      << now.substr(0, 200);
  // The .1 file also begins as a continuation, so the very first file was overwritten by the
  // second rotation and only one older file is kept.
  EXPECT_NE(older.find("LOG FILE CONTINUED"), std::string::npos) << "the first file is gone";
  // A file can pass the cap by about one entry before it is moved aside.
  EXPECT_LE(ReadFileBytes(path + ".1").size(), (1u << 20) + 1100);
  EXPECT_NE(now.find(line + "2499\r\n"), std::string::npos);
  EXPECT_NE(now.find("LOG FILE CLOSED"), std::string::npos);
}

// /dev/full takes the log's opening and refuses every byte with "no space left", as a full disk
// does: the log is given up without an error reaching the writer, and the failure is kept once.
TEST_F(EventLogTest, AWriteThatFailsGivesTheLogUpAndKeepsTheFailureOnce) {
  com_->LogFileOpen("/dev/full");  // the header's first entry already fails
  EXPECT_FALSE(com_->LogIsOpen());
  EXPECT_NO_THROW(com_->LogFileWriteTime(kLogEvent, "dropped"));
  EXPECT_NO_THROW(com_->LogFileWriteChar(kLogReceived, '*'));
  EXPECT_NO_THROW(com_->LogFileClose());
  // TakeLogFailure hands out the stored failure and clears it.
  const std::optional<KovaError> failure = com_->TakeLogFailure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->number(), 61);
  EXPECT_EQ(failure->source(), "CorvaneCom.EventLog");
  EXPECT_EQ(failure->description(),
            "Cannot write the log </dev/full>: No space left on device; the program goes on "
            "without this log");
  EXPECT_FALSE(com_->TakeLogFailure().has_value()) << "taken once";

  // The next log opened is written as usual; the failure of the first is not told again.
  const std::string path = OpenLog();
  com_->LogFileWriteTime(kLogEvent, "kept");
  com_->LogFileClose();
  EXPECT_NE(ReadLog(path).find("kept"), std::string::npos);
  EXPECT_FALSE(com_->TakeLogFailure().has_value());
}

TEST_F(EventLogTest, ALogThatCannotBeMovedAsideAtItsCapIsGivenUpNotBegunAgainOverItself) {
  com_->SetLogMaxBytes(0);
  const std::string path = OpenLog();
  // A folder in the way of the older file's name: the rename fails.
  ASSERT_EQ(::mkdir((path + ".1").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((path + ".1/x").c_str(), 0755), 0);
  const std::string line(500, 'x');
  for (int i = 0; i < 2500; ++i) com_->LogFileWriteTime(kLogEvent, line + std::to_string(i));
  // Rather than starting over in the same file, the log is closed and the failure stored.
  EXPECT_FALSE(com_->LogIsOpen());
  const std::optional<KovaError> failure = com_->TakeLogFailure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(
      failure->description().rfind("Cannot continue the log in a new file <" + path + ">: ", 0), 0u)
      << failure->description();
  // What the log held up to its cap is still there.
  const std::string log = ReadLog(path);
  EXPECT_NE(log.find("LOG FILE OPENED AT "), std::string::npos);
  // The file still holds the header and at least a cap's worth of entries.
  EXPECT_GE(ReadFileBytes(path).size(), 1u << 20);
}

TEST(FormatMemorySize, UnitsGroupingAndTwoDecimals) {
  struct Case {
    std::uint64_t n;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.00 Kb"},
      {1536, "1.50 Kb"},
      {1048575, "1,024.00 Kb"},  // 1023.999 Kb rounds up to the next whole
      {1048576, "1.00 Mb"},
      {5u * 1048576 + 524288, "5.50 Mb"},
      {1073741823, "1,024.00 Mb"},
      {1073741824, "1.00 Gb"},
      {17040052224ull, "15.87 Gb"},
      {140737488355328ull, "131,072.00 Gb"},  // 128 Tb of address space
      {~std::uint64_t{0}, "17,179,869,184.00 Gb"},
  };
  for (const Case& c : cases) EXPECT_EQ(CorvaneCom::FormatMemorySize(c.n), c.text) << c.n;
}

}  // namespace
}  // namespace kova3::testing
