#include "ui/run_status_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/captions.h"
#include "ui/engine_calls.h"

namespace kova3::ui {

namespace {

QLabel* Figure(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPointSize(f.pointSize() * 2 + 8);
  f.setBold(true);
  l->setFont(f);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setMinimumWidth(200);
  return l;
}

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

FrmRunStatus::FrmRunStatus(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frmRunStatus");
  auto* outer = new QVBoxLayout(this);

  auto* shellRow = new QHBoxLayout;
  lblCurrentShellLabel_ = Caption(this, "lblCurrentShellLabel");
  lblShellName_ = Caption(this, "lblShellName");
  QFont bold = lblShellName_->font();
  bold.setBold(true);
  lblShellName_->setFont(bold);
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
  for (auto [label, value] :
       {std::pair{lblTapeUnits_, lblStepTotal_}, std::pair{lblQueuingLayerLabel_, lblLayerTotal_},
        std::pair{lblWrapLabel_, lblWrapValue_}, std::pair{lblElapsedTimeLbl_, lblElapsedTime_}}) {
    figures->addWidget(label, row, 0);
    figures->addWidget(value, row, 1);
    ++row;
  }
  outer->addLayout(figures, 1);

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
  btnSetPercentIncrease_ = new QPushButton("Set % Increase", Frame1_);
  btnSetPercentIncrease_->setObjectName("btnSetPercentIncrease");
  dyn->addWidget(Label1_);
  dyn->addWidget(edtLayerIncreasePercent2_);
  dyn->addWidget(btnSetPercentIncrease_);
  Frame1_->setVisible(false);
  outer->addWidget(Frame1_);

  auto* buttons = new QHBoxLayout;
  btnPauseOrRestart_ = new QPushButton(this);
  btnPauseOrRestart_->setObjectName("btnPauseOrRestart");
  btnAbort_ = new QPushButton(this);
  btnAbort_->setObjectName("btnAbort");
  for (QPushButton* b : {btnPauseOrRestart_, btnAbort_}) {
    QFont f = b->font();
    f.setPointSize(f.pointSize() + 6);
    b->setFont(f);
    b->setMinimumHeight(56);
    buttons->addWidget(b);
  }
  outer->addLayout(buttons);

  // Each click is a window event: an error escaping it is reported and the program carries on.
  connect(btnAbort_, &QPushButton::clicked, this,
          [] { RunWindowAction([] { EngineRunStatusClick(RunStatusControl::kBtnAbort); }); });
  connect(btnPauseOrRestart_, &QPushButton::clicked, this, [] {
    RunWindowAction([] { EngineRunStatusClick(RunStatusControl::kBtnPauseOrRestart); });
  });
  connect(btnSetPercentIncrease_, &QPushButton::clicked, this, [] {
    RunWindowAction([] { EngineRunStatusClick(RunStatusControl::kBtnSetPercentIncrease); });
  });
  connect(chkAutoCloseRun_, &QCheckBox::clicked, this, [] {
    RunWindowAction([] { EngineRunStatusClick(RunStatusControl::kChkAutoCloseRun); });
  });
  connect(chkShowAsMeters_, &QCheckBox::clicked, this, [] {
    RunWindowAction([] { EngineRunStatusClick(RunStatusControl::kChkShowAsMeters); });
  });
}

QWidget* FrmRunStatus::Control(RunStatusControl control) const {
  switch (control) {
    case RunStatusControl::kForm:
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
  }
  return nullptr;
}

void FrmRunStatus::closeEvent(QCloseEvent* event) {
  // A run is left through its buttons (Abort, Load New Shell), never by closing the window under
  // it; the close box acts as the Abort button.
  event->ignore();
  if (btnAbort_->isEnabled()) btnAbort_->click();
}

}  // namespace kova3::ui
