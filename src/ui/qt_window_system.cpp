/*
 * Carries out the core's event pumping and message boxes with Qt. Once RequestQuit has been
 * called, DispatchPendingMessages handles no more events and reports true, so a pumping loop in
 * the core can stop.
 */
#include "ui/qt_window_system.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "ui/captions.h"

namespace kova3::ui {

bool QtWindowSystem::DispatchPendingMessages(bool fAll) {
  // Once a quit has been asked for, nothing more is handled and the caller is told at once.
  if (quitRequested_) return true;
  if (fAll) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  } else {
    // Qt cannot take exactly one event; a zero time budget is the closest: what is queued now.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 0);
  }
  // A signal handled during the processing above sets the flag, so the same call can already
  // report true.
  return quitRequested_;
}

MessageBoxResult QtWindowSystem::ShowMessageBox(const std::string& title, const std::string& text,
                                                MessageBoxButtons buttons) {
  // The box is parented to the active window so it stays in front of it; with no window active it
  // is a top-level box.
  QMessageBox box(QApplication::activeWindow());
  box.setObjectName("messageBox");
  box.setWindowTitle(Q(title));
  box.setText(Q(text));
  box.setTextFormat(Qt::PlainText);
  switch (buttons) {
    case MessageBoxButtons::kOk:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageBoxButtons::kOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MessageBoxButtons::kAbortRetryIgnore:
      box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
      break;
    case MessageBoxButtons::kSaveDiscardCancel:
      box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Save);
      break;
  }
  // exec blocks in its own event loop until a button or the close box ends it.
  switch (box.exec()) {
    case QMessageBox::Ok:
      return MessageBoxResult::kOk;
    case QMessageBox::Cancel:
      return MessageBoxResult::kCancel;
    case QMessageBox::Abort:
      return MessageBoxResult::kAbort;
    case QMessageBox::Retry:
      return MessageBoxResult::kRetry;
    case QMessageBox::Ignore:
      return MessageBoxResult::kIgnore;
    case QMessageBox::Save:
      return MessageBoxResult::kSave;
    case QMessageBox::Discard:
      return MessageBoxResult::kDiscard;
    default:
      // Closed by its close box: the answer of the Escape button.
      return buttons == MessageBoxButtons::kOk ? MessageBoxResult::kOk : MessageBoxResult::kCancel;
  }
}

}  // namespace kova3::ui
