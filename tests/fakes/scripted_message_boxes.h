#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "config/message_boxes.h"

namespace Tests::Fakes {

// Answers message boxes from a script given in advance and records what was asked.
// An unscripted question is answered Cancel, so a test never hangs.
struct ScriptedMessageBoxes final : Module2::MessageBoxes {
  struct Asked {
    std::optional<Module2::Buttons> buttons;  // none for a Yes/No question
    std::string title;
    std::string text;
  };
  std::deque<Module2::Answer> answers;
  std::vector<Asked> asked;

  Module2::Answer AskError(Module2::Buttons b, const std::string& title, const std::string& text) override {
    asked.push_back({b, title, text});
    return Next(Module2::Answer::Cancel);
  }
  // A Yes/No question is recorded with no buttons of the error kinds; unscripted, No.
  Module2::Answer AskYesNo(const std::string& title, const std::string& text) override {
    asked.push_back({std::nullopt, title, text});
    return Next(Module2::Answer::No);
  }

 private:
  Module2::Answer Next(Module2::Answer unscripted) {
    if (answers.empty()) return unscripted;
    const Module2::Answer a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace Tests::Fakes
