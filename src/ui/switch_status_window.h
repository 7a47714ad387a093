// frmSwitchStatus: holds the program until every closed operator switch has been opened. Each
// switch has a label: light red with its name while closed, light green and empty once open. The
// run engine decides what the labels show (run/run_windows.h); this window carries it out.
#pragma once

#include <QWidget>

#include "run/run_windows.h"

class QLabel;
class QPushButton;
class QGroupBox;

namespace kova3::ui {

class QtProgram;

class FrmSwitchStatus : public QWidget {
  Q_OBJECT
 public:
  // program: the Qt program whose window it is.
  explicit FrmSwitchStatus(QtProgram& program, QWidget* parent = nullptr);

  QWidget* Control(SwitchStatusControl control) const;
  void SetBackColour(SwitchStatusControl control, RgbColour colour);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QtProgram& program_;
  void FitMinimumSize();

  QGroupBox* frmOpenSwitches_;
  QPushButton* CancelButton_;
  QLabel* lblStop_;
  QLabel* lblPause_;
  QLabel* lblBurnish_;
  QLabel* lblStart_;
  QLabel* lblAbort_;
  QLabel* lblSwitchesClosedLabel_;
};

}  // namespace kova3::ui
