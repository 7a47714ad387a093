// The termios port's reads: what one read takes from the driver is handed out a byte at a time,
// in order, and counts as received and unread until then.
#include <string>
#include <vector>

#include "transport/transport_test_support.h"

namespace kova3::testing {
namespace {

class TermiosReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(port_->Open(peer_.SlavePath()));
    ASSERT_TRUE(port_->SetReadLimit(5000));
  }

  // Sends bytes in one write and waits until the peer has written them all.
  void SendNow(const std::string& bytes) {
    peer_.Send(bytes);
    ASSERT_TRUE(peer_.WaitScriptDone(5000)) << peer_.Failure();
  }

  // Reads n bytes, each within the long limit; stops at the first that does not come.
  std::string ReadBytes(std::size_t n) {
    std::string got;
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char ch = 0;
      if (port_->ReadByte(ch) != 1) break;
      got.push_back(static_cast<char>(ch));
    }
    return got;
  }

  PtyPeer peer_;
  std::unique_ptr<BytePort> port_ = MakeTermiosPort();
};

TEST_F(TermiosReadTest, BytesComeOutInOrderAcrossManyReads) {
  // More than one read's worth, every byte value, sent in pieces of different sizes.
  std::string all;
  for (int i = 0; i < 600; ++i) all.push_back(static_cast<char>((i * 7) & 0xFF));
  std::size_t sent = 0;
  for (const std::size_t piece : {1u, 63u, 64u, 65u, 200u, 207u}) {
    SendNow(all.substr(sent, piece));
    sent += piece;
  }
  ASSERT_EQ(sent, all.size());
  EXPECT_EQ(ReadBytes(all.size()), all);
  ASSERT_TRUE(port_->SetReadLimit(20));
  unsigned char ch = 0;
  EXPECT_EQ(port_->ReadByte(ch), 0) << "a byte came out twice or from nowhere";
}

TEST_F(TermiosReadTest, AByteAlreadyTakenInIsThereAtOnceAndThenTheLimitHolds) {
  SendNow("xyz");
  EXPECT_EQ(ReadBytes(1), "x");
  // No wait at all: what came with the first byte is still to be had, then nothing.
  ASSERT_TRUE(port_->SetReadLimit(0));
  std::string rest;
  unsigned char ch = 0;
  while (port_->ReadByte(ch) == 1) rest.push_back(static_cast<char>(ch));
  EXPECT_EQ(rest, "yz");
  ASSERT_TRUE(port_->SetReadLimit(20));
  EXPECT_EQ(port_->ReadByte(ch), 0);
  // The line still works after the timeouts.
  ASSERT_TRUE(port_->SetReadLimit(5000));
  SendNow("q");
  EXPECT_EQ(ReadBytes(1), "q");
}

TEST_F(TermiosReadTest, NothingSentIsATimeoutWithAnyLimit) {
  unsigned char ch = 0;
  for (const int limit : {0, 1, 30}) {
    ASSERT_TRUE(port_->SetReadLimit(limit));
    EXPECT_EQ(port_->ReadByte(ch), 0) << "limit " << limit;
  }
}

TEST_F(TermiosReadTest, APurgeDropsTheBytesAlreadyTakenIn) {
  SendNow("abcdef");
  EXPECT_EQ(ReadBytes(1), "a");
  ASSERT_TRUE(port_->PurgeInput());
  SendNow("z");
  EXPECT_EQ(ReadBytes(1), "z") << "bytes received before the purge were handed out after it";
}

TEST_F(TermiosReadTest, AReopenedLineStartsWithNothingTakenIn) {
  SendNow("abcdef");
  EXPECT_EQ(ReadBytes(1), "a");
  port_->Close();
  ASSERT_TRUE(port_->Open(peer_.SlavePath()));
  ASSERT_TRUE(port_->PurgeInput());
  ASSERT_TRUE(port_->SetReadLimit(5000));
  SendNow("z");
  EXPECT_EQ(ReadBytes(1), "z");
}

TEST_F(TermiosReadTest, BytesTakenInBeforeAHangUpComeOutThenTheError) {
  SendNow("abc");
  EXPECT_EQ(ReadBytes(1), "a");
  peer_.HangUp();
  ASSERT_TRUE(peer_.WaitScriptDone(5000));
  ASSERT_TRUE(port_->SetReadLimit(60000));
  // Which of the later bytes were taken in before the hang-up depends on the kernel's timing;
  // those that were come out in order, and the read after them fails at once with EIO.
  std::string got;
  unsigned char ch = 0;
  int r = 0;
  while ((r = port_->ReadByte(ch)) == 1) got.push_back(static_cast<char>(ch));
  EXPECT_EQ(r, -1);
  EXPECT_EQ(port_->LastError(), EIO);
  EXPECT_EQ(got, std::string("bc").substr(0, got.size()));
}

}  // namespace
}  // namespace kova3::testing
