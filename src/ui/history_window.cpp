/*
 * The History dialog lists recorded runs and filters them. The constructor builds a filter row, a
 * read-only table and a totals line, and connects every filter control to Refresh. Load binds the
 * dialog to a RunHistory, fills the port and shell choices and lists the runs. Refresh asks the
 * history for the runs passing Filter, keeps them in listed_, and shows them with their totals.
 * Export writes exactly listed_ as CSV. Load must come before Refresh, because Refresh
 * dereferences history_ without a check.
 */
#include "ui/history_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/instance.h"
#include "common/file_error.h"
#include "common/paths.h"
#include "common/window_system.h"
#include "config/atomic_file.h"
#include "config/number_text.h"
#include "config/parameter_set.h"
#include "ui/captions.h"
#include "ui/file_dialogs.h"
#include "ui/qt_program.h"
#include "ui/windows.h"

namespace kova3::ui {

namespace {

// The list's columns: their headings' resource IDs, in the order of the record.
constexpr int kColumnIds[] = {973, 974, 975, 976, 977, 978, 979, 980, 981, 982, 983};
// Eleven columns, counted from the heading IDs; Cells must return the same number of texts in the
// same order, or Refresh reads past the end of a row.
constexpr int kColumns = static_cast<int>(std::size(kColumnIds));

// One row's texts in heading order. The counts are plain integers; the tape is in the regional
// number format with one decimal, so columns 6 to 9 hold the figures.
std::vector<std::string> Cells(const ParameterStore& store, const RunRecord& r) {
  return {r.startedAt,
          r.endedAt,
          r.port,
          r.shell,
          r.model,
          std::string(OutcomeName(r.outcome)),
          std::to_string(r.layersDone),
          store.RegionalFigure(r.tapeFeet, 1),
          std::to_string(r.moves),
          std::to_string(r.pauses),
          r.message};
}

}  // namespace

FrmHistory::FrmHistory(QtProgram& program, QWidget* parent) : QDialog(parent), program_(program) {
  setObjectName("frmHistory");
  auto* outer = new QVBoxLayout(this);
  auto* filters = new QHBoxLayout;
  lblPort_ = new QLabel(this);
  lblPort_->setObjectName("lblPort");
  cboPort_ = new QComboBox(this);
  cboPort_->setObjectName("cboPort");
  lblShell_ = new QLabel(this);
  lblShell_->setObjectName("lblShell");
  cboShell_ = new QComboBox(this);
  cboShell_->setObjectName("cboShell");
  chkFrom_ = new QCheckBox(this);
  chkFrom_->setObjectName("chkFrom");
  dtFrom_ = new QDateEdit(this);
  dtFrom_->setObjectName("dtFrom");
  chkTo_ = new QCheckBox(this);
  chkTo_->setObjectName("chkTo");
  dtTo_ = new QDateEdit(this);
  dtTo_->setObjectName("dtTo");
  // Both date boxes start at today and stay disabled until their check box turns them on, so an
  // unchecked bound is neither editable nor used by Filter.
  for (QDateEdit* d : {dtFrom_, dtTo_}) {
    // Dates as the rows keep them (UTC), whatever the operator's regional format.
    d->setDisplayFormat("yyyy-MM-dd");
    d->setCalendarPopup(true);
    d->setDate(QDate::currentDate());
    d->setEnabled(false);
  }
  filters->addWidget(lblPort_);
  filters->addWidget(cboPort_);
  filters->addWidget(lblShell_);
  filters->addWidget(cboShell_);
  filters->addWidget(chkFrom_);
  filters->addWidget(dtFrom_);
  filters->addWidget(chkTo_);
  filters->addWidget(dtTo_);
  filters->addStretch(1);
  outer->addLayout(filters);

  grdRuns_ = new QTableWidget(0, kColumns, this);
  grdRuns_->setObjectName("grdRuns");
  grdRuns_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdRuns_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdRuns_->verticalHeader()->setVisible(false);
  grdRuns_->horizontalHeader()->setStretchLastSection(true);
  outer->addWidget(grdRuns_, 1);

  auto* bottom = new QHBoxLayout;
  lblTotals_ = new QLabel(this);
  lblTotals_->setObjectName("lblTotals");
  lblTotals_->setTextFormat(Qt::PlainText);
  bottom->addWidget(lblTotals_, 1);
  cmdExport_ = new QPushButton(this);
  cmdExport_->setObjectName("cmdExport");
  cmdClose_ = new QPushButton(this);
  cmdClose_->setObjectName("cmdClose");
  bottom->addWidget(cmdExport_);
  bottom->addWidget(cmdClose_);
  outer->addLayout(bottom);

  // The guard keeps signals that fire before Load (history_ still null) from reaching Refresh,
  // which would dereference it.
  auto refresh = [this] {
    if (history_ != nullptr) Refresh();
  };
  connect(cboPort_, &QComboBox::currentIndexChanged, this, refresh);
  connect(cboShell_, &QComboBox::currentIndexChanged, this, refresh);
  // Turning a bound on or off enables its date box and lists the runs again at once.
  connect(chkFrom_, &QCheckBox::toggled, this, [this, refresh](bool on) {
    dtFrom_->setEnabled(on);
    refresh();
  });
  connect(chkTo_, &QCheckBox::toggled, this, [this, refresh](bool on) {
    dtTo_->setEnabled(on);
    refresh();
  });
  connect(dtFrom_, &QDateEdit::dateChanged, this, refresh);
  connect(dtTo_, &QDateEdit::dateChanged, this, refresh);
  connect(cmdExport_, &QPushButton::clicked, this, [this] { cmdExport_Click(); });
  // Close only hides, so the same dialog object is shown again by the next View menu History.
  connect(cmdClose_, &QPushButton::clicked, this, [this] { hide(); });
  resize(900, 420);
}

// The captions come from the loaded texts each time, so a language change shows in the headings at
// the next Load.
void FrmHistory::RefreshCaptions() {
  SetResourceCaption(program_.TheInstance().Texts(), this, 962,
                     program_.TheInstance().Params().ComPortTitle);
  SetResourceCaption(program_.TheInstance().Texts(), lblPort_, 963);
  SetResourceCaption(program_.TheInstance().Texts(), lblShell_, 964);
  SetResourceCaption(program_.TheInstance().Texts(), chkFrom_, 965);
  SetResourceCaption(program_.TheInstance().Texts(), chkTo_, 966);
  SetResourceCaption(program_.TheInstance().Texts(), cmdExport_, 969);
  SetResourceCaption(program_.TheInstance().Texts(), cmdClose_, 970);
  QStringList headings;
  for (const int id : kColumnIds) headings << Caption(program_.TheInstance().Texts(), id);
  grdRuns_->setHorizontalHeaderLabels(headings);
}

// Index 0 is the caption 967 entry, and Filter treats it as no restriction. A real choice is kept
// across the refill by its text. For example, with COM3 chosen and the new values {COM1, COM3},
// findText gives 2 and COM3 stays selected. If COM3 is gone, findText gives -1 and the box falls
// back to 0. The blocker stops each clear and add from calling Refresh; Load lists once
// afterwards.
void FrmHistory::FillChoices(QComboBox* box, const std::vector<std::string>& values) {
  const QString kept = box->currentIndex() > 0 ? box->currentText() : QString();
  const QSignalBlocker quiet(box);
  box->clear();
  box->addItem(Caption(program_.TheInstance().Texts(), 967));
  for (const std::string& v : values) box->addItem(Q(v));
  const int at = kept.isEmpty() ? -1 : box->findText(kept, Qt::MatchExactly);
  box->setCurrentIndex(at > 0 ? at : 0);
}

// history_ is set first because FillChoices and Refresh depend on it. The captions come before the
// choices because the first entry of each box uses caption text.
void FrmHistory::Load(RunHistory& history) {
  history_ = &history;
  RefreshCaptions();
  FillChoices(cboPort_, history.Ports());
  FillChoices(cboShell_, history.Shells());
  Refresh();
}

// A field left unset places no restriction on the runs. The dates go out as yyyy-MM-dd text, the
// same form the date boxes show.
RunFilter FrmHistory::Filter() const {
  RunFilter f;
  if (cboPort_->currentIndex() > 0) f.port = S(cboPort_->currentText());
  if (cboShell_->currentIndex() > 0) f.shell = S(cboShell_->currentText());
  if (chkFrom_->isChecked()) f.fromDate = S(dtFrom_->date().toString("yyyy-MM-dd"));
  if (chkTo_->isChecked()) f.toDate = S(dtTo_->date().toString("yyyy-MM-dd"));
  return f;
}

// The whole table is rebuilt from the new listed_; setItem hands each new item to the table. The
// totals come from listed_ as well, so they always match what the filter shows.
void FrmHistory::Refresh() {
  listed_ = history_->Runs(Filter());
  grdRuns_->setRowCount(static_cast<int>(listed_.size()));
  for (int row = 0; row < static_cast<int>(listed_.size()); ++row) {
    const std::vector<std::string> cells =
        Cells(program_.TheInstance().Store(), listed_[static_cast<std::size_t>(row)]);
    for (int column = 0; column < kColumns; ++column) {
      auto* item = new QTableWidgetItem(Q(cells[static_cast<std::size_t>(column)]));
      // Figures read from the right.
      if (column >= 6 && column <= 9) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grdRuns_->setItem(row, column, item);
    }
  }
  grdRuns_->resizeColumnsToContents();
  const RunTotals t = TotalsOf(listed_);
  // The line reads: caption 968 with the run count, caption 971 with the tape at one decimal, and
  // caption 972 with the hours at two decimals, separated by four spaces.
  SetPlainCaption(lblTotals_, Q(ComposedText(program_.TheInstance().Texts(), 968) + " " +
                                std::to_string(t.runs) + "    " +
                                ComposedText(program_.TheInstance().Texts(), 971) + " " +
                                program_.TheInstance().Store().RegionalFigure(t.tapeFeet, 1) +
                                "    " + ComposedText(program_.TheInstance().Texts(), 972) + " " +
                                program_.TheInstance().Store().RegionalFigure(t.hours, 2)));
}

// Only the runs now listed are exported, not the whole history. Cancelling the picker writes
// nothing. A typed name without an extension gets csv, so "runs" becomes "runs.csv".
void FrmHistory::cmdExport_Click() {
  FileDialogRequest r;
  r.save = true;
  r.title = ComposedText(program_.TheInstance().Texts(), 984,
                         program_.TheInstance().Params().ComPortTitle);
  r.filterText = ComposedText(program_.TheInstance().Texts(), 985);
  r.filterPattern = "*.csv";
  r.startFolder = program_.TheInstance().DataDirectory();
  r.proposedName = "history.csv";
  r.defaultSuffix = "csv";
  r.promptOverwrite = true;
  const std::optional<std::string> chosen = program_.Picker()(this, r);
  if (!chosen) return;
  const std::string path = WithDefaultSuffix(CutAtNul(*chosen), r.defaultSuffix);
  // A nonzero return is an error code; it is reported with the file's path under the program's
  // title.
  if (const int e = WriteFileAtomically(path, RunsCsv(listed_)); e != 0) {
    program_.TheInstance().ErrorReport(
        program_.TheInstance().Params().ComPortTitle + program_.TheInstance().ExeNameUpper(),
        FileError(program_.TheInstance().ExeNameUpper(), e, path));
  }
}

}  // namespace kova3::ui
