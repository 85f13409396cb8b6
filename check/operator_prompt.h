#pragma once
// What the check asks of the operator, and the answers it takes. The window shows
// a prompt with its buttons; an unattended check never prompts.
#include <cstdint>
#include <string>

namespace Check {

enum class Answer : uint8_t { Yes, No, Skip };

// Button captions: "Да", "Нет", "Пропустить".
const char* AnswerText(Answer answer);

struct Prompt {
  std::string text;        // e.g. "Подайте сигнал на вход 3"
  bool yesNo = false;      // offers "Да" and "Нет" (a reading to confirm); otherwise the check waits for the input
  bool skip = true;        // offers "Пропустить"
  int64_t deadlineMs = 0;  // when the check stops waiting (0: no time-out), on the clock given to AdvanceCheck
};

}  // namespace Check
