// The shell options dialog: every value checked in field order before anything is stored, the
// messages, the change tracking, the integer rounding, the 16-bit refusal and the protected frame.
#include "ui/options_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "app/instance.h"
#include "common/window_system.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "support/fake_window_system.h"

namespace kova3 {
namespace {

// Fixture that builds one dialog over a fresh instance for each test; members are declared in the
// order they must be built, because store_, texts_ and dialog are all taken from instance when the
// fixture is constructed.
class OptionsDialogTest : public ::testing::Test {
 protected:
  // Sends the instance's message boxes to the fake so tests can read their titles and texts, and
  // sets a port title and a loaded file, so the caption starts with "COM3: " and the label shows
  // only the file name, big.cfg.
  void SetUp() override {
    instance.SetWindowSystem(&ws);
    texts_.BuildEnglishDictionary();
    Params().ComPort = "COM3";
    Params().ComPortTitle = "COM3: ";
    Params().LastFileLoaded = "/data/shells/big.cfg";
  }

  // Finds the edit by object name, so every field string in the tests must match the dialog's
  // object name exactly.
  void Set(const char* field, const char* text) {
    dialog.findChild<QLineEdit*>(field)->setText(text);
  }
  std::string Text(const char* field) {
    return dialog.findChild<QLineEdit*>(field)->text().toStdString();
  }

  testing::FakeWindowSystem ws;
  Instance instance;  // "KOVA3"
  ParameterStore& store_ = instance.Store();
  Dictionaries& texts_ = instance.Texts();
  ParameterSet& Params() { return instance.Params(); }
  ui::FrmOptions dialog{instance};
};

// Apart from the shell diameter set here, the fields show the parameters as the instance holds
// them; the pole diameter reads 10.59, the value later tests expect to stay untouched.
TEST_F(OptionsDialogTest, FillsFieldsAndCaptionsFromTheParameters) {
  Params().ShellDiameter = 7.25;
  dialog.IntializeData();
  EXPECT_EQ(dialog.windowTitle().toStdString(), "COM3: KOVA3 Shell Options");
  EXPECT_EQ(dialog.findChild<QLabel*>("lblShellName")->text().toStdString(), "Editing big.cfg");
  EXPECT_EQ(Text("edtShellDiameter"), "7.25");
  EXPECT_EQ(Text("edtPoleDiameter"), "10.59");
  EXPECT_EQ(Text("edtTotalLayerCount"), "6");
  EXPECT_EQ(Text("edtThirdAxisCleanupPercent"), "6.23529");
  EXPECT_EQ(dialog.findChild<QLabel*>("lblShellDiameterLable")->text().toStdString(),
            "Shell diameter (inches):");
  EXPECT_EQ(dialog.findChild<QLabel*>("lblMicroStepsPerStep")->text().toStdString(), "16");
  // The protected frame stays hidden because MMD does not hold the access value 3581.
  EXPECT_FALSE(dialog.findChild<QGroupBox*>("Frame1")->isVisibleTo(&dialog));
}

// Each case first makes a valid pole diameter change, so a stored 9 would show that a value before
// the failing field was written early. "7,5" fails because the decimal point is '.', an empty
// field counts as not a number, and 40000 breaks the 16-bit ceiling of 32767.
TEST_F(OptionsDialogTest, FirstFailingFieldShowsItsMessageAndNothingIsStored) {
  struct Case {
    const char* field;
    const char* text;
    const char* message;
  } cases[] = {
      {"edtShellDiameter", "0", "Shell diameter (inches): must be > 0"},
      {"edtTapeSpacing", "abc", "Tape Spacing: not a number"},
      {"edtShellDiameter", "7,5", "Shell diameter (inches): not a number"},
      {"edtAltLayer", "", "Alternate Layers: not a number"},
      {"edtAltLayer", "-1", "Alternate Layers: must be >= 0"},
      {"edtWrapsPerLayer", "-3", "Wraps per layer: must be > 0"},
      {"edtTotalLayerCount", "40000", "Number of layers: must be <= 32767"},
  };
  for (const Case& c : cases) {
    dialog.IntializeData();
    Set("edtPoleDiameter", "9");  // a valid change before the failing field is not stored either
    Set(c.field, c.text);
    // Cleared just before evaluating, so the count covers only this call.
    ws.boxes.clear();
    EXPECT_EQ(dialog.EvaluateData(), 1) << c.field;
    ASSERT_EQ(ws.boxes.size(), 1u) << c.field;
    EXPECT_EQ(ws.boxes[0].text, c.message);
    EXPECT_EQ(ws.boxes[0].title, "COM3: KOVA3") << "every message of the dialog is titled alike";
    EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QLineEdit*>(c.field)) << c.field;
    EXPECT_EQ(Params().PoleDiameter, 10.59) << c.field;
    EXPECT_FALSE(store_.shellModified) << c.field;
  }
}

// 2.5 becomes 2 and 3.5 becomes 4, the even neighbour each time, so rounding half up would fail
// here; 0 is the lowest value Alternate Layers accepts.
TEST_F(OptionsDialogTest, AcceptedValuesAreStoredWithIntegersRoundedHalfToEven) {
  dialog.IntializeData();
  Set("edtWrapsPerLayer", "2.5");
  Set("edtBurnishLayerCount", "3.5");
  Set("edtAltLayer", "0");
  Set("edtShellDiameter", "8.125");
  EXPECT_EQ(dialog.EvaluateData(), 0);
  EXPECT_TRUE(ws.boxes.empty());
  EXPECT_EQ(Params().MainRepeatCount, 2);
  EXPECT_EQ(Params().BurnishLayerCount, 4);
  EXPECT_EQ(Params().LayerPattern, 0);
  EXPECT_EQ(Params().ShellDiameter, 8.125);
  EXPECT_TRUE(store_.shellModified);
}

// Each value passes its field's own range check, but the run would refuse it. The message starts
// with a fixed phrase and names the field by its caption and the value as the dialog formats it.
// Protected fields, which are checked only with MMD 3581, are named without a colon.
TEST_F(OptionsDialogTest, ValuesTheRunWouldRefuseAreRefusedHereNamingTheFieldsAsTheDialogDoes) {
  struct Case {
    bool protectedOpen;
    const char* field;
    const char* text;
    const char* named;  // how the message names the field
  } cases[] = {
      {false, "edtTargetRateScale", "1e300", "Speed: 1E+300"},
      {false, "edtShellDiameter", "1e12", "Shell diameter (inches): 1000000000000"},
      {false, "edtBurnishRateIncreasePercent", "1e15", "Burnish % rate increase: 1E+15"},
      {true, "edtMainRateStandardInterval", "1e14", "Main rate standard interval 100000000000000"},
      {true, "edtStartRate", "1e10", "Start/stop rate 10000000000"},
  };
  for (const Case& c : cases) {
    Params().ComPort = "COM3";
    // 3581 opens the protected frame for its cases; 0 keeps it closed, so only the open fields are
    // checked.
    Params().MMD = c.protectedOpen ? 3581 : 0;
    dialog.IntializeData();
    Set("edtPoleDiameter", "9");
    Set(c.field, c.text);
    ws.boxes.clear();
    EXPECT_EQ(dialog.EvaluateData(), 1) << c.field;
    ASSERT_EQ(ws.boxes.size(), 1u) << c.field;
    EXPECT_EQ(ws.boxes[0].title, "COM3: KOVA3");
    // rfind from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(ws.boxes[0].text.rfind("These values cannot be run: ", 0), 0u) << ws.boxes[0].text;
    EXPECT_NE(ws.boxes[0].text.find(c.named), std::string::npos) << ws.boxes[0].text;
    EXPECT_EQ(ws.boxes[0].text.find("TARGETRATESCALE="), std::string::npos) << ws.boxes[0].text;
    EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QLineEdit*>(c.field)) << c.field;
    EXPECT_EQ(Params().PoleDiameter, 10.59) << "nothing stored";
    EXPECT_FALSE(store_.shellModified);
  }
}

// Apply stores the values and then rewrites each field from the stored value: 2.5 rounds to 2, 007
// loses its leading zeros, 8.1250 its trailing zero, and 2.40 its spaces and trailing zero.
TEST_F(OptionsDialogTest, ApplyShowsTheStoredValuesNotTheTypedOnes) {
  dialog.IntializeData();
  Set("edtWrapsPerLayer", "2.5");
  Set("edtTotalLayerCount", "007");
  Set("edtShellDiameter", "8.1250");
  Set("edtTapeSpacing", " 2.40 ");
  dialog.cmdApply_Click();
  EXPECT_TRUE(ws.boxes.empty());
  EXPECT_EQ(Text("edtWrapsPerLayer"), "2");
  EXPECT_EQ(Text("edtTotalLayerCount"), "7");
  EXPECT_EQ(Text("edtShellDiameter"), "8.125");
  EXPECT_EQ(Text("edtTapeSpacing"), "2.4");
  // A refused Apply leaves what was typed, for the operator to correct.
  Set("edtWrapsPerLayer", "x");
  dialog.cmdApply_Click();
  EXPECT_EQ(Text("edtWrapsPerLayer"), "x");
  EXPECT_EQ(Params().MainRepeatCount, 2);
}

// shellModified is set only when a stored value changes, and Apply never clears it.
TEST_F(OptionsDialogTest, ApplyWithUnchangedValuesLeavesShellModifiedAlone) {
  dialog.IntializeData();
  dialog.cmdApply_Click();
  EXPECT_FALSE(store_.shellModified);
  store_.shellModified = true;
  dialog.cmdApply_Click();
  EXPECT_TRUE(store_.shellModified);
}

// Without MMD 3581 the protected edits are not evaluated: a ramp rate of 0 raises no message, and
// both rates keep 5.0 and 500.0.
TEST_F(OptionsDialogTest, ProtectedFieldsAreIgnoredWithoutTheAccessValue) {
  dialog.IntializeData();
  Set("edtRampRate", "0");
  Set("edtStartRate", "77");
  EXPECT_EQ(dialog.EvaluateData(), 0);
  EXPECT_EQ(Params().StartStopRate, 5.0);
  EXPECT_EQ(Params().RampRate, 500.0);
}

// MMD 3581 takes effect only at the next IntializeData, which shows the frame and widens the
// dialog to at least 646 pixels (9700/15 in integer division). Protected checks run in field
// order, with pole advance before the third axis interval.
TEST_F(OptionsDialogTest, AccessValueOpensTheProtectedFrameAndChecksItsFields) {
  dialog.IntializeData();
  const int closedWidth = dialog.width();
  Params().MMD = 3581;
  dialog.IntializeData();
  EXPECT_TRUE(dialog.findChild<QGroupBox*>("Frame1")->isVisibleTo(&dialog));
  EXPECT_GE(dialog.width(), 9700 / 15);
  EXPECT_GT(dialog.width(), closedWidth) << "enlarged for the protected frame";
  EXPECT_EQ(Text("edtDistanceScaleFactor"), "10.78125");
  Set("edtReqPoleAdvancePercent", "-1");
  EXPECT_EQ(dialog.EvaluateData(), 1);
  ASSERT_EQ(ws.boxes.size(), 1u);
  // Protected messages join caption and rule without a colon, unlike the open fields.
  EXPECT_EQ(ws.boxes[0].text, "Pole Advance % must be >= 0");
  Set("edtReqPoleAdvancePercent", "0");
  Set("edtThirdAxisRateCleanup", "0");
  EXPECT_EQ(dialog.EvaluateData(), 1);
  EXPECT_EQ(ws.boxes.back().text, "Third axis interval must be > 0");
  Set("edtThirdAxisRateCleanup", "120");
  Set("edtThirdAxisWraps", "4");
  // Once every check passes, the cleanup edit is stored as ThirdAxisRateCleanup and the wraps edit
  // as ThirdAxisRepeatCount.
  EXPECT_EQ(dialog.EvaluateData(), 0);
  EXPECT_EQ(Params().ThirdAxisRateCleanup, 120);
  EXPECT_EQ(Params().ThirdAxisRepeatCount, 4);
  EXPECT_EQ(Params().PoleAdvancePercent, 0);
}

// With the regional decimal point set to ',', the dialog shows 10,59 and reads 7,5, the same text
// refused as not a number under '.'; 3,5 rounds half to even, up to 4.
TEST_F(OptionsDialogTest, NumbersFollowTheOperatorsDecimalComma) {
  store_.SetRegionalDecimalPoint(',');
  dialog.IntializeData();
  EXPECT_EQ(Text("edtPoleDiameter"), "10,59");
  Set("edtShellDiameter", "7,5");
  Set("edtWrapsPerLayer", "3,5");
  EXPECT_EQ(dialog.EvaluateData(), 0);
  EXPECT_EQ(Params().ShellDiameter, 7.5);
  EXPECT_EQ(Params().MainRepeatCount, 4);
  EXPECT_EQ(Params().PoleDiameter, 10.59) << "shown with a comma, read back unchanged";
}

// With resource ids on, the caption and the rule each carry their id in parentheses, joined by one
// space.
TEST_F(OptionsDialogTest, ResourceIdsShowInBothPartsOfTheMessage) {
  Params().ShowResourceIds = true;
  dialog.IntializeData();
  Set("edtShellDiameter", "0");
  EXPECT_EQ(dialog.EvaluateData(), 1);
  ASSERT_EQ(ws.boxes.size(), 1u);
  EXPECT_EQ(ws.boxes[0].text, "(407:Shell diameter (inches):) (800:must be > 0)");
}

}  // namespace
}  // namespace kova3
