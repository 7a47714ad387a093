// Takes the pictures of the README: the main window, the run status window during a run and the
// shell options dialog with the protected frame open, against the simulated board. Run it under a
// display (xvfb-run) so that the pictures show the real window decorations and fonts:
//   xvfb-run -a build/bin/ui_screenshots docs
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/instance.h"
#include "config/parameter_set.h"
#include "sim/sim_board.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui/qt_program.h"
#include "ui/run_status_window.h"
#include "ui/windows.h"

namespace {

bool Save(QWidget& w, const std::string& path) {
  QCoreApplication::processEvents();
  const bool ok = w.grab().save(QString::fromStdString(path));
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const std::string out = argc > 1 ? argv[1] : "docs";
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kova3-shots-" + std::to_string(getpid()));
  fs::create_directories(dir);
  setenv("KOVA3_DATA_DIR", dir.c_str(), 1);
  kova3::sim::SimOptions options;
  options.linkPath = (dir / "com5").string();
  options.speedFactor = 5;
  kova3::sim::SimBoard board(options);
  board.Start();
  std::ofstream(dir / "ports.cfg", std::ios::binary) << "COM5=" << options.linkPath << "\r\n";
  std::ofstream(dir / "Bowl 6in.cfg", std::ios::binary) << "SD=6\r\nTLC=6\r\nMRC=12\r\n";

  kova3::Instance instance;
  auto program = std::make_unique<kova3::ui::QtProgram>(instance);
  program->SetProcessEnder([](int) {});
  instance.Main("/usr/bin/kova3", {"REQCOMPORT=5", "MODEL=Demo", "MMD=3581"});
  instance.Store().LoadParameterFile((dir / "Bowl 6in.cfg").string());
  kova3::ui::FrmMain& main = program->MainWindow();
  main.RefreshLabels();
  main.move(40, 40);
  bool ok = Save(main, out + "/main-window.png");

  kova3::ui::FrmOptions& optionsDialog = program->OptionsDialog();
  optionsDialog.IntializeData();
  optionsDialog.show();
  ok = Save(optionsDialog, out + "/options-dialog.png") && ok;
  optionsDialog.hide();

  // The run window in the second layer; then the run is aborted.
  bool shot = false;
  QTimer camera;
  QObject::connect(&camera, &QTimer::timeout, [&] {
    kova3::ui::FrmRunStatus& rs = program->RunStatus();
    if (shot || !rs.isVisible() || board.Report().moves.size() < 60) return;
    shot = true;
    ok = Save(rs, out + "/run-status.png") && ok;
    rs.findChild<QAbstractButton*>("btnAbort")->click();
  });
  camera.start(20);
  main.findChild<QAbstractButton*>("btnFullRun")->click();
  camera.stop();
  ok = shot && ok;

  instance.SetMachine(nullptr);
  instance.SetTransport(nullptr);
  program.reset();
  board.Stop();
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
