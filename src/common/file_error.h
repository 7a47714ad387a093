// File errors as the operator sees them. Every failed file operation that reaches an error report
// or a raised error carries the runtime's file-error number (53 file not found, 76 path not found,
// 70 permission denied, 61 disk full, ...), taken from the system's errno through one table, and
// the system's own text as its description, so that the reports of the parameter file, the
// language files, the logs and the instance launch all number the same fault the same way.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace kova3 {

// The runtime number of a file error. A missing file and a missing folder share one errno; with
// the path of the failed operation a missing folder on the way reads as 76 (path not found), a
// missing file itself as 53 (file not found). Unlisted errno values give 75 (path/file access
// error).
int FileErrorNumber(int errnoValue, std::string_view path = {});

// The system's text of errno, in English whatever the locale; "Error n" for an unknown value.
std::string SystemErrorText(int errnoValue);

// The error of a failed file operation on path as the report shows it: that number, source (the
// program's name) and the system's text.
KovaError FileError(const std::string& source, int errnoValue, std::string_view path = {});

}  // namespace kova3
