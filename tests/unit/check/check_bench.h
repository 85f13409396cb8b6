#pragma once
// The check on the fake port, one exchange step a tick as the window's timer runs
// it: the fake controller answers the frame written last, the step takes the reply
// in and sends the next, the check advances. An operator stands by for the prompts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check/check_engine.h"
#include "exchange/controller_map.h"
#include "tests/fakes/engine_fixture.h"
#include "tests/unit/check/fake_controller.h"

namespace Tests::Checks {

// What the operator does when asked, and what the check told it.
struct Operator final : Check::CheckEvents {
  bool appliesSignals = true;                 // applies and removes the input signals asked for
  std::optional<Check::Answer> analogAnswer;  // the answer to "Прибор показывает это значение?"
  std::optional<Check::Answer> inputAnswer;  // pressed instead of applying a signal ("Пропустить")
  std::vector<std::string> log;              // "start Связь", "end Связь Годен", "prompt ...", "ended"
  std::optional<Check::Prompt> shown;
  std::function<void(const Check::StepResult&)> onStepStarted;

  void StepStarted(const Check::StepResult& s) override {
    log.push_back("start " + std::string(Check::StepName(s.id)));
    if (onStepStarted) onStepStarted(s);
  }
  void StepEnded(const Check::StepResult& s) override {
    log.push_back("end " + std::string(Check::StepName(s.id)) + " " + std::string(Check::VerdictText(s.verdict)));
  }
  void PromptShown(const Check::Prompt& p) override {
    log.push_back("prompt " + p.text);
    shown = p;
  }
  void PromptClosed() override { shown.reset(); }
  void CheckEnded() override { log.push_back("ended"); }
};

struct CheckBench {
  explicit CheckBench(const Modbus::Variant& v = Modbus::kFullVariant) : e(v) {
    controller.ioVariant = !v.hasAnalogPanel;
    e.state.Tap = &tap;
  }

  Tests::Fakes::Engine e;
  FakeController controller;
  Check::CheckState state;
  int64_t nowMs = 1000;
  Check::OwnRequestsTap tap{state.own, [this] { return nowMs * 1000; }};
  Operator op;
  Check::CheckLink link{e.state, e.variant, &op};
  size_t answered = 0;
  int64_t ticks = 0;

  void Start(const Check::CheckOptions& options) { Check::StartCheck(state, options, nowMs); }

  // The operator acts on what is shown, the controller answers, one exchange step, the check advances.
  void Tick() {
    Act();
    controller.AnswerOn(e.port, answered);
    e.Step();
    Check::AdvanceCheck(state, link, nowMs);
    nowMs += 50;
    ++ticks;
  }

  // Ticks until the check is over; false if it never ends.
  bool RunToEnd(int64_t maxTicks = 20000) {
    for (int64_t i = 0; i < maxTicks && Check::CheckBusy(state); ++i) Tick();
    return !Check::CheckBusy(state);
  }

  // "Годен / Не годен / ..." in step order.
  std::string Verdicts() const {
    std::string out;
    for (const Check::StepResult& s : state.steps)
      out += (out.empty() ? "" : " / ") + std::string(Check::VerdictText(s.verdict));
    return out;
  }

  const Check::StepResult& Step(Check::StepId id) const { return state.steps.at(static_cast<size_t>(id)); }

  // Values written to a holding register, in frame order (functions 6 and 16).
  std::vector<int32_t> WritesTo(int32_t reg) const {
    std::vector<int32_t> values;
    for (const auto& f : e.port.written) {
      if (f.size() < 8 || (f[2] << 8 | f[3]) != reg) continue;
      if (f[1] == 6) values.push_back(f[4] << 8 | f[5]);
      if (f[1] == 16 && f.size() >= 11) values.push_back(f[7] << 8 | f[8]);
    }
    return values;
  }

  // Values of every EEPROM write (function 101) to the stored address.
  std::vector<int32_t> StoredAddressWrites() const {
    std::vector<int32_t> values;
    for (const auto& f : e.port.written)
      if (f.size() >= 8 && f[1] == Modbus::Controller::kWriteMemory && f[3] == 10) values.push_back(f[5]);
    return values;
  }

 private:
  void Act() {
    if (!op.shown) return;
    const std::string& text = op.shown->text;
    if (op.shown->yesNo) {
      if (op.analogAnswer) Check::AnswerPrompt(state, *op.analogAnswer);
      return;
    }
    if (op.inputAnswer) return Check::AnswerPrompt(state, *op.inputAnswer);
    if (!op.appliesSignals) return;
    const int32_t input = text.back() - '0';
    const auto bit = static_cast<uint16_t>(1 << (input - 1));
    if (text.rfind("Подайте", 0) == 0) controller.inputs = static_cast<uint16_t>(controller.inputs | bit);
    if (text.rfind("Снимите", 0) == 0) controller.inputs = static_cast<uint16_t>(controller.inputs & ~bit);
  }
};

}  // namespace Tests::Checks
