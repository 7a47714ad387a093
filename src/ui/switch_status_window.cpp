#include "ui/switch_status_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/engine_calls.h"

namespace kova3::ui {

namespace {

void Paint(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::Window, colour);
  p.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(p);
  label->setAutoFillBackground(true);
}

}  // namespace

FrmSwitchStatus::FrmSwitchStatus(QtProgram& program, QWidget* parent)
    : QWidget(parent, Qt::Window), program_(program) {
  setObjectName("frmSwitchStatus");
  auto* outer = new QVBoxLayout(this);
  lblSwitchesClosedLabel_ = new QLabel(this);
  lblSwitchesClosedLabel_->setObjectName("lblSwitchesClosedLabel");
  lblSwitchesClosedLabel_->setWordWrap(true);
  outer->addWidget(lblSwitchesClosedLabel_);

  frmOpenSwitches_ = new QGroupBox(this);
  frmOpenSwitches_->setObjectName("frmOpenSwitches");
  auto* grid = new QGridLayout(frmOpenSwitches_);
  auto make = [this](const char* name) {
    auto* l = new QLabel(frmOpenSwitches_);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumSize(110, 48);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    l->setFont(f);
    Paint(l, QColor(128, 255, 128));
    return l;
  };
  lblStart_ = make("lblStart");
  lblPause_ = make("lblPause");
  lblStop_ = make("lblStop");
  lblBurnish_ = make("lblBurnish");
  lblAbort_ = make("lblAbort");
  grid->addWidget(lblStart_, 0, 0);
  grid->addWidget(lblPause_, 0, 1);
  grid->addWidget(lblStop_, 0, 2);
  grid->addWidget(lblBurnish_, 1, 0);
  grid->addWidget(lblAbort_, 1, 2);
  outer->addWidget(frmOpenSwitches_);

  CancelButton_ = new QPushButton(this);
  CancelButton_->setObjectName("CancelButton");
  outer->addWidget(CancelButton_, 0, Qt::AlignRight);
  // The button reports a failed reset itself: the program ends right after, so the report cannot
  // wait for the end of the action around the switch wait.
  connect(CancelButton_, &QPushButton::clicked, this,
          [this] { EngineSwitchStatusCancelClick(program_); });
  // The window's minimum size is worked out here (FitMinimumSize), with the wrapped explanation's
  // height at the narrowest width.
  lblSwitchesClosedLabel_->setMinimumWidth(360);
  outer->setSizeConstraint(QLayout::SetNoConstraint);
  resize(460, 300);
}

QWidget* FrmSwitchStatus::Control(SwitchStatusControl control) const {
  switch (control) {
    case SwitchStatusControl::kForm:
      return const_cast<FrmSwitchStatus*>(this);
    case SwitchStatusControl::kFrmOpenSwitches:
      return frmOpenSwitches_;
    case SwitchStatusControl::kCancelButton:
      return CancelButton_;
    case SwitchStatusControl::kLblStop:
      return lblStop_;
    case SwitchStatusControl::kLblPause:
      return lblPause_;
    case SwitchStatusControl::kLblBurnish:
      return lblBurnish_;
    case SwitchStatusControl::kLblStart:
      return lblStart_;
    case SwitchStatusControl::kLblAbort:
      return lblAbort_;
    case SwitchStatusControl::kLblSwitchesClosedLabel:
      return lblSwitchesClosedLabel_;
  }
  return nullptr;
}

void FrmSwitchStatus::SetBackColour(SwitchStatusControl control, RgbColour colour) {
  if (auto* label = qobject_cast<QLabel*>(Control(control))) {
    Paint(label, QColor(colour.red, colour.green, colour.blue));
  }
}

void FrmSwitchStatus::FitMinimumSize() {
  // A layout's own minimum leaves out what a word-wrapped label needs at that width: the boxes
  // below it would be squeezed over one another. The narrowest window is the tallest one.
  QLayout* l = layout();
  const QSize least = l->totalMinimumSize();
  const int height = l->hasHeightForWidth()
                         ? std::max(least.height(), l->totalHeightForWidth(least.width()))
                         : least.height();
  setMinimumSize(least.width(), height);
}

bool FrmSwitchStatus::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // A caption changed (a translation, a limit input named): the minimum follows.
  if (event->type() == QEvent::LayoutRequest) FitMinimumSize();
  return handled;
}

void FrmSwitchStatus::closeEvent(QCloseEvent* event) {
  // Only the switches or the exit button may end this wait.
  event->ignore();
}

}  // namespace kova3::ui
