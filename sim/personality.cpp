#include "sim/personality.h"

#include <algorithm>
#include <cctype>

#include "sim/sim_board.h"

namespace kova3::sim {

namespace {

// Relay bits of the two-axis board that carry the lamps, in lamp order START, PAUSE, STOP,
// BURNISH, ABORT (the machine's wiring: relays 14, 13, 15, 11, 10).
constexpr std::uint32_t kTwoAxisLampRelays[5] = {0x4000, 0x2000, 0x8000, 0x0800, 0x0400};

}  // namespace

const std::vector<Personality>& PersonalityTable() {
  // clang-format off
  static const std::vector<Personality> table = {
    // key                    firmware               version family            cap  bin    short  mov  maxRate lim abort   year
    {"KL4MMillrun-2",        "KL4MMillrun",         "2.12", Family::kClassic,   4, true,  true,  'G', 46012, 8, 0x001, "2009",
     "four-axis 2.1x firmware, board type 1: \"i\" poll, short replies, binary deltas, 4 places"},
    {"KL4MFifoMillstep",     "KL4MFifoMillstep",    "2.05", Family::kFifo,     16, true,  false, 'G', 40000, 8, 0x001, "2010",
     "four-axis FIFO firmware, board type 2: \"i\" poll, binary deltas, max rate by query -20"},
    {"KL4MMillrun-5",        "KL4MMillrun",         "5.04", Family::kExtended, 31, false, false, 'G', 60000, 8, 0x001, "2014",
     "four-axis 5.x firmware, board type 3: \"h\" poll, text deltas, queries -15/-20, queued k/m/-p"},
    {"KL4MMillrunHalvex",    "KL4MMillrunHalvex",   "5.20", Family::kExtended, 31, false, false, 'G', 60000, 8, 0x001, "2016",
     "four-axis Halvex firmware, behaves as board type 3"},
    {"TZ2K20MillrunHalvex",  "TZ2K20MillrunHalvex", "1.07", Family::kTwoAxis,  31, false, false, 'D', 30000, 4, 0x010, "2017",
     "two-axis Halvex firmware: \"B\" motor select, relays D/U/C, \"D\" in motion"},
    {"TZ2K20Millrun",        "TZ2K20Millrun",       "1.05", Family::kTwoAxis,  31, false, false, 'D', 30000, 4, 0x010, "2015",
     "two-axis firmware (Millrun2D board type 2: currents up to 2.6 A)"},
    {"dsPicMillrun2D",       "dsPicMillrun2D",      "1.02", Family::kTwoAxis,  15, false, false, 'D', 20000, 4, 0x010, "2012",
     "two-axis firmware (Millrun2D board type 1: currents up to 1 A)"},
    {"KL4MMillrun-2.15",     "KL4MMillrun",         "2.15", Family::kClassic,   4, true,  true,  'G', 46012, 8, 0x001, "2011",
     "a 2.1x firmware version the program must reject"},
  };
  // clang-format on
  return table;
}

const Personality* FindPersonality(const std::string& key) {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  const std::string wanted = lower(key);
  for (const Personality& p : PersonalityTable()) {
    if (lower(p.key) == wanted) return &p;
  }
  return nullptr;
}

std::string CopyrightResponse(const Personality& p, const std::string& version, int capacity) {
  // The host keys the copyright on a first line "X,-12" and takes every line after it up to a
  // line holding only "*". The first word is the firmware name, the first number the version;
  // anything after the copyright sign is not looked at for the version.
  std::string text = "X,-12\r\n";
  text += p.firmware;
  text += ' ';
  text += version;
  text += " \xA9";
  text += ' ';
  text += p.year;
  text += " simulated controller board\r\n";
  text += IsTwoAxis(p) ? "Axes X Y, queue " : "Axes W X Y Z, queue ";
  text += std::to_string(capacity);
  text += "\r\n*";
  return text;
}

int LampsFromOutputWord(const Personality& p, std::uint32_t word) {
  if (!IsTwoAxis(p)) return static_cast<int>(word & 0x1F);
  int lamps = 0;
  for (int i = 0; i < 5; ++i) {
    if (word & kTwoAxisLampRelays[i]) lamps |= 1 << i;
  }
  return lamps;
}

const std::vector<PersonalityInfo>& Personalities() {
  static const std::vector<PersonalityInfo> infos = [] {
    std::vector<PersonalityInfo> v;
    for (const Personality& p : PersonalityTable()) {
      v.push_back({p.key, p.firmware, p.version, IsTwoAxis(p), p.queueCapacity, p.summary});
    }
    return v;
  }();
  return infos;
}

}  // namespace kova3::sim
