/*
 * Builds the start-up window that is shown while the port scan looks for a controller: a drawn
 * logo beside the product texts, a scan status line, a hidden list of the ports tried, and the
 * Retry/Abort and Exit buttons. The constructor lays out the controls, then calls FormLoad to
 * replace their captions with texts from the instance's dictionaries. The scan updates the window
 * through SetScanningStatusMessage, SetRetryOrAbortCaption and ShowPortsTried, and each of these
 * repaints at once when the window is visible. The buttons and the close box pass the clicks back
 * to the instance and its scan.
 */
#include "ui/splash_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QVBoxLayout>

#include "app/instance.h"
#include "app/port_scan.h"
#include "ui/captions.h"
#include "ui/qt_program.h"
#include "ui/windows.h"

namespace kova3::ui {

// Every coordinate is a fraction of size, so the logo scales with it. At size 140 the ball spans
// 11.2 to 128.8 on both axes (0.08 and 0.92 of 140), its outline pen is 3.5 wide (140 / 40), and
// the gradient's bright centre sits 21 up and left of the ball's centre.
QPixmap ShellLogo(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF ball(size * 0.08, size * 0.08, size * 0.84, size * 0.84);
  QRadialGradient shade(ball.center() - QPointF(size * 0.15, size * 0.15), size * 0.6);
  shade.setColorAt(0, QColor(250, 214, 140));
  shade.setColorAt(1, QColor(178, 112, 40));
  p.setBrush(shade);
  p.setPen(QPen(QColor(90, 50, 10), size / 40.0));
  p.drawEllipse(ball);
  // Wraps of tape: great circles through the poles, turned a little each time.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(60, 60, 70, 190), size / 60.0));
  // All six ellipses have the ball's full height and are centred on it. Their widths grow from
  // 0.15 to 0.85 of the ball (0.15 + 0.14 × 5), so they read as meridians seen at different turns.
  for (int i = 0; i < 6; ++i) {
    const double w = ball.width() * (0.15 + 0.14 * i);
    p.drawEllipse(QRectF(ball.center().x() - w / 2, ball.top(), w, ball.height()));
  }
  // A small dark disc, 0.1 of size across, sits over the ball's top pole and reaches 0.03 of size
  // above it.
  p.setBrush(QColor(40, 40, 50));
  p.drawEllipse(
      QRectF(ball.center().x() - size * 0.05, ball.top() - size * 0.03, size * 0.1, size * 0.1));
  return pixmap;
}

FrmSplash::FrmSplash(QtProgram& program, QWidget* parent) : QWidget(parent), program_(program) {
  setObjectName("frmSplash");
  // The title bar only names the program; the window's texts are its labels.
  setWindowTitle(Q(program_.TheInstance().ExeNameUpper()));
  auto* outer = new QVBoxLayout(this);
  fraMainFrame_ = new QFrame(this);
  fraMainFrame_->setObjectName("fraMainFrame");
  fraMainFrame_->setFrameShape(QFrame::Box);
  outer->addWidget(fraMainFrame_);

  auto* row = new QHBoxLayout(fraMainFrame_);
  picLogo_ = new QLabel(fraMainFrame_);
  picLogo_->setObjectName("picLogo");
  picLogo_->setPixmap(ShellLogo(140));
  row->addWidget(picLogo_, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  row->addLayout(column, 1);
  // The literal captions here are replaced by dictionary texts when FormLoad runs at the end of
  // the constructor; the scanning line keeps its literal text until SetScanningStatusMessage is
  // called.
  lblProductName_ = new QLabel("KOVA 3", fraMainFrame_);
  lblProductName_->setObjectName("lblProductName");
  QFont big = lblProductName_->font();
  // Doubles the font and adds six, so a 9-point base becomes 24 points.
  big.setPointSize(big.pointSize() * 2 + 6);
  big.setBold(true);
  lblProductName_->setFont(big);
  lblVersion_ = new QLabel("Version 3.9.0", fraMainFrame_);
  lblVersion_->setObjectName("lblVersion");
  lblScanning_ = new QLabel("Scanning for controller...", fraMainFrame_);
  lblScanning_->setObjectName("lblScanning");
  QFont status = lblScanning_->font();
  status.setPointSize(status.pointSize() + 4);
  lblScanning_->setFont(status);
  lblScanning_->setMinimumWidth(320);
  // Under "FAILED TO FIND BOARD": each port tried, its device and why it held no controller, so
  // that a missing group membership or a busy line can be put right from this window.
  txtPortsTried_ = new QPlainTextEdit(fraMainFrame_);
  txtPortsTried_->setObjectName("txtPortsTried");
  txtPortsTried_->setReadOnly(true);
  // Device paths are long (/dev/serial/by-id/...): a line wraps rather than hiding its reason.
  txtPortsTried_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // The list is at least 60 average characters wide and at most 10 lines tall; longer lists scroll
  // inside it.
  txtPortsTried_->setMinimumWidth(txtPortsTried_->fontMetrics().averageCharWidth() * 60);
  txtPortsTried_->setMaximumHeight(txtPortsTried_->fontMetrics().lineSpacing() * 10);
  // Stays hidden until ShowPortsTried receives a non-empty text.
  txtPortsTried_->setVisible(false);
  lblCompany_ = new QLabel(fraMainFrame_);
  lblCompany_->setObjectName("lblCompany");
  lblCopyright_ = new QLabel(fraMainFrame_);
  lblCopyright_->setObjectName("lblCopyright");
  // Plain text keeps a port name or a dictionary text containing markup from being read as rich
  // text. The port list goes into the column straight after the scanning line, so it appears under
  // that line.
  for (QLabel* l : {lblProductName_, lblVersion_, lblScanning_, lblCompany_, lblCopyright_}) {
    l->setTextFormat(Qt::PlainText);
    column->addWidget(l);
    if (l == lblScanning_) column->addWidget(txtPortsTried_);
  }
  // The stretch takes the spare height, so the texts stay at the top of the frame.
  column->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // The buttons belong to the window rather than the frame, so they sit in a row below the box.
  btnRetryOrAbort_ = new QPushButton("&Abort", this);
  btnRetryOrAbort_->setObjectName("btnRetryOrAbort");
  btnExit_ = new QPushButton("E&xit", this);
  btnExit_->setObjectName("btnExit");
  buttons->addWidget(btnRetryOrAbort_);
  buttons->addWidget(btnExit_);
  outer->addLayout(buttons);

  connect(btnExit_, &QPushButton::clicked, this, [this] { btnExit_Click(); });
  connect(btnRetryOrAbort_, &QPushButton::clicked, this, [this] { btnRetryOrAbort_Click(); });
  FormLoad();
}

void FrmSplash::FormLoad() {
  // The version label is the dictionary text followed by a space and the build's
  // major.minor.patch, for example " 3.9.0".
  SetResourceCaption(program_.TheInstance().Texts(), lblVersion_, 506, {},
                     " " + std::to_string(KOVA3_VERSION_MAJOR) + "." +
                         std::to_string(KOVA3_VERSION_MINOR) + "." +
                         std::to_string(KOVA3_VERSION_PATCH));
  SetResourceCaption(program_.TheInstance().Texts(), lblProductName_, 505);
  SetResourceCaption(program_.TheInstance().Texts(), btnExit_, 500);
  SetResourceCaption(program_.TheInstance().Texts(), lblCompany_, 507);
  SetResourceCaption(program_.TheInstance().Texts(), lblCopyright_, 508);
  SetResourceCaption(program_.TheInstance().Texts(), btnRetryOrAbort_, 501);
}

// Only a flag of 0 selects the caption that FormLoad also sets; any other value selects the second
// caption.
void FrmSplash::SetRetryOrAbortCaption(int flag) {
  SetResourceCaption(program_.TheInstance().Texts(), btnRetryOrAbort_, flag == 0 ? 501 : 502);
  RepaintNow();
}

void FrmSplash::SetScanningStatusMessage(const std::string& port) {
  // When a port is given, its name is appended after a space. An empty port selects a different
  // text with nothing appended.
  if (!port.empty()) {
    SetResourceCaption(program_.TheInstance().Texts(), lblScanning_, 503, {}, " " + port);
  } else {
    SetResourceCaption(program_.TheInstance().Texts(), lblScanning_, 504);
  }
  RepaintNow();
}

void FrmSplash::ShowPortsTried(const std::string& text) {
  txtPortsTried_->setPlainText(Q(text));
  txtPortsTried_->setVisible(!text.empty());
  // Only showing a list resizes the window to fit it; hiding the list again leaves the window at
  // its current size.
  if (!text.empty()) adjustSize();
  RepaintNow();
}

void FrmSplash::RepaintNow() {
  // repaint paints at once instead of queuing an update, so the new text appears before control
  // returns to the event loop. A hidden window is skipped.
  if (isVisible()) repaint();
}

void FrmSplash::btnExit_Click() {
  program_.TheInstance().ExitProgram();
}

void FrmSplash::btnRetryOrAbort_Click() {
  program_.TheInstance().Scan().RetryOrAbort();
}

void FrmSplash::closeEvent(QCloseEvent* event) {
  // The window's close box acts as its Exit button: with no controller connected there is nothing
  // else to stop, and a closed splash would leave the program running without a window.
  event->ignore();
  btnExit_Click();
}

}  // namespace kova3::ui
