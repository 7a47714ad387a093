// The one table of keys: every spelling a file may use leads to one field, a file read in its long
// spellings is written in the short ones, and a message names a value as the table finds it.
#include "config/parameter_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/config_fixture.h"

namespace kova3 {
namespace {

using testing::ConfigFixture;
using testing::ReadBytes;

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

TEST(ParameterKeys, EverySpellingNamesOneEntry) {
  std::map<std::string, const ParameterKey*> seen;
  for (const ParameterKey& entry : ParameterKeys()) {
    std::vector<std::string> spellings = {UpperAscii(entry.key)};
    std::string aliases = entry.aliases;
    for (std::size_t start = 0; start < aliases.size();) {
      const auto blank = aliases.find(' ', start);
      spellings.push_back(aliases.substr(start, blank - start));
      if (blank == std::string::npos) break;
      start = blank + 1;
    }
    for (const std::string& spelling : spellings) {
      SCOPED_TRACE(spelling);
      EXPECT_EQ(spelling, UpperAscii(spelling)) << "aliases are given in upper case";
      EXPECT_TRUE(seen.emplace(spelling, &entry).second) << "two entries share the spelling";
      EXPECT_EQ(FindParameterKey(spelling), &entry);
    }
  }
  EXPECT_EQ(FindParameterKey("SHELL"), nullptr);
  EXPECT_EQ(FindParameterKey(""), nullptr);
}

class ParameterKeysFileTest : public ConfigFixture {};

// Files written by hand or by earlier versions use the long spellings; saving writes the short ones
// with the same value.
TEST_F(ParameterKeysFileTest, LongSpellingsAreReadAndTheShortOnesWritten) {
  const struct {
    const char* read;
    const char* written;
  } cases[] = {
      {"SHELLDIAMETER=7.5", "SD=7.5"},
      {"REQA_OVER_B=9.5", "PD=9.5"},
      {"POLEDIAMETER=9.25", "PD=9.25"},
      {"C_OVER_B=2.5", "TS=2.5"},
      {"TAPESPACING=2.75", "TS=2.75"},
      {"TARGETRATESCALE=11", "TRS=11"},
      {"A_SCALE_ADJUST_PER_LAYER=9", "ASAPL=9"},
      {"BURNISHSCALEPERCENT=12", "BRIP=12"},
      {"BURNISHRATEINCREASEPERCENT=13", "BRIP=13"},
      {"THIRDRATEINTERVAL=90", "TRI=90"},
      {"THIRDAXISRATECLEANUP=95", "TRI=95"},
      {"TOTALLAYERCOUNT=8", "TLC=8"},
      {"BURNISHLAYERCOUNT=3", "BLC=3"},
      {"MAINREPEATCOUNT=14", "MRC=14"},
      {"THIRDAXISREPEATCOUNT=4.5", "TARC=4"},
      {"POLEADVANCEPERCENT=11", "PAVP=11"},
      {"WHEELANGLE=20", "WA=20"},
      {"MICROSTEPSPERSTEP=8", "MSPS=8"},
      {"STARTSTOPRATE=6", "SSR=6"},
      {"RAMPRATE=400", "RR=400"},
      {"wheeldiameter=-1", "WheelDiameter=4"},
      {"autocloserunwindow=7", "AutoCloseRunWindow=2"},
  };
  const std::string path = dir_ + "/shell.cfg";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    Params() = ParameterSet{};
    store_.ApplyParameterLine(c.read, false);
    store_.SaveParameterFile(path, 0);
    // Each line, the first one too, between line ends.
    EXPECT_NE(("\r\n" + ReadBytes(path)).find(std::string("\r\n") + c.written + "\r\n"),
              std::string::npos);
  }
}

TEST_F(ParameterKeysFileTest, MessagesNameNumbersByAnySpelling) {
  Params().ShellDiameter = 6.5;
  const struct {
    const char* key;
    const char* text;
  } cases[] = {
      {"SHELLDIAMETER", "6.5"},
      {"SD", "6.5"},
      {"RAMPRATE", "500"},
      {"POLEADVANCEPERCENT", "10"},
      {"MICROSTEPSPERSTEP", "16"},
      {"LOGMAXMB", "100"},
      {"MODEL", "?"},
      {"NOSUCHKEY", "?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParameterValueText(Params(), c.key), c.text) << c.key;
  }
}

}  // namespace
}  // namespace kova3
