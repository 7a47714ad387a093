// frmOptions: the shell options dialog. Ten shell fields always; fourteen protected fields (rates,
// third axis, start/stop and ramp rates, distance scale) only behind the access value MMD=3581.
// Every value is checked, in field order, before anything is stored.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "config/parameter_set.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QGridLayout;

namespace kova3 {
class Instance;
}

namespace kova3::ui {

class PlanPreviewWidget;

class FrmOptions : public QDialog {
  Q_OBJECT
 public:
  // instance: whose message title its refusals carry.
  explicit FrmOptions(Instance& instance, QWidget* parent = nullptr);

  void IntializeData();
  std::int16_t EvaluateData();
  std::int16_t TestData();
  void cmdApply_Click();
  void cmdCancel_Click();
  void cmdOK_Click();

  static constexpr int kProtectedAccess = 3581;
  // The check at OK and Apply walks at most this many lines of the plan (Start walks all of it).
  static constexpr std::int64_t kDialogWalkLines = 1 << 22;

  // The preview of the wrap pattern: the shell as the fields now stand, shown a short pause after
  // the last edit.
  PlanPreviewWidget& Preview() { return *plnPreview_; }

 private:
  Instance& instance_;
  enum class Kind { kReal, kInt16 };
  enum class Check { kPositive, kNotNegative };
  struct Field {
    const char* key;  // the parameter's key, as the check before a run names it
    QLineEdit* edit;
    Kind kind;
    Check check;
    int labelId;          // main fields: the label's resource ID; protected: 0
    std::string message;  // protected fields: the fixed message label
    double ParameterSet::*real;
    std::int16_t ParameterSet::*integer;
    bool isProtected;
  };

  QLineEdit* AddField(QWidget* parent, QGridLayout* grid, int row, const char* labelName,
                      const char* labelText, const char* editName, QLabel** labelOut = nullptr);
  bool FieldFails(const Field& f);
  // The values as they would be stored, walked as a run would be (full run and burnish pass): a
  // value the run would refuse at Start is refused here, naming the fields as this dialog does.
  bool RunRefusesValues();
  // What a field's label calls it in this dialog's messages.
  std::string FieldName(const Field& f) const;
  // Every field shows the value the parameter set holds.
  void ShowStoredValues();
  void BindFields();

  std::vector<Field> fields_;
  QWidget* picOptions_;
  QLabel* lblShellName_;
  QGroupBox* Frame1_;
  QLabel* lblMicroStepsPerStep_;
  QPushButton* cmdApply_;
  QPushButton* cmdCancel_;
  QPushButton* cmdOK_;
  std::vector<std::pair<QLabel*, int>> labels_;  // the main fields' labels and their resource IDs

  // A copy of the parameters with the fields' values put in, without a word to the operator;
  // false (why says which field) when a field holds no acceptable value.
  bool EditedParameters(ParameterSet& out, std::string& why) const;
  void PreviewEdits();
  PlanPreviewWidget* plnPreview_;
};

}  // namespace kova3::ui
