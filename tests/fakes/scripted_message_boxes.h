#pragma once
#include <deque>
#include <string>
#include <vector>

#include "config/message_boxes.h"

namespace Tests::Fakes {

// Answers message boxes from a script given in advance and records what was asked.
// An unscripted question is answered Cancel, so a test never hangs.
struct ScriptedMessageBoxes final : Module2::MessageBoxes {
  struct Asked {
    Module2::Buttons buttons;
    std::string title;
    std::string text;
  };
  std::deque<Module2::Answer> answers;
  std::vector<Asked> asked;

  Module2::Answer AskError(Module2::Buttons b, const std::string& title, const std::string& text) override {
    asked.push_back({b, title, text});
    if (answers.empty()) return Module2::Answer::Cancel;
    const Module2::Answer a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace Tests::Fakes
