// The preview of the wrap pattern in the main window and the options dialog: its totals are
// kova3 --plan's for the same shell, and in the options dialog it follows the fields once the
// typing has paused, without touching the parameters.
#include "run/plan_preview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <fstream>
#include <sstream>

#include "app/plan_command.h"
#include "config/parameter_set.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui/plan_preview_widget.h"
#include "ui/program_fixture.h"
#include "ui/windows.h"

namespace kova3::testing {
namespace {

// A number of kova3 --plan's JSON object.
std::string JsonField(const std::string& json, const std::string& key) {
  const std::string name = "\"" + key + "\":";
  const std::size_t at = json.find(name);
  if (at == std::string::npos) return "?";
  const std::size_t from = at + name.size();
  return json.substr(from, json.find_first_of(",}", from) - from);
}

class PlanPreviewWindowTest : public ProgramFixture {
 protected:
  // Runs the event loop until the preview has followed the last edit.
  void WaitForPreview(ui::PlanPreviewWidget& preview) {
    ASSERT_TRUE(PumpUntil([&] { return !preview.Pending(); }));
  }
};

TEST_F(PlanPreviewWindowTest, MainWindowShowsTheShellsPlanWithPlanCommandsTotals) {
  StartConnected();
  // A shell with a follow-on, so the preview walks both as the run will.
  std::ofstream(DataFile("Ball.cfg"), std::ios::binary) << "SD=4\r\nTLC=3\r\nMRC=5\r\n";
  std::ofstream(DataFile("Ball.fin"), std::ios::binary) << "SD=5\r\nTLC=2\r\nMRC=4\r\n";
  pickerAnswers_.push_back(DataFile("Ball.cfg"));
  program_->MainWindow().findChild<QAction*>("mnuFileOpen")->trigger();
  ASSERT_EQ(Params().LastFileLoaded, DataFile("Ball.cfg"));

  std::ostringstream out, err;
  ASSERT_EQ(RunPlanCommand("kova3", {DataFile("Ball.cfg"), "REQCOMPORT=5"}, out, err), 0)
      << err.str();
  const std::string json = out.str();
  auto* preview = program_->MainWindow().findChild<ui::PlanPreviewWidget*>("plnPreview");
  ASSERT_NE(preview, nullptr);
  const PlanPreview& shown = preview->Preview();
  ASSERT_EQ(shown.refusal, "");
  EXPECT_EQ(std::to_string(shown.totals.moves), JsonField(json, "moves")) << json;
  EXPECT_EQ(std::to_string(shown.totals.wrapsPerLayer.size()), JsonField(json, "layers"));
  EXPECT_EQ(JsonNumber(shown.totals.TapeFeet()), JsonField(json, "tape_feet"));
  EXPECT_EQ(JsonNumber(shown.totals.motionSeconds), JsonField(json, "motion_seconds"));
  EXPECT_EQ(shown.layers.size(), 5u);

  // Under the picture, in the operator's words: tape to a tenth of a foot, time to the second.
  char tape[32];
  std::snprintf(tape, sizeof tape, "%.1f", std::stod(JsonField(json, "tape_feet")));
  const auto seconds =
      static_cast<int>(std::nearbyint(std::stod(JsonField(json, "motion_seconds"))));
  char time[32];
  std::snprintf(time, sizeof time, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  EXPECT_EQ(ControlText(preview, "lblPlanTotals"),
            std::string("Tape: ") + tape + " ft    Time: " + time +
                "    Moves: " + JsonField(json, "moves") + "    Layers: 5");
}

TEST_F(PlanPreviewWindowTest, OptionsDialogPreviewFollowsTheFieldsAfterAPauseInTheTyping) {
  StartConnected();
  ui::FrmOptions& options = program_->OptionsDialog();
  options.IntializeData();
  ui::PlanPreviewWidget& preview = options.Preview();
  EXPECT_FALSE(preview.Pending());
  ASSERT_EQ(preview.Preview().layers.size(), 6u) << "the shell as it stands";
  const std::int64_t movesBefore = preview.Preview().totals.moves;

  auto* layers = options.findChild<QLineEdit*>("edtTotalLayerCount");
  auto* wraps = options.findChild<QLineEdit*>("edtWrapsPerLayer");
  layers->setText("3");
  wraps->setText("4");
  // Not yet: the preview waits for the typing to pause.
  EXPECT_TRUE(preview.Pending());
  EXPECT_EQ(preview.Preview().layers.size(), 6u);
  WaitForPreview(preview);
  ParameterSet edited = Params();
  edited.TotalLayerCount = 3;
  edited.MainRepeatCount = 4;
  const PlanPreview expected = PreviewRun(edited);
  EXPECT_EQ(preview.Preview().layers.size(), 3u);
  EXPECT_EQ(preview.Preview().totals.moves, expected.totals.moves);
  EXPECT_EQ(preview.Preview().totals.wrapsPerLayer, expected.totals.wrapsPerLayer);
  EXPECT_LT(preview.Preview().totals.moves, movesBefore);
  // The parameters themselves wait for Apply or OK.
  EXPECT_EQ(Params().TotalLayerCount, 6);
  EXPECT_EQ(Params().MainRepeatCount, 12);
  EXPECT_FALSE(store_.shellModified);

  // A field that holds no number: the preview says which, and draws nothing.
  wraps->setText("4x");
  WaitForPreview(preview);
  EXPECT_EQ(ControlText(&preview, "lblPlanTotals"),
            "The preview waits for a valid value: Wraps per layer:");
  EXPECT_TRUE(preview.Preview().layers.empty());
  EXPECT_TRUE(ws_.boxes.empty()) << "no message box while typing";

  // Cancel leaves everything as it was, and the next opening shows the shell again.
  options.cmdCancel_Click();
  options.IntializeData();
  EXPECT_EQ(preview.Preview().layers.size(), 6u);
  EXPECT_EQ(preview.Preview().totals.moves, movesBefore);
}

}  // namespace
}  // namespace kova3::testing
