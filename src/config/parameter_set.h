// The parameter store: every machine setting and shell parameter of the program, the KEY=value
// line reader that fills it from the parameter file, shell, follow-on and model files and the
// command line, the writer of those files, and the value checks of the options dialog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/number_text.h"

namespace kova3 {

struct ParameterSet {
  // Machine settings (the machine block of the files).
  std::int16_t AutoCloseRunWindow = 1;    // AUTOCLOSERUNWINDOW, flag 0-2
  std::int16_t ShowDistanceAsMeters = 0;  // DSU, flag 0-2
  std::int16_t ChainIntervalTechnique = 1;
  std::int16_t MicroStepsPerStep = 16;  // MSPS
  double StartStopRate = 5.0;           // SSR
  double RampRate = 500.0;              // RR
  double WheelDiameter = 4.0;           // inches
  std::int16_t MotorCurrentMA = 1000;   // set once at start, not by the defaults
  std::string Model;
  std::string LastFileLoaded;
  std::string ComPort;              // "COMn"; only the instance's own parameter file may set it
  std::string ComPortTitle = ": ";  // always ComPort + ": "; leads every window title
  std::string ResourceFileName;
  std::int32_t ReqComPort = 0;  // REQCOMPORT=n; not written
  std::string LogFile;          // LOGFILE; not written
  // SWITCHPOLLMS: the run's wait loop reads the switches at most this often, in ms (0: on every
  // pass, before every move); not written
  std::int32_t SwitchPollMs = 50;
  std::int32_t LogMaxMB = 100;  // LOGMAXMB: the run log's size cap in MiB (at least 1); not written
  bool ShowResourceIds = false;  // DISPLAYRESOURCEID=1, or the View menu; not written
  std::int16_t MMD = 0;          // 3581 opens the protected parameters; not written

  // Shell parameters (the shell block of the files).
  double ShellDiameter = 6.0;  // inches
  double PoleDiameter = 10.59;
  double TapeSpacing = 2.4;
  double TargetRateScale = 10.0;
  std::int16_t TotalLayerCount = 6;
  std::int16_t BurnishLayerCount = 2;
  std::int16_t MainRepeatCount = 12;
  double AScaleAdjustPerLayer = 10.0;        // percent
  double BurnishRateIncreasePercent = 10.0;  // percent
  std::int16_t LayerPattern = 0;
  double MainIntervalScalePercent = 26.2;
  std::int16_t ThirdAxisRepeatCount = 3;
  double ThirdAxisScalePercent = 87.65;
  double ThirdAxisScaleIntervalPercent = 6.23529;
  std::int16_t PoleAdvancePercent = 10;
  double DistScaleFactor = 10.78125;
  double MainRateFirstLine = 387.0;
  double MainRateSecondLine = 327.0;
  double MainRateStandardInterval = 387.0;
  double ThirdAxisRateFirstLine = 238.0;
  double ThirdAxisRateSecondLine = 179.0;
  double ThirdAxisRateCleanup = 100.0;
  // Degrees. No file can give a negative angle (reading clamps to 0-45), and a negative angle is
  // never written, so this default survives every save; the run uses only its cosine.
  double WheelAngle = -25.0;
};

class ConfigHost;
class Dictionaries;

// The program's parameters: the set the files, the command line and the options dialog change,
// whether the shell's values were edited since they were loaded or saved, the command line the
// program was started with and the operator's regional number format. It logs and reports through
// the host it is made with, and takes its texts from (and loads RESOURCEFILE into) the dictionaries
// made for it (dictionaries.h); until they are made its messages are the bare "?id?" and
// RESOURCEFILE loads nothing.
class ParameterStore {
 public:
  explicit ParameterStore(ConfigHost& host);
  ParameterStore(const ParameterStore&) = delete;
  ParameterStore& operator=(const ParameterStore&) = delete;

  ParameterSet values;
  // Set when the options dialog stores a changed value; cleared by loading a file and by saving the
  // shell under a name.
  bool shellModified = false;

  ConfigHost& Host() const { return host_; }
  // The dictionaries made for this store; nullptr before they are (or after they are gone).
  Dictionaries* Texts() const { return texts_; }

  // Machine then shell defaults.
  void LoadDefaults();
  // The numeric machine settings. The fields Main sets itself (MotorCurrentMA, Model, LogFile,
  // ResourceFileName, MMD, ReqComPort, ComPort, ShowResourceIds) and LastFileLoaded are left alone,
  // so that loading a model keeps the port, the language and the current shell.
  void LoadMachineDefaults();
  // Every shell parameter.
  void LoadShellDefaults();

  // The title of the program's own message boxes (checks, refusals): the instance's port and the
  // program's name, "COM5: KOVA3", as its windows are titled; the name alone before a port is
  // known.
  std::string MessageBoxTitle() const;

  // ComPort = port and ComPortTitle = port + ": ".
  void SetComPort(const std::string& port);

  // Applies one KEY=value line. allowComPort admits COMPORT (the instance's own parameter file
  // only). A numeric value that is not a finite number (NaN, infinity, beyond the range of a real)
  // is refused with a log line naming the file's line number when one is given (lineNumber > 0).
  void ApplyParameterLine(std::string_view line, bool allowComPort, long lineNumber = 0);

  // The command line as the program received it: its argv words (without the program name) joined
  // with single blanks.
  void SetCommandLine(const std::vector<std::string>& argvWords);
  const std::string& CommandLine() const { return commandLine_; }
  // Applies every single-blank-separated word of the command line (empty words included), without
  // COMPORT.
  void ParseCommandLine();

  // Empty name: the instance's parameter file (COMPORT honoured; silently nothing when missing).
  // Otherwise a shell, follow-on or model file, which becomes LastFileLoaded (empty again when it
  // cannot be opened).
  void LoadParameterFile(const std::string& name);
  // Writes the blocks (bit 1 machine, bit 2 shell; 0 means both) to the named file, or to the
  // instance's parameter file for an empty name. The file is replaced atomically.
  void SaveParameterFile(const std::string& name, std::int16_t blocks);

  // key + "=" + the value in the files' number format (FormatFileNumber, number_text.h); also
  // logged.
  std::string WriteNumberLine(const std::string& key, double value) const;

  // The decimal point of the operator's regional number format, used by the options dialog's
  // checks and conversions ("." until the windows set it).
  void SetRegionalDecimalPoint(char decimalPoint) { regionalPoint_ = decimalPoint; }
  char RegionalDecimalPoint() const { return regionalPoint_; }
  // The value with the decimals given and the regional decimal point (no digit grouping).
  std::string RegionalFigure(double value, int decimals) const;
  // The digit-group separator of the same format (UTF-8; "," until the windows set it), used where
  // the program shows a large figure to the operator.
  void SetRegionalGroupSeparator(const std::string& separator) { regionalGroups_ = separator; }
  const std::string& RegionalGroupSeparator() const { return regionalGroups_; }
  // The whole text (blanks around it allowed) as a number in the regional format; false when it is
  // not one.
  bool ParseRegionalNumber(std::string_view text, double& value) const;

  // Options dialog checks: true when the check FAILED (after showing "label must be > 0" or
  // "label must be >= 0"). A text that is not a number fails without any conversion.
  bool CheckPositive(const std::string& text, const std::string& label);
  bool CheckNotNegative(const std::string& text, const std::string& label);
  bool CheckPositiveLabelled(const std::string& text, int labelId);
  bool CheckNotNegativeLabelled(const std::string& text, int labelId);

  // Store with change tracking: a value that differs sets shellModified. SetIntegerTracked refuses
  // (returns false, changes nothing) a value outside the 16-bit range.
  void SetRealTracked(double& field, double value);
  bool SetIntegerTracked(std::int16_t& field, std::int64_t value);

 private:
  friend class Dictionaries;  // attaches itself as the store's texts

  // resourceId's text as the dictionaries compose it ("?id?" without dictionaries).
  std::string Compose(int resourceId, const std::string& leader, const std::string& trailer);
  bool CheckFailed(const std::string& text, const std::string& label, int messageId,
                   bool (*passes)(double));

  ConfigHost& host_;
  Dictionaries* texts_ = nullptr;
  std::string commandLine_;
  char regionalPoint_ = '.';
  std::string regionalGroups_ = ",";
};

// The lines of the file at path that set a shell parameter (a key of the shell block, in any of
// its spellings); -1 when the file cannot be read. A shell or follow-on file has at least one; a
// model file, ports.cfg or another program's file has none.
int CountShellParameterLines(const std::string& path);

// A shell or follow-on file read over into (which it changes as loading it into the program's set
// would, LastFileLoaded included), without logging, reports or loading a language: for plans
// worked out ahead of a run. False, into unchanged, when the file cannot be read.
bool ReadShellInto(const std::string& name, ParameterSet& into);
// The instance's parameter file read over into the same way (LastFileLoaded only from its line).
bool ReadParameterFileInto(const std::string& path, ParameterSet& into);
// One KEY=value word applied to into without logging or loading a language (no COMPORT).
void ApplyParameterLineTo(ParameterSet& into, std::string_view line);

inline constexpr std::int16_t kMachineBlock = 1;
inline constexpr std::int16_t kShellBlock = 2;

}  // namespace kova3
