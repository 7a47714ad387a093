/*
 * Builds the dotted version text from the three numbers the build defines; a build without them
 * stops at the #error.
 */
#include "app/version.h"

#ifndef KOVA3_VERSION_MAJOR
#error "the build defines KOVA3_VERSION_MAJOR, KOVA3_VERSION_MINOR and KOVA3_VERSION_PATCH"
#endif

namespace kova3 {

std::string VersionText() {
  return std::to_string(KOVA3_VERSION_MAJOR) + "." + std::to_string(KOVA3_VERSION_MINOR) + "." +
         std::to_string(KOVA3_VERSION_PATCH);
}

}  // namespace kova3
