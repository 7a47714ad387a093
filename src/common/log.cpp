/*
 * Provides one shared Log that discards every line and error report it is given.
 */
#include "common/log.h"

namespace kova3 {
namespace {

class Silent final : public Log {
 public:
  void Line(const std::string&) override {}
  void ErrorReport(const std::string&, const KovaError&) override {}
};

}  // namespace

Log& SilentLog() {
  static Silent log;
  return log;
}

}  // namespace kova3
