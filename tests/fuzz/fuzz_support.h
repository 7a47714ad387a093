// What every fuzz target needs: a private data folder, a window system that shows nothing (for the
// instance a target makes), and a few helpers for turning the fuzzer's bytes into files and
// choices.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "common/window_system.h"

namespace kova3::fuzz {

class SilentWindowSystem final : public WindowSystem {
 public:
  bool DispatchPendingMessages(bool) override { return false; }
  MessageBoxResult ShowMessageBox(const std::string&, const std::string&,
                                  MessageBoxButtons) override {
    return MessageBoxResult::kOk;
  }
};

// A temporary folder that is the data directory for the life of the process.
class FuzzWorld {
 public:
  FuzzWorld() {
    char pattern[] = "/tmp/kova3-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    dir_ = pattern;
    ::setenv("KOVA3_DATA_DIR", dir_.c_str(), 1);
  }
  ~FuzzWorld() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FuzzWorld(const FuzzWorld&) = delete;
  FuzzWorld& operator=(const FuzzWorld&) = delete;
  const std::string& Dir() const { return dir_; }
  WindowSystem& Windows() { return windows_; }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  static void Write(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string dir_;
  SilentWindowSystem windows_;
};

// A property that must hold for every input; a failure is a finding.
inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
  }
}

}  // namespace kova3::fuzz
