// What the modules below the application need to tell the operator and the event log: one line of
// the event log, and the error report a failed operation raises. The application implements it
// (the transport's event log and its message boxes) and hands it to the parts that log.
#pragma once

#include <string>

#include "common/error.h"

namespace kova3 {

class Log {
 public:
  virtual ~Log() = default;

  // One time-stamped line of the event log; it reads "--->" + text there.
  virtual void Line(const std::string& text) = 0;

  // The error report: a message box titled title with the error's number (decimal and
  // hexadecimal), its source and its description.
  virtual void ErrorReport(const std::string& title, const KovaError& error) = 0;
};

// A log that keeps nothing and shows nothing: for code that runs before the program has a log, and
// for tests that do not look at it.
Log& SilentLog();

}  // namespace kova3
