/*
 * Works out the figures of a full run from parameters alone and prints them as one JSON object,
 * with no board, port or window involved. RunPlanCommand sorts its words into at most one shell
 * path and KEY=value words, builds the parameter set in start-up order, and walks the plan with
 * WalkAndCheckRun. Once the walk is accepted, it adds the stop sequence to the summary and formats
 * the figures with JsonNumber and JsonString. Two local helpers find the data directory without
 * creating it and name why a shell file cannot be read, so that such a file gives exit 2 with one
 * line on err.
 */
#include "app/plan_command.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/folders.h"
#include "common/text_encoding.h"
#include "config/parameter_set.h"
#include "run/plan_check.h"
#include "run/plan_summary.h"

namespace kova3 {

namespace {

// The data directory as start-up finds it, without creating it.
std::string DataDirectoryPath(const std::string& exeUpper) {
  // A set but empty KOVA3_DATA_DIR counts as unset.
  const char* overridden = std::getenv("KOVA3_DATA_DIR");
  if (overridden != nullptr && *overridden != '\0') return overridden;
  const std::string base = SpecialFolderPath(46, 0);
  // An empty result makes RunPlanCommand skip the previously used parameters, so the plan starts
  // from defaults.
  return base.empty() ? std::string() : base + "/" + exeUpper;
}

// Why a file cannot be read, or empty when it can.
std::string Unreadable(const std::string& path) {
  std::error_code ec;
  // Errors of the check land in ec and are treated as "not a directory"; a directory is reported
  // as EISDIR before any open is tried.
  if (std::filesystem::is_directory(path, ec)) return std::strerror(EISDIR);
  std::ifstream in(path, std::ios::binary);
  // When the failed open left errno at 0, the text of ENOENT is given instead.
  if (!in) return std::strerror(errno != 0 ? errno : ENOENT);
  return {};
}

}  // namespace

std::string JsonNumber(double v) {
  // JSON has no literal for NaN or infinity.
  if (!std::isfinite(v)) return "null";
  char text[64];
  // Fifteen significant digits keep sums short: 0.1+0.2 prints "0.3", and 1e20 prints "1e+20"; 64
  // bytes always hold the result.
  const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 15);
  return std::string(text, result.ptr);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

int RunPlanCommand(const std::string& exeName, const std::vector<std::string>& args,
                   std::ostream& out, std::ostream& err) {
  const std::string prefix = exeName + " --plan: ";
  std::string shell;
  std::vector<std::string> words;
  // A word with '=' is a parameter word, the first other non-empty word is the shell file, and any
  // further such word ends the command with 2; empty words are skipped.
  for (const std::string& arg : args) {
    if (arg.find('=') != std::string::npos) {
      words.push_back(arg);
    } else if (shell.empty() && !arg.empty()) {
      shell = arg;
    } else if (!arg.empty()) {
      err << prefix << "one shell file only, and then KEY=value words: " << arg << "\n";
      return 2;
    }
  }

  // As at start-up: a first pass of the words decides which instance's parameters are the
  // previously used ones; defaults, those parameters, then (here) the shell, then the words.
  ParameterSet first;
  // This pass only yields ReqComPort: REQCOMPORT=5 gives the prefix "C5.", so the file read is
  // C5.KOVA3.cfg for exeName "kova3".
  for (const std::string& w : words) ApplyParameterLineTo(first, w);
  const std::string exeUpper = AsciiUpper(exeName);
  const std::string instancePrefix =
      first.ReqComPort != 0 ? "C" + std::to_string(first.ReqComPort) + "." : std::string();
  ParameterSet p;
  if (const std::string dir = DataDirectoryPath(exeUpper); !dir.empty()) {
    ReadParameterFileInto(dir + "/" + instancePrefix + exeUpper + ".cfg", p);
  }
  if (!shell.empty()) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(shell, ec);
    // The full path is what the error line and ReadShellInto get; if it cannot be made absolute,
    // the path stays as given.
    if (!ec) shell = absolute.lexically_normal().string();
    if (const std::string why = Unreadable(shell); !why.empty()) {
      err << prefix << "cannot read " << shell << ": " << why << "\n";
      return 2;
    }
    ReadShellInto(shell, p);
  }
  // Applied again last, so the words win over both the parameter file and the shell.
  for (const std::string& w : words) ApplyParameterLineTo(p, w);

  PlanSummary summary;
  const PlanCheckResult check = WalkAndCheckRun(p, false, &summary);
  if (!check.refusal.empty()) {
    err << prefix << "the run would be refused: " << check.refusal << "\n";
    return 2;
  }
  // The stop sequence is counted only after a plan that is not refused, from the walk's lastFast
  // and constants.
  summary.AddStopSequence(check.lastFast, check.constants);

  std::string wraps = "[";
  // The wraps per layer {1,1} become "[1,1]", and "layers" is the count of those entries.
  for (std::size_t i = 0; i < summary.wrapsPerLayer.size(); ++i) {
    if (i != 0) wraps += ",";
    wraps += std::to_string(summary.wrapsPerLayer[i]);
  }
  wraps += "]";
  out << "{\"moves\":" << summary.moves << ",\"layers\":" << summary.wrapsPerLayer.size()
      << ",\"wraps\":" << wraps << ",\"tape_feet\":" << JsonNumber(summary.TapeFeet())
      << ",\"motion_seconds\":" << JsonNumber(summary.motionSeconds) << ",\"follow_on\":"
      << (check.followOn.empty() ? std::string("null") : JsonString(check.followOn)) << "}\n";
  return 0;
}

}  // namespace kova3
