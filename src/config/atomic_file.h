// Files the program rewrites (the parameter file, shell, model and language files) are replaced
// whole: the new contents go to a temporary file in the same folder, are flushed to the disk and
// then renamed over the old name, so a crash or a full disk mid-save leaves the old file intact.
#pragma once

#include <string>
#include <string_view>

namespace kova3 {

// Writes bytes to path atomically. Returns 0, or the errno of the step that failed (the old file,
// if any, is then untouched and no temporary file is left behind).
int WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace kova3
