/*
 * Builds the shell options dialog and moves values between its line edits and the program's
 * parameter set. Each edit is bound by a Field record to one ParameterSet member, and the order of
 * fields_ is both the order of checking and the order in which focus moves to a failing field.
 * IntializeData fills captions and values and shows the protected frame only when MMD equals
 * kProtectedAccess. OK and Apply go through EvaluateData: TestData checks each field's text,
 * RunRefusesValues walks a copy of the edited set as a run would, and only then are values stored.
 * Every edit also schedules a preview built from a copy of the edited values.
 */
#include "ui/options_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/instance.h"
#include "common/paths.h"
#include "common/window_system.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "run/plan_check.h"
#include "ui/captions.h"
#include "ui/plan_preview_widget.h"

namespace kova3::ui {

namespace {

// One row of the main column: the resource ID that later supplies the label's caption, and the
// object names by which the label and edit are found again.
struct MainFieldDef {
  int labelId;
  const char* labelName;
  const char* editName;
};

// The array order is the display order, rows 0 to 9, so the resource IDs are not ascending here
// (406 and 405 come last).
const MainFieldDef kMainFields[] = {
    {407, "lblShellDiameterLable", "edtShellDiameter"},
    {408, "lblPoleDiameterLabel", "edtPoleDiameter"},
    {409, "lblTapeSpacingLabel", "edtTapeSpacing"},
    {410, "lblSpeedLabel", "edtTargetRateScale"},
    {411, "lblNumberOfLayersLabel", "edtTotalLayerCount"},
    {412, "lblWrapsPerLayerLabel", "edtWrapsPerLayer"},
    {413, "lblLayerIncreasePercentLabel", "edtLayerIncreasePercent"},
    {406, "lblBurnishRateIncreasePercentLabel", "edtBurnishRateIncreasePercent"},
    {405, "lblBurnishLayerCountLabel", "edtBurnishLayerCount"},
    {414, "lblAltLayer", "edtAltLayer"},
};

// A real in the general format: up to 15 significant digits, no trailing zeros, shown with the
// operator's decimal point (the dialog is the one place that speaks the regional format).
QString RegionalNumber(const ParameterStore& store, double value) {
  // FormatGeneralNumber writes '.', so every '.' is replaced by the regional point: 12.5 with a
  // ',' point shows as "12,5".
  std::string text = FormatGeneralNumber(value);
  if (store.RegionalDecimalPoint() != '.') {
    for (char& c : text) {
      if (c == '.') c = store.RegionalDecimalPoint();
    }
  }
  return Q(text);
}

}  // namespace

// The widgets are created, laid out and connected here; the values and the translated captions
// come only from IntializeData.
FrmOptions::FrmOptions(Instance& instance, QWidget* parent) : QDialog(parent), instance_(instance) {
  setObjectName("frmOptions");
  // A fixed English title that IntializeData replaces with resource caption 400 and the port
  // title.
  setWindowTitle("Kova Shell Options");
  auto* outer = new QVBoxLayout(this);
  lblShellName_ = new QLabel(this);
  lblShellName_->setObjectName("lblShellName");
  // Plain text, so a shell file name containing markup characters is shown as written.
  lblShellName_->setTextFormat(Qt::PlainText);
  QFont bold = lblShellName_->font();
  bold.setBold(true);
  lblShellName_->setFont(bold);
  outer->addWidget(lblShellName_);

  picOptions_ = new QWidget(this);
  picOptions_->setObjectName("picOptions");
  auto* columns = new QHBoxLayout(picOptions_);
  columns->setContentsMargins(0, 0, 0, 0);
  auto* mainBox = new QWidget(picOptions_);
  auto* mainGrid = new QGridLayout(mainBox);
  int row = 0;
  for (const MainFieldDef& d : kMainFields) {
    QLabel* label = nullptr;
    // The main labels start with empty text; their captions come from the resource IDs kept in
    // labels_.
    AddField(mainBox, mainGrid, row++, d.labelName, "", d.editName, &label);
    labels_.push_back({label, d.labelId});
  }
  // An empty stretching row below the fields keeps them packed at the top of the column.
  mainGrid->setRowStretch(row, 1);
  columns->addWidget(mainBox, 0, Qt::AlignTop);

  Frame1_ = new QGroupBox("Protected Parameters", picOptions_);
  Frame1_->setObjectName("Frame1");
  auto* protectedGrid = new QGridLayout(Frame1_);
  AddField(Frame1_, protectedGrid, 0, "lblMainIntervalPercent",
           "Main interval (% of  shell diameter):", "edtMainIntervalPercent");
  // Each group box goes into one row of the protected grid, spanning both columns. Row 0 holds the
  // main interval field, so the boxes use rows 1 to 4.
  auto group = [this, protectedGrid](const char* name, const char* caption, int at) {
    auto* g = new QGroupBox(caption, Frame1_);
    g->setObjectName(name);
    auto* grid = new QGridLayout(g);
    protectedGrid->addWidget(g, at, 0, 1, 2);
    return std::pair{g, grid};
  };
  auto [frame2, grid2] = group("Frame2", "Main Cycle Rates", 1);
  AddField(frame2, grid2, 0, "lblMainRateFirstLine", "First Line:", "edtMainRateFirstLine");
  AddField(frame2, grid2, 1, "lblMainRateSecondLine", "Second Line:", "edtMainRateSecondLine");
  AddField(frame2, grid2, 2, "lblMainRateStandardInterval",
           "Standard Interval:", "edtMainRateStandardInterval");
  auto [frame5, grid5] = group("Frame5", "Third Axis Elements", 2);
  AddField(frame5, grid5, 0, "lblThirdAxisWraps", "Third axis wraps:", "edtThirdAxisWraps");
  AddField(frame5, grid5, 1, "lblThirdAxisIntervalPercent",
           "Third Axis Interval (% of shell diameter):", "edtThirdAxisIntervalPercent");
  AddField(frame5, grid5, 2, "lblThirdAxisCleanupPercent",
           "Third Axis cleanup %:", "edtThirdAxisCleanupPercent");
  AddField(frame5, grid5, 3, "lblReqPoleAdvancePercent",
           "Pole Advance %:", "edtReqPoleAdvancePercent");
  auto [frame3, grid3] = group("Frame3", "Third Axis Rates", 3);
  AddField(frame3, grid3, 0, "lblThirdAxisRateFirstLine",
           "First Line:", "edtThirdAxisRateFirstLine");
  AddField(frame3, grid3, 1, "lblThirdAxisRateSecondLine",
           "Second Line:", "edtThirdAxisRateSecondLine");
  AddField(frame3, grid3, 2, "lblThirdAxisRateCleanup",
           "Third Axis Cleanup:", "edtThirdAxisRateCleanup");
  auto [frame4, grid4] = group("Frame4", "Special Global Parameters", 4);
  AddField(frame4, grid4, 0, "lblStartRate", "Start/Stop Rate:", "edtStartRate");
  AddField(frame4, grid4, 1, "lblRampRate", "Ramp Rate:", "edtRampRate");
  AddField(frame4, grid4, 2, "lblDistanceScaleFactor",
           "Distance Scale Factor:", "edtDistanceScaleFactor");
  // Micro steps per step is only shown, as a label; no Field is bound to it, so it is never
  // checked or stored.
  auto* mspsLabel = new QLabel("Micro steps/step:", frame4);
  mspsLabel->setObjectName("lblMicroStepsPerStepLabel");
  lblMicroStepsPerStep_ = new QLabel(frame4);
  lblMicroStepsPerStep_->setObjectName("lblMicroStepsPerStep");
  grid4->addWidget(mspsLabel, 3, 0);
  grid4->addWidget(lblMicroStepsPerStep_, 3, 1);
  // Hidden until IntializeData finds the access value; closed, the dialog shows only the main
  // column.
  Frame1_->setVisible(false);
  columns->addWidget(Frame1_, 1, Qt::AlignTop);
  outer->addWidget(picOptions_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cmdOK_ = new QPushButton("&OK", this);
  cmdOK_->setObjectName("cmdOK");
  cmdCancel_ = new QPushButton("&Cancel", this);
  cmdCancel_->setObjectName("cmdCancel");
  cmdApply_ = new QPushButton("&Apply", this);
  cmdApply_->setObjectName("cmdApply");
  for (QPushButton* b : {cmdOK_, cmdCancel_, cmdApply_}) {
    // With autoDefault off, no button becomes the default that Enter in an edit would press.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  outer->addLayout(buttons);
  connect(cmdApply_, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
  connect(cmdCancel_, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  connect(cmdOK_, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  // BindFields looks the edits up by object name, so it must run after every AddField above, or
  // findChild would return null.
  BindFields();

  // The preview goes above the buttons and follows every edit, after a pause in the typing.
  plnPreview_ = new PlanPreviewWidget(instance_.Texts(), instance_.Store(), this);
  plnPreview_->setMinimumHeight(160);
  // Inserted at count() - 1, which places it before the buttons layout, the last item of the outer
  // layout, with stretch 1.
  outer->insertWidget(outer->count() - 1, plnPreview_, 1);
  // This runs after BindFields so fields_ is filled. setText in ShowStoredValues also raises
  // textChanged, so loading values schedules a preview as well.
  for (const Field& f : fields_) {
    connect(f.edit, &QLineEdit::textChanged, this,
            [this] { plnPreview_->ShowSoon([this] { PreviewEdits(); }); });
  }
}

// Fills out with the edited values without a message box. Protected fields are skipped when access
// is closed, and out keeps the program's values for them. The method stops at the first field that
// fails.
bool FrmOptions::EditedParameters(ParameterSet& out, std::string& why) const {
  const bool open = instance_.Params().MMD == kProtectedAccess;
  // The fields' values go into a copy of the program's parameter set; nothing of it changes.
  out = instance_.Params();
  for (const Field& f : fields_) {
    if (f.isProtected && !open) continue;
    double value = 0;
    const bool number =
        instance_.Store().ParseRegionalNumber(S(f.edit->text()), value) && std::isfinite(value);
    // kPositive needs a value above 0, kNotNegative allows 0. Either way negatives fail, so int16
    // fields need only the upper bound.
    const bool allowed = f.check == Check::kPositive ? value > 0 : value >= 0;
    // Counts are rounded and then compared with 32767: "40000" for the layer count fails, while
    // "32767.4" rounds to 32767 and fits.
    const bool fits =
        f.kind == Kind::kReal || std::nearbyint(value) <= std::numeric_limits<std::int16_t>::max();
    if (!number || !allowed || !fits) {
      // The reason is text 991 followed by the field's resource label, or by its fixed message for
      // a protected field.
      why = instance_.Texts().ResourceText(991) + " " +
            (f.labelId != 0 ? instance_.Texts().ResourceText(f.labelId) : std::string(f.message));
      return false;
    }
    if (f.kind == Kind::kReal) {
      // Stores through the pointer-to-member, so one loop serves every real field and every count.
      out.*f.real = value;
    } else {
      // nearbyint follows the current rounding mode, halves to even by default: 2.5 becomes 2 and
      // 3.5 becomes 4.
      out.*f.integer = static_cast<std::int16_t>(std::nearbyint(value));
    }
  }
  return true;
}

// Called after the typing pause. When a field holds no acceptable value, the preview shows the
// reason instead of a plan.
void FrmOptions::PreviewEdits() {
  ParameterSet edited;
  std::string why;
  if (EditedParameters(edited, why)) {
    plnPreview_->ShowPlan(edited);
  } else {
    plnPreview_->ShowNoPlan(why);
  }
}

// Puts a label in column 0 and its edit in column 1 of the given row. labelOut is written only
// when it is given.
QLineEdit* FrmOptions::AddField(QWidget* parent, QGridLayout* grid, int row, const char* labelName,
                                const char* labelText, const char* editName, QLabel** labelOut) {
  auto* label = new QLabel(labelText, parent);
  label->setObjectName(labelName);
  label->setTextFormat(Qt::PlainText);
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(editName);
  edit->setMinimumWidth(110);
  grid->addWidget(label, row, 0);
  grid->addWidget(edit, row, 1);
  if (labelOut != nullptr) *labelOut = label;
  return edit;
}

// A field counts as protected exactly when its labelId is 0. Its key is what the run check passes
// to the namer in RunRefusesValues. Every field must be positive except LayerPattern and
// PoleAdvancePercent, which may be 0.
void FrmOptions::BindFields() {
  using P = ParameterSet;
  auto edit = [this](const char* name) { return findChild<QLineEdit*>(name); };
  auto real = [&](const char* name, const char* key, int labelId, const char* message,
                  double P::*field, Check check = Check::kPositive) {
    fields_.push_back(
        {key, edit(name), Kind::kReal, check, labelId, message, field, nullptr, labelId == 0});
  };
  auto integer = [&](const char* name, const char* key, int labelId, const char* message,
                     std::int16_t P::*field, Check check = Check::kPositive) {
    fields_.push_back(
        {key, edit(name), Kind::kInt16, check, labelId, message, nullptr, field, labelId == 0});
  };
  real("edtShellDiameter", "SHELLDIAMETER", 407, "", &P::ShellDiameter);
  real("edtPoleDiameter", "POLEDIAMETER", 408, "", &P::PoleDiameter);
  real("edtTapeSpacing", "TAPESPACING", 409, "", &P::TapeSpacing);
  real("edtTargetRateScale", "TARGETRATESCALE", 410, "", &P::TargetRateScale);
  integer("edtTotalLayerCount", "TOTALLAYERCOUNT", 411, "", &P::TotalLayerCount);
  integer("edtWrapsPerLayer", "MAINREPEATCOUNT", 412, "", &P::MainRepeatCount);
  real("edtLayerIncreasePercent", "A_SCALE_ADJUST_PER_LAYER", 413, "", &P::AScaleAdjustPerLayer);
  real("edtBurnishRateIncreasePercent", "BURNISHRATEINCREASEPERCENT", 406, "",
       &P::BurnishRateIncreasePercent);
  integer("edtBurnishLayerCount", "BURNISHLAYERCOUNT", 405, "", &P::BurnishLayerCount);
  integer("edtAltLayer", "LAYERPATTERN", 414, "", &P::LayerPattern, Check::kNotNegative);
  real("edtMainIntervalPercent", "MAININTERVALSCALEPERCENT", 0, "Main interval",
       &P::MainIntervalScalePercent);
  real("edtMainRateFirstLine", "MAINRATEFIRSTLINE", 0, "Main rate first line",
       &P::MainRateFirstLine);
  real("edtMainRateSecondLine", "MAINRATESECONDLINE", 0, "Main rate second line",
       &P::MainRateSecondLine);
  real("edtMainRateStandardInterval", "MAINRATESTANDARDINTERVAL", 0, "Main rate standard interval",
       &P::MainRateStandardInterval);
  integer("edtThirdAxisWraps", "THIRDAXISREPEATCOUNT", 0, "Third axis wraps",
          &P::ThirdAxisRepeatCount);
  real("edtThirdAxisIntervalPercent", "THIRDAXISSCALEPERCENT", 0, "Third axis interval",
       &P::ThirdAxisScalePercent);
  real("edtThirdAxisCleanupPercent", "THIRDAXISSCALEINTERVALPERCENT", 0, "Third axis increase",
       &P::ThirdAxisScaleIntervalPercent);
  integer("edtReqPoleAdvancePercent", "POLEADVANCEPERCENT", 0, "Pole Advance %",
          &P::PoleAdvancePercent, Check::kNotNegative);
  real("edtThirdAxisRateFirstLine", "THIRDAXISRATEFIRSTLINE", 0, "Third axis rate first line",
       &P::ThirdAxisRateFirstLine);
  real("edtThirdAxisRateSecondLine", "THIRDAXISRATESECONDLINE", 0, "Third axis rate second line",
       &P::ThirdAxisRateSecondLine);
  // The cleanup rate's message names the interval: that is the text the operators know it by.
  real("edtThirdAxisRateCleanup", "THIRDAXISRATECLEANUP", 0, "Third axis interval",
       &P::ThirdAxisRateCleanup);
  real("edtStartRate", "STARTSTOPRATE", 0, "Start/stop rate", &P::StartStopRate);
  real("edtRampRate", "RAMPRATE", 0, "Ramp rate", &P::RampRate);
  real("edtDistanceScaleFactor", "DISTSCALEFACTOR", 0, "Distance scale factor",
       &P::DistScaleFactor);
}

// Main fields take their label's resource text and protected fields their fixed message; this is
// the name that messages and the run check use.
std::string FrmOptions::FieldName(const Field& f) const {
  return f.labelId != 0 ? instance_.Texts().ComposeResourceText(f.labelId, {}, {}) : f.message;
}

// Reals are shown in the regional general format, counts as plain digits.
void FrmOptions::ShowStoredValues() {
  for (const Field& f : fields_) {
    f.edit->setText(f.kind == Kind::kReal
                        ? RegionalNumber(instance_.Store(), instance_.Params().*f.real)
                        : QString::number(instance_.Params().*f.integer));
  }
}

// Must run before the dialog is shown, because the constructor leaves every edit empty and the
// protected frame hidden.
void FrmOptions::IntializeData() {
  const ParameterSet& p = instance_.Params();
  // Caption 404 followed by the file-name part of LastFileLoaded, cut at its first NUL.
  SetResourceCaption(instance_.Texts(), lblShellName_, 404, {},
                     " " + FileNamePart(CutAtNul(p.LastFileLoaded)));
  ShowStoredValues();
  lblMicroStepsPerStep_->setText(QString::number(p.MicroStepsPerStep));
  plnPreview_->ShowPlan(p);
  SetResourceCaption(instance_.Texts(), this, 400, p.ComPortTitle);
  SetResourceCaption(instance_.Texts(), cmdApply_, 401);
  SetResourceCaption(instance_.Texts(), cmdCancel_, 402);
  SetResourceCaption(instance_.Texts(), cmdOK_, 403);
  // Labels 405 to 414, in the order of their resource IDs.
  std::vector<std::pair<QLabel*, int>> byId = labels_;
  // Sorting a copy leaves labels_ in display order.
  std::sort(byId.begin(), byId.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  for (auto& [label, id] : byId) SetResourceCaption(instance_.Texts(), label, id);
  const bool open = p.MMD == kProtectedAccess;
  Frame1_->setVisible(open);
  if (open) {
    // 9700 x 9680 twips: room for the protected frame beside the shell fields.
    resize(9700 / 15, 9680 / 15);
  } else {
    // With the protected frame hidden, the dialog shrinks to fit the main column.
    adjustSize();
  }
}

// Returns true when the field fails. Main fields use the labelled checks with the resource ID, and
// protected fields use the checks with the fixed message.
bool FrmOptions::FieldFails(const Field& f) {
  const std::string text = S(f.edit->text());
  bool failed;
  if (f.labelId != 0) {
    failed = f.check == Check::kPositive
                 ? instance_.Store().CheckPositiveLabelled(text, f.labelId)
                 : instance_.Store().CheckNotNegativeLabelled(text, f.labelId);
  } else {
    failed = f.check == Check::kPositive ? instance_.Store().CheckPositive(text, f.message)
                                         : instance_.Store().CheckNotNegative(text, f.message);
  }
  if (!failed && f.kind == Kind::kInt16) {
    // The counters of the run are 16-bit: a larger number cannot be stored, so it is refused here
    // rather than wrapped round to a negative count.
    double value = 0;
    // The parse result is not tested here, because the check above has already accepted the text.
    instance_.Store().ParseRegionalNumber(text, value);
    // For example, "32768" passes the positive check but rounds above 32767, so message 824
    // follows the field's name and the field fails.
    if (std::nearbyint(value) > std::numeric_limits<std::int16_t>::max()) {
      instance_.WindowSys().ShowMessageBox(
          instance_.MessageTitle(),
          FieldName(f) + " " + instance_.Texts().ComposeResourceText(824, {}, {}),
          MessageBoxButtons::kOk);
      failed = true;
    }
  }
  return failed;
}

// Returns 1 at the first failing field, with its text selected and focused so it can be retyped,
// or 0 when every checked field passes.
std::int16_t FrmOptions::TestData() {
  const bool open = instance_.Params().MMD == kProtectedAccess;
  for (const Field& f : fields_) {
    if (f.isProtected && !open) continue;
    if (FieldFails(f)) {
      f.edit->setFocus();
      f.edit->selectAll();
      return 1;
    }
  }
  return 0;
}

namespace {

// The value a field's text stores: reals as read, counts rounded with halves to the even
// neighbour, as the board's counters were always rounded.
double StoredValue(const ParameterStore& store, const std::string& text, bool integer) {
  // Called only after TestData has passed, so the parse result is not tested.
  double value = 0;
  store.ParseRegionalNumber(text, value);
  return integer ? std::nearbyint(value) : value;
}

}  // namespace

// Returns true only when the walk found a refusal, after the message and the focus move. It also
// returns false when EditedParameters fails, which TestData has already ruled out.
bool FrmOptions::RunRefusesValues() {
  const bool open = instance_.Params().MMD == kProtectedAccess;
  // The values go into a copy, whose run is walked: nothing of the program's set changes. The
  // field checks have passed, so every field holds a value the copy can take.
  ParameterSet trial;
  std::string why;
  if (!EditedParameters(trial, why)) return false;
  // The fields whose edited value differs from the stored one, used below to guess where the
  // operator erred.
  std::vector<const Field*> changed;
  for (const Field& f : fields_) {
    if (f.isProtected && !open) continue;
    const bool same = f.kind == Kind::kReal ? trial.*f.real == instance_.Params().*f.real
                                            : trial.*f.integer == instance_.Params().*f.integer;
    if (!same) changed.push_back(&f);
  }
  std::vector<const Field*> named;
  // Turns a parameter key and value from the run check into the dialog's wording, with the
  // regional point. It records each field it names in order, and an unknown key comes back as
  // "KEY=value".
  const ParameterNamer namer = [this, &named](const std::string& key, const std::string& value) {
    std::string shown = value;
    for (char& c : shown) {
      if (c == '.') c = instance_.Store().RegionalDecimalPoint();
    }
    for (const Field& f : fields_) {
      if (key == f.key) {
        named.push_back(&f);
        return FieldName(f) + " " + shown;
      }
    }
    return key + "=" + shown;
  };
  // A plan far beyond any shell is refused from its counts at once; a long one that may run is
  // walked here only so far (a fraction of a second), and Start checks the rest of it with its
  // progress box, so that OK never leaves the dialog frozen.
  class BoundedWalk final : public PlanCheckProgress {
   public:
    // Stops the walk after kDialogWalkLines, which is 4,194,304 lines.
    bool Continue(std::int64_t linesWalked, std::int64_t) override {
      return linesWalked < kDialogWalkLines;
    }
  } bounded;
  // The full run is walked first, and the burnish pass only when the full run raised nothing.
  std::string refusal =
      WalkAndCheckRun(trial, false, nullptr, &bounded, namer, &instance_.Texts()).refusal;
  if (refusal.empty()) {
    refusal = WalkAndCheckRun(trial, true, nullptr, &bounded, namer, &instance_.Texts()).refusal;
  }
  // An empty refusal means both walks accepted the values, as far as they went.
  if (refusal.empty()) return false;
  instance_.WindowSys().ShowMessageBox(
      instance_.MessageTitle(),
      instance_.Texts().ComposeResourceText(823, {}, {}) + " " + refusal + ".",
      MessageBoxButtons::kOk);
  // The focus goes where the operator most likely erred: a named field just changed, else the
  // first named field the dialog shows.
  const Field* focus = nullptr;
  // The first named field that was also changed wins.
  for (const Field* f : named) {
    if (std::find(changed.begin(), changed.end(), f) != changed.end()) {
      focus = f;
      break;
    }
  }
  // Otherwise the first named field that is visible, which is a protected field only when access
  // is open.
  for (const Field* f : named) {
    if (focus == nullptr && (!f->isProtected || open)) focus = f;
  }
  if (focus != nullptr) {
    focus->edit->setFocus();
    focus->edit->selectAll();
  }
  return true;
}

// Returns 0 after storing every checked field, or 1 with nothing stored. Protected fields stay
// untouched when access is closed.
std::int16_t FrmOptions::EvaluateData() {
  std::int16_t result = TestData();
  if (result == 0 && RunRefusesValues()) result = 1;
  if (result != 0) return result;
  const bool open = instance_.Params().MMD == kProtectedAccess;
  for (const Field& f : fields_) {
    if (f.isProtected && !open) continue;
    // Each value is read again from the edit's text, and counts are rounded with halves to even,
    // as in EditedParameters.
    const double value = StoredValue(instance_.Store(), S(f.edit->text()), f.kind == Kind::kInt16);
    if (f.kind == Kind::kReal) {
      instance_.Store().SetRealTracked(instance_.Params().*f.real, value);
    } else {
      // The rounded count is at most 32767 by the checks above, so it fits the 16-bit parameter.
      instance_.Store().SetIntegerTracked(instance_.Params().*f.integer,
                                          static_cast<std::int64_t>(value));
    }
  }
  return result;
}

void FrmOptions::cmdApply_Click() {
  // The dialog stays open: each field then shows what was stored (a count rounded to a whole
  // number, a real in its shortest form), not what was typed.
  if (EvaluateData() == 0) ShowStoredValues();
}

// Nothing is stored here, but values stored by an earlier Apply remain stored.
void FrmOptions::cmdCancel_Click() {
  reject();
}

// The dialog closes only when every value was checked and stored; otherwise it stays open with the
// failing field focused.
void FrmOptions::cmdOK_Click() {
  if (EvaluateData() == 0) accept();
}

}  // namespace kova3::ui
