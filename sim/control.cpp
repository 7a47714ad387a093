/*
 * Turns one text line into a call on a SimBoard and returns the reply text. RunControlCommand
 * splits the line on whitespace, lowercases only the first word and picks a command by that word
 * together with an exact word count. Switch and fault names are matched case-insensitively against
 * small tables, and numeric arguments go through ParseNumber. Every reply ends in "ok\n" or an
 * "error: " line, and state, report and help put their text before the "ok". Nothing is kept
 * between calls, so all state lives in the board.
 */
#include "sim/control.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <vector>

#include "sim/report.h"

namespace kova3::sim {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Accepts decimal, or hex after "0x"/"0X", and the whole text must be consumed: "0x1F" gives 31,
// while "12a" fails because the parse stops at "a". Empty text, or "0x" with nothing after it,
// also fails.
bool ParseNumber(const std::string& text, long long* out) {
  int base = 10;
  std::size_t start = 0;
  // The size check means a bare "0x" is parsed as decimal, which then fails on the "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    start = 2;
  }
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  const auto r = std::from_chars(first, last, *out, base);
  return r.ec == std::errc() && r.ptr == last && first != last;
}

// Builds one space-separated line of key=value fields ending in "\n"; the caller appends the "ok"
// line.
std::string StateLine(const SimState& s) {
  std::string line = "state ";
  line += s.stateLetter;
  line += " free=" + std::to_string(s.freePlaces) + " queued=" + std::to_string(s.queued);
  line += " paused=" + std::to_string(s.paused ? 1 : 0);
  line += " stopped=" + std::to_string(s.stopped ? 1 : 0);
  line += " position=" + std::to_string(s.position[0]) + "," + std::to_string(s.position[1]) + "," +
          std::to_string(s.position[2]) + "," + std::to_string(s.position[3]);
  char word[16];
  // The output word is printed with at least four hex digits, so 5 becomes "0x0005".
  std::snprintf(word, sizeof word, "0x%04X", s.outputWord);
  line += std::string(" outputs=") + word + " lamps=" + LampNames(s.lamps);
  line += " latched=" + std::to_string(s.latched);
  line += " speed=" + std::to_string(s.lineSpeed);
  line += " line=" + std::string(s.lineOpen ? "open" : "closed");
  line += " sim=" + FormatSeconds(s.simSeconds);
  // What the host has cost the line since the board started: benchmarks take these before and
  // after a run for the bytes and commands a move needs.
  line += " received=" + std::to_string(s.bytesReceived);
  line += " answered=" + std::to_string(s.responses);
  return line + "\n";
}

}  // namespace

// The help text lists upper-case names, but "Start" and "start" match too, because the input is
// lowercased before the compare.
bool ParseSwitch(const std::string& name, Switch* out) {
  static const std::pair<const char*, Switch> kNames[] = {{"start", Switch::kStart},
                                                          {"pause", Switch::kPause},
                                                          {"stop", Switch::kStop},
                                                          {"burnish", Switch::kBurnish},
                                                          {"abort", Switch::kAbort}};
  for (const auto& [n, s] : kNames) {
    if (Lower(name) == n) {
      *out = s;
      return true;
    }
  }
  return false;
}

bool ParseFault(const std::string& name, Fault* out) {
  static const std::pair<const char*, Fault> kNames[] = {
      {"noreply", Fault::kNoReply}, {"garbage", Fault::kGarbage}, {"tilde", Fault::kTilde},
      {"echo", Fault::kEcho},       {"reset", Fault::kReset},     {"close", Fault::kCloseLine}};
  for (const auto& [n, f] : kNames) {
    if (Lower(name) == n) {
      *out = f;
      return true;
    }
  }
  return false;
}

const char* ControlCommandHelp() {
  return "  press SWITCH          close a panel switch (START PAUSE STOP BURNISH ABORT)\n"
         "  release SWITCH        open it again\n"
         "  limit N on|off        activate or clear limit input N\n"
         "  latch BITS            raise latched input events (decimal or 0x hex), read by \"L\"\n"
         "  fault noreply [N]     swallow the next N responses (0: until cleared)\n"
         "  fault garbage [N]     replace the next N responses by line noise\n"
         "  fault tilde [N]       end the next N responses with \"~\"\n"
         "  fault echo            behave as a modem that echoes every byte\n"
         "  fault reset           reset spontaneously (queue, positions, latches lost)\n"
         "  fault close           close the line for good (the device vanishes)\n"
         "  fault clear           end the reply faults and the echo\n"
         "  state                 one line: state letter, free places, position, lamps ...,\n"
         "                        bytes received and commands answered since the start\n"
         "  report                moves, axis totals, lamp words, starvation\n"
         "  help                  this list\n"
         "  quit                  stop the simulator (writes the --report file)\n";
}

// A known word with the wrong number of arguments falls through to the final "unknown command"
// error rather than a usage message.
std::string RunControlCommand(SimBoard& board, const std::string& line, bool* quit) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return "error: empty command\n";
  const std::string cmd = Lower(words[0]);
  const std::size_t n = words.size();

  if ((cmd == "press" || cmd == "release") && n == 2) {
    Switch s;
    if (!ParseSwitch(words[1], &s)) return "error: unknown switch " + words[1] + "\n";
    if (cmd == "press") {
      board.Press(s);
    } else {
      board.Release(s);
    }
    return "ok\n";
  }
  if (cmd == "limit" && n == 3) {
    long long input;
    const std::string how = Lower(words[2]);
    // N must parse and lie in 0..7, and the second word must be "on" or "off"; anything else gets
    // the usage error.
    if (!ParseNumber(words[1], &input) || input < 0 || input > 7 || (how != "on" && how != "off")) {
      return "error: usage: limit N on|off\n";
    }
    board.SetLimit(static_cast<int>(input), how == "on");
    return "ok\n";
  }
  if (cmd == "latch" && n == 2) {
    long long bits;
    // Negative values are refused, and the upper bound keeps the value within what the uint32_t
    // cast holds, so no bits are lost.
    if (!ParseNumber(words[1], &bits) || bits < 0 || bits > 0xFFFFFFFFLL) {
      return "error: usage: latch BITS\n";
    }
    board.Latch(static_cast<std::uint32_t>(bits));
    return "ok\n";
  }
  if (cmd == "fault" && (n == 2 || n == 3)) {
    // "clear" is only special with exactly two words; "fault clear 3" reaches ParseFault, which
    // has no "clear" entry, and is answered "unknown fault clear".
    if (Lower(words[1]) == "clear" && n == 2) {
      board.ClearFaults();
      return "ok\n";
    }
    Fault f;
    if (!ParseFault(words[1], &f)) return "error: unknown fault " + words[1] + "\n";
    // The count defaults to 1, and 0 is allowed (the help gives it as "until cleared"). The cap
    // keeps the int cast in range. Faults such as echo, reset and close also accept a count, and
    // it is passed on unchanged.
    long long count = 1;
    if (n == 3 && (!ParseNumber(words[2], &count) || count < 0 || count > 1000000)) {
      return "error: usage: fault NAME [COUNT]\n";
    }
    board.InjectFault(f, static_cast<int>(count));
    return "ok\n";
  }
  if (cmd == "state" && n == 1) return StateLine(board.State()) + "ok\n";
  if (cmd == "report" && n == 1) return FormatReport(board.Report()) + "ok\n";
  if (cmd == "help" && n == 1) return std::string(ControlCommandHelp()) + "ok\n";
  if (cmd == "quit" && n == 1) {
    // quit may be null, in which case "quit" only replies "ok".
    if (quit) *quit = true;
    return "ok\n";
  }
  // The whole original line is echoed back, not just the first word.
  return "error: unknown command: " + line + "\n";
}

}  // namespace kova3::sim
