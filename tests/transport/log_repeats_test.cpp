#include "transport/log_repeats.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kova3 {
namespace {

// Records named by a word each: words starting with "e" are events, others exchanges. Each record
// is written as "<word>@<time>;" and a repetition as "[<block>x<times>@<first>-<last>]".
std::string Fold(const std::vector<std::string>& words) {
  LogRepeats repeats(
      [](std::size_t block, std::int64_t times, std::int64_t first, std::int64_t last) {
        return "[" + std::to_string(block) + "x" + std::to_string(times) + "@" +
               std::to_string(first) + "-" + std::to_string(last) + "]";
      });
  std::string out;
  std::int64_t t = 0;
  for (const std::string& w : words) {
    LogRecord r;
    r.key = w;
    r.text = w + "@" + std::to_string(t) + ";";
    r.first = t;
    r.last = t + 1;
    r.exchange = w[0] != 'e';
    repeats.Add(std::move(r), out);
    t += 10;
  }
  repeats.Flush(out);
  return out;
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> v;
  for (std::string w; in >> w;) v.push_back(w);
  return v;
}

// The records a folded log stands for: every repetition expanded into the block above it.
std::vector<std::string> Unfold(const std::string& out) {
  std::vector<std::string> written;
  std::size_t at = 0;
  while (at < out.size()) {
    if (out[at] == '[') {
      const std::size_t x = out.find('x', at);
      const std::size_t end = out.find(']', at);
      const std::size_t block = std::stoul(out.substr(at + 1, x - at - 1));
      const long times = std::stol(out.substr(x + 1, out.find('@', x) - x - 1));
      const std::vector<std::string> copy(written.end() - static_cast<long>(block), written.end());
      for (long i = 0; i < times; ++i) written.insert(written.end(), copy.begin(), copy.end());
      at = end + 1;
    } else {
      const std::size_t end = out.find(';', at);
      written.push_back(out.substr(at, out.find('@', at) - at));
      at = end + 1;
    }
  }
  return written;
}

TEST(LogRepeats, RepeatedExchangesAndBlocksAreCountedAndReportedWhenSomethingDiffers) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      // An exchange like the one before is counted from its first repetition on.
      {"a a a b", "a@0;[1x2@10-21]b@30;"},
      {"a b", "a@0;b@10;"},
      // A round of questions is counted from its first repetition on; a block cut short is
      // written as it came.
      {"a b a b a b a c", "a@0;b@10;[2x2@20-51]a@60;c@70;"},
      {"a b c a b d", "a@0;b@10;c@20;a@30;b@40;d@50;"},
      // Events alone are never counted, but an event inside a repeating block is, once the block
      // has come twice in a row.
      {"e e e", "e@0;e@10;e@20;"},
      {"a e a e a e", "a@0;e@10;a@20;e@30;[2x1@40-51]"},
      {"e a e a e a", "e@0;a@10;e@20;a@30;[2x1@40-51]"},
      // Pending counts are reported at the end of the log.
      {"a a", "a@0;[1x1@10-11]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fold(Words(c.in)), c.out) << c.in;
}

TEST(LogRepeats, APausedRoundOfSeventeenRecordsFoldsWhole) {
  // Five switch reads of three questions each, a status poll and its event, over and over: after
  // two rounds have been written nothing more is, however long the pause lasts.
  std::vector<std::string> in;
  for (int round = 0; round < 40; ++round) {
    for (int read = 0; read < 5; ++read) in.insert(in.end(), {"L", "6?", "7?"});
    in.insert(in.end(), {"i", "ePause"});
  }
  in.push_back("r");
  const std::string out = Fold(in);
  const std::vector<std::string> unfolded = Unfold(out);
  EXPECT_EQ(unfolded, in);
  EXPECT_NE(out.find("[17x"), std::string::npos) << out;
  EXPECT_LT(out.size(), 17 * 4 * 8u) << "more than four rounds written: " << out;
}

TEST(LogRepeats, NothingIsLostOrReorderedWhateverTheMix) {
  // A run's traffic: moves that differ, polls that repeat irregularly, a pause.
  std::vector<std::string> in;
  unsigned seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245 + 12345;
    const unsigned r = (seed >> 16) % 10;
    if (r < 4) {
      in.push_back("i");
    } else if (r < 6) {
      in.insert(in.end(), {"L", "6?", "7?"});
    } else if (r < 8) {
      in.push_back("G" + std::to_string(i % 7));
    } else {
      in.push_back("eLine" + std::to_string(i % 3));
    }
  }
  EXPECT_EQ(Unfold(Fold(in)), in);
}

}  // namespace
}  // namespace kova3
