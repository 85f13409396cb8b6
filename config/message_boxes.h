#pragma once
// The message-box seam: modal questions with a title, a text and an icon,
// answered by the button pressed. Texts are UTF-8.
#include <string>

namespace Module2 {

enum class Buttons { OkCancel, RetryCancel };
enum class Answer { Ok, Cancel, Retry, Yes, No };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows an error-icon box and waits for the answer.
  virtual Answer AskError(Buttons buttons, const std::string& title, const std::string& text) = 0;
  // Shows a question-icon box with "Да" and "Нет" and waits for the answer: Yes or
  // No. A seam without such boxes declines, so nothing is changed unasked.
  virtual Answer AskYesNo(const std::string& title, const std::string& text) {
    (void)title;
    (void)text;
    return Answer::No;
  }
};

}  // namespace Module2
