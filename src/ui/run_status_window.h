// frmRunStatus: shown during a run. The run's state in a coloured banner, large figures (tape,
// layer, wrap, time running), the shell name, the progress through the plan (layer and wrap of
// the plan, the share of its motion time executed, time left, time paused), Pause/Restart and
// Abort/Load New Shell, the units and Auto Return check boxes and the "Set % Increase" control of
// the per-layer increase. The layout holds from its minimum size up: the figures keep their
// place at the top and the spare height goes below them.
#pragma once

#include <QWidget>
#include <string>

#include "run/run_windows.h"

class QLabel;
class QPushButton;
class QCheckBox;
class QLineEdit;
class QGroupBox;
class QProgressBar;

namespace kova3::ui {

class QtProgram;

// The controls only: what they show and when is the run engine's (run/run_windows.h); the clicks
// go to the engine's handlers.
class FrmRunStatus : public QWidget {
  Q_OBJECT
 public:
  // program: the Qt program whose window it is.
  explicit FrmRunStatus(QtProgram& program, QWidget* parent = nullptr);

  // The control for the engine's name of it (kForm: the window itself).
  QWidget* Control(RunStatusControl control) const;
  void SetBackColour(RunStatusControl control, RgbColour colour);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QtProgram& program_;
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
  QLabel* lblRunState_;
  QLabel* lblTimePausedLbl_;
  QLabel* lblTimePaused_;
  QLabel* lblLayerProgress_;
  QLabel* lblWrapProgress_;
  QProgressBar* prgMotion_;
  QLabel* lblTimeLeftLbl_;
  QLabel* lblTimeLeft_;
};

}  // namespace kova3::ui
