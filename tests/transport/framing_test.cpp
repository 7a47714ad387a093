#include "transport/port_map.h"
#include "transport/transport_test_support.h"

namespace kova3::testing {
namespace {

// Each test starts on an open COM3 with plain (non-verbose) replies, and with the traffic of that
// opening cleared, so the recorded writes and read limits are the test's own.
class FramingTest : public FakeWorldTest {
 protected:
  void SetUp() override {
    FakeWorldTest::SetUp();
    com_->PortOpen("COM3");
    com_->SetVerboseResponse(false);
    world_.line->writes.clear();
    world_.line->written.clear();
    world_.line->read_limits.clear();
  }
  // Sends a command whose response is `reply`; returns the status.
  int32_t Command(const std::string& command, const std::string& reply) {
    // The reply is queued before the write, so it is already waiting whatever bytes reach the
    // line, and no trigger in replies is needed.
    world_.line->Queue(reply);
    return com_->StringWriteCommandSequence(command);
  }
};

TEST_F(FramingTest, ParametersAndCommandLeaveInOneWriteBeforeTheResponseIsRead) {
  // The reply is queued only once the whole of "1000R" has been written, so a single entry in
  // writes shows the digits were not sent ahead of the letter.
  world_.line->replies = {{"1000R", "R,0*"}};
  EXPECT_EQ(com_->StringWriteCommandSequence("1000R"), kStatusDone);
  EXPECT_EQ(world_.line->writes, std::vector<std::string>{"1000R"});
  // Flush with FastIdleTime, then one read per response character with FastIdleTime.
  EXPECT_EQ(world_.line->read_limits, (std::vector<int>{1000, 1000, 1000, 1000, 1000}));
  EXPECT_EQ(com_->LastResponse(), "R,0*");
}

TEST_F(FramingTest, LongCommandLettersWaitIdleTimeAndTheirTimeoutIsNoError) {
  com_->SetLongCommands("g");
  com_->SetIdleTime(250);
  // Cleared after the setters so only the command's own reads are checked. With no reply queued,
  // the read for "g" runs out at the idle time and the status is kStatusTimeout, not an exception.
  world_.line->read_limits.clear();
  EXPECT_EQ(com_->StringWriteCommandSequence("5g"), kStatusTimeout);
  EXPECT_EQ(world_.line->read_limits.back(), 250);
  // "I" is always a long command.
  EXPECT_EQ(com_->StringWriteCommandSequence("i"), kStatusTimeout);
  // Both commands reached the line in spite of their timeouts.
  EXPECT_EQ(world_.line->written, "5gi");
}

TEST_F(FramingTest, TimeoutOnAnOrdinaryCommandIsError1WithTheCommandInUpperCase) {
  world_.line->Queue("X,1");  // a partial answer, then silence
  // An ordinary command that times out throws error 1; the message quotes the command as sent and
  // names the awaited letter upper-cased.
  EXPECT_KOVA_ERROR(com_->StringWriteCommandSequence("12x"), 1, "CorvaneCom.StringWriteCommand",
                    "Error 1 reported by CorvaneCom.StringWriteCommand\r\n"
                    "Error was unexpected timeout waiting for command response to <12x> at "
                    "character <X>\r\n"
                    "Error was associated with board 0 on route '' and port \\\\.\\COM3\r\n"
                    "The last response from the board was:\r\nX,1");
  // A timeout leaves the port open.
  EXPECT_TRUE(com_->PortIsOpen());
}

TEST_F(FramingTest, CharactersFromOpeningBraceUpAndDataCharactersAwaitNothing) {
  // Neither call writes anything: these characters are only held, and both calls return done at
  // once.
  EXPECT_EQ(com_->StringWriteCommandSequence("{}"), kStatusDone);
  EXPECT_EQ(com_->StringWriteCommandSequence("0123456789-+<>$.,;\x7F"), kStatusDone);
  EXPECT_TRUE(world_.line->written.empty()) << "queued bytes left before a read";
  world_.line->Queue("*");
  // The raw read sends the held bytes before it waits, and they leave in one write.
  EXPECT_EQ(com_->CharReadRaw(5), '*');
  EXPECT_EQ(world_.line->writes, std::vector<std::string>{"{}0123456789-+<>$.,;\x7F"});
}

TEST_F(FramingTest, EveryOtherCharacterIsACommand) {
  // The list includes a blank, a carriage return, a NUL, a lowercase letter and an underscore.
  // Each one consumes the queued "*", which happens only when a response is awaited.
  for (const std::string& command :
       std::vector<std::string>{"A", "?", "!", " ", "\r", std::string(1, 0), "z", "_"}) {
    world_.line->Queue("*");
    EXPECT_EQ(com_->StringWriteCommandSequence(command), kStatusDone);
    EXPECT_TRUE(world_.line->input.empty()) << "no response read after <" << command << ">";
  }
}

TEST_F(FramingTest, CommandStringsAreAnsweredOneCommandAtATime) {
  // Each trigger matches only when its own pair has just been written, so the second write starts
  // after the first reply has come back.
  world_.line->replies = {{"1A", "A,0*"}, {"2B", "B,0*"}};
  EXPECT_EQ(com_->StringWriteCommandSequence("1A2B"), kStatusDone);
  EXPECT_EQ(world_.line->writes, (std::vector<std::string>{"1A", "2B"}));
  EXPECT_EQ(com_->LastResponse(), "B,0*");
}

TEST_F(FramingTest, PiecewiseWritingKeepsThePosition) {
  world_.line->replies = {{"7A", "*"}, {"B", "*"}};
  int32_t position = -4;  // negative counts as the start
  // Each call sends up to and including the next command letter, waits for its reply and moves
  // position past it. "7A" gives 2 and "B" gives 3. The trailing "9" is held, giving 4 while
  // written stays at "7AB".
  EXPECT_EQ(com_->StringWriteCommand("7AB9", position, 100), kStatusDone);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(com_->StringWriteCommand("7AB9", position, 100), kStatusDone);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(com_->StringWriteCommand("7AB9", position, 100), kStatusDone);
  EXPECT_EQ(position, 4);  // "9" is queued, nothing awaited
  EXPECT_EQ(world_.line->written, "7AB");
}

TEST_F(FramingTest, TildeEndsWithStatus9AndStopsTheSequence) {
  // The "~" end mark returns kStatusTilde, and the rest of the string, here "B", is never written.
  world_.line->replies = {{"A", "A,busy~"}, {"B", "*"}};
  EXPECT_EQ(com_->StringWriteCommandSequence("AB"), kStatusTilde);
  EXPECT_EQ(world_.line->written, "A");
  EXPECT_EQ(com_->LastResponse(), "A,busy~");
}

TEST_F(FramingTest, DataThenSingleCommand) {
  // G is made a long command, so its read waits the idle time of 321, as the last read limit
  // shows; the data value and the letter leave together as "-25G".
  com_->SetLongCommands("G");
  com_->SetIdleTime(321);
  world_.line->replies = {{"-25G", "G,1,5*"}};
  EXPECT_EQ(com_->StringWriteDataThenSingleCommand(-25, "G"), kStatusDone);
  EXPECT_EQ(world_.line->written, "-25G");
  EXPECT_EQ(world_.line->read_limits.back(), 321);
  EXPECT_EQ(com_->ResultGet("G", "1"), "");  // "G" is not a result key
  // The last comma field, "5", is kept even though no result was stored.
  EXPECT_EQ(com_->LastCommaResult(), "5");
}

TEST_F(FramingTest, VerboseBoardsMustSendALineEndBeforeTheEndMark) {
  // With verbose replies a line end must come before the end mark; "A~" ends on "~" without one
  // and throws error 4.
  com_->SetVerboseResponse(true);
  EXPECT_EQ(Command("A", "\r\nA,0*"), kStatusDone);
  // The end mark ends the wait for a line end too.
  EXPECT_EQ(Command("A", "A,0*"), kStatusDone);
  EXPECT_KOVA_ERROR(Command("A", "A~"), 4, "CorvaneCom.ReadToDone",
                    "Error 4 reported by CorvaneCom.ReadToDone\r\nFailed to synchronize with "
                    "board\r\nError was associated with board 0 on route '' and port "
                    "\\\\.\\COM3\r\nThe last response from the board was:\r\nA~");
  // A timeout before any line end is a synchronisation failure as well, even on a long command.
  EXPECT_THROW(com_->StringWriteCommandSequence("I"), KovaError);
}

// One reply and what parsing it must give: results as "key:index" pairs, where an empty value
// means nothing is stored, and the expected last comma field.
struct ParseCase {
  const char* response;
  std::vector<std::pair<std::string, std::string>> results;  // key "X:5" -> value
  const char* last_comma;
};

// A code of 0 stores the following fields under indexes -1, -2 and so on, while another code
// stores its single value under that code. Semicolons mark hexadecimal fields, so "1A" becomes 26
// and "-10" becomes -16.
TEST_F(FramingTest, ResponsesAreSplitIntoKeyedResults) {
  const ParseCase cases[] = {
      {"X,5,100*", {{"X:5", "100"}}, "100"},
      {"Y,0,1,2,3*", {{"Y:-1", "1"}, {"Y:-2", "2"}, {"Y:-3", "3"}}, "3"},
      {"X;0;1A;-10*", {{"X:-1", "26"}, {"X:-2", "-16"}}, "-16"},
      {"Q,5,100*", {{"Q:5", ""}}, "100"},  // only R, S, X, Y and M... are keys
      {"M3,7,ab*", {{"M3:7", "ab"}}, "ab"},
      {"R,0,1,2,3,4,5,6,7,8,9,10,11*",
       {{"R:-1", "1"}, {"R:-11", "11"}},
       "11"},                                                     // 13 fields: stored
      {"S,0,1,2,3,4,5,6,7,8,9,10,11,12*", {{"S:-1", ""}}, "12"},  // 14 fields: nothing
      {"X,6,1,2*", {{"X:6", ""}}, "2"},    // another code needs exactly 3 fields
      {"x,5,100*", {{"x:5", ""}}, "100"},  // keys are case-sensitive
      {"\r\nX,4,7\r\nY,4,8*", {{"X:4", "7"}, {"Y:4", "8"}}, "8"},
      {"X*", {}, ""},  // one field: ignored, LastCommaResult stays empty
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.response);
    com_->PortOpen("");  // clears LastCommaResult between cases
    com_->SetVerboseResponse(false);
    // The command letter does not matter here; the queued reply alone decides the results.
    EXPECT_EQ(Command("A", c.response), kStatusDone);
    for (const auto& [key, value] : c.results) {
      const std::size_t colon = key.find(':');
      EXPECT_EQ(com_->ResultGet(key.substr(0, colon), key.substr(colon + 1)), value) << key;
    }
    EXPECT_EQ(com_->LastCommaResult(), c.last_comma);
  }
}

TEST_F(FramingTest, AResponseWithoutAValueKeepsTheLastValueButSaysItHadNone) {
  // Line noise in place of an answer leaves LastCommaResult as the reply before set it: whoever
  // reads a value must be able to tell that this reply carried none.
  EXPECT_EQ(Command("A", "X,7,255\r\n*"), kStatusDone);
  EXPECT_TRUE(com_->LastResponseHadValue());
  // None of these replies has a comma field: line noise, a bare end mark, a one-field reply and a
  // number alone.
  for (const char* reply : {"\xFEZq#%&*", "*", "X*", "42*"}) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(Command("A", reply), kStatusDone);
    EXPECT_EQ(com_->LastCommaResult(), "255");
    EXPECT_FALSE(com_->LastResponseHadValue());
  }
  // L is not a result key, yet its comma field still counts as a value.
  EXPECT_EQ(Command("A", "L,0\r\n*"), kStatusDone);
  EXPECT_TRUE(com_->LastResponseHadValue());
  EXPECT_EQ(com_->LastCommaResult(), "0");
}

TEST_F(FramingTest, HexadecimalFieldsThatAreNotA32BitValueReadAsZero) {
  const std::pair<const char*, const char*> cases[] = {
      {"1a", "26"},
      {"7FFFFFFF", "2147483647"},
      {"FFFFFFFF", "-1"},  // eight digits are the board's two's-complement value
      {"80000000", "-2147483648"},
      {"00000000001A", "26"},  // leading zeros do not make a value too long
      {"100000000", "0"},      // nine significant digits
      {"-80000000", "-2147483648"},
      {"-80000001", "0"},
      {"-", "0"},
      {"", "0"},
      {"--5", "0"},
      {"+5", "0"},
      {" 5", "0"},
      {"5G", "0"},
      {"&H10", "0"},
  };
  for (const auto& [field, decimal] : cases) {
    SCOPED_TRACE(field);
    // The semicolons make field 9 hexadecimal. With code 9 and exactly three fields, the converted
    // value is stored under X, 9.
    EXPECT_EQ(Command("A", std::string("X;9;") + field + "*"), kStatusDone);
    EXPECT_EQ(com_->ResultGet("X", "9"), decimal);
  }
}

TEST_F(FramingTest, ResultsAreKeptTrimmedReplacedAndSurviveLaterResponses) {
  // Key and index are trimmed both when storing and on lookup, so " X" and "5 " land on X, 5.
  // Storing again replaces "a" with "b", and a later response for Y leaves it alone.
  com_->ResultAdd(" X", "5 ", "a");
  EXPECT_EQ(com_->ResultGet("X", "5"), "a");
  com_->ResultAdd("X", "5", "b");
  EXPECT_EQ(com_->ResultGet(" X", "5  "), "b");
  EXPECT_EQ(Command("A", "Y,3,c*"), kStatusDone);
  EXPECT_EQ(com_->ResultGet("X", "5"), "b");
  EXPECT_EQ(com_->ResultGet("Z", "never"), "");
}

TEST_F(FramingTest, LongGarbageResponsesKeepTheirFirst256CharactersAndNeverCrash) {
  std::string garbage;
  // Stars and tildes are then turned into NUL bytes, so the 10000 bytes hold no end mark and the
  // read ends in a timeout. All of them are consumed, since they are fewer than the 65536 the
  // reader allows.
  for (int i = 0; i < 10000; ++i) garbage.push_back(static_cast<char>((i * 7919) % 256));
  for (char& c : garbage) {
    if (c == '*' || c == '~') c = '\0';
  }
  world_.line->Queue(garbage);
  EXPECT_THROW(com_->StringWriteCommandSequence("A"), KovaError);  // no end mark: timeout
  EXPECT_TRUE(world_.line->input.empty()) << "reading stopped before the end of the garbage";
  // Only the first 256 bytes are kept, converted from the ANSI code page to UTF-8.
  EXPECT_EQ(com_->LastResponse(), AnsiToUtf8(garbage.substr(0, 256)));

  // Four characters plus 300 pairs of ",1" make 604, far more than the 256 that parsing sees.
  std::string long_line = "X,00";
  for (int i = 0; i < 300; ++i) long_line += ",1";
  EXPECT_EQ(Command("A", long_line + "*"), kStatusDone);
  // Parsing sees the first 256 characters only: X,00 and 126 fields of 1.
  EXPECT_EQ(com_->LastCommaResult(), "1");
  EXPECT_EQ(Utf8Length(com_->LastResponse()), 256u);
  // The explicit length keeps the embedded NULs, and they stay in the stored value.
  EXPECT_EQ(Command("A", std::string("X,4,\0z\0*", 8)), kStatusDone);
  EXPECT_EQ(com_->ResultGet("X", "4"), std::string("\0z\0", 3));
}

TEST_F(FramingTest, CopyrightLinesFollowTheMinus12CodeUpToALoneStar) {
  EXPECT_EQ(Command("?", "X,-12\r\nKL4MMillrun 3.09 \xA9 2020\r\nline two\r\n*"), kStatusDone);
  EXPECT_EQ(com_->Copyright(), "KL4MMillrun 3.09 \xC2\xA9 2020\r\nline two");
  EXPECT_EQ(com_->LastCommaResult(), "-12");
  // The -12 code itself is not stored as a result.
  EXPECT_EQ(com_->ResultGet("X", "-12"), "");
}

// Every expectation fits this rule: put three zeros in front of the number, then keep the
// rightmost n characters. So 7 with 10 gives "0007", which has only four characters, and -5 with 3
// gives "0-5".
TEST(LdgZero, RightmostDigitsOfZeroPaddedText) {
  EXPECT_EQ(CorvaneCom::LdgZero(7, 3), "007");
  EXPECT_EQ(CorvaneCom::LdgZero(42, 2), "42");
  EXPECT_EQ(CorvaneCom::LdgZero(12345, 3), "345");
  EXPECT_EQ(CorvaneCom::LdgZero(7, 10), "0007");
  EXPECT_EQ(CorvaneCom::LdgZero(-5, 3), "0-5");
  EXPECT_EQ(CorvaneCom::LdgZero(7, 0), "");
}

}  // namespace
}  // namespace kova3::testing

namespace kova3::testing {
namespace {

TEST_F(FramingTest, ADeviceThatNeverStopsTalkingEndsAsATimeout) {
  // Far more than any response, with no end mark: the read gives up after 65536 characters.
  world_.line->Queue(std::string(70000, 'a'));
  // L is a long command, so the runaway read ends as a status rather than an exception; 70000 -
  // 65536 leaves 4464 bytes unread.
  com_->SetLongCommands("L");
  EXPECT_EQ(com_->StringWriteCommandSequence("L"), kStatusTimeout);
  EXPECT_EQ(world_.line->input.size(), 70000u - 65536u);
  // The stored response is cut to 256 characters, as for other long replies.
  EXPECT_EQ(com_->LastResponse(), std::string(256, 'a'));
}

TEST(TransportDataDirectory, TheFolderATransportIsGivenTakesPrecedence) {
  // The temporary data folder becomes the process-wide transport data directory, which a transport
  // built without hooks takes.
  TempDataDir data;
  EXPECT_EQ(TransportDataDirectory(), data.Path());
  EXPECT_EQ(CorvaneCom().PortsDataDirectory(), data.Path());
  TransportHooks hooks;
  // A data_directory hook overrides that folder for this transport only.
  hooks.data_directory = [] { return std::string("/elsewhere"); };
  EXPECT_EQ(CorvaneCom(hooks).PortsDataDirectory(), "/elsewhere");
  EXPECT_EQ(CorvaneCom().PortsDataDirectory(), data.Path()) << "one transport's folder is its own";
}

}  // namespace
}  // namespace kova3::testing
