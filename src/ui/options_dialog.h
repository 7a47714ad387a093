// frmOptions: the shell options dialog. Ten shell fields always; fourteen protected fields (rates,
// third axis, start/stop and ramp rates, distance scale) only behind the access value MMD=3581.
// Every value is checked, in field order, before anything is stored.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QGridLayout;

namespace kova3::ui {

class FrmOptions : public QDialog {
  Q_OBJECT
 public:
  explicit FrmOptions(QWidget* parent = nullptr);

  void IntializeData();
  std::int16_t EvaluateData();
  std::int16_t TestData();
  void cmdApply_Click();
  void cmdCancel_Click();
  void cmdOK_Click();

  static constexpr int kProtectedAccess = 3581;

 private:
  enum class Kind { kReal, kInt16 };
  enum class Check { kPositive, kNotNegative };
  struct Field {
    QLineEdit* edit;
    Kind kind;
    Check check;
    int labelId;          // main fields: the label's resource ID; protected: 0
    std::string message;  // protected fields: the fixed message label
    double* real;
    std::int16_t* integer;
    bool isProtected;
  };

  QLineEdit* AddField(QWidget* parent, QGridLayout* grid, int row, const char* labelName,
                      const char* labelText, const char* editName, QLabel** labelOut = nullptr);
  bool FieldFails(const Field& f);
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
};

}  // namespace kova3::ui
