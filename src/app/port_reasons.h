// Why a port held no usable controller, in the operator's words: the splash window lists each
// port tried with its device and this reason, and a failed reconnect names it.
#pragma once

#include <string>

#include "config/dictionaries.h"

namespace kova3 {

// testResult is PortOpenAndTest's result code (kTestFound for a board that answered with a
// firmware the program does not drive); openError is the system's error number of a port that
// could not be opened (CorvaneCom::LastOpenError).
std::string PortFailureReason(const Dictionaries& texts, int testResult, int openError);

// True when openError means the device is simply not there (nothing plugged in, no such node).
bool IsNoDeviceError(int openError);

}  // namespace kova3
