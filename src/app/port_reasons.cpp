#include "app/port_reasons.h"

#include <cerrno>
#include <cstring>

#include "config/dictionaries.h"
#include "transport/corvane_com.h"

namespace kova3 {

bool IsNoDeviceError(int openError) {
  return openError == ENOENT || openError == ENODEV || openError == ENXIO;
}

std::string PortFailureReason(const Dictionaries& texts, int testResult, int openError) {
  switch (testResult) {
    case kTestFound:
      return texts.ResourceText(935);  // not a known firmware
    case kTestNoAnswer:
    case kTestNoCopyright:
      return texts.ResourceText(934);  // no answer
    default:
      break;
  }
  if (IsNoDeviceError(openError)) return texts.ResourceText(931);
  // Serial devices belong to the dialout group; an operator outside it sees EACCES.
  if (openError == EACCES || openError == EPERM) return texts.ResourceText(932);
  // Another program (or another instance) holds the line exclusively.
  if (openError == EBUSY) return texts.ResourceText(933);
  const char* text = openError != 0 ? ::strerrordesc_np(openError) : nullptr;
  return text != nullptr ? std::string(text) : texts.ResourceText(936);
}

}  // namespace kova3
