/*
 * Turns a SimReport into the text the simulator writes. The text is a firmware line, a counted
 * list of executed elements, axis totals, a counted list of lamp changes, the starvation total
 * with its gaps, then the reset and queue-full counts. Times go through FormatSeconds, so the
 * decimal point does not follow the process locale.
 */
#include "sim/report.h"

#include <charconv>
#include <cstdio>

namespace kova3::sim {

std::string FormatSeconds(double seconds) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed, 6);
  return std::string(buf, r.ptr);
}

// Bit i names kNames[i], and bits above 4 are ignored: 5 (bits 0 and 2) gives "START+STOP", and 0
// gives "none".
std::string LampNames(int lamps) {
  static const char* const kNames[] = {"START", "PAUSE", "STOP", "BURNISH", "ABORT"};
  std::string s;
  for (int i = 0; i < 5; ++i) {
    if (lamps & (1 << i)) {
      if (!s.empty()) s += '+';
      s += kNames[i];
    }
  }
  return s.empty() ? "none" : s;
}

namespace {

// Zero-padded to at least four hex digits: 0x1F prints as 0x001F, and wider words print in full.
std::string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

}  // namespace

std::string FormatReport(const SimReport& r) {
  // Indexes 0 to 3 of deltas and axisTotals are labelled W, X, Y, Z in that order, two-axis boards
  // included.
  static const char kAxes[] = {'W', 'X', 'Y', 'Z'};
  std::string s = "firmware " + r.firmware + "\n";
  s += "moves " + std::to_string(r.moves.size()) + "\n";
  for (const ExecutedMove& m : r.moves) {
    s += "move " + std::to_string(m.number) + " " + m.kind +
         " start=" + FormatSeconds(m.startSeconds) + " seconds=" + FormatSeconds(m.seconds) +
         " rate=" + std::to_string(m.rate);
    for (int a = 0; a < 4; ++a)
      s += std::string(" ") + kAxes[a] + "=" + std::to_string(m.deltas[a]);
    s += m.completed ? " completed\n" : " abandoned\n";
  }
  s += "axis totals";
  for (int a = 0; a < 4; ++a)
    s += std::string(" ") + kAxes[a] + "=" + std::to_string(r.axisTotals[a]);
  s += "\n";
  s += "lamps " + std::to_string(r.lamps.size()) + "\n";
  for (const LampChange& l : r.lamps) {
    s += "lamp t=" + FormatSeconds(l.simSeconds) + " word=" + Hex(l.outputWord) +
         " lamps=" + LampNames(l.lamps) + "\n";
  }
  s += "starvation seconds=" + FormatSeconds(r.starvationSeconds) +
       " gaps=" + std::to_string(r.starvation.size()) + "\n";
  for (const StarvationGap& g : r.starvation) {
    s += "gap start=" + FormatSeconds(g.startSeconds) + " seconds=" + FormatSeconds(g.seconds) +
         "\n";
  }
  s += "resets " + std::to_string(r.resets) + "\n";
  s += "queue full waits " + std::to_string(r.queueFullWaits) + "\n";
  return s;
}

}  // namespace kova3::sim
