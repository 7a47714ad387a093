// frmRunStatus: shown during a run. Large figures (tape, layer, wrap, elapsed time), the shell
// name, Pause/Restart and Abort/Load New Shell, the units and Auto Return check boxes and the
// "Set % Increase" control of the per-layer increase.
#pragma once

#include <QWidget>
#include <string>

#include "run/run_windows.h"

class QLabel;
class QPushButton;
class QCheckBox;
class QLineEdit;
class QGroupBox;

namespace kova3::ui {

// The controls only: what they show and when is the run engine's (run/run_windows.h); the clicks
// go to the engine's handlers.
class FrmRunStatus : public QWidget {
  Q_OBJECT
 public:
  explicit FrmRunStatus(QWidget* parent = nullptr);

  // The control for the engine's name of it (kForm: the window itself).
  QWidget* Control(RunStatusControl control) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QGroupBox* Frame1_;
  QLineEdit* edtLayerIncreasePercent2_;
  QLabel* Label1_;
  QPushButton* btnSetPercentIncrease_;
  QPushButton* btnAbort_;
  QPushButton* btnPauseOrRestart_;
  QCheckBox* chkShowAsMeters_;
  QCheckBox* chkAutoCloseRun_;
  QLabel* lblElapsedTimeLbl_;
  QLabel* lblElapsedTime_;
  QLabel* lblTapeUnits_;
  QLabel* lblStepTotal_;
  QLabel* lblQueuingLayerLabel_;
  QLabel* lblLayerTotal_;
  QLabel* lblWrapLabel_;
  QLabel* lblWrapValue_;
  QLabel* lblCurrentShellLabel_;
  QLabel* lblShellName_;
};

}  // namespace kova3::ui
