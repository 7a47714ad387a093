// kova3: the operator program. Starts Qt, creates the instance, installs its windows, and runs its
// Main; the program then lives in the event loop until the main window is closed or ExitProgram
// ends it.
#include <QApplication>
#include <QLocale>
#include <iostream>
#include <string>
#include <vector>

#include "app/instance.h"
#include "app/instance_launch.h"
#include "app/program_options.h"
#include "app/shipped_files.h"
#include "app/version.h"
#include "config/parameter_set.h"
#include "ui/qt_program.h"

int main(int argc, char** argv) {
  // The words are taken before Qt sees them: the KEY=value words are ours.
  std::vector<std::string> words(argv + 1, argv + argc);
  std::string exe = kova3::ExecutablePath();
  if (exe.empty()) exe = argv[0];
  // --help, --version and --plan answer without a display, a port or a file of the data
  // directory.
  const std::string name = kova3::ExecutableName(exe);
  const kova3::ProgramFacts facts{name, kova3::VersionText(), kova3::ShippedFolder(exe),
                                  kova3::DataDirectoryDescription(name)};
  if (const auto code = kova3::HandleProgramOptions(words, facts, std::cout, std::cerr)) {
    return *code;
  }
  QApplication app(argc, argv);
  // The program ends when the main window is unloaded, not when the splash is hidden.
  QApplication::setQuitOnLastWindowClosed(false);
  kova3::Instance instance;
  // The options dialog reads and shows numbers in the operator's regional format.
  const QString point = QLocale::system().decimalPoint();
  if (point.size() == 1 && point.front().unicode() < 0x80) {
    instance.Store().SetRegionalDecimalPoint(static_cast<char>(point.front().unicode()));
    // The run window's tape figure groups its digits as the system does; should the system give
    // no separator, or the decimal point itself, one that cannot be taken for the point is used.
    const QString groups = QLocale::system().groupSeparator();
    if (!groups.isEmpty() && groups != point) {
      instance.Store().SetRegionalGroupSeparator(groups.toStdString());
    } else if (point != ",") {
      instance.Store().SetRegionalGroupSeparator(",");
    } else {
      instance.Store().SetRegionalGroupSeparator(".");
    }
  }
  kova3::ui::QtProgram program(instance);
  kova3::ui::InstallSignalHandlers(program);
  instance.Main(exe, words);
  const int rc = QApplication::exec();
  instance.SetMachine(nullptr);
  instance.SetTransport(nullptr);  // closes the port, then the log
  return rc;                       // the windows go with the program, while Qt is still up
}
