// Every key of the parameter, shell, follow-on and model files once: its spellings, the field of
// the parameter set it fills, how a value is read into that field, and the block of the files it
// is written in. Reading a line, writing the blocks, loading the defaults and naming a value in a
// message all go through this one table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "config/parameter_set.h"

namespace kova3 {

// How the value of a line becomes the field's value.
enum class KeyKind {
  kReal,           // the number as read
  kWhole,          // floored through the 16-bit window: 0 outside -32767..32767
  kRounded,        // nearest whole number, halves to even; beyond 16 bits the field keeps its value
  kFlag,           // 0-2: a negative value means 1, anything above 2 means 2
  kTechnique,      // 0-2; anything else means 1
  kPositiveReal,   // a number above 0, else the field's default
  kAngle,          // degrees, held to 0-45
  kPollMs,         // whole milliseconds, held to 0-1000
  kLogCap,         // whole MiB, at least 1: no value turns the cap off
  kSwitch,         // on for 1 only
  kText,           // a name with every blank taken out
  kName,           // a name as it stands, blanks inside kept (a file name)
  kPort,           // the port; honoured in the instance's own parameter file only
  kRequestedPort,  // the port number n the instance was asked for: the port becomes "COMn"
  kLanguage,       // a language file: loading it fills the selected-language dictionary
};

// Which block of the files holds the key; kNone keys are read and never written.
enum class KeyBlock { kNone, kMachine, kShell };

using ParameterField =
    std::variant<double ParameterSet::*, std::int16_t ParameterSet::*, std::int32_t ParameterSet::*,
                 bool ParameterSet::*, std::string ParameterSet::*>;

struct ParameterKey {
  // As the files write it ("AutoCloseRunWindow"); read in any case.
  const char* key;
  // Further spellings read for the same field, upper case, separated by blanks; "" for none.
  const char* aliases;
  ParameterField field;
  KeyKind kind;
  KeyBlock block;
  // Whether LoadMachineDefaults / LoadShellDefaults give the field its default again (the value a
  // fresh ParameterSet holds). The port, the model, the language, the current shell and the motor
  // current belong to the instance, not to a model, and keep theirs.
  bool reset_by_defaults;
};

// The table, in the order the blocks are written.
std::span<const ParameterKey> ParameterKeys();

// The entry whose key or alias is upperKey (already upper-cased); nullptr for an unknown key.
const ParameterKey* FindParameterKey(std::string_view upperKey);

// Whether a value of this kind is a number (blanks inside it are removed and it must be finite).
bool IsNumericKind(KeyKind kind);

// The value of a numeric field as a message names it: a real in the general number format, a
// whole number in decimal; "?" for a key that is unknown or not a number.
std::string ParameterValueText(const ParameterSet& p, std::string_view upperKey);

}  // namespace kova3
