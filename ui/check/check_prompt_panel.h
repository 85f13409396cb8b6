#pragma once
// "Указание оператору": what the check asks of the operator, the seconds left to
// answer, and "Да", "Нет", "Пропустить". It takes one answer a prompt.
#include <cstdint>
#include <optional>

#include "check/check_engine.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace Gui {

class PromptPanel {
 public:
  // The frame and its controls, children of `parent`; the window places the frame.
  explicit PromptPanel(QWidget* parent);

  // Whether `prompt` may take an answer now, and if so marks it answered: a second
  // click before the check moves on would be taken for the same reading again.
  bool TakeAnswer(const std::optional<Check::Prompt>& prompt);
  // Forgets the prompt answered (the check's results are forgotten).
  void Forget() { answered_.reset(); }

  // Shows the check's prompt; only a check under way asks anything.
  void Show(const Check::CheckState& state, int64_t nowUs);
  // The count-down alone, which moves without news.
  void ShowTime(const std::optional<Check::Prompt>& prompt, int64_t nowUs);

  QGroupBox* frame = nullptr;
  QLabel* text = nullptr;
  QLabel* time = nullptr;
  QPushButton* yes = nullptr;
  QPushButton* no = nullptr;
  QPushButton* skip = nullptr;

 private:
  bool Answered(const Check::Prompt& prompt) const;

  std::optional<Check::Prompt> answered_;  // the prompt answered, until the check moves on
};

}  // namespace Gui
