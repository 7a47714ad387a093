// A window system for tests: records every message box, answers from a script, and runs queued
// actions from inside a pump, the way a click reaches a long operation in the real program.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/window_system.h"

namespace kova3::testing {

class FakeWindowSystem : public WindowSystem {
 public:
  struct Box {
    std::string title;
    std::string text;
    MessageBoxButtons buttons;
  };

  bool DispatchPendingMessages(bool fAll) override {
    ++pumps;
    if (quit_requested) return true;
    do {
      if (pending.empty()) return false;
      auto action = std::move(pending.front());
      pending.pop_front();
      action();
    } while (fAll);
    return false;
  }

  MessageBoxResult ShowMessageBox(const std::string& title, const std::string& text,
                                  MessageBoxButtons buttons) override {
    boxes.push_back({title, text, buttons});
    if (!answers.empty()) {
      const MessageBoxResult r = answers.front();
      answers.pop_front();
      return r;
    }
    return buttons == MessageBoxButtons::kAbortRetryIgnore ? MessageBoxResult::kAbort
                                                           : MessageBoxResult::kOk;
  }

  std::vector<Box> boxes;
  std::deque<MessageBoxResult> answers;
  std::deque<std::function<void()>> pending;  // run one per pump, as queued clicks
  bool quit_requested = false;
  int pumps = 0;
};

}  // namespace kova3::testing
