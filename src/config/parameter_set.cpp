#include "config/parameter_set.h"

#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <type_traits>
#include <variant>

#include "common/file_error.h"
#include "common/paths.h"
#include "common/text_encoding.h"
#include "common/window_system.h"
#include "config/atomic_file.h"
#include "config/config_host.h"
#include "config/dictionaries.h"
#include "config/parameter_keys.h"
#include "config/text_file.h"

namespace kova3 {

namespace {

// Keys are upper-cased letter by letter, accented and non-Latin letters included ("café" is
// "CAFÉ" in the log), one letter for one letter ("ß" stays). The case table is the C library's
// built-in Unicode one, the same on every machine whatever the operator's locale; without it only
// the plain letters change.
std::string UpperKey(std::string_view text) {
  static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const std::size_t len = Utf8CharacterAt(text, i, code);
    if (len == 0) {  // a byte that is no character of its own is kept as it is
      out.push_back(text[i++]);
      continue;
    }
    if (code >= 'a' && code <= 'z') {
      code = code - 'a' + 'A';
    } else if (code >= 0x80 && unicode != static_cast<locale_t>(0)) {
      code = static_cast<char32_t>(::towupper_l(static_cast<wint_t>(code), unicode));
    }
    AppendUtf8(out, code);
    i += len;
  }
  return out;
}

// Text fields are written as they are (UTF-8, as names are on this system), but a line break inside
// one (a file name may hold one on this system) would end the line early and let the rest be read
// back as a parameter of its own; it is written as "?", like any other character the file cannot
// hold.
std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = '?';
  }
  return out;
}

// A hand-edited file may hold a tab or a no-break space (U+00A0, which some editors put in for a
// blank) where a blank was meant: they count as blanks in the key, around the value and inside a
// number. Text values (file names) keep what is inside them.
std::size_t LineBlankAt(std::string_view s, std::size_t i) {
  if (s[i] == ' ' || s[i] == '\t') return 1;
  if (s.substr(i, 2) == "\xC2\xA0") return 2;
  return 0;
}

std::string_view TrimLineBlanks(std::string_view s) {
  for (std::size_t n; !s.empty() && (n = LineBlankAt(s, 0)) != 0;) s.remove_prefix(n);
  for (;;) {
    if (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
      s.remove_suffix(1);
    } else if (s.size() >= 2 && s.substr(s.size() - 2) == "\xC2\xA0") {
      s.remove_suffix(2);
    } else {
      return s;
    }
  }
}

std::string RemoveLineBlanks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (const std::size_t n = LineBlankAt(s, i); n != 0) {
      i += n;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

// NaN and infinity, in the spellings a person or another program writes them ("nan", "Inf",
// "-infinity", "1.#INF", "-1.#IND", "1.#QNAN"). The reader would take them as 0 or 1; a file that
// says so does not mean either.
bool SpellsNonFinite(std::string_view value) {
  std::string v;
  for (char c : value) v.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  std::string_view s(v);
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s == "nan" || s == "inf" || s == "infinity" || s.substr(0, 4) == "nan(") return true;
  std::size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i > 0 && s.substr(i, 2) == ".#";
}

// The lines of one block, in the table's order.
void AppendBlock(std::string& out, const ParameterStore& store, KeyBlock block) {
  const ParameterSet& p = store.values;
  for (const ParameterKey& k : ParameterKeys()) {
    if (k.block != block) continue;
    // The default angle (-25) is not one a file can hold; leaving it out keeps it across saves.
    if (k.kind == KeyKind::kAngle && p.*std::get<double ParameterSet::*>(k.field) < 0) continue;
    std::visit(
        [&](auto field) {
          using Value = std::remove_cvref_t<decltype(p.*field)>;
          if constexpr (std::is_same_v<Value, std::string>) {
            out += std::string(k.key) + "=" + OneLine(p.*field) + "\r\n";
          } else {
            out += store.WriteNumberLine(k.key, static_cast<double>(p.*field)) + "\r\n";
          }
        },
        k.field);
  }
}

// The fields the defaults of block give back, from a fresh set.
void ResetToDefaults(ParameterSet& p, KeyBlock block) {
  const ParameterSet fresh;
  for (const ParameterKey& k : ParameterKeys()) {
    if (k.block != block || !k.reset_by_defaults) continue;
    std::visit([&](auto field) { p.*field = fresh.*field; }, k.field);
  }
}

}  // namespace

ParameterStore::ParameterStore(ConfigHost& host) : host_(host) {}

std::string ParameterStore::Compose(int resourceId, const std::string& leader,
                                    const std::string& trailer) {
  if (texts_ == nullptr) return leader + "?" + std::to_string(resourceId) + "?" + trailer;
  return texts_->ComposeResourceText(resourceId, leader, trailer);
}

void ParameterStore::LoadDefaults() {
  LoadMachineDefaults();
  LoadShellDefaults();
}

void ParameterStore::LoadMachineDefaults() {
  ResetToDefaults(values, KeyBlock::kMachine);
}

void ParameterStore::LoadShellDefaults() {
  ResetToDefaults(values, KeyBlock::kShell);
}

std::string ParameterStore::MessageBoxTitle() const {
  const std::string& port = values.ComPort;
  const std::string name = host_.ProgramName();
  return port.empty() ? name : port + ": " + name;
}

void ParameterStore::SetComPort(const std::string& port) {
  values.ComPort = port;
  values.ComPortTitle = port + ": ";
}

namespace {

// One KEY=value line into p. Without a store (quiet): nothing logged and no language loaded (a copy
// of the set read ahead of a run, which must leave the program as it is); with one, its log and its
// dictionaries.
void ApplyLineTo(ParameterSet& p, std::string_view line, bool allowComPort, long lineNumber,
                 ParameterStore* store) {
  const bool quiet = store == nullptr;
  const auto eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0) return;
  const std::string key = UpperKey(RemoveLineBlanks(line.substr(0, eq)));
  const std::string trimmed(TrimLineBlanks(line.substr(eq + 1)));
  const ParameterKey* entry = FindParameterKey(key);
  const bool numeric = entry != nullptr && IsNumericKind(entry->kind);
  const std::string value = numeric ? RemoveLineBlanks(trimmed) : RemoveBlanks(trimmed);

  // A value that cannot be applied to a numeric field skips the line, and the field keeps what it
  // had. A name that merely starts like such a number is still a name.
  auto skip = [&](const char* why) {
    if (quiet) return;
    store->Host().EventLog().Line(
        "   Skipped " + key + "=" + value + ": " + why +
        (lineNumber > 0 ? " (line " + std::to_string(lineNumber) + ")" : ""));
  };
  if (numeric && SpellsNonFinite(value)) {
    skip("not a finite number");
    return;
  }
  const LeadingNumber reading = ReadLeadingNumber(value);
  if (!reading.in_range && numeric) {
    skip("number out of range");
    return;
  }
  const double number = reading.in_range ? reading.value : 0.0;
  const std::int16_t integer =
      (number > -32767.0 && number < 32767.0) ? static_cast<std::int16_t>(std::floor(number)) : 0;

  if (!quiet) store->Host().EventLog().Line("   Parsing " + key + "=" + value);

  if (entry == nullptr) return;
  const auto setPort = [&p](const std::string& port) {
    p.ComPort = port;
    p.ComPortTitle = port + ": ";
  };
  const ParameterField& f = entry->field;
  const auto real = [&]() -> double& { return p.*std::get<double ParameterSet::*>(f); };
  const auto whole = [&]() -> std::int16_t& {
    return p.*std::get<std::int16_t ParameterSet::*>(f);
  };
  const auto wide = [&]() -> std::int32_t& { return p.*std::get<std::int32_t ParameterSet::*>(f); };
  const auto text = [&]() -> std::string& { return p.*std::get<std::string ParameterSet::*>(f); };
  switch (entry->kind) {
    case KeyKind::kReal:
      real() = number;
      break;
    case KeyKind::kWhole:
      whole() = integer;
      break;
    case KeyKind::kRounded:
      if (const double rounded = std::nearbyint(number);
          rounded >= -32768.0 && rounded <= 32767.0) {
        whole() = static_cast<std::int16_t>(rounded);
      }
      break;
    case KeyKind::kFlag:
      whole() = integer < 0 ? 1 : (integer > 2 ? 2 : integer);
      break;
    case KeyKind::kTechnique:
      whole() = (integer < 0 || integer > 2) ? 1 : integer;
      break;
    case KeyKind::kPositiveReal:
      real() = number > 0 ? number : ParameterSet{}.*std::get<double ParameterSet::*>(f);
      break;
    case KeyKind::kAngle:
      real() = number <= 0 ? 0.0 : (number > 45 ? 45.0 : number);
      break;
    case KeyKind::kPollMs:
      wide() = integer < 0 ? 0 : (integer > 1000 ? 1000 : integer);
      break;
    case KeyKind::kLogCap:
      wide() = integer < 1 ? 1 : integer;
      break;
    case KeyKind::kSwitch:
      p.*std::get<bool ParameterSet::*>(f) = (integer == 1);
      break;
    case KeyKind::kText:
      text() = value;
      break;
    case KeyKind::kName:
      text() = trimmed;
      break;
    case KeyKind::kPort:
      if (allowComPort) setPort(value);
      break;
    case KeyKind::kRequestedPort:
      wide() = integer;
      setPort("COM" + std::to_string(integer));
      break;
    case KeyKind::kLanguage:
      if (!quiet && store->Texts() != nullptr) store->Texts()->LoadSelectedLanguage(trimmed);
      break;
  }
}

}  // namespace

void ParameterStore::ApplyParameterLine(std::string_view line, bool allowComPort, long lineNumber) {
  ApplyLineTo(values, line, allowComPort, lineNumber, this);
}

namespace {
bool ReadLinesInto(const std::string& rawName, ParameterSet& into, bool namesShell) {
  const std::string name = CutAtNul(rawName);
  std::string bytes;
  if (name.empty() || ReadFileBytes(name, bytes) != 0) return false;
  if (namesShell) into.LastFileLoaded = name;
  for (std::string_view raw : SplitLines(WithoutUtf8Bom(bytes))) {
    try {
      ApplyLineTo(into, Utf8OrAnsiToUtf8(TrimBlanks(raw)), !namesShell, 0, nullptr);
    } catch (const std::exception&) {
      // Skipped, as the loading of the file skips it.
    }
  }
  return true;
}
}  // namespace

bool ReadShellInto(const std::string& name, ParameterSet& into) {
  return ReadLinesInto(name, into, true);
}

bool ReadParameterFileInto(const std::string& path, ParameterSet& into) {
  return ReadLinesInto(path, into, false);
}

void ApplyParameterLineTo(ParameterSet& into, std::string_view line) {
  ApplyLineTo(into, line, false, 0, nullptr);
}

void ParameterStore::SetCommandLine(const std::vector<std::string>& argvWords) {
  commandLine_.clear();
  for (std::size_t i = 0; i < argvWords.size(); ++i) {
    if (i != 0) commandLine_ += ' ';
    commandLine_ += argvWords[i];
  }
}

void ParameterStore::ParseCommandLine() {
  // Split at every single blank: two blanks in a row give an empty word, which is ignored like any
  // line without "=". A value with blanks cannot be given here.
  const std::string line = commandLine_;  // a RESOURCEFILE word must not see it change
  std::size_t start = 0;
  for (;;) {
    const auto blank = line.find(' ', start);
    ApplyParameterLine(std::string_view(line).substr(start, blank - start), false);
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
}

void ParameterStore::LoadParameterFile(const std::string& rawName) {
  const bool allowComPort = rawName.empty();
  shellModified = false;
  const std::string name = CutAtNul(rawName);
  std::string path;
  if (!name.empty()) {
    path = name;
    values.LastFileLoaded = name;
  } else {
    path = host_.ParameterFilePath();
  }
  std::string bytes;
  if (const int error = ReadFileBytes(path, bytes); error != 0) {
    if (!name.empty()) {
      host_.EventLog().ErrorReport(Compose(809, "", " " + path),
                                   FileError(host_.ProgramName(), error, path));
      values.LastFileLoaded.clear();
    }
    return;
  }
  long lineNumber = 0;
  for (std::string_view raw : SplitLines(WithoutUtf8Bom(bytes))) {
    ++lineNumber;
    // Names are UTF-8 on this system and are saved so; a line that is not UTF-8 comes from an
    // earlier version or another tool, which wrote Windows-1252.
    const std::string line = Utf8OrAnsiToUtf8(TrimBlanks(raw));
    try {
      ApplyParameterLine(line, allowComPort, lineNumber);
    } catch (const std::exception& e) {
      // A line that cannot be applied is skipped; the rest of the file still counts.
      host_.EventLog().Line("   Line " + std::to_string(lineNumber) + " skipped (" +
                            std::string(e.what()) + ")");
    }
  }
}

int CountShellParameterLines(const std::string& path) {
  std::string bytes;
  if (ReadFileBytes(path, bytes) != 0) return -1;
  int count = 0;
  for (std::string_view raw : SplitLines(WithoutUtf8Bom(bytes))) {
    const std::string line = Utf8OrAnsiToUtf8(TrimBlanks(raw));
    const auto eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const ParameterKey* entry =
        FindParameterKey(UpperKey(RemoveLineBlanks(std::string_view(line).substr(0, eq))));
    if (entry != nullptr && entry->block == KeyBlock::kShell) ++count;
  }
  return count;
}

std::string ParameterStore::WriteNumberLine(const std::string& key, double value) const {
  const std::string line = key + "=" + RemoveBlanks(FormatFileNumber(value));
  host_.EventLog().Line(line);
  return line;
}

void ParameterStore::SaveParameterFile(const std::string& rawName, std::int16_t blocks) {
  std::string name = CutAtNul(rawName);
  const bool named = !name.empty();
  if (!named) name = host_.ParameterFilePath();

  AtomicFile file;
  if (const int error = file.Open(name); error != 0) {
    host_.EventLog().ErrorReport(Compose(810, "", " " + name),
                                 FileError(host_.ProgramName(), error, name));
    return;
  }
  if ((blocks & 3) == 0) blocks = 3;
  std::string text;
  if (blocks & kMachineBlock) AppendBlock(text, *this, KeyBlock::kMachine);
  if (blocks & kShellBlock) AppendBlock(text, *this, KeyBlock::kShell);
  if (const int error = file.Commit(text); error != 0) {
    // The old file (if any) is still whole; the report names what could not be written.
    host_.EventLog().ErrorReport(Compose(810, "", " " + name),
                                 FileError(host_.ProgramName(), error, name));
    return;
  }
  if (named) {
    shellModified = false;
    values.LastFileLoaded = name;
  }
}

std::string ParameterStore::RegionalFigure(double value, int decimals) const {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out(text);
  for (char& ch : out) {
    if (ch == '.') ch = regionalPoint_;
  }
  return out;
}

bool ParameterStore::ParseRegionalNumber(std::string_view text, double& value) const {
  return ParseWholeNumber(text, regionalPoint_, value);
}

// True when the check failed: the box shows label + " " + the message of messageId, or "not a
// number" for a text that is none in the operator's format ("7,5" where the point is ".").
bool ParameterStore::CheckFailed(const std::string& text, const std::string& label, int messageId,
                                 bool (*passes)(double)) {
  double value = 0.0;
  const bool number = ParseRegionalNumber(text, value);
  if (number && passes(value)) return false;
  host_.WindowSys().ShowMessageBox(MessageBoxTitle(),
                                   label + " " + Compose(number ? messageId : 822, "", ""),
                                   MessageBoxButtons::kOk);
  return true;
}

bool ParameterStore::CheckPositive(const std::string& text, const std::string& label) {
  return CheckFailed(text, label, 800, [](double v) { return v > 0; });
}

bool ParameterStore::CheckNotNegative(const std::string& text, const std::string& label) {
  return CheckFailed(text, label, 821, [](double v) { return v >= 0; });
}

bool ParameterStore::CheckPositiveLabelled(const std::string& text, int labelId) {
  return CheckPositive(text, Compose(labelId, "", ""));
}

bool ParameterStore::CheckNotNegativeLabelled(const std::string& text, int labelId) {
  return CheckNotNegative(text, Compose(labelId, "", ""));
}

void ParameterStore::SetRealTracked(double& field, double value) {
  if (field != value) {
    field = value;
    shellModified = true;
  }
}

bool ParameterStore::SetIntegerTracked(std::int16_t& field, std::int64_t value) {
  if (value < -32768 || value > 32767) return false;
  if (field != value) {
    field = static_cast<std::int16_t>(value);
    shellModified = true;
  }
  return true;
}

}  // namespace kova3
