/*
 * Holds the program's texts in three dictionaries keyed by the decimal text of a resource ID:
 * built-in English, defaults, and the selected language. ResourceText searches them in the order
 * selected, defaults, English. A language file is read first as UTF-16 and, when that yields no
 * header line, again as 8-bit text; each "ID,text" line after the header becomes an entry.
 * Composed texts are logged character by character and then set as a control's caption or shown in
 * a message box. The constructor registers the object with its ParameterStore through texts_, and
 * the destructor uses store_, so the store must outlive it.
 */
#include "config/dictionaries.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "common/file_error.h"
#include "common/text_encoding.h"
#include "common/window_system.h"
#include "config/config_host.h"
#include "config/number_text.h"
#include "config/parameter_set.h"
#include "config/text_file.h"

namespace kova3 {
namespace {

// The first line of every language file.
constexpr std::string_view kResourceHeader = "KOVA3RESOURCES";

enum class FileEncoding { kUtf16, kAnsi };

// One character of UTF-8 text at i: its bytes and its code point (a malformed byte counts as one
// character, U+FFFD).
std::size_t NextCharacter(std::string_view s, std::size_t i, char32_t& code) {
  // Looser than Utf8CharacterAt: overlong forms, surrogates and values above U+10FFFF pass. A bad
  // lead byte or a short or broken sequence gives U+FFFD with length 1, so the caller's loop
  // always advances.
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  if (b < 0x80) {
    code = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    len = 2;
    code = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3;
    code = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4;
    code = b & 0x07;
  } else {
    code = 0xFFFD;
    return 1;
  }
  // A sequence cut off by the end of the string counts as one malformed byte.
  if (i + len > s.size()) {
    code = 0xFFFD;
    return 1;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      code = 0xFFFD;
      return 1;
    }
    code = (code << 6) | (c & 0x3F);
  }
  return len;
}

// The lines of a language file in one encoding; false (with errno in error) when it cannot be read.
bool ReadResourceLines(const std::string& name, FileEncoding encoding,
                       std::vector<std::string>& lines, int& error) {
  std::string bytes;
  // Any nonzero error means the file could not be read; lines is left as it was.
  error = ReadFileBytes(name, bytes);
  if (error != 0) return false;
  lines.clear();
  if (encoding == FileEncoding::kUtf16) {
    // Little-endian unless the byte-order mark says big-endian, or, without a mark, the first
    // character's high byte comes first (the header begins with a letter or a blank, whose high
    // byte is 0).
    const bool bigEndian = bytes.size() >= 2 && (bytes.compare(0, 2, "\xFE\xFF") == 0 ||
                                                 (bytes[0] == '\0' && bytes[1] != '\0'));
    if (bigEndian) {
      // Swapping each byte pair lets one little-endian decoder serve both orders; a big-endian
      // mark FE FF becomes FF FE and is then removed as U+FEFF below.
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    }
    std::u16string units = LeBytesToUtf16(bytes);  // an odd last byte is dropped
    std::u16string_view view(units);
    // A little-endian mark (FF FE) decodes to U+FEFF and is dropped here.
    if (!view.empty() && view.front() == u'\xFEFF') view.remove_prefix(1);
    for (std::u16string_view line : SplitLines(view)) lines.push_back(Utf16ToUtf8(line));
  } else {
    // 8-bit text: UTF-8 as editors on this system save it (with or without a byte-order mark),
    // and Windows-1252 as the files have always been, line by line.
    for (std::string_view line : SplitLines(WithoutUtf8Bom(bytes))) {
      // Each line is judged on its own, so a file mixing UTF-8 and Windows-1252 lines still reads.
      lines.push_back(Utf8OrAnsiToUtf8(line));
    }
  }
  return true;
}

// 0 parsed, 1 could not be opened or empty, -1 no header line (nothing added).
std::int16_t ParseResourceFile(ConfigHost& host, ParameterSet& params, Dictionary& dictionary,
                               const std::string& name, FileEncoding encoding) {
  Log& log = host.EventLog();
  std::vector<std::string> lines;
  int error = 0;
  // An unreadable file returns 1, which LoadResourceFile does not retry in the other encoding.
  if (!ReadResourceLines(name, encoding, lines, error)) {
    log.ErrorReport("Failed to open " + name + " as a resource file",
                    FileError(host.ProgramName(), error, name));
    return 1;
  }
  if (lines.empty()) {
    log.Line("Resource file " + name + " is empty");
    return 1;
  }
  // A file read in the wrong encoding fails here instead of failing to read; returning -1 is what
  // makes LoadResourceFile try it again as 8-bit text.
  if (TrimBlanks(lines[0]) != kResourceHeader) return -1;
  // The name is recorded only once the header matches; LoadResourceFile clears it beforehand.
  params.ResourceFileName = name;
  long lineNumber = 1;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ++lineNumber;
    const std::string line(TrimBlanks(lines[i]));
    const std::string number = std::to_string(lineNumber);
    const auto comma = line.find(',');
    double id = 0.0;
    // Only the first comma splits the line, so "12,a,b" holds the text "a,b". A line without a
    // comma, beginning with one, or whose ID ParseWholeNumber refuses is logged and skipped.
    if (comma == std::string::npos || comma == 0 ||
        !ParseWholeNumber(std::string_view(line).substr(0, comma), '.', id)) {
      log.Line("Line " + number + ": Not a resource line. Text=" + line);
      continue;
    }
    const double rounded = std::nearbyint(id) + 0.0;
    // The accepted range is that of a 16-bit signed ID.
    if (rounded < -32768.0 || rounded > 32767.0) {
      // No control can ask for such an ID; the line would only occupy the dictionary.
      log.Line("Line " + number + ": Resource ID out of range. Text=" + line);
      continue;
    }
    // The key is the decimal text of an int, the same form ResourceText builds from its id, so the
    // two agree whatever form the number had in the file.
    const std::string key = std::to_string(static_cast<int>(rounded));
    const std::string text(TrimBlanks(std::string_view(line).substr(comma + 1)));
    log.Line("Line " + number + ": Resource " + key + "=");
    log.Line(text);
    SetDictionaryEntry(dictionary, key, text);
  }
  // The count includes the header line and the skipped lines.
  log.Line(std::to_string(lineNumber) + " text lines processed");
  return 0;
}

}  // namespace

Dictionaries::Dictionaries(ConfigHost& host, ParameterStore& store) : host_(host), store_(store) {
  store_.texts_ = this;
}

Dictionaries::~Dictionaries() {
  // Clears the pointer only if it still points here, so a newer Dictionaries registered on the
  // same store stays registered.
  if (store_.texts_ == this) store_.texts_ = nullptr;
}

void ClearDictionary(Dictionary& dictionary) {
  dictionary.clear();
}

void SetDictionaryEntry(Dictionary& dictionary, const std::string& id, const std::string& text) {
  // A later line with the same ID replaces the earlier text.
  dictionary.insert_or_assign(id, text);
}

void Dictionaries::BuildEnglishDictionary() {
  Dictionary& d = english_;
  // Cleared first, so a rebuild leaves no stale entries; the texts built with exe follow the
  // host's program name at the time of the rebuild.
  ClearDictionary(d);
  const std::string exe = host_.ProgramName();
  const std::pair<int, std::string> texts[] = {
      // main window
      {100, exe},
      {101, "&Save This Shell"},
      {102, "&Edit This Shell"},
      {103, "E&xit Program"},
      {104, "&Change Shell Size"},
      {105, "Start &Burnish Pass"},
      {106, "Start Full &Run"},
      {107, "Model"},
      {108, "inches"},
      {109, "Shell Size:"},
      {110, "<none>"},
      {111, "Current shell:"},
      // File menu
      {200, "&File"},
      {201, "&Open..."},
      {202, "Save &As..."},
      {203, "Select &Model"},
      {204, "&Exit"},
      // View menu
      {300, "&View"},
      {301, "&Options..."},
      {302, "&Default Language"},
      {303, "Select &Language"},
      {304, "Select &English Language"},
      {305, "&Show Resource IDs"},
      // options dialog
      {400, exe + " Shell Options"},
      {401, "&Apply"},
      {402, "&Cancel"},
      {403, "&OK"},
      {404, "Editing"},
      {405, "Burnish Layer Count:"},
      {406, "Burnish % rate increase:"},
      {407, "Shell diameter (inches):"},
      {408, "Pole Diameter:"},
      {409, "Tape Spacing:"},
      {410, "Speed:"},
      {411, "Number of layers:"},
      {412, "Wraps per layer:"},
      {413, "% increase per layer:"},
      {414, "Alternate Layers:"},
      // splash window
      {500, "E&xit"},
      {501, "&Abort"},
      {502, "&Retry"},
      {503, "Testing"},
      {504, "FAILED TO FIND BOARD"},
      {505, exe},
      {506, "Version"},
      {507, "Shell wrapping machine control"},
      {508, "Copyright (C) 2026 the " + exe + " developers"},
      // switch dialog
      {600, "Switches need to be opened"},
      {601, "Please Open Switches"},
      {602, "E&xit Program"},
      {603, "STOP"},
      {604, "PAUSE"},
      {605, "BURNISH"},
      {606, "START"},
      {607, "ABORT"},
      {608,
       "The system has detected that the switches as shown on this dialog are currently closed "
       "(actuated).  Please open them so that the code can proceed."},
      // run window
      {700, exe + " Running..."},
      {701, "Show Distance As Meters"},
      {702, "Auto Return"},
      {703, "Abort Run"},
      {704, "Aborting..."},
      {705, "Load New Shell"},
      {706, "Pause"},
      {707, "Restart"},
      {708, "Elapsed Time:"},
      {709, "Tape Meters:"},
      {710, "Tape Feet:"},
      {711, "Queuing Layer:"},
      {712, "Current shell:"},
      {713, "<shell data not saved>"},
      // messages and dialogs
      {800, "must be > 0"},
      {801, "Available " + exe + " Models (*.cf)"},
      {802, exe + " Files (*.cfg, *.fin)"},
      {803, "Save As"},
      {804, "Open"},
      {805, "You have not yet selected a " + exe + " Model."},
      {806, "Please select your model from the following file dialog box."},
      {807, "Press OK to select your model, CANCEL to exit the program."},
      {808, "Missing " + exe + " Model"},
      {809, "Trying to open parameters file"},
      {810, "Trying to create parameters file"},
      {811, "Error"},
      {812, "...Hex error code ="},
      {813, "...Source ="},
      {814, "...Description ="},
      {815, "Could not locate your common documents directory! Please reinstall " + exe +
                " while logged in as an administrator."},
      {816, "Reinstall Needed"},
      {817, "Could not create your " + exe + " data directory"},
      {818, "Language Files (*.lng)"},
      {819, "Requested Language file is not properly formatted"},
      {820, "Wrap:"},
      {821, "must be >= 0"},
      {822, "not a number"},
      {823, "These values cannot be run:"},
      {824, "must be <= 32767"},
      {825, "is not a shell file: it holds no shell parameters"},
      {826, "is one of the program's own files, not a shell"},
      {827, "The shell's values were changed and not saved. Save them before leaving?"},
      // contact with the controller
      {900, "Lost contact with the controller on %1: check its cable and power"},
      {901, "&Reconnect"},
      {902, "Connected to the controller on %1"},
      {903, "Could not reach the controller on %1: %2"},
      {904, "Lamps:"},
      // run states (banner and window title)
      {910, "RUNNING"},
      {911, "PAUSED"},
      {912, "STOPPING"},
      {913, "ABORTED"},
      {914, "FINISHED"},
      {915, exe + " Paused"},
      {916, exe + " Stopping..."},
      {917, exe + " Aborted"},
      {918, exe + " Finished"},
      {919, "Time Paused:"},
      // ports tried at start-up
      {930, "Ports tried:"},
      {931, "no such device"},
      {932, "permission denied: add yourself to the dialout group"},
      {933, "busy: another program is using it"},
      {934, "no answer"},
      {935, "not a known firmware"},
      {936, "could not be opened"},
      {937, "%1 more ports have no device"},
      // the history of runs
      {960, "This run could not be recorded in the history file:"},
      {961, "&History"},
      {962, "History"},
      {963, "Port:"},
      {964, "Shell:"},
      {965, "From:"},
      {966, "To:"},
      {967, "(all)"},
      {968, "Runs:"},
      {969, "&Export CSV..."},
      {970, "&Close"},
      {971, "Tape (ft):"},
      {972, "Hours:"},
      {973, "Started (UTC)"},
      {974, "Ended (UTC)"},
      {975, "Port"},
      {976, "Shell"},
      {977, "Model"},
      {978, "Outcome"},
      {979, "Layers Done"},
      {980, "Tape (ft)"},
      {981, "Moves"},
      {982, "Pauses"},
      {983, "Message"},
      {984, "Export History"},
      {985, "CSV Files (*.csv)"},
      // the preview of a run
      {986, "Tape:"},
      {987, "Time:"},
      {988, "Moves:"},
      {989, "Layers:"},
      {990, "ft"},
      {991, "The preview waits for a valid value:"},
      // run progress and the limit inputs in the switch dialog
      {1100, "Layer %1 of %2"},
      {1101, "Wrap %1 of %2"},
      {1102, "Time Left:"},
      {1103, "Limit input %1"},
      {1104, "Limit inputs %1"},
  };
  // Keys are the IDs' decimal text, the form ResourceText looks up.
  for (const auto& [id, text] : texts) SetDictionaryEntry(d, std::to_string(id), text);
}

std::string Dictionaries::ResourceText(int id) const {
  const std::string key = std::to_string(id);
  // The first dictionary holding the key wins, even when its text is empty.
  for (const Dictionary* d : {&selected_, &defaults_, &english_}) {
    if (auto it = d->find(key); it != d->end()) return it->second;
  }
  // An ID in none of them shows as "?123?", which is visible on the control.
  return "?" + key + "?";
}

std::string Dictionaries::ComposeResourceText(int id, const std::string& leader,
                                              const std::string& trailer) {
  // With IDs shown, resource 101 and no leader or trailer give "(101:&Save This Shell)".
  const bool showIds = store_.values.ShowResourceIds;
  std::string s = leader;
  if (showIds) s += "(" + std::to_string(id) + ":";
  s += ResourceText(id);
  if (showIds) s += ")";
  s += trailer;
  Log& log = host_.EventLog();
  log.Line("Loaded Resource " + std::to_string(id) + ":" + s);
  // One line per character with its code, so that a translation saved in the wrong encoding can
  // be recognised in the log.
  for (std::size_t i = 0; i < s.size();) {
    char32_t code = 0;
    const std::size_t len = NextCharacter(s, i, code);
    // A one-byte U+FFFD is a malformed byte, and it is logged as the replacement character rather
    // than as the raw byte. A real U+FFFD in the text is three bytes and is logged as itself.
    const std::string character =
        code == 0xFFFD && len == 1 ? std::string("\xEF\xBF\xBD") : s.substr(i, len);
    // The code is written in decimal, for example "...(A)==>65".
    log.Line("...(" + character + ")==>" + std::to_string(static_cast<unsigned long>(code)));
    i += len;
  }
  return s;
}

void Dictionaries::SetResourceCaption(CaptionTarget& control, int id, const std::string& leader,
                                      const std::string& trailer) {
  const std::string caption = ComposeResourceText(id, leader, trailer);
  // A control that refuses its caption ends the program after the message box.
  if (!control.SetCaption(caption)) {
    host_.WindowSys().ShowMessageBox(store_.MessageBoxTitle(),
                                     "Bad resource assignment for resource " + std::to_string(id) +
                                         "\r\nLeader text = " + leader + "\r\nCaption text = " +
                                         caption + "\r\nTrailer text = " + trailer,
                                     MessageBoxButtons::kOk);
    host_.EndProgram();
    // Should EndProgram return, the process still ends here after all output streams are flushed.
    std::fflush(nullptr);
    std::exit(0);
  }
  // Repainted only when the caption was taken.
  control.Repaint();
}

void Dictionaries::ShowResourceMessage(int id, const std::string& leader,
                                       const std::string& trailer) {
  host_.WindowSys().ShowMessageBox(
      store_.MessageBoxTitle(), ComposeResourceText(id, leader, trailer), MessageBoxButtons::kOk);
}

std::int16_t Dictionaries::LoadResourceFile(Dictionary& dictionary, const std::string& rawName) {
  // The dictionary and the recorded name are cleared before anything is read, so after a failed
  // load lookups fall through to the defaults and English.
  ClearDictionary(dictionary);
  const std::string name(TrimBlanks(rawName));
  store_.values.ResourceFileName.clear();
  // A blank name means no file: 0 with an empty dictionary.
  if (name.empty()) return 0;
  Log& log = host_.EventLog();
  log.Line("Attempting to open external resource file " + name);
  // Only -1 (no header line) leads to a second reading as 8-bit text; an empty or unreadable file
  // (1) is not retried.
  std::int16_t r = ParseResourceFile(host_, store_.values, dictionary, name, FileEncoding::kUtf16);
  if (r == -1) r = ParseResourceFile(host_, store_.values, dictionary, name, FileEncoding::kAnsi);
  // No header in either encoding: message 819 with the file name on a new line.
  if (r == -1) {
    log.Line("FAILED TO PARSE " + name + "-- contents are not valid for use as a resource file");
    ShowResourceMessage(819, "", "\r\n" + name);
  }
  return r;
}

std::int16_t Dictionaries::LoadSelectedLanguage(const std::string& name) {
  return LoadResourceFile(selected_, name);
}

// With both file dictionaries empty, ResourceText finds only the built-in English texts; english_
// itself is kept.
void Dictionaries::ResetToEnglish() {
  ClearDictionary(selected_);
  ClearDictionary(defaults_);
  store_.values.ResourceFileName.clear();
}

}  // namespace kova3
