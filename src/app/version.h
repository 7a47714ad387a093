// The program's version, as the build gives it.
#pragma once

#include <string>

namespace kova3 {

// "3.9.0"
std::string VersionText();

}  // namespace kova3
