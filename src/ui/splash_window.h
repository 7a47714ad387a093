// frmSplash: product name, version, logo, company and copyright lines, and the status of the port
// scan, with the Retry/Abort and Exit buttons that control it.
#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QPushButton;
class QFrame;
class QPlainTextEdit;

namespace kova3::ui {

class QtProgram;

class FrmSplash : public QWidget {
  Q_OBJECT
 public:
  // program: the Qt program whose window it is.
  explicit FrmSplash(QtProgram& program, QWidget* parent = nullptr);

  void SetRetryOrAbortCaption(int flag);
  void SetScanningStatusMessage(const std::string& port);
  // The ports a failed scan tried, one per line with its device and reason; empty hides the list.
  void ShowPortsTried(const std::string& text);
  void FormLoad();

  QLabel* lblScanning() const { return lblScanning_; }
  QPlainTextEdit* txtPortsTried() const { return txtPortsTried_; }
  QPushButton* btnRetryOrAbort() const { return btnRetryOrAbort_; }
  QPushButton* btnExit() const { return btnExit_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QtProgram& program_;
  void btnExit_Click();
  void btnRetryOrAbort_Click();
  void RepaintNow();

  QFrame* fraMainFrame_;
  QLabel* picLogo_;
  QLabel* lblProductName_;
  QLabel* lblVersion_;
  QLabel* lblScanning_;
  QPlainTextEdit* txtPortsTried_;
  QLabel* lblCompany_;
  QLabel* lblCopyright_;
  QPushButton* btnRetryOrAbort_;
  QPushButton* btnExit_;
};

// The logo drawn by the program itself: a shell with its wraps of tape.
QPixmap ShellLogo(int size);

}  // namespace kova3::ui
