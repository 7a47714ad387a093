// The standard file dialog as the shell dialogs open it: the files a request hides are not listed,
// the others matching the filter are, and the extra places are offered beside the start folder.
#include "ui/file_dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace kova3::ui {
namespace {

namespace fs = std::filesystem;

// The names the open dialog lists in its folder, once its file list has been read.
std::set<std::string> ListedNames(QFileDialog* dialog, const std::string& mustAppear) {
  std::set<std::string> names;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000) {
    names.clear();
    for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
      if (view->objectName() != "listView") continue;
      QAbstractItemModel* model = view->model();
      const QModelIndex root = view->rootIndex();
      for (int row = 0; row < model->rowCount(root); ++row) {
        names.insert(model->index(row, 0, root).data().toString().toStdString());
      }
    }
    if (names.count(mustAppear) != 0) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return names;
}

TEST(StandardFileDialog, HidesTheFilesARequestHidesAndOffersItsPlaces) {
  const fs::path dir = fs::temp_directory_path() / ("kova3-dialog-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  for (const char* name : {"Shell6in.cfg", "ports.cfg", "C5.KOVA3.cfg", "Next.fin", "notes.txt"}) {
    std::ofstream(dir / name) << "SD=6\n";
  }
  FileDialogRequest r;
  r.title = "COM5: Open";
  r.filterText = "KOVA3 Files (*.cfg, *.fin)";
  r.filterPattern = "*.cfg;*.fin";
  r.startFolder = dir.string();
  r.mustExist = true;
  r.hide = [](const std::string& name) { return name == "ports.cfg" || name == "C5.KOVA3.cfg"; };
  r.places = {"/tmp"};
  std::set<std::string> listed;
  QList<QUrl> sidebar;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    listed = ListedNames(dialog, "Shell6in.cfg");
    sidebar = dialog->sidebarUrls();
    dialog->reject();
  });
  EXPECT_EQ(StandardFilePicker()(nullptr, r), std::nullopt);
  EXPECT_EQ(listed, (std::set<std::string>{"sub", "Shell6in.cfg", "Next.fin"}));
  EXPECT_TRUE(sidebar.contains(QUrl::fromLocalFile("/tmp")));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kova3::ui
