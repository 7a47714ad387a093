// The instance as the modules below the application reach it: the one made last and not yet gone
// is the one whose names, log and end they use; each instance keeps its own.
#include "app/instance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/globals.h"

namespace kova3 {
namespace {

struct Exited {
  std::string by;
};

TEST(Instance, TheInstanceMadeLastIsTheOneTheServicesReachUntilItGoes) {
  Instance outer;
  outer.SetExeNameUpper("OUTER");
  std::vector<std::string> outerLog;
  outer.SetLogObserver([&](const std::string& line) { outerLog.push_back(line); });
  outer.SetExitHook([] { throw Exited{"outer"}; });
  EXPECT_EQ(CurrentInstance(), &outer);
  {
    Instance inner;
    inner.SetFilePrefix("C4.");
    std::vector<std::string> innerLog;
    inner.SetLogObserver([&](const std::string& line) { innerLog.push_back(line); });
    inner.SetExitHook([] { throw Exited{"inner"}; });
    EXPECT_EQ(CurrentInstance(), &inner);
    EXPECT_EQ(ExeNameUpper(), "KOVA3") << "a new instance starts with the program's own name";
    EXPECT_EQ(FileError(2, "x").source(), "KOVA3");
    LogLine("to the inner one");
    EXPECT_EQ(innerLog, std::vector<std::string>{"to the inner one"});
    try {
      CallExitProgram();
      ADD_FAILURE() << "the exit hook did not run";
    } catch (const Exited& e) {
      EXPECT_EQ(e.by, "inner");
    }
  }
  EXPECT_EQ(CurrentInstance(), &outer);
  EXPECT_EQ(ExeNameUpper(), "OUTER");
  LogLine("to the outer one");
  EXPECT_EQ(outerLog, std::vector<std::string>{"to the outer one"});
  try {
    CallExitProgram();
    ADD_FAILURE() << "the exit hook did not run";
  } catch (const Exited& e) {
    EXPECT_EQ(e.by, "outer");
  }
}

}  // namespace
}  // namespace kova3
