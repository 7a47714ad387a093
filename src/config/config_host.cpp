/*
 * Keeps one process-wide pointer to an installed ConfigHost. Host returns it, or a built-in
 * default that logs nothing, names "KOVA3.cfg" as the parameter file and exits on EndProgram.
 */
#include "config/config_host.h"

#include <cstdio>
#include <cstdlib>

namespace kova3 {
namespace {

class DefaultHost final : public ConfigHost {
 public:
  Log& EventLog() override { return SilentLog(); }
  std::string ProgramName() override { return "KOVA3"; }
  std::string ParameterFilePath() override { return "KOVA3.cfg"; }
  void EndProgram() override {
    std::fflush(nullptr);
    std::exit(0);
  }
};

ConfigHost* installed = nullptr;

}  // namespace

ConfigHost& Host() {
  static DefaultHost fallback;
  return installed != nullptr ? *installed : fallback;
}

void InstallConfigHost(ConfigHost* host) {
  // The pointer is not owned; passing nullptr returns Host to the default.
  installed = host;
}

}  // namespace kova3
