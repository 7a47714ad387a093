// The one error type that crosses the layers of the program. The transport and the controller
// drivers raise it (CorvaneCom::ErrRaise); file and window code raise it for their own failures;
// the window event that started an action catches it and shows the error report.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace kova3 {

// Errors the transport and drivers define for themselves start at this number; a code n is
// raised as n + kErrorBase (so code 7 becomes hexadecimal 80047537, a negative 32-bit number).
inline constexpr std::uint32_t kErrorBase = 0x80047530u;

inline std::int32_t ErrorNumberForCode(int code) {
  return static_cast<std::int32_t>(kErrorBase + static_cast<std::uint32_t>(code));
}

class KovaError : public std::runtime_error {
 public:
  KovaError(std::int32_t number, std::string source, std::string description)
      : std::runtime_error(description),
        number_(number),
        source_(std::move(source)),
        description_(std::move(description)) {}

  std::int32_t number() const { return number_; }
  const std::string& source() const { return source_; }
  const std::string& description() const { return description_; }

 private:
  std::int32_t number_;
  std::string source_;
  std::string description_;
};

}  // namespace kova3
