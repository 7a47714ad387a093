// The History window (View menu): the runs recorded in the data directory's history file, newest
// first, filtered by port, shell and date, with their totals (runs, tape, hours) and an export of
// the listed runs as CSV.
#pragma once

#include <QDialog>
#include <vector>

#include "app/run_history.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kova3::ui {

class QtProgram;

class FrmHistory : public QDialog {
  Q_OBJECT
 public:
  // program: the Qt program whose window it is.
  explicit FrmHistory(QtProgram& program, QWidget* parent = nullptr);

  // Reads the history anew (captions, the filter's choices, the list).
  void Load(RunHistory& history);
  // Lists the runs that pass the filter as it is set.
  void Refresh();
  // Writes the listed runs to a CSV file the operator picks (the main window's file picker).
  void cmdExport_Click();

  RunFilter Filter() const;
  const std::vector<RunRecord>& Listed() const { return listed_; }

 private:
  QtProgram& program_;
  void RefreshCaptions();
  void FillChoices(QComboBox* box, const std::vector<std::string>& values);

  RunHistory* history_ = nullptr;
  std::vector<RunRecord> listed_;
  QLabel* lblPort_;
  QComboBox* cboPort_;
  QLabel* lblShell_;
  QComboBox* cboShell_;
  QCheckBox* chkFrom_;
  QDateEdit* dtFrom_;
  QCheckBox* chkTo_;
  QDateEdit* dtTo_;
  QTableWidget* grdRuns_;
  QLabel* lblTotals_;
  QPushButton* cmdExport_;
  QPushButton* cmdClose_;
};

}  // namespace kova3::ui
