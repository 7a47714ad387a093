// Looking for lines in a log a test has collected, one text a line.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace kova3::testing {

inline bool HasLine(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The lines from the first one equal to first, n of them (fewer where the log ends; none when no
// line is equal to first).
inline std::vector<std::string> LinesFrom(const std::vector<std::string>& log,
                                          const std::string& first, std::size_t n) {
  auto it = std::find(log.begin(), log.end(), first);
  std::vector<std::string> out;
  for (; it != log.end() && out.size() < n; ++it) out.push_back(*it);
  return out;
}

}  // namespace kova3::testing
