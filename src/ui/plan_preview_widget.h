// The preview of the wrap pattern in the main window and the options dialog: the tape's path
// layer by layer, one row a layer in a colour of its own, and under it the run's totals (tape,
// time, moves, layers) as kova3 --plan works them out. In the options dialog it follows the fields
// as they are edited, after a short pause in the typing.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

#include "config/parameter_set.h"
#include "run/plan_preview.h"

class QLabel;

namespace kova3::ui {

// The drawing itself.
class PlanPicture : public QWidget {
  Q_OBJECT
 public:
  explicit PlanPicture(QWidget* parent = nullptr);
  void SetPreview(const PlanPreview* preview);  // not owned; nullptr draws nothing
  QSize sizeHint() const override { return {360, 160}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const PlanPreview* preview_ = nullptr;
};

class PlanPreviewWidget : public QWidget {
  Q_OBJECT
 public:
  // The pause in the typing after which the preview follows the fields.
  static constexpr int kSettleMs = 400;

  // texts and store: the dictionaries and regional format of the instance whose shell it shows.
  PlanPreviewWidget(Dictionaries& texts, const ParameterStore& store, QWidget* parent = nullptr);

  // Works the preview out now from a copy of shell.
  void ShowPlan(const ParameterSet& shell);
  // Runs show (which shows a plan or why there is none) once no new call has come for
  // kSettleMs: the fields are read when the typing has paused, not at every key.
  void ShowSoon(std::function<void()> show);
  // The fields cannot make a plan (a value that is not a number): the text says which.
  void ShowNoPlan(const std::string& why);

  const PlanPreview& Preview() const { return preview_; }
  bool Pending() const { return settle_.isActive(); }

 private:
  void ShowTotals();

  Dictionaries& texts_;
  const ParameterStore& store_;
  PlanPreview preview_;
  std::function<void()> waiting_;
  QTimer settle_;
  PlanPicture* picture_;
  QLabel* lblTotals_;
};

}  // namespace kova3::ui
