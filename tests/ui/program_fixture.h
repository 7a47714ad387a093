// The whole program in the test process: the Qt windows, a data directory of its own, and a
// simulated board on a pseudo-terminal mapped to COM5 through ports.cfg. Message boxes are recorded
// and answered from a script; file dialogs are answered by a picker the test sets.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/instance.h"
#include "common/window_system.h"
#include "sim/sim_board.h"
#include "ui/file_dialogs.h"
#include "ui/qt_program.h"

namespace kova3::testing {

// Pumps the real Qt event loop; records message boxes instead of showing them.
class RecordingQtWindowSystem : public WindowSystem {
 public:
  struct Box {
    std::string title;
    std::string text;
    MessageBoxButtons buttons;
  };
  bool DispatchPendingMessages(bool) override {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return false;
  }
  MessageBoxResult ShowMessageBox(const std::string& title, const std::string& text,
                                  MessageBoxButtons buttons) override {
    boxes.push_back({title, text, buttons});
    if (onBox) onBox(boxes.back());
    if (!answers.empty()) {
      const MessageBoxResult r = answers.front();
      answers.pop_front();
      return r;
    }
    return MessageBoxResult::kOk;
  }
  std::vector<Box> boxes;
  std::deque<MessageBoxResult> answers;
  std::function<void(const Box&)> onBox;
};

class ProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program as "kova3" with these command-line words (Main, the scan, the windows).
  void StartProgram(const std::vector<std::string>& words);
  // Start with REQCOMPORT=5 and a model, so that no model question is asked.
  void StartConnected(const std::vector<std::string>& extraWords = {});

  // Runs the event loop until cond holds (generous limit; tests never assert on time).
  bool PumpUntil(const std::function<bool()>& cond, int limitMs = 60000);
  // Runs action from the event loop soon (as a click would arrive).
  static void Later(std::function<void()> action, int ms = 0);

  std::string DataFile(const std::string& name) const { return (dir_ / name).string(); }
  std::string ReadFile(const std::string& name) const;
  // The run log (LOGFILE=run.log) of the COM5 instance, as UTF-8.
  std::string RunLog() const;

  Instance instance_;                          // the program under test
  ParameterStore& store_ = instance_.Store();  // its parameters
  Dictionaries& texts_ = instance_.Texts();    // and texts
  ParameterSet& Params() { return instance_.Params(); }
  std::unique_ptr<ui::QtProgram> program_;  // its windows
  std::filesystem::path dir_;
  std::unique_ptr<sim::SimBoard> board_;
  sim::SimOptions simOptions_;
  RecordingQtWindowSystem ws_;
  std::vector<ui::FileDialogRequest> dialogs_;
  std::deque<std::optional<std::string>> pickerAnswers_;
  std::vector<int> ended_;  // exit codes handed to the process ender
};

// The text of a window's control by object name.
std::string ControlText(QWidget* window, const char* name);

}  // namespace kova3::testing
