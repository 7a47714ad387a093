// The Qt program's life beside its instance: while it lives the instance's start-up windows and
// the windows' instance are each other's; its end destroys the windows and leaves the instance
// nothing that points into it.
#include "ui/qt_program.h"

#include <gtest/gtest.h>

#include <QPointer>

#include "app/instance.h"
#include "app/program_windows.h"
#include "common/window_system.h"
#include "ui/main_window.h"
#include "ui/qt_window_system.h"
#include "ui/splash_window.h"

namespace kova3 {
namespace {

TEST(QtProgram, ItsEndDestroysTheWindowsAndGivesTheInstanceBackItsHeadlessWindows) {
  Instance instance;
  QPointer<QWidget> splash;
  {
    ui::QtProgram program(instance);
    EXPECT_EQ(&program.TheInstance(), &instance);
    EXPECT_EQ(&instance.WindowSys(), static_cast<WindowSystem*>(&program.WindowSystem()));
    EXPECT_EQ(dynamic_cast<HeadlessProgramWindows*>(&instance.ProgramUi()), nullptr);
    instance.ProgramUi().ShowSplash();
    splash = &program.Splash();
    EXPECT_TRUE(splash->isVisible());
  }
  EXPECT_TRUE(splash.isNull()) << "the splash outlived its program";
  EXPECT_NE(dynamic_cast<HeadlessProgramWindows*>(&instance.ProgramUi()), nullptr);
  EXPECT_NE(dynamic_cast<HeadlessWindowSystem*>(&instance.WindowSys()), nullptr);
}

// Nothing of a program is the process's: two in one process each show their own windows for their
// own instance, and the run session of one drives only its program's windows.
TEST(QtProgram, TwoProgramsInOneProcessKeepTheirWindowsApart) {
  Instance first;
  Instance second;
  ui::QtProgram one(first);
  ui::QtProgram other(second);
  EXPECT_EQ(&first.WindowSys(), static_cast<WindowSystem*>(&one.WindowSystem()));
  EXPECT_EQ(&second.WindowSys(), static_cast<WindowSystem*>(&other.WindowSystem()));

  first.ProgramUi().ShowSplash();
  EXPECT_TRUE(one.Splash().isVisible());
  EXPECT_FALSE(other.SplashExists()) << "the first instance's splash opened in the other program";

  first.Run().ui.MainWindow().Show();
  EXPECT_TRUE(one.MainWindowExists() && one.MainWindow().isVisible());
  EXPECT_FALSE(other.MainWindowExists());
  first.Run().ui.MainWindow().Hide();
}

}  // namespace
}  // namespace kova3
