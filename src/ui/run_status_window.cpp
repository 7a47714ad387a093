/*
 * Builds the run status window: the run state banner, the shell name, four caption and figure
 * rows, progress through the plan, two check boxes, a hidden percent-increase group, and the Pause
 * and Abort buttons. The engine never reaches these widgets by name. It names a RunStatusControl,
 * Control maps that to the widget, and QtRunStatusWindow then sets it. Clicks travel the other
 * way, through RunWindowAction to EngineRunStatusClick with the matching enum value. Closing the
 * window is turned into an Abort click.
 */
#include "ui/run_status_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/captions.h"
#include "ui/engine_calls.h"
#include "ui/qt_program.h"

namespace kova3::ui {

namespace {

// Figures are large, bold and right-aligned: a 10-point default font becomes 2 * 10 + 8 = 28
// points.
QLabel* Figure(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPointSize(f.pointSize() * 2 + 8);
  f.setBold(true);
  l->setFont(f);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

// A QLabel paints no background unless autoFillBackground is set, so the colour would not show
// without it. The text is set to black whatever the background.
void Paint(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::Window, colour);
  p.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(p);
  label->setAutoFillBackground(true);
}

// Captions use the default font plus 4 points, so 10 becomes 14.
QLabel* Caption(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPointSize(f.pointSize() + 4);
  l->setFont(f);
  return l;
}

}  // namespace

FrmRunStatus::FrmRunStatus(QtProgram& program, QWidget* parent)
    : QWidget(parent, Qt::Window), program_(program) {
  setObjectName("frmRunStatus");
  auto* outer = new QVBoxLayout(this);

  // The run's state, readable from across the machine.
  lblRunState_ = new QLabel(this);
  lblRunState_->setObjectName("lblRunState");
  lblRunState_->setTextFormat(Qt::PlainText);
  lblRunState_->setAlignment(Qt::AlignCenter);
  lblRunState_->setMargin(6);
  {
    QFont f = lblRunState_->font();
    f.setPointSize(f.pointSize() + 10);
    f.setBold(true);
    lblRunState_->setFont(f);
  }
  // The banner starts grey and keeps that colour until the engine sets another through
  // SetBackColour.
  Paint(lblRunState_, QColor(208, 208, 208));
  outer->addWidget(lblRunState_);

  auto* shellRow = new QHBoxLayout;
  lblCurrentShellLabel_ = Caption(this, "lblCurrentShellLabel");
  lblShellName_ = Caption(this, "lblShellName");
  QFont bold = lblShellName_->font();
  bold.setBold(true);
  lblShellName_->setFont(bold);
  // A long file name is cut at the window's edge rather than widening the window.
  lblShellName_->setMinimumWidth(1);
  lblShellName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  shellRow->addWidget(lblCurrentShellLabel_);
  shellRow->addWidget(lblShellName_, 1);
  outer->addLayout(shellRow);

  auto* figures = new QGridLayout;
  lblTapeUnits_ = Caption(this, "lblTapeUnits");
  lblStepTotal_ = Figure(this, "lblStepTotal");
  lblQueuingLayerLabel_ = Caption(this, "lblQueuingLayerLabel");
  lblLayerTotal_ = Figure(this, "lblLayerTotal");
  lblWrapLabel_ = Caption(this, "lblWrapLabel");
  lblWrapValue_ = Figure(this, "lblWrapValue");
  lblElapsedTimeLbl_ = Caption(this, "lblElapsedTimeLbl");
  lblElapsedTime_ = Figure(this, "lblElapsedTime");
  int row = 0;
  // Each pair becomes one grid row in the order listed, with the caption in column 0 and the
  // figure in column 1.
  for (auto [label, value] :
       {std::pair{lblTapeUnits_, lblStepTotal_}, std::pair{lblQueuingLayerLabel_, lblLayerTotal_},
        std::pair{lblWrapLabel_, lblWrapValue_}, std::pair{lblElapsedTimeLbl_, lblElapsedTime_}}) {
    figures->addWidget(label, row, 0);
    figures->addWidget(value, row, 1);
    ++row;
  }
  // The figures keep room for a long tape figure ("12,345.6") and an elapsed time of hours.
  const QFontMetrics figureMetrics(lblStepTotal_->font());
  // The width is measured in the figures' own enlarged font, plus 8 pixels, so it grows with that
  // font.
  figures->setColumnMinimumWidth(1, figureMetrics.horizontalAdvance("00,000.0") + 8);
  figures->setColumnStretch(1, 1);
  outer->addLayout(figures);

  // Progress through the plan.
  auto* progress = new QGridLayout;
  lblLayerProgress_ = Caption(this, "lblLayerProgress");
  lblWrapProgress_ = Caption(this, "lblWrapProgress");
  for (QLabel* l : {lblLayerProgress_, lblWrapProgress_}) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  // Wrap progress sits at the right edge, opposite the layer progress.
  lblWrapProgress_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  prgMotion_ = new QProgressBar(this);
  prgMotion_->setObjectName("prgMotion");
  // The range is 0..1000 so the engine's permille goes in unchanged; the %p% format still shows a
  // percentage, so 500 reads as 50%.
  prgMotion_->setRange(0, 1000);
  prgMotion_->setValue(0);
  prgMotion_->setFormat("%p%");
  prgMotion_->setMinimumHeight(24);
  lblTimeLeftLbl_ = Caption(this, "lblTimeLeftLbl");
  lblTimeLeft_ = Caption(this, "lblTimeLeft");
  lblTimePausedLbl_ = Caption(this, "lblTimePausedLbl");
  lblTimePaused_ = Caption(this, "lblTimePaused");
  for (QLabel* l : {lblTimeLeft_, lblTimePaused_}) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  // Row 0 splits the width between layer and wrap progress, row 1 is the bar across all four
  // columns, and row 2 holds time left and time paused; column 1 takes any spare width.
  progress->addWidget(lblLayerProgress_, 0, 0, 1, 2);
  progress->addWidget(lblWrapProgress_, 0, 2, 1, 2);
  progress->addWidget(prgMotion_, 1, 0, 1, 4);
  progress->addWidget(lblTimeLeftLbl_, 2, 0);
  progress->addWidget(lblTimeLeft_, 2, 1);
  progress->addWidget(lblTimePausedLbl_, 2, 2, Qt::AlignRight);
  progress->addWidget(lblTimePaused_, 2, 3, Qt::AlignRight);
  progress->setColumnStretch(1, 1);
  progress->setHorizontalSpacing(12);
  outer->addLayout(progress);

  // Spare height goes here, between the figures and the controls, so nothing drifts apart.
  outer->addStretch(1);

  auto* checks = new QHBoxLayout;
  chkShowAsMeters_ = new QCheckBox(this);
  chkShowAsMeters_->setObjectName("chkShowAsMeters");
  chkAutoCloseRun_ = new QCheckBox(this);
  chkAutoCloseRun_->setObjectName("chkAutoCloseRun");
  checks->addWidget(chkShowAsMeters_);
  checks->addWidget(chkAutoCloseRun_);
  checks->addStretch(1);
  outer->addLayout(checks);

  Frame1_ = new QGroupBox("Dynamic Controls", this);
  Frame1_->setObjectName("Frame1");
  auto* dyn = new QHBoxLayout(Frame1_);
  Label1_ = new QLabel("% increase per layer:", Frame1_);
  Label1_->setObjectName("Label1");
  edtLayerIncreasePercent2_ = new QLineEdit(Frame1_);
  edtLayerIncreasePercent2_->setObjectName("edtLayerIncreasePercent2");
  edtLayerIncreasePercent2_->setMinimumWidth(60);
  btnSetPercentIncrease_ = new QPushButton("Set % Increase", Frame1_);
  btnSetPercentIncrease_->setObjectName("btnSetPercentIncrease");
  dyn->addWidget(Label1_);
  dyn->addWidget(edtLayerIncreasePercent2_, 1);
  dyn->addWidget(btnSetPercentIncrease_);
  // The group stays hidden until the engine shows it through SetVisible with kFrame1.
  Frame1_->setVisible(false);
  outer->addWidget(Frame1_);

  auto* buttons = new QHBoxLayout;
  btnPauseOrRestart_ = new QPushButton(this);
  btnPauseOrRestart_->setObjectName("btnPauseOrRestart");
  btnAbort_ = new QPushButton(this);
  btnAbort_->setObjectName("btnAbort");
  // Both buttons get a larger font and a height of at least 56 pixels.
  for (QPushButton* b : {btnPauseOrRestart_, btnAbort_}) {
    QFont f = b->font();
    f.setPointSize(f.pointSize() + 6);
    b->setFont(f);
    b->setMinimumHeight(56);
    buttons->addWidget(b);
  }
  outer->addLayout(buttons);

  // Never smaller than the layout needs: below that the figures would overlap.
  outer->setSizeConstraint(QLayout::SetMinimumSize);

  // Each click is a window event: an error escaping it is reported and the program carries on.
  connect(btnAbort_, &QPushButton::clicked, this, [this] {
    // Each handler only names its control; what the click does is decided by EngineRunStatusClick.
    RunWindowAction(program_,
                    [this] { EngineRunStatusClick(program_, RunStatusControl::kBtnAbort); });
  });
  connect(btnPauseOrRestart_, &QPushButton::clicked, this, [this] {
    RunWindowAction(
        program_, [this] { EngineRunStatusClick(program_, RunStatusControl::kBtnPauseOrRestart); });
  });
  connect(btnSetPercentIncrease_, &QPushButton::clicked, this, [this] {
    RunWindowAction(program_, [this] {
      EngineRunStatusClick(program_, RunStatusControl::kBtnSetPercentIncrease);
    });
  });
  // The check boxes react to clicked, not toggled, so only the operator's clicks reach the engine,
  // and the engine's own SetChecked does not.
  connect(chkAutoCloseRun_, &QCheckBox::clicked, this, [this] {
    RunWindowAction(program_,
                    [this] { EngineRunStatusClick(program_, RunStatusControl::kChkAutoCloseRun); });
  });
  connect(chkShowAsMeters_, &QCheckBox::clicked, this, [this] {
    RunWindowAction(program_,
                    [this] { EngineRunStatusClick(program_, RunStatusControl::kChkShowAsMeters); });
  });
}

// Every call QtRunStatusWindow makes on a control passes through this lookup, one widget for each
// enum value.
QWidget* FrmRunStatus::Control(RunStatusControl control) const {
  switch (control) {
    case RunStatusControl::kForm:
      // kForm returns the window itself; the const_cast is needed because Control is const but
      // callers change the widget.
      return const_cast<FrmRunStatus*>(this);
    case RunStatusControl::kFrame1:
      return Frame1_;
    case RunStatusControl::kEdtLayerIncreasePercent2:
      return edtLayerIncreasePercent2_;
    case RunStatusControl::kLabel1:
      return Label1_;
    case RunStatusControl::kBtnSetPercentIncrease:
      return btnSetPercentIncrease_;
    case RunStatusControl::kBtnAbort:
      return btnAbort_;
    case RunStatusControl::kBtnPauseOrRestart:
      return btnPauseOrRestart_;
    case RunStatusControl::kChkShowAsMeters:
      return chkShowAsMeters_;
    case RunStatusControl::kChkAutoCloseRun:
      return chkAutoCloseRun_;
    case RunStatusControl::kLblElapsedTimeLbl:
      return lblElapsedTimeLbl_;
    case RunStatusControl::kLblElapsedTime:
      return lblElapsedTime_;
    case RunStatusControl::kLblTapeUnits:
      return lblTapeUnits_;
    case RunStatusControl::kLblStepTotal:
      return lblStepTotal_;
    case RunStatusControl::kLblQueuingLayerLabel:
      return lblQueuingLayerLabel_;
    case RunStatusControl::kLblLayerTotal:
      return lblLayerTotal_;
    case RunStatusControl::kLblWrapLabel:
      return lblWrapLabel_;
    case RunStatusControl::kLblWrapValue:
      return lblWrapValue_;
    case RunStatusControl::kLblCurrentShellLabel:
      return lblCurrentShellLabel_;
    case RunStatusControl::kLblShellName:
      return lblShellName_;
    case RunStatusControl::kLblRunState:
      return lblRunState_;
    case RunStatusControl::kLblTimePausedLbl:
      return lblTimePausedLbl_;
    case RunStatusControl::kLblTimePaused:
      return lblTimePaused_;
    case RunStatusControl::kLblLayerProgress:
      return lblLayerProgress_;
    case RunStatusControl::kLblWrapProgress:
      return lblWrapProgress_;
    case RunStatusControl::kPrgMotion:
      return prgMotion_;
    case RunStatusControl::kLblTimeLeftLbl:
      return lblTimeLeftLbl_;
    case RunStatusControl::kLblTimeLeft:
      return lblTimeLeft_;
  }
  // Reached only for a value outside the enum.
  return nullptr;
}

void FrmRunStatus::SetBackColour(RunStatusControl control, RgbColour colour) {
  // Only labels take a colour; any other control is left as it is.
  if (auto* label = qobject_cast<QLabel*>(Control(control))) {
    Paint(label, QColor(colour.red, colour.green, colour.blue));
  }
}

void FrmRunStatus::closeEvent(QCloseEvent* event) {
  // A run is left through its buttons (Abort, Load New Shell), never by closing the window under
  // it; the close box acts as the Abort button.
  event->ignore();
  // While Abort is disabled the close box does nothing. click() emits clicked, so closing takes
  // the same path as pressing Abort.
  if (btnAbort_->isEnabled()) btnAbort_->click();
}

}  // namespace kova3::ui
