// The wording of the error report the program shows when an operation fails (Instance::ErrorReport
// shows it in a message box).
#pragma once

#include <string>

#include "common/error.h"
#include "config/dictionaries.h"

namespace kova3 {

// title, "Error" number (decimal), "...Hex error code =" number (upper-case hexadecimal),
// "...Source =" source, "...Description =" description, each on its own line, labels from the
// dictionary.
std::string ErrorReportText(Dictionaries& texts, const std::string& title, const KovaError& error);

}  // namespace kova3
