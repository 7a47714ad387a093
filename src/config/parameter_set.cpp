#include "config/parameter_set.h"

#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "common/file_error.h"
#include "common/paths.h"
#include "common/text_encoding.h"
#include "common/window_system.h"
#include "config/atomic_file.h"
#include "config/config_host.h"
#include "config/dictionaries.h"
#include "config/text_file.h"

namespace kova3 {

bool ShellModified = false;

namespace {

std::string CommandLineText;
char RegionalPoint = '.';
std::string RegionalGroups = ",";

// The keys of the files, in tables: several long and short forms lead to one field.
struct RealKey {
  const char* key;
  double ParameterSet::*field;
};
struct IntegerKey {
  const char* key;
  std::int16_t ParameterSet::*field;
};

constexpr RealKey kRealKeys[] = {
    {"STARTSTOPRATE", &ParameterSet::StartStopRate},
    {"SSR", &ParameterSet::StartStopRate},
    {"RAMPRATE", &ParameterSet::RampRate},
    {"RR", &ParameterSet::RampRate},
    {"SHELLDIAMETER", &ParameterSet::ShellDiameter},
    {"SD", &ParameterSet::ShellDiameter},
    {"POLEDIAMETER", &ParameterSet::PoleDiameter},
    {"REQA_OVER_B", &ParameterSet::PoleDiameter},
    {"PD", &ParameterSet::PoleDiameter},
    {"TAPESPACING", &ParameterSet::TapeSpacing},
    {"C_OVER_B", &ParameterSet::TapeSpacing},
    {"TS", &ParameterSet::TapeSpacing},
    {"TARGETRATESCALE", &ParameterSet::TargetRateScale},
    {"TRS", &ParameterSet::TargetRateScale},
    {"A_SCALE_ADJUST_PER_LAYER", &ParameterSet::AScaleAdjustPerLayer},
    {"ASAPL", &ParameterSet::AScaleAdjustPerLayer},
    {"BURNISHRATEINCREASEPERCENT", &ParameterSet::BurnishRateIncreasePercent},
    {"BURNISHSCALEPERCENT", &ParameterSet::BurnishRateIncreasePercent},
    {"BRIP", &ParameterSet::BurnishRateIncreasePercent},
    {"MAININTERVALSCALEPERCENT", &ParameterSet::MainIntervalScalePercent},
    {"MISP", &ParameterSet::MainIntervalScalePercent},
    {"THIRDAXISSCALEPERCENT", &ParameterSet::ThirdAxisScalePercent},
    {"TASP", &ParameterSet::ThirdAxisScalePercent},
    {"THIRDAXISSCALEINTERVALPERCENT", &ParameterSet::ThirdAxisScaleIntervalPercent},
    {"TASIP", &ParameterSet::ThirdAxisScaleIntervalPercent},
    {"DISTSCALEFACTOR", &ParameterSet::DistScaleFactor},
    {"DSF", &ParameterSet::DistScaleFactor},
    {"MAINRATEFIRSTLINE", &ParameterSet::MainRateFirstLine},
    {"MRFL", &ParameterSet::MainRateFirstLine},
    {"MAINRATESECONDLINE", &ParameterSet::MainRateSecondLine},
    {"MRSL", &ParameterSet::MainRateSecondLine},
    {"MAINRATESTANDARDINTERVAL", &ParameterSet::MainRateStandardInterval},
    {"MRSI", &ParameterSet::MainRateStandardInterval},
    {"THIRDAXISRATEFIRSTLINE", &ParameterSet::ThirdAxisRateFirstLine},
    {"TARFL", &ParameterSet::ThirdAxisRateFirstLine},
    {"THIRDAXISRATESECONDLINE", &ParameterSet::ThirdAxisRateSecondLine},
    {"TARSL", &ParameterSet::ThirdAxisRateSecondLine},
    {"THIRDAXISRATECLEANUP", &ParameterSet::ThirdAxisRateCleanup},
    {"THIRDRATEINTERVAL", &ParameterSet::ThirdAxisRateCleanup},
    {"TRI", &ParameterSet::ThirdAxisRateCleanup},
};

// Whole numbers read through the integer window (floor, 0 outside -32767..32767).
constexpr IntegerKey kIntegerKeys[] = {
    {"MMD", &ParameterSet::MMD},
    {"MOTORCURRENTMA", &ParameterSet::MotorCurrentMA},
    {"MSPS", &ParameterSet::MicroStepsPerStep},
    {"MICROSTEPSPERSTEP", &ParameterSet::MicroStepsPerStep},
    {"TLC", &ParameterSet::TotalLayerCount},
    {"TOTALLAYERCOUNT", &ParameterSet::TotalLayerCount},
    {"BLC", &ParameterSet::BurnishLayerCount},
    {"BURNISHLAYERCOUNT", &ParameterSet::BurnishLayerCount},
    {"MRC", &ParameterSet::MainRepeatCount},
    {"MAINREPEATCOUNT", &ParameterSet::MainRepeatCount},
    {"LAYERPATTERN", &ParameterSet::LayerPattern},
};

// Counts that are rounded to the nearest whole number, halves to even (2.5 gives 2, 3.5 gives 4).
constexpr IntegerKey kRoundedKeys[] = {
    {"TARC", &ParameterSet::ThirdAxisRepeatCount},
    {"THIRDAXISREPEATCOUNT", &ParameterSet::ThirdAxisRepeatCount},
    {"PAVP", &ParameterSet::PoleAdvancePercent},
    {"POLEADVANCEPERCENT", &ParameterSet::PoleAdvancePercent},
};

// Flags 0-2: a negative value means 1, anything above 2 means 2.
constexpr IntegerKey kFlagKeys[] = {
    {"AUTOCLOSERUNWINDOW", &ParameterSet::AutoCloseRunWindow},
    {"DSU", &ParameterSet::ShowDistanceAsMeters},
};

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

std::string IntegerText(long long n) {
  return std::to_string(n);
}

// The keys whose field takes the number read from the value. Text keys (MODEL, LOGFILE ...) and
// unknown keys never use it.
bool IsNumericKey(const std::string& key) {
  if (key == "REQCOMPORT" || key == "LOGMAXMB" || key == "SWITCHPOLLMS" ||
      key == "CHAININTERVALTECHNIQUE" || key == "DISPLAYRESOURCEID" || key == "WHEELDIAMETER" ||
      key == "WHEELANGLE" || key == "WA") {
    return true;
  }
  auto in = [&key](const auto& keys) {
    for (const auto& k : keys) {
      if (key == k.key) return true;
    }
    return false;
  };
  return in(kFlagKeys) || in(kIntegerKeys) || in(kRoundedKeys) || in(kRealKeys);
}

// The machine block's lines, in the order the files have always had.
void AppendMachineBlock(std::string& out, const ParameterSet& p) {
  auto number = [&out](const char* key, double value) {
    out += WriteNumberLine(key, value) + "\r\n";
  };
  auto text = [&out](const char* key, const std::string& value) {
    out += std::string(key) + "=" + OneLine(value) + "\r\n";
  };
  number("AutoCloseRunWindow", p.AutoCloseRunWindow);
  text("ComPort", p.ComPort);
  number("CHAININTERVALTECHNIQUE", p.ChainIntervalTechnique);
  number("DSU", p.ShowDistanceAsMeters);
  text("LastFileLoaded", p.LastFileLoaded);
  text("Model", p.Model);
  number("MSPS", p.MicroStepsPerStep);
  number("SSR", p.StartStopRate);
  number("RR", p.RampRate);
  text("ResourceFile", p.ResourceFileName);
  number("WheelDiameter", p.WheelDiameter);
  number("MotorCurrentMA", p.MotorCurrentMA);
}

void AppendShellBlock(std::string& out, const ParameterSet& p) {
  auto number = [&out](const char* key, double value) {
    out += WriteNumberLine(key, value) + "\r\n";
  };
  number("ASAPL", p.AScaleAdjustPerLayer);
  number("BLC", p.BurnishLayerCount);
  number("BRIP", p.BurnishRateIncreasePercent);
  number("DSF", p.DistScaleFactor);
  number("MISP", p.MainIntervalScalePercent);
  number("MRC", p.MainRepeatCount);
  number("MRFL", p.MainRateFirstLine);
  number("MRSI", p.MainRateStandardInterval);
  number("MRSL", p.MainRateSecondLine);
  number("PAVP", p.PoleAdvancePercent);
  number("PD", p.PoleDiameter);
  number("SD", p.ShellDiameter);
  number("TARC", p.ThirdAxisRepeatCount);
  number("TARFL", p.ThirdAxisRateFirstLine);
  number("TASIP", p.ThirdAxisScaleIntervalPercent);
  number("TARSL", p.ThirdAxisRateSecondLine);
  number("TASP", p.ThirdAxisScalePercent);
  number("TLC", p.TotalLayerCount);
  number("TRI", p.ThirdAxisRateCleanup);
  number("TRS", p.TargetRateScale);
  number("TS", p.TapeSpacing);
  // The default angle (-25) is not one a file can hold; leaving it out keeps it across saves.
  if (p.WheelAngle >= 0) number("WA", p.WheelAngle);
  number("LayerPattern", p.LayerPattern);
}

}  // namespace

ParameterSet& Params() {
  static ParameterSet params;
  return params;
}

void LoadDefaults() {
  LoadMachineDefaults();
  LoadShellDefaults();
}

void LoadMachineDefaults() {
  ParameterSet& p = Params();
  p.AutoCloseRunWindow = 1;
  p.ShowDistanceAsMeters = 0;
  p.ChainIntervalTechnique = 1;
  p.MicroStepsPerStep = 16;
  p.StartStopRate = 5.0;
  p.RampRate = 500.0;
  p.WheelDiameter = 4.0;
}

void LoadShellDefaults() {
  ParameterSet& p = Params();
  const ParameterSet fresh;
  p.ShellDiameter = fresh.ShellDiameter;
  p.PoleDiameter = fresh.PoleDiameter;
  p.TapeSpacing = fresh.TapeSpacing;
  p.TargetRateScale = fresh.TargetRateScale;
  p.TotalLayerCount = fresh.TotalLayerCount;
  p.BurnishLayerCount = fresh.BurnishLayerCount;
  p.MainRepeatCount = fresh.MainRepeatCount;
  p.AScaleAdjustPerLayer = fresh.AScaleAdjustPerLayer;
  p.BurnishRateIncreasePercent = fresh.BurnishRateIncreasePercent;
  p.LayerPattern = fresh.LayerPattern;
  p.MainIntervalScalePercent = fresh.MainIntervalScalePercent;
  p.ThirdAxisRepeatCount = fresh.ThirdAxisRepeatCount;
  p.ThirdAxisScalePercent = fresh.ThirdAxisScalePercent;
  p.ThirdAxisScaleIntervalPercent = fresh.ThirdAxisScaleIntervalPercent;
  p.PoleAdvancePercent = fresh.PoleAdvancePercent;
  p.DistScaleFactor = fresh.DistScaleFactor;
  p.MainRateFirstLine = fresh.MainRateFirstLine;
  p.MainRateSecondLine = fresh.MainRateSecondLine;
  p.MainRateStandardInterval = fresh.MainRateStandardInterval;
  p.ThirdAxisRateFirstLine = fresh.ThirdAxisRateFirstLine;
  p.ThirdAxisRateSecondLine = fresh.ThirdAxisRateSecondLine;
  p.ThirdAxisRateCleanup = fresh.ThirdAxisRateCleanup;
  p.WheelAngle = fresh.WheelAngle;
}

std::string MessageBoxTitle() {
  const std::string& port = Params().ComPort;
  const std::string name = Host().ProgramName();
  return port.empty() ? name : port + ": " + name;
}

void SetComPort(const std::string& port) {
  Params().ComPort = port;
  Params().ComPortTitle = port + ": ";
}

namespace {

// One KEY=value line into p. Quiet: nothing logged and no language loaded (a copy of the set read
// ahead of a run, which must leave the program as it is).
void ApplyLineTo(ParameterSet& p, std::string_view line, bool allowComPort, long lineNumber,
                 bool quiet) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0) return;
  const std::string key = UpperKey(RemoveLineBlanks(line.substr(0, eq)));
  const std::string trimmed(TrimLineBlanks(line.substr(eq + 1)));
  const bool numeric = IsNumericKey(key);
  const std::string value = numeric ? RemoveLineBlanks(trimmed) : RemoveBlanks(trimmed);

  // A value that cannot be applied to a numeric field skips the line, and the field keeps what it
  // had. A name that merely starts like such a number is still a name.
  auto skip = [&](const char* why) {
    if (quiet) return;
    Host().EventLog().Line("   Skipped " + key + "=" + value + ": " + why +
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
  const std::int16_t flag = integer < 0 ? 1 : (integer > 2 ? 2 : integer);

  if (!quiet) Host().EventLog().Line("   Parsing " + key + "=" + value);

  const auto setPort = [&p](const std::string& port) {
    p.ComPort = port;
    p.ComPortTitle = port + ": ";
  };
  if (key == "MODEL") {
    p.Model = value;
  } else if (key == "LASTFILELOADED") {
    p.LastFileLoaded = trimmed;
  } else if (key == "COMPORT") {
    if (allowComPort) setPort(value);
  } else if (key == "REQCOMPORT") {
    p.ReqComPort = integer;
    setPort("COM" + IntegerText(integer));
  } else if (key == "LOGFILE") {
    p.LogFile = value;
  } else if (key == "SWITCHPOLLMS") {
    p.SwitchPollMs = integer < 0 ? 0 : (integer > 1000 ? 1000 : integer);
  } else if (key == "LOGMAXMB") {
    // A log must stay bounded: no value turns the cap off.
    p.LogMaxMB = integer < 1 ? 1 : integer;
  } else if (key == "CHAININTERVALTECHNIQUE") {
    p.ChainIntervalTechnique = (integer < 0 || integer > 2) ? 1 : integer;
  } else if (key == "DISPLAYRESOURCEID") {
    p.ShowResourceIds = (integer == 1);
  } else if (key == "RESOURCEFILE") {
    if (!quiet) LoadSelectedLanguage(trimmed);
  } else if (key == "WHEELDIAMETER") {
    p.WheelDiameter = number > 0 ? number : 4.0;
  } else if (key == "WHEELANGLE" || key == "WA") {
    p.WheelAngle = number <= 0 ? 0.0 : (number > 45 ? 45.0 : number);
  } else {
    for (const auto& k : kFlagKeys) {
      if (key == k.key) {
        p.*k.field = flag;
        return;
      }
    }
    for (const auto& k : kIntegerKeys) {
      if (key == k.key) {
        p.*k.field = integer;
        return;
      }
    }
    for (const auto& k : kRoundedKeys) {
      if (key == k.key) {
        const double rounded = std::nearbyint(number);
        if (rounded >= -32768.0 && rounded <= 32767.0)
          p.*k.field = static_cast<std::int16_t>(rounded);
        return;
      }
    }
    for (const auto& k : kRealKeys) {
      if (key == k.key) {
        p.*k.field = number;
        return;
      }
    }
  }
}

}  // namespace

void ApplyParameterLine(std::string_view line, bool allowComPort, long lineNumber) {
  ApplyLineTo(Params(), line, allowComPort, lineNumber, false);
}

namespace {
bool ReadLinesInto(const std::string& rawName, ParameterSet& into, bool namesShell) {
  const std::string name = CutAtNul(rawName);
  std::string bytes;
  if (name.empty() || ReadFileBytes(name, bytes) != 0) return false;
  if (namesShell) into.LastFileLoaded = name;
  for (std::string_view raw : SplitLines(WithoutUtf8Bom(bytes))) {
    try {
      ApplyLineTo(into, Utf8OrAnsiToUtf8(TrimBlanks(raw)), !namesShell, 0, true);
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
  ApplyLineTo(into, line, false, 0, true);
}

void SetCommandLine(const std::vector<std::string>& argvWords) {
  CommandLineText.clear();
  for (std::size_t i = 0; i < argvWords.size(); ++i) {
    if (i != 0) CommandLineText += ' ';
    CommandLineText += argvWords[i];
  }
}

const std::string& CommandLine() {
  return CommandLineText;
}

void ParseCommandLine() {
  // Split at every single blank: two blanks in a row give an empty word, which is ignored like any
  // line without "=". A value with blanks cannot be given here.
  const std::string line = CommandLineText;  // a RESOURCEFILE word must not see it change
  std::size_t start = 0;
  for (;;) {
    const auto blank = line.find(' ', start);
    ApplyParameterLine(std::string_view(line).substr(start, blank - start), false);
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
}

void LoadParameterFile(const std::string& rawName) {
  const bool allowComPort = rawName.empty();
  ShellModified = false;
  const std::string name = CutAtNul(rawName);
  std::string path;
  if (!name.empty()) {
    path = name;
    Params().LastFileLoaded = name;
  } else {
    path = Host().ParameterFilePath();
  }
  std::string bytes;
  if (const int error = ReadFileBytes(path, bytes); error != 0) {
    if (!name.empty()) {
      Host().EventLog().ErrorReport(ComposeResourceText(809, "", " " + path),
                                    FileError(Host().ProgramName(), error, path));
      Params().LastFileLoaded.clear();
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
      Host().EventLog().Line("   Line " + std::to_string(lineNumber) + " skipped (" +
                             std::string(e.what()) + ")");
    }
  }
}

namespace {

// The keys whose field belongs to the shell block (the machine's rates and settings do not).
bool IsShellKey(const std::string& key) {
  if (key == "WA" || key == "WHEELANGLE") return true;
  for (const auto& k : kRealKeys) {
    if (key == k.key) {
      return k.field != &ParameterSet::StartStopRate && k.field != &ParameterSet::RampRate;
    }
  }
  for (const auto& k : kIntegerKeys) {
    if (key == k.key) {
      return k.field == &ParameterSet::TotalLayerCount ||
             k.field == &ParameterSet::BurnishLayerCount ||
             k.field == &ParameterSet::MainRepeatCount || k.field == &ParameterSet::LayerPattern;
    }
  }
  for (const auto& k : kRoundedKeys) {
    if (key == k.key) return true;
  }
  return false;
}

}  // namespace

int CountShellParameterLines(const std::string& path) {
  std::string bytes;
  if (ReadFileBytes(path, bytes) != 0) return -1;
  int count = 0;
  for (std::string_view raw : SplitLines(WithoutUtf8Bom(bytes))) {
    const std::string line = Utf8OrAnsiToUtf8(TrimBlanks(raw));
    const auto eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    if (IsShellKey(UpperKey(RemoveLineBlanks(std::string_view(line).substr(0, eq))))) ++count;
  }
  return count;
}

std::string WriteNumberLine(const std::string& key, double value) {
  const std::string line = key + "=" + RemoveBlanks(FormatFileNumber(value));
  Host().EventLog().Line(line);
  return line;
}

void SaveParameterFile(const std::string& rawName, std::int16_t blocks) {
  std::string name = CutAtNul(rawName);
  const bool named = !name.empty();
  if (!named) name = Host().ParameterFilePath();

  AtomicFile file;
  if (const int error = file.Open(name); error != 0) {
    Host().EventLog().ErrorReport(ComposeResourceText(810, "", " " + name),
                                  FileError(Host().ProgramName(), error, name));
    return;
  }
  if ((blocks & 3) == 0) blocks = 3;
  std::string text;
  if (blocks & kMachineBlock) AppendMachineBlock(text, Params());
  if (blocks & kShellBlock) AppendShellBlock(text, Params());
  if (const int error = file.Commit(text); error != 0) {
    // The old file (if any) is still whole; the report names what could not be written.
    Host().EventLog().ErrorReport(ComposeResourceText(810, "", " " + name),
                                  FileError(Host().ProgramName(), error, name));
    return;
  }
  if (named) {
    ShellModified = false;
    Params().LastFileLoaded = name;
  }
}

void SetRegionalDecimalPoint(char decimalPoint) {
  RegionalPoint = decimalPoint;
}

char RegionalDecimalPoint() {
  return RegionalPoint;
}

std::string RegionalFigure(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out(text);
  for (char& ch : out) {
    if (ch == '.') ch = RegionalPoint;
  }
  return out;
}

void SetRegionalGroupSeparator(const std::string& separator) {
  RegionalGroups = separator;
}

const std::string& RegionalGroupSeparator() {
  return RegionalGroups;
}

bool ParseRegionalNumber(std::string_view text, double& value) {
  return ParseWholeNumber(text, RegionalPoint, value);
}

namespace {

// True when the check failed: the box shows label + " " + the message of messageId, or "not a
// number" for a text that is none in the operator's format ("7,5" where the point is ".").
bool CheckFailed(const std::string& text, const std::string& label, int messageId,
                 bool (*passes)(double)) {
  double value = 0.0;
  const bool number = ParseRegionalNumber(text, value);
  if (number && passes(value)) return false;
  Windows().ShowMessageBox(MessageBoxTitle(),
                           label + " " + ComposeResourceText(number ? messageId : 822, "", ""),
                           MessageBoxButtons::kOk);
  return true;
}

}  // namespace

bool CheckPositive(const std::string& text, const std::string& label) {
  return CheckFailed(text, label, 800, [](double v) { return v > 0; });
}

bool CheckNotNegative(const std::string& text, const std::string& label) {
  return CheckFailed(text, label, 821, [](double v) { return v >= 0; });
}

bool CheckPositiveLabelled(const std::string& text, int labelId) {
  return CheckPositive(text, ComposeResourceText(labelId, "", ""));
}

bool CheckNotNegativeLabelled(const std::string& text, int labelId) {
  return CheckNotNegative(text, ComposeResourceText(labelId, "", ""));
}

void SetRealTracked(double& field, double value) {
  if (field != value) {
    field = value;
    ShellModified = true;
  }
}

bool SetIntegerTracked(std::int16_t& field, std::int64_t value) {
  if (value < -32768 || value > 32767) return false;
  if (field != value) {
    field = static_cast<std::int16_t>(value);
    ShellModified = true;
  }
  return true;
}

}  // namespace kova3
