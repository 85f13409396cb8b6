#include "check/check_steps.h"

#include "check/operator_prompt.h"

namespace Check {

std::string_view StepName(StepId id) {
  switch (id) {
    case StepId::Link: return "Связь";
    case StepId::Versions: return "Версии";
    case StepId::Outputs: return "Выходы";
    case StepId::Inputs: return "Входы";
    case StepId::Analog: return "Аналоговые выходы";
    case StepId::Memory: return "Память";
  }
  return "";
}

std::string_view VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Pending: return "";
    case Verdict::Running: return "Идёт";
    case Verdict::Passed: return "Годен";
    case Verdict::Failed: return "Не годен";
    case Verdict::Skipped: return "Пропущено";
  }
  return "";
}

const char* AnswerText(Answer answer) {
  switch (answer) {
    case Answer::Yes: return "Да";
    case Answer::No: return "Нет";
    case Answer::Skip: return "Пропустить";
  }
  return "";
}

}  // namespace Check
