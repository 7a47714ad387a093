/*
 * Holds the one static table of parameter keys and answers lookups against it. A key arrives
 * already upper-cased; each entry matches it either through its written key, compared with only
 * ASCII letters upper-cased, or through one of its blank-separated upper-case aliases, compared
 * exactly. FindParameterKey scans the table in order, so the table order decides both which entry
 * a spelling reaches and the order in which the blocks are written. ParameterValueText builds on
 * that lookup and formats the field by its stored type.
 */
#include "config/parameter_keys.h"

#include "config/number_text.h"

namespace kova3 {
namespace {

using P = ParameterSet;
// Short names keep each table row on one or two lines; N marks keys that are read but never
// written.
constexpr KeyBlock M = KeyBlock::kMachine;
constexpr KeyBlock S = KeyBlock::kShell;
constexpr KeyBlock N = KeyBlock::kNone;

// Within each block in the order the files have always had; the key column is the spelling
// written (a shell block holds the short forms).
const ParameterKey kKeys[] = {
    // The machine block.
    {"AutoCloseRunWindow", "", &P::AutoCloseRunWindow, KeyKind::kFlag, M, true},
    {"ComPort", "", &P::ComPort, KeyKind::kPort, M, false},
    {"CHAININTERVALTECHNIQUE", "", &P::ChainIntervalTechnique, KeyKind::kTechnique, M, true},
    {"DSU", "", &P::ShowDistanceAsMeters, KeyKind::kFlag, M, true},
    {"LastFileLoaded", "", &P::LastFileLoaded, KeyKind::kName, M, false},
    {"Model", "", &P::Model, KeyKind::kText, M, false},
    {"MSPS", "MICROSTEPSPERSTEP", &P::MicroStepsPerStep, KeyKind::kWhole, M, true},
    {"SSR", "STARTSTOPRATE", &P::StartStopRate, KeyKind::kReal, M, true},
    {"RR", "RAMPRATE", &P::RampRate, KeyKind::kReal, M, true},
    {"ResourceFile", "", &P::ResourceFileName, KeyKind::kLanguage, M, false},
    {"WheelDiameter", "", &P::WheelDiameter, KeyKind::kPositiveReal, M, true},
    {"MotorCurrentMA", "", &P::MotorCurrentMA, KeyKind::kWhole, M, false},
    // The shell block.
    {"ASAPL", "A_SCALE_ADJUST_PER_LAYER", &P::AScaleAdjustPerLayer, KeyKind::kReal, S, true},
    {"BLC", "BURNISHLAYERCOUNT", &P::BurnishLayerCount, KeyKind::kWhole, S, true},
    {"BRIP", "BURNISHRATEINCREASEPERCENT BURNISHSCALEPERCENT", &P::BurnishRateIncreasePercent,
     KeyKind::kReal, S, true},
    {"DSF", "DISTSCALEFACTOR", &P::DistScaleFactor, KeyKind::kReal, S, true},
    {"MISP", "MAININTERVALSCALEPERCENT", &P::MainIntervalScalePercent, KeyKind::kReal, S, true},
    {"MRC", "MAINREPEATCOUNT", &P::MainRepeatCount, KeyKind::kWhole, S, true},
    {"MRFL", "MAINRATEFIRSTLINE", &P::MainRateFirstLine, KeyKind::kReal, S, true},
    {"MRSI", "MAINRATESTANDARDINTERVAL", &P::MainRateStandardInterval, KeyKind::kReal, S, true},
    {"MRSL", "MAINRATESECONDLINE", &P::MainRateSecondLine, KeyKind::kReal, S, true},
    {"PAVP", "POLEADVANCEPERCENT", &P::PoleAdvancePercent, KeyKind::kRounded, S, true},
    {"PD", "POLEDIAMETER REQA_OVER_B", &P::PoleDiameter, KeyKind::kReal, S, true},
    {"SD", "SHELLDIAMETER", &P::ShellDiameter, KeyKind::kReal, S, true},
    {"TARC", "THIRDAXISREPEATCOUNT", &P::ThirdAxisRepeatCount, KeyKind::kRounded, S, true},
    {"TARFL", "THIRDAXISRATEFIRSTLINE", &P::ThirdAxisRateFirstLine, KeyKind::kReal, S, true},
    {"TASIP", "THIRDAXISSCALEINTERVALPERCENT", &P::ThirdAxisScaleIntervalPercent, KeyKind::kReal, S,
     true},
    {"TARSL", "THIRDAXISRATESECONDLINE", &P::ThirdAxisRateSecondLine, KeyKind::kReal, S, true},
    {"TASP", "THIRDAXISSCALEPERCENT", &P::ThirdAxisScalePercent, KeyKind::kReal, S, true},
    {"TLC", "TOTALLAYERCOUNT", &P::TotalLayerCount, KeyKind::kWhole, S, true},
    {"TRI", "THIRDAXISRATECLEANUP THIRDRATEINTERVAL", &P::ThirdAxisRateCleanup, KeyKind::kReal, S,
     true},
    {"TRS", "TARGETRATESCALE", &P::TargetRateScale, KeyKind::kReal, S, true},
    {"TS", "TAPESPACING C_OVER_B", &P::TapeSpacing, KeyKind::kReal, S, true},
    {"WA", "WHEELANGLE", &P::WheelAngle, KeyKind::kAngle, S, true},
    {"LayerPattern", "", &P::LayerPattern, KeyKind::kWhole, S, true},
    // Read only: the instance's own settings, from its command line or parameter file.
    {"MMD", "", &P::MMD, KeyKind::kWhole, N, false},
    {"REQCOMPORT", "", &P::ReqComPort, KeyKind::kRequestedPort, N, false},
    {"LOGFILE", "", &P::LogFile, KeyKind::kText, N, false},
    {"SWITCHPOLLMS", "", &P::SwitchPollMs, KeyKind::kPollMs, N, false},
    {"LOGMAXMB", "", &P::LogMaxMB, KeyKind::kLogCap, N, false},
    {"DISPLAYRESOURCEID", "", &P::ShowResourceIds, KeyKind::kSwitch, N, false},
};

// Whether the written spelling (ASCII) is upperKey once upper-cased.
bool SameKey(std::string_view written, std::string_view upperKey) {
  // A length mismatch fails at once, so "DSUX" never matches "DSU" by its prefix.
  if (written.size() != upperKey.size()) return false;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    // Only the written side is upper-cased, and only a-z, because the caller has already
    // upper-cased upperKey in full.
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upperKey[i]) return false;
  }
  return true;
}

// Aliases are already upper case in the table, so they are compared without any case folding.
bool NamesKey(const ParameterKey& entry, std::string_view upperKey) {
  if (SameKey(entry.key, upperKey)) return true;
  std::string_view aliases(entry.aliases);
  // An entry with "" as aliases skips this loop. "PD" reached through "REQA_OVER_B" is the second
  // word, found after one remove_prefix.
  while (!aliases.empty()) {
    const auto blank = aliases.find(' ');
    if (aliases.substr(0, blank) == upperKey) return true;
    // With no blank left, substr(0, npos) has just compared the last alias, so the scan stops
    // here.
    if (blank == std::string_view::npos) break;
    aliases.remove_prefix(blank + 1);
  }
  return false;
}

}  // namespace

// The span views the static array, so it stays valid for the program's whole run.
std::span<const ParameterKey> ParameterKeys() {
  return kKeys;
}

// A linear scan; the first entry in table order that names upperKey wins. An unknown key gives
// nullptr, which callers take as a line to ignore.
const ParameterKey* FindParameterKey(std::string_view upperKey) {
  for (const ParameterKey& entry : kKeys) {
    if (NamesKey(entry, upperKey)) return &entry;
  }
  return nullptr;
}

// Every kind not listed here counts as numeric. A new text kind must be added to this list, or its
// value loses its blanks and is refused when it spells NaN.
bool IsNumericKind(KeyKind kind) {
  switch (kind) {
    case KeyKind::kText:
    case KeyKind::kName:
    case KeyKind::kPort:
    case KeyKind::kLanguage:
      return false;
    default:
      return true;
  }
}

std::string ParameterValueText(const ParameterSet& p, std::string_view upperKey) {
  const ParameterKey* entry = FindParameterKey(upperKey);
  if (entry == nullptr) return "?";
  // A double field such as WheelDiameter goes through FormatGeneralNumber with up to 15
  // significant digits. An int16 or int32 field goes through std::to_string, so MicroStepsPerStep
  // 16 gives "16".
  if (const auto* real = std::get_if<double ParameterSet::*>(&entry->field)) {
    return FormatGeneralNumber(p.**real);
  }
  if (const auto* whole = std::get_if<std::int16_t ParameterSet::*>(&entry->field)) {
    return std::to_string(p.**whole);
  }
  if (const auto* whole = std::get_if<std::int32_t ParameterSet::*>(&entry->field)) {
    return std::to_string(p.**whole);
  }
  // bool and string fields reach this line: ShowResourceIds, Model and ComPort all give "?".
  return "?";
}

}  // namespace kova3
