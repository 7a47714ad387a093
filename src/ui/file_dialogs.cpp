/*
 * Shows Qt's file dialog for a FileDialogRequest and returns the chosen path, or nothing when the
 * user cancels. StandardFilePicker hands out that function as the program's FilePicker. A
 * request's hide callback filters file names through a proxy model, and extra places are added to
 * the sidebar; either one switches from the platform dialog to Qt's own. WithDefaultSuffix appends
 * a suffix to a path whose last name has no dot.
 */
#include "ui/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QUrl>

#include "ui/captions.h"

namespace kova3::ui {
namespace {

// Leaves out the files a request hides; folders always stay.
class HidingProxy final : public QSortFilterProxyModel {
 public:
  HidingProxy(std::function<bool(const std::string&)> hide, QObject* parent)
      : QSortFilterProxyModel(parent), hide_(std::move(hide)) {}

 protected:
  // Without a QFileSystemModel source every row passes. Folders are always kept so the user can
  // still move through them.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (files == nullptr) return true;
    const QModelIndex index = files->index(row, 0, parent);
    return files->isDir(index) || !hide_(S(files->fileName(index)));
  }

 private:
  std::function<bool(const std::string&)> hide_;
};

std::optional<std::string> StandardPicker(QWidget* owner, const FileDialogRequest& r) {
  QFileDialog dialog(owner, Q(r.title), Q(r.startFolder));
  dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(r.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // Qt reads patterns from the parentheses of a filter and wants them blank-separated; the
  // description keeps the dictionary's text.
  QString patterns = Q(r.filterPattern);
  // For example "*.txt;*.csv" becomes "*.txt *.csv", giving a filter such as "Text (*.txt *.csv)".
  patterns.replace(';', ' ');
  dialog.setNameFilter(Q(r.filterText) + " (" + patterns + ")");
  if (!r.defaultSuffix.empty()) dialog.setDefaultSuffix(Q(r.defaultSuffix));
  // QFileDialog asks before overwriting by default, so only turning that off needs an option.
  if (!r.promptOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!r.proposedName.empty()) dialog.selectFile(Q(r.proposedName));
  if (r.hide || !r.places.empty()) {
    // The platform's own dialog takes no filter model; Qt's dialog does.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The dialog is the proxy's parent, so the proxy is deleted with the dialog.
    if (r.hide) dialog.setProxyModel(new HidingProxy(r.hide, &dialog));
    if (!r.places.empty()) {
      // Starts from the dialog's current sidebar, so the requested places come after the default
      // ones.
      QList<QUrl> urls = dialog.sidebarUrls();
      for (const std::string& place : r.places) urls << QUrl::fromLocalFile(Q(place));
      dialog.setSidebarUrls(urls);
    }
  }
  // A cancel, or an acceptance with nothing selected, gives nullopt; when several files are
  // selected only the first is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return S(dialog.selectedFiles().front());
}

}  // namespace

const FilePicker& StandardFilePicker() {
  // A function-local static is built once, on the first call, and every call returns the same
  // reference.
  static const FilePicker standard = StandardPicker;
  return standard;
}

std::string WithDefaultSuffix(const std::string& path, const std::string& suffix) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the part after the last slash is checked, so a dot in a folder name does not count:
  // "/a.b/run" with "txt" gives "/a.b/run.txt", while "run.old" stays as it is.
  if (suffix.empty() || name.find('.') != std::string::npos) return path;
  return path + "." + suffix;
}

}  // namespace kova3::ui
