// The firmwares the simulated board can be, as one table. What differs between them (axes,
// binary deltas, short wait replies, the letter reported in motion, queue size, which query
// number means what) is a column here, not an `if` scattered through the interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova3::sim {

// The command families of the four-axis firmware, by generation: 1 = the 2.1x "i"-poll firmware,
// 2 = the FIFO stepper firmware, 3 = the 5.x firmware with the "h" poll, text deltas and the
// extended queued commands. The two-axis boards are family 0.
enum class Family { kTwoAxis = 0, kClassic = 1, kFifo = 2, kExtended = 3 };

struct Personality {
  const char* key;
  const char* firmware;  // the name that starts the copyright text
  const char* version;   // default version text
  Family family;
  int queueCapacity;
  bool binaryDeltas;     // bytes with bit 7 set start a two-byte relative move
  bool shortReplies;     // wait replies may shrink to "digit*" (the host fills in the letter)
  char motionLetter;     // state letter while a move executes ('G', two-axis 'D')
  std::int32_t maxRate;  // what query -15 / -20 reports and the rate clamp
  int limitInputs;       // limit inputs on the board
  std::uint32_t abortLatchBit;  // latched-data bit the ABORT switch is wired to
  const char* year;             // in the copyright line
  const char* summary;          // for --help
};

const std::vector<Personality>& PersonalityTable();
// nullptr when the key is unknown (keys compare case-insensitively).
const Personality* FindPersonality(const std::string& key);

inline bool IsTwoAxis(const Personality& p) {
  return p.family == Family::kTwoAxis;
}

// The copyright response to "-12?": the code line, the copyright lines, then "*" (with CR LF
// line ends). The sign is the single byte 0xA9, as the boards send it.
std::string CopyrightResponse(const Personality& p, const std::string& version, int capacity);

// Lamps (START 1, PAUSE 2, STOP 4, BURNISH 8, ABORT 16) from the board's output word. The
// four-axis board drives the lamps from IO bits 0 to 4; the two-axis board has them on relays.
int LampsFromOutputWord(const Personality& p, std::uint32_t word);

}  // namespace kova3::sim
