#include "check/operator_inputs_step.h"

#include "check/number_lists.h"
#include "check/reply_reading.h"
#include "check/step_context.h"
#include "exchange/controller_map.h"

namespace Check {
namespace {

namespace Map = Modbus::Controller;

// How long the operator has to apply or remove a signal.
constexpr int64_t kInputTimeoutMs = 30000;
constexpr int32_t kAllInputs = (1 << Map::kInputCount) - 1;

std::string Number(int32_t input) { return std::to_string(input + 1); }

void ShowInputPrompt(StepContext& c, OperatorInputsStep& s) {
  s.read = false;
  const std::string n = Number(s.input);
  ShowPrompt(c, {s.removing ? "Снимите сигнал со входа " + n : "Подайте сигнал на вход " + n, false, true,
                 c.nowMs + kInputTimeoutMs});
}

void NextInput(StepContext& c, OperatorInputsStep& s) {
  s.input += 1;
  s.removing = false;
  s.alongside = 0;
  if (s.input < Map::kInputCount) ShowInputPrompt(c, s);
}

// Inputs `others` on beside the one under test, said in words as they are seen.
void NoteOthers(StepContext& c, int32_t others, const std::string& when) {
  for (int32_t j = 0; j < Map::kInputCount; ++j)
    if ((others >> j & 1) != 0) AddFault(c, "вход " + Number(j) + " включён " + when);
}

// The signal is on input n: the others stay off.
void SignalOn(StepContext& c, OperatorInputsStep& s, int32_t inputs) {
  const int32_t others = inputs & ~(1 << s.input);
  NoteOthers(c, others, "при сигнале на входе " + Number(s.input));
  s.alongside |= others;
  if (!s.removing) {
    s.removing = true;
    ShowInputPrompt(c, s);
  }
}

// The value line of the input, from what was seen while the signal was on.
void RecordAlongside(StepContext& c, const OperatorInputsStep& s) {
  if (s.alongside == 0) return;
  const int32_t alone = 1 << s.input;
  c.step().values.push_back({"Вход " + Number(s.input) + ", сигнал подан",
                             OnList(alone | s.alongside, Map::kInputCount), OnList(alone, Map::kInputCount), true,
                             true});
}

// The signal is gone from input n: every input is off.
void SignalOff(StepContext& c, OperatorInputsStep& s, int32_t inputs) {
  NoteOthers(c, inputs, "после снятия сигнала со входа " + Number(s.input));
  RecordAlongside(c, s);
  if (inputs != 0)
    c.step().values.push_back(
        {"Вход " + Number(s.input) + ", сигнал снят", OnList(inputs, Map::kInputCount), "все выкл", true, true});
  if (s.alongside == 0 && inputs == 0) {
    s.items.passed += 1;
    c.step().values.push_back({"Вход " + Number(s.input), "срабатывает", "", false, true});
  } else {
    s.items.failed += 1;
  }
  NextInput(c, s);
}

void TimedOut(StepContext& c, OperatorInputsStep& s) {
  s.items.failed += 1;
  RecordAlongside(c, s);
  if (!s.read) {
    // Not one read answered while the operator worked: the input was never seen.
    const std::string fault =
        "нет связи при проверке входа " + Number(s.input) + ": " + s.linkFault.value_or("нет ответа");
    c.step().values.push_back({"Вход " + Number(s.input), "нет связи", "", true, true});
    AddFault(c, fault);
    return NextInput(c, s);
  }
  const std::string what = s.removing ? "сигнал не снят за 30 с" : "сигнал не появился за 30 с";
  // The fault in the very words of the value line, so that it is shown once.
  c.step().values.push_back({"Вход " + Number(s.input), what, "", true, true});
  AddFault(c, "Вход " + Number(s.input) + ": " + what);
  NextInput(c, s);
}

}  // namespace

void RunStep(StepContext& c, OperatorInputsStep& s, const Outcome* out) {
  if (!s.prompted) {
    s.prompted = true;
    ShowInputPrompt(c, s);
  }
  if (c.state.answer == Answer::Skip) {
    c.state.answer.reset();
    s.items.skipped.push_back("вход " + Number(s.input));
    c.step().values.push_back({"Вход " + Number(s.input), "пропущен", "", false, true});
    NextInput(c, s);
  } else if (out) {
    if (LinkFailed(*out)) s.linkFault = FaultText(*out);
    if (const auto regs = Registers(*out, c.link.variant.statusRegisterCount)) {
      s.read = true;
      const int32_t inputs = (*regs)[0] & kAllInputs;
      if ((inputs >> s.input & 1) != 0) {
        SignalOn(c, s, inputs);
      } else if (s.removing) {
        SignalOff(c, s, inputs);
      }
    }
  }
  if (s.input < Map::kInputCount && c.state.prompt && c.nowMs >= c.state.prompt->deadlineMs) TimedOut(c, s);
  if (s.input >= Map::kInputCount) {
    c.step().itemsChecked = "Входы " + NumberList(kAllInputs, Map::kInputCount) + " по сигналу оператора";
    return EndItems(c, s.items);
  }
  Send(c, StatusRead(c), "входов");  // the inputs are read all the while the operator works
}

}  // namespace Check
