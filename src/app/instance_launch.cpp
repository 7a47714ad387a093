#include "app/instance_launch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "common/paths.h"
#include "common/text_encoding.h"

extern char** environ;

namespace kova3 {
namespace {

// The key of a KEY=value word as the parameter store folds it: blanks trimmed, upper case.
std::string FoldedKey(const std::string& word) {
  const std::size_t eq = word.find('=');
  std::string key = word.substr(0, eq);
  std::size_t b = 0, e = key.size();
  while (b < e && std::isspace(static_cast<unsigned char>(key[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(key[e - 1]))) --e;
  return AsciiUpper(key.substr(b, e - b));
}

}  // namespace

std::vector<std::string> InstanceArguments(int port, const std::vector<std::string>& ownWords) {
  std::vector<std::string> args;
  args.push_back("REQCOMPORT=" + std::to_string(port));
  for (const std::string& w : ownWords) {
    if (w.find('=') != std::string::npos && FoldedKey(w) == "REQCOMPORT") continue;
    args.push_back(w);
  }
  return args;
}

std::string ExecutablePath() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string ExecutableName(const std::string& executablePath) {
  std::string name = FileNamePart(executablePath);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

int StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                         std::string* error) {
  // The child must outlive us and must not become a zombie of ours: ignoring SIGCHLD lets the
  // system reap it should it end while we still run.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, nullptr);

  std::vector<char*> argv;
  std::vector<std::string> all;
  all.reserve(arguments.size() + 1);
  all.push_back(program);
  all.insert(all.end(), arguments.begin(), arguments.end());
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A process group of its own, so that a Ctrl+C meant for the launching terminal reaches each
  // instance by its own handler rather than all of them at once through ours.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (error != nullptr) *error = std::strerror(rc);
    return -rc;
  }
  return static_cast<int>(pid);
}

}  // namespace kova3
