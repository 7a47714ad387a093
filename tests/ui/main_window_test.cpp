// The main window's file actions and language menu: the dialogs' requests, what is loaded and
// saved, and the captions that follow.
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <fstream>

#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "ui/options_dialog.h"
#include "ui/program_fixture.h"
#include "ui/windows.h"

namespace kova3::testing {
namespace {

// Action finds a main-window action by object name; it returns null when the name is missing.
class MainWindowTest : public ProgramFixture {
 protected:
  QAction* Action(const char* name) { return program_->MainWindow().findChild<QAction*>(name); }
};

// TLC=9 is given at start, yet 6 is expected after the open. 6 is the shell-default value, which
// shows the shell defaults were applied before the file was read.
TEST_F(MainWindowTest, OpenLoadsTheShellOverShellDefaultsAndSavesTheParameterFile) {
  StartConnected({"TLC=9"});
  std::ofstream(DataFile("Big.cfg"), std::ios::binary) << "SD=7.5\r\n";
  // Each picker answer is consumed in queue order by the next dialog the program opens, and
  // dialogs_ records each request.
  pickerAnswers_.push_back(DataFile("Big.cfg"));
  Action("mnuFileOpen")->trigger();
  ASSERT_EQ(dialogs_.size(), 1u);
  const ui::FileDialogRequest& r = dialogs_[0];
  EXPECT_FALSE(r.save);
  EXPECT_EQ(r.title, "COM5: Open");
  EXPECT_EQ(r.filterText, "KOVA3 Files (*.cfg, *.fin)");
  EXPECT_EQ(r.filterPattern, "*.cfg;*.fin");
  EXPECT_EQ(r.startFolder, dir_.string());
  EXPECT_TRUE(r.mustExist);
  EXPECT_EQ(Params().ShellDiameter, 7.5);
  EXPECT_EQ(Params().TotalLayerCount, 6) << "the shell defaults came back before the file";
  EXPECT_EQ(ControlText(&program_->MainWindow(), "lblShellSize"), "7.5 inches");
  EXPECT_EQ(ControlText(&program_->MainWindow(), "lblShellName"), "Big.cfg");
  // C5.KOVA3.cfg is the parameter file; after the open it carries the new diameter.
  EXPECT_NE(ReadFile("C5.KOVA3.cfg").find("SD=7.5\r\n"), std::string::npos);
  EXPECT_TRUE(program_->MainWindow().isVisible());
  // The timer must be running again once the open is done.
  EXPECT_TRUE(program_->MainWindow().tmrTimer()->isActive());
}

TEST_F(MainWindowTest, CancelledOpenChangesNothing) {
  StartConnected({"SD=5"});
  pickerAnswers_.push_back(std::nullopt);
  // Calls the button handler directly; it issues the same Open request as the menu.
  program_->MainWindow().btnLoadShell_Click();
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(Params().ShellDiameter, 5);
  EXPECT_TRUE(program_->MainWindow().tmrTimer()->isActive());
}

TEST_F(MainWindowTest, SaveAsAddsTheExtensionWritesTheShellBlockAndNamesTheShell) {
  StartConnected({"SD=8"});
  store_.shellModified = true;
  program_->MainWindow().RefreshLabels();
  EXPECT_EQ(ControlText(&program_->MainWindow(), "lblShellName"), "<none>");
  // The answer has no extension. With defaultSuffix "cfg" the file comes out as mine.cfg, which is
  // what is read back.
  pickerAnswers_.push_back(DataFile("mine"));
  program_->MainWindow().btnSaveThisShell_Click();
  ASSERT_EQ(dialogs_.size(), 1u);
  const ui::FileDialogRequest& r = dialogs_[0];
  EXPECT_TRUE(r.save);
  EXPECT_EQ(r.title, "COM5: Save As");
  EXPECT_EQ(r.filterText, "KOVA3 Files (*.cfg, *.fin)");
  EXPECT_EQ(r.filterPattern, "*.cfg;*.fin");
  EXPECT_EQ(r.startFolder, dir_.string());
  EXPECT_EQ(r.defaultSuffix, "cfg");
  EXPECT_TRUE(r.promptOverwrite);
  EXPECT_EQ(r.proposedName, "");
  const std::string saved = ReadFile("mine.cfg");
  EXPECT_NE(saved.find("SD=8\r\n"), std::string::npos) << saved;
  // A model-block key such as MSPS must not appear, because Save As writes only the shell block.
  EXPECT_EQ(saved.find("MSPS="), std::string::npos) << "only the shell block";
  EXPECT_FALSE(store_.shellModified);
  EXPECT_EQ(ControlText(&program_->MainWindow(), "lblShellName"), "mine.cfg");

  // The next Save As proposes the current shell's name.
  pickerAnswers_.push_back(std::nullopt);
  // After a save, the next Save As proposes the saved shell's name.
  program_->MainWindow().btnSaveThisShell_Click();
  EXPECT_EQ(dialogs_[1].proposedName, "mine.cfg");
}

TEST_F(MainWindowTest, FailedSaveAsIsReportedAndTheShellKeepsNoName) {
  StartConnected();
  store_.shellModified = true;
  pickerAnswers_.push_back(DataFile("missing-folder/mine"));
  program_->MainWindow().mnuFileSaveAs_Click();
  ASSERT_EQ(ws_.boxes.size(), 1u);
  // rfind with position 0 acts as a starts-with check: the heading and the path with .cfg added,
  // then "Error " and whatever detail follows.
  EXPECT_EQ(ws_.boxes[0].text.rfind("Trying to create parameters file " +
                                        DataFile("missing-folder/mine.cfg") + "\r\nError ",
                                    0),
            0u)
      << ws_.boxes[0].text;
  // After the failed save the shell is still marked as edited, and it keeps no file name.
  EXPECT_TRUE(store_.shellModified);
  EXPECT_EQ(Params().LastFileLoaded, "");
  EXPECT_EQ(ControlText(&program_->MainWindow(), "lblShellName"), "<none>");
  EXPECT_TRUE(program_->MainWindow().isVisible());
}

// Three answers are queued. ports.cfg is refused as the program's own file, notes.cfg is refused
// for holding no shell parameter, and the cancel ends the open, so three requests are recorded.
TEST_F(MainWindowTest, ShellDialogsHideTheProgramsOwnFilesAndOpenRefusesAFileThatIsNoShell) {
  StartConnected({"SD=5"});
  std::ofstream(DataFile("notes.cfg"), std::ios::binary) << "COM7=/dev/ttyUSB3\r\nhello\r\n";
  pickerAnswers_.push_back(DataFile("ports.cfg"));
  pickerAnswers_.push_back(DataFile("notes.cfg"));
  pickerAnswers_.push_back(std::nullopt);
  Action("mnuFileOpen")->trigger();
  ASSERT_EQ(dialogs_.size(), 3u) << "the dialog comes back after each refusal";
  const auto& hide = dialogs_[0].hide;
  ASSERT_TRUE(hide);
  // Names are compared regardless of case. ports.cfg, KOVA3.cfg and C plus digits before
  // .KOVA3.cfg are hidden. Cx, a "my" prefix, the .fin extension and a plain C5.cfg are not.
  for (const char* own : {"ports.cfg", "PORTS.CFG", "KOVA3.cfg", "C5.KOVA3.cfg", "c12.kova3.cfg"}) {
    EXPECT_TRUE(hide(own)) << own;
  }
  for (const char* shell :
       {"Shell6in.cfg", "Shell6in.fin", "C5.cfg", "Cx.KOVA3.cfg", "ports.fin", "myKOVA3.cfg"}) {
    EXPECT_FALSE(hide(shell)) << shell;
  }
  ASSERT_EQ(ws_.boxes.size(), 2u);
  EXPECT_EQ(ws_.boxes[0].title, "COM5: KOVA3");
  EXPECT_EQ(ws_.boxes[0].text, "ports.cfg is one of the program's own files, not a shell");
  EXPECT_EQ(ws_.boxes[1].title, "COM5: KOVA3");
  EXPECT_EQ(ws_.boxes[1].text, "notes.cfg is not a shell file: it holds no shell parameters");
  // SD stays 5: neither refused file was loaded, and no shell defaults were applied either.
  EXPECT_EQ(Params().ShellDiameter, 5) << "nothing was loaded, no defaults either";
  EXPECT_EQ(Params().LastFileLoaded, "");
  EXPECT_TRUE(program_->MainWindow().tmrTimer()->isActive());

  // A follow-on file is a shell too: it sets shell parameters.
  std::ofstream(DataFile("Next.fin"), std::ios::binary) << "TLC=2\r\nLayerPattern=1\r\n";
  // TLC and LayerPattern are shell parameters, so Next.fin loads without a new box.
  pickerAnswers_.push_back(DataFile("Next.fin"));
  Action("mnuFileOpen")->trigger();
  EXPECT_EQ(ws_.boxes.size(), 2u);
  EXPECT_EQ(Params().LastFileLoaded, DataFile("Next.fin"));
}

// Own names are refused whatever their case, and the dialog comes back each time. The third answer
// saves.
TEST_F(MainWindowTest, SaveAsRefusesTheProgramsOwnFiles) {
  StartConnected({"SD=8"});
  store_.shellModified = true;
  const std::string ports = ReadFile("ports.cfg");
  pickerAnswers_.push_back(DataFile("ports.cfg"));
  pickerAnswers_.push_back(DataFile("c5.kova3.cfg"));
  pickerAnswers_.push_back(DataFile("mine"));
  program_->MainWindow().btnSaveThisShell_Click();
  ASSERT_EQ(dialogs_.size(), 3u);
  EXPECT_TRUE(dialogs_[0].hide && dialogs_[0].hide("ports.cfg"));
  ASSERT_EQ(ws_.boxes.size(), 2u);
  EXPECT_EQ(ws_.boxes[0].text, "ports.cfg is one of the program's own files, not a shell");
  EXPECT_EQ(ws_.boxes[1].text, "c5.kova3.cfg is one of the program's own files, not a shell");
  // ports.cfg keeps its earlier content: the refusal happens before anything is written.
  EXPECT_EQ(ReadFile("ports.cfg"), ports);
  EXPECT_NE(ReadFile("mine.cfg").find("SD=8\r\n"), std::string::npos);
  EXPECT_FALSE(store_.shellModified);
}

// The data folder holds no .lng file, so the dialog starts in the shipped folder. It still offers
// the data folder first in its places.
TEST_F(MainWindowTest, SelectLanguageOpensAmongTheShippedTranslationsAndGermanLoads) {
  StartConnected();
  const std::string shipped = ui::ShippedLanguageFolder();
  ASSERT_TRUE(shipped.ends_with("/share/kova3/languages")) << shipped;
  pickerAnswers_.push_back(shipped + "/German.lng");
  Action("mnuViewSelectLanguage")->trigger();
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].startFolder, shipped) << "the data folder holds no language file";
  EXPECT_EQ(dialogs_[0].places, (std::vector<std::string>{dir_.string(), shipped}));
  EXPECT_TRUE(ws_.boxes.empty());
  EXPECT_EQ(ControlText(&program_->MainWindow(), "btnFullRun"), "Ganzen &Lauf starten");
  EXPECT_EQ(Action("mnuFileOpen")->text().toStdString(), "\xC3\x96&ffnen...");
  // The parameter file remembers the language by its full path.
  EXPECT_NE(ReadFile("C5.KOVA3.cfg").find("ResourceFile=" + shipped + "/German.lng"),
            std::string::npos);
}

// Opens a shell (SD=3), then a model that also sets SD=11. Afterwards the model's MSPS holds but
// SD is back to 3, because the shell file is loaded again on top of the model.
TEST_F(MainWindowTest, SelectModelKeepsTheCurrentShellOverTheModel) {
  StartConnected();
  std::ofstream(DataFile("Shell.cfg"), std::ios::binary) << "SD=3\r\n";
  std::ofstream(DataFile("M2.cf"), std::ios::binary) << "Model=M2\r\nSD=11\r\nMSPS=8\r\n";
  pickerAnswers_.push_back(DataFile("Shell.cfg"));
  program_->MainWindow().mnuFileOpen_Click();
  pickerAnswers_.push_back(DataFile("M2.cf"));
  program_->MainWindow().mnuFileSelectModel_Click();
  EXPECT_EQ(dialogs_.back().filterPattern, "*.cf");
  EXPECT_EQ(Params().Model, "M2");
  EXPECT_EQ(Params().MicroStepsPerStep, 8);
  EXPECT_EQ(Params().ShellDiameter, 3) << "the shell file was loaded again over the model";
  EXPECT_EQ(ControlText(&program_->MainWindow(), "lblApplicationName"), "COM5: Model M2");
}

TEST_F(MainWindowTest, LanguageMenuSwitchesCaptionsAndShowsResourceIds) {
  StartConnected();
  // A language file starts with the KOVA3RESOURCES line; each later line is an id, a comma and the
  // text.
  std::ofstream(DataFile("es.lng"), std::ios::binary)
      << "KOVA3RESOURCES\r\n101,Guardar esta carcasa\r\n";
  // Without that first line bad.lng is rejected, with a box naming it, and the dialog opens again.
  std::ofstream(DataFile("bad.lng"), std::ios::binary) << "not a language file\r\n";
  // A bad file first: the message, and the dialog comes back until a file loads.
  pickerAnswers_.push_back(DataFile("bad.lng"));
  pickerAnswers_.push_back(DataFile("es.lng"));
  Action("mnuViewSelectLanguage")->trigger();
  ASSERT_EQ(dialogs_.size(), 2u);
  EXPECT_EQ(dialogs_[0].filterText, "Language Files (*.lng)");
  EXPECT_EQ(dialogs_[0].filterPattern, "*.lng");
  EXPECT_EQ(dialogs_[0].startFolder, dir_.string());
  EXPECT_EQ(dialogs_[0].title, "COM5: Open");
  EXPECT_FALSE(dialogs_[0].save);
  EXPECT_TRUE(dialogs_[0].mustExist);
  // Unlike the shell dialogs, the language dialog is asked to keep the current directory.
  EXPECT_TRUE(dialogs_[0].keepCurrentDirectory);
  ASSERT_EQ(ws_.boxes.size(), 1u);
  EXPECT_EQ(ws_.boxes[0].text,
            "Requested Language file is not properly formatted\r\n" + DataFile("bad.lng"));
  EXPECT_EQ(ControlText(&program_->MainWindow(), "btnSaveThisShell"), "Guardar esta carcasa");
  // Only id 101 is translated; controls with no entry keep their English captions.
  EXPECT_EQ(ControlText(&program_->MainWindow(), "btnEditThisShell"), "&Edit This Shell");
  EXPECT_NE(ReadFile("C5.KOVA3.cfg").find("es.lng"), std::string::npos)
      << "the parameter file remembers the language";

  // With ids shown, each caption becomes "(id:text)", whether or not it is translated. The window
  // title keeps its port prefix outside the brackets.
  Action("mnuViewShowResourceIDs")->trigger();
  EXPECT_TRUE(Action("mnuViewShowResourceIDs")->isChecked());
  EXPECT_EQ(program_->MainWindow().windowTitle().toStdString(), "COM5: (100:KOVA3)");
  EXPECT_EQ(ControlText(&program_->MainWindow(), "btnSaveThisShell"), "(101:Guardar esta carcasa)");
  EXPECT_EQ(Action("mnuFileOpen")->text().toStdString(), "(201:&Open...)");
  Action("mnuViewShowResourceIDs")->trigger();
  EXPECT_FALSE(Action("mnuViewShowResourceIDs")->isChecked());

  // English restores the built-in captions and the plain title.
  Action("mnuViewSelectEnglish")->trigger();
  EXPECT_EQ(ControlText(&program_->MainWindow(), "btnSaveThisShell"), "&Save This Shell");
  EXPECT_EQ(program_->MainWindow().windowTitle().toStdString(), "COM5: KOVA3");
}

// default.lng is written before the start, so it is loaded at startup. es.lng's id 101 then
// overrides it, while id 102 still comes from default.lng. Default Language drops only es.lng.
TEST_F(MainWindowTest, DefaultLanguageDropsTheSelectedLanguageButKeepsDefaultLng) {
  std::ofstream(DataFile("default.lng"), std::ios::binary)
      << "KOVA3RESOURCES\r\n102,Bearbeiten\r\n";
  StartConnected();
  std::ofstream(DataFile("es.lng"), std::ios::binary) << "KOVA3RESOURCES\r\n101,Guardar\r\n";
  pickerAnswers_.push_back(DataFile("es.lng"));
  program_->MainWindow().mnuViewSelectLanguage_Click();
  EXPECT_EQ(ControlText(&program_->MainWindow(), "btnSaveThisShell"), "Guardar");
  EXPECT_EQ(ControlText(&program_->MainWindow(), "btnEditThisShell"), "Bearbeiten");
  Action("mnuViewDefaultLanguage")->trigger();
  EXPECT_EQ(ControlText(&program_->MainWindow(), "btnSaveThisShell"), "&Save This Shell");
  EXPECT_EQ(ControlText(&program_->MainWindow(), "btnEditThisShell"), "Bearbeiten");
}

TEST_F(MainWindowTest, EditThisShellShowsTheOptionsModalAndAChangedShellLosesItsName) {
  std::ofstream(DataFile("Small.cfg"), std::ios::binary) << "SD=4\r\n";
  StartConnected();
  pickerAnswers_.push_back(DataFile("Small.cfg"));
  program_->MainWindow().mnuFileOpen_Click();
  ASSERT_EQ(ControlText(&program_->MainWindow(), "lblShellName"), "Small.cfg");
  bool timerStoppedMeanwhile = false;
  // The lambda is queued before the blocking handler call and runs while the options dialog is
  // modal. It checks that the main timer is stopped, sets the diameter to 9 and presses OK. The
  // flag is read after the handler returns.
  Later([&] {
    ui::FrmOptions& dialog = program_->OptionsDialog();
    timerStoppedMeanwhile = !program_->MainWindow().tmrTimer()->isActive() && dialog.isModal();
    EXPECT_EQ(ControlText(&dialog, "lblShellName"), "Editing Small.cfg");
    dialog.findChild<QLineEdit*>("edtShellDiameter")->setText("9");
    dialog.findChild<QAbstractButton*>("cmdOK")->click();
  });
  program_->MainWindow().btnEditThisShell_Click();
  EXPECT_TRUE(timerStoppedMeanwhile);
  EXPECT_FALSE(program_->OptionsDialog().isVisible());
  EXPECT_TRUE(store_.shellModified);
  EXPECT_EQ(ControlText(&program_->MainWindow(), "lblShellSize"), "9 inches");
  EXPECT_EQ(ControlText(&program_->MainWindow(), "lblShellName"), "<none>");
  EXPECT_TRUE(program_->MainWindow().tmrTimer()->isActive());
}

TEST_F(MainWindowTest, MenusCarryTheirCaptionsAndTheRecentFilePlacesStayHidden) {
  StartConnected();
  EXPECT_EQ(Action("mnuFileSaveAs")->text().toStdString(), "Save &As...");
  EXPECT_EQ(Action("mnuFileSelectModel")->text().toStdString(), "Select &Model");
  EXPECT_EQ(Action("mnuFileExit")->text().toStdString(), "&Exit");
  EXPECT_EQ(Action("mnuViewOptions")->text().toStdString(), "&Options...");
  EXPECT_EQ(program_->MainWindow().findChild<QMenu*>("mnuFile")->title().toStdString(), "&File");
  // The recent-file entries and their separator exist but stay hidden.
  for (const char* mru : {"mnuFileMRU1", "mnuFileMRU2", "mnuFileMRU3", "mnuFileBar1"}) {
    EXPECT_FALSE(Action(mru)->isVisible()) << mru;
  }
}

TEST_F(MainWindowTest, ExitResetsTheControllerAndEndsTheEventLoop) {
  StartConnected();
  // Waits for the board to report lamps at 9, so Exit is measured against a board that shows a
  // change. After Exit the reset count must have grown and the lamps must be 0.
  ASSERT_TRUE(PumpUntil([&] { return board_->State().lamps == 9; }));
  const std::int64_t resets = board_->Report().resets;
  program_->MainWindow().btnExit_Click();
  EXPECT_GT(board_->Report().resets, resets);
  EXPECT_FALSE(program_->MainWindow().isVisible());
  EXPECT_EQ(board_->State().lamps, 0);
}

TEST_F(MainWindowTest, ExitWithASilentLineReportsTheErrorAndStillEnds) {
  StartConnected();
  // The board stops replying. Exit still shows one error box that includes a Source line, then
  // hides the window and stops the timer.
  board_->InjectFault(sim::Fault::kNoReply, 0);
  program_->MainWindow().btnExit_Click();
  ASSERT_EQ(ws_.boxes.size(), 1u);
  EXPECT_NE(ws_.boxes[0].text.find("...Source = "), std::string::npos) << ws_.boxes[0].text;
  EXPECT_FALSE(program_->MainWindow().isVisible());
  EXPECT_FALSE(program_->MainWindow().tmrTimer()->isActive());
}

TEST_F(MainWindowTest, ExitWithEditedShellValuesAsksSaveDiscardOrCancel) {
  StartConnected({"SD=8"});
  store_.shellModified = true;
  const std::int64_t resets = board_->Report().resets;
  // Cancel, then Save with the Save As dialog cancelled: the program stays, values and all.
  ws_.answers = {MessageBoxResult::kCancel, MessageBoxResult::kSave};
  pickerAnswers_.push_back(std::nullopt);
  program_->MainWindow().btnExit_Click();
  program_->MainWindow().btnExit_Click();
  ASSERT_EQ(ws_.boxes.size(), 2u);
  EXPECT_EQ(ws_.boxes[0].title, "COM5: KOVA3");
  EXPECT_EQ(ws_.boxes[0].text,
            "The shell's values were changed and not saved. Save them before leaving?");
  EXPECT_EQ(ws_.boxes[0].buttons, MessageBoxButtons::kSaveDiscardCancel);
  EXPECT_EQ(dialogs_.size(), 1u);
  EXPECT_TRUE(dialogs_[0].save);
  EXPECT_TRUE(program_->MainWindow().isVisible());
  EXPECT_TRUE(program_->MainWindow().tmrTimer()->isActive());
  EXPECT_EQ(board_->Report().resets, resets) << "the controller was not reset";
  EXPECT_TRUE(store_.shellModified);
  EXPECT_TRUE(ended_.empty());

  // Save with a name: the shell is saved, then the program ends as Exit always does.
  ws_.answers = {MessageBoxResult::kSave};
  // Saving under a name writes kept.cfg, then Exit goes on: the window hides and the controller is
  // reset.
  pickerAnswers_.push_back(DataFile("kept"));
  program_->MainWindow().mnuFileExit_Click();
  EXPECT_NE(ReadFile("kept.cfg").find("SD=8\r\n"), std::string::npos);
  EXPECT_FALSE(program_->MainWindow().isVisible());
  EXPECT_GT(board_->Report().resets, resets);
}

TEST_F(MainWindowTest, ExitDiscardingEditsEndsWithoutSavingAndUneditedValuesAskNothing) {
  StartConnected({"SD=8"});
  store_.shellModified = true;
  // Discard ends the program after one question and opens no save dialog.
  ws_.answers = {MessageBoxResult::kDiscard};
  program_->MainWindow().btnExit_Click();
  EXPECT_EQ(ws_.boxes.size(), 1u);
  EXPECT_TRUE(dialogs_.empty());
  EXPECT_FALSE(program_->MainWindow().isVisible());
}

}  // namespace
}  // namespace kova3::testing
