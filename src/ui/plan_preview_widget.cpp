/*
 * Draws a plan preview as one polyline per layer and writes its totals in a label under the
 * drawing. PlanPreviewWidget owns the PlanPreview. ShowPlan fills it through PreviewRun, and
 * ShowNoPlan empties it and keeps only the refusal text. Both then point PlanPicture at the result
 * and rewrite the label. PlanPicture only reads through that pointer when it paints, and pointing
 * it at the widget's own member keeps the data alive for every repaint. ShowSoon defers the work
 * through a single-shot timer, so only the last request of a burst runs.
 */
#include "ui/plan_preview_widget.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "config/dictionaries.h"
#include "config/number_text.h"
#include "config/parameter_set.h"
#include "run/run_control.h"
#include "ui/captions.h"

namespace kova3::ui {

namespace {

// Layer n of count in a colour of its own: round the colour wheel, from red.
QColor LayerColour(std::size_t n, std::size_t count) {
  // Since n < count, the hue stays below 300 and the last layer never comes back round to red;
  // with 4 layers, integer division gives hues 0, 75, 150 and 225.
  const int hue = static_cast<int>(300 * n / std::max<std::size_t>(count, 1));
  return QColor::fromHsv(hue, 220, 200);
}

}  // namespace

PlanPicture::PlanPicture(QWidget* parent) : QWidget(parent) {
  setObjectName("picPlan");
  setMinimumSize(200, 100);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PlanPicture::SetPreview(const PlanPreview* preview) {
  preview_ = preview;
  update();
}

void PlanPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(250, 250, 245));
  painter.setPen(QColor(190, 190, 190));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  // A null preview, a refusal or an empty layer list leaves only the background and the frame.
  if (preview_ == nullptr || !preview_->refusal.empty() || preview_->layers.empty()) return;
  const auto& layers = preview_->layers;
  // One scale along for every layer (a larger layer draws longer), one across for every row.
  double alongMin = 0, alongMax = 0, acrossMin = 0, acrossMax = 0;
  // The ranges start at 0, so the origin is always inside them: points whose along values run only
  // from 5 to 10 still put along 0 at the left margin.
  for (const auto& path : layers) {
    for (const PreviewPoint& p : path) {
      alongMin = std::min(alongMin, p.along);
      alongMax = std::max(alongMax, p.along);
      acrossMin = std::min(acrossMin, p.across);
      acrossMax = std::max(acrossMax, p.across);
    }
  }
  const double margin = 6;
  const double width = std::max(1.0, this->width() - 2 * margin);
  // Each layer gets an equal band: a 112-pixel-high widget with 4 layers gives bands of (112 - 12)
  // / 4 = 25 pixels.
  const double rowHeight = (height() - 2 * margin) / static_cast<double>(layers.size());
  const double alongSpan = alongMax - alongMin;
  const double acrossSpan = acrossMax - acrossMin;
  // An infinite or not-a-number span would give unusable coordinates, so in that case only the
  // frame is drawn.
  if (!std::isfinite(alongSpan) || !std::isfinite(acrossSpan)) return;
  painter.setRenderHint(QPainter::Antialiasing);
  for (std::size_t n = 0; n < layers.size(); ++n) {
    const double top = margin + rowHeight * static_cast<double>(n);
    QPainterPath path;
    bool first = true;
    for (const PreviewPoint& p : layers[n]) {
      // Along maps linearly onto the inner width: with a range of 0..100 and a 212-pixel widget,
      // along 50 lands at 6 + 0.5 * 200 = 106. A zero span puts every point on the left margin.
      const double x = margin + (alongSpan > 0 ? (p.along - alongMin) / alongSpan * width : 0);
      // Across fills the middle 80% of the band, with larger values higher up; a zero span draws
      // the layer flat at mid-band.
      const double y =
          top +
          rowHeight * (acrossSpan > 0 ? 0.1 + 0.8 * (acrossMax - p.across) / acrossSpan : 0.5);
      // Each layer starts its own subpath, so the last point of one layer is never joined to the
      // next.
      if (first) {
        path.moveTo(x, y);
        first = false;
      } else {
        path.lineTo(x, y);
      }
    }
    painter.setPen(QPen(LayerColour(n, layers.size()), 1.5));
    painter.drawPath(path);
  }
}

PlanPreviewWidget::PlanPreviewWidget(Dictionaries& texts, const ParameterStore& store,
                                     QWidget* parent)
    : QWidget(parent), texts_(texts), store_(store) {
  setObjectName("plnPreview");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  picture_ = new PlanPicture(this);
  layout->addWidget(picture_, 1);
  lblTotals_ = new QLabel(this);
  lblTotals_->setObjectName("lblPlanTotals");
  lblTotals_->setTextFormat(Qt::PlainText);
  lblTotals_->setWordWrap(true);
  layout->addWidget(lblTotals_);
  // start() on a running timer restarts it, so every ShowSoon pushes the deadline back by
  // kSettleMs.
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] {
    if (waiting_) waiting_();
  });
}

void PlanPreviewWidget::ShowPlan(const ParameterSet& shell) {
  // Stopping the timer keeps a deferred callback from later replacing the plan shown here.
  settle_.stop();
  preview_ = PreviewRun(shell, &texts_);
  picture_->SetPreview(&preview_);
  ShowTotals();
}

void PlanPreviewWidget::ShowSoon(std::function<void()> show) {
  // Each call replaces the callback, so only the last one queued before the pause runs.
  waiting_ = std::move(show);
  settle_.start();
}

void PlanPreviewWidget::ShowNoPlan(const std::string& why) {
  settle_.stop();
  preview_ = PlanPreview{};
  preview_.refusal = why;
  picture_->SetPreview(nullptr);
  ShowTotals();
}

void PlanPreviewWidget::ShowTotals() {
  if (!preview_.refusal.empty()) {
    lblTotals_->setText(Q(preview_.refusal));
    return;
  }
  // The tape figure is given to one decimal in the regional format, and the layer count is the
  // number of entries in wrapsPerLayer.
  const PlanSummary& t = preview_.totals;
  // Rounded to whole seconds, so 3599.6 becomes 3600; a time that is not finite becomes -1.
  const double seconds = std::isfinite(t.motionSeconds) ? std::nearbyint(t.motionSeconds) : -1;
  // A negative time, or one too large for an int32, is shown as a dash.
  const std::string time = seconds >= 0 && seconds < 2147483647
                               ? ElapsedTimeText(static_cast<std::int32_t>(seconds))
                               : std::string("-");
  // ResourceText, not the composed caption: the preview follows the typing, and composing logs
  // every character of the text.
  lblTotals_->setText(Q(texts_.ResourceText(986) + " " + store_.RegionalFigure(t.TapeFeet(), 1) +
                        " " + texts_.ResourceText(990) + "    " + texts_.ResourceText(987) + " " +
                        time + "    " + texts_.ResourceText(988) + " " + std::to_string(t.moves) +
                        "    " + texts_.ResourceText(989) + " " +
                        std::to_string(t.wrapsPerLayer.size())));
}

}  // namespace kova3::ui
