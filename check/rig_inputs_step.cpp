#include "check/rig_inputs_step.h"

#include "check/number_lists.h"
#include "check/reply_reading.h"
#include "check/step_context.h"
#include "exchange/controller_map.h"

namespace Check {
namespace {

namespace Map = Modbus::Controller;

// Reads of the inputs after an output changed, before they must have followed.
constexpr int32_t kReads = 4;

// The inputs the rig drives when `outputs` are on.
int32_t ExpectedInputs(const Recipe& recipe, int32_t outputs) {
  int32_t inputs = 0;
  for (const Wire& w : recipe.loopback)
    if ((outputs >> (w.output - 1) & 1) != 0) inputs |= 1 << (w.input - 1);
  return inputs;
}

int32_t WiredInputs(const Recipe& recipe) { return ExpectedInputs(recipe, (1 << Map::kOutputCount) - 1); }

int32_t OutputsNow(const Wire& w, const RigInputsStep& s) { return s.outputOn ? 1 << (w.output - 1) : 0; }

// As "при проверке ..." reads: "входа 2 от выхода 2".
std::string Subject(const Wire& w) {
  return "входа " + std::to_string(w.input) + " от выхода " + std::to_string(w.output);
}

// "Входы от выходов стенда (1→1, 2→2, 5→6), выход вкл и выкл".
std::string WiresChecked(const Recipe& recipe) {
  std::string wires;
  for (const Wire& w : recipe.loopback)
    wires += (wires.empty() ? "" : ", ") + std::to_string(w.output) + "→" + std::to_string(w.input);
  return "Входы от выходов стенда (" + wires + "), выход вкл и выкл";
}

void Judge(StepContext& c, RigInputsStep& s, const Wire& w, const Outcome& out, int32_t got, int32_t want) {
  const std::string output = std::to_string(w.output);
  c.step().values.push_back({"Выход " + output + (s.outputOn ? " вкл" : " выкл"),
                             got < 0 ? FaultText(out) : "входы " + OnList(got, Map::kInputCount),
                             "входы " + OnList(want, Map::kInputCount), got != want, true});
  if (got == want) {
    s.items.passed += 1;
    return;
  }
  s.items.failed += 1;
  if (got < 0) return AddFault(c, "выход " + output + " → вход " + std::to_string(w.input) + ": " + FaultText(out));
  for (int32_t j = 0; j < Map::kInputCount; ++j)
    if (((got ^ want) >> j & 1) != 0)
      AddFault(c, "вход " + std::to_string(j + 1) +
                      ((want >> j & 1) != 0 ? " не включается от выхода " : " включён при выходе ") + output +
                      (s.outputOn ? "" : " выкл"));
}

void Next(RigInputsStep& s) {
  s.reading = false;
  if (s.outputOn) {
    s.outputOn = false;
  } else {
    s.outputOn = true;
    s.wire += 1;
  }
}

}  // namespace

void RunStep(StepContext& c, RigInputsStep& s, const Outcome* out) {
  const Recipe& recipe = c.recipe();
  if (out) {
    const Wire& w = recipe.loopback[s.wire];
    if (!s.reading) {
      if (Repeat(c, *out)) return;
      if (Acknowledged(*out)) {
        s.reading = true;
        s.reads = 1;
        return Send(c, StatusRead(c), Subject(w));
      }
      s.items.failed += 1;
      AddFault(c, "запись выходов: " + FaultText(*out));
    } else {
      if (Repeat(c, *out)) return;
      const auto regs = Registers(*out, c.link.variant.statusRegisterCount);
      const int32_t want = ExpectedInputs(recipe, OutputsNow(w, s));
      const int32_t got = regs ? (*regs)[0] & WiredInputs(recipe) : -1;
      if (got != want && s.reads < kReads) {
        // Another read while the relay may still be moving: its own tries for the link.
        s.reads += 1;
        return Send(c, StatusRead(c), Subject(w));
      }
      Judge(c, s, w, *out, got, want);
    }
    Next(s);
  }
  if (s.wire < recipe.loopback.size()) {
    c.state.outputsTouched = true;
    const Wire& w = recipe.loopback[s.wire];
    return Send(c, WriteRegister(Map::kOutputs, OutputsNow(w, s)), Subject(w));
  }
  c.step().itemsChecked = WiresChecked(recipe);
  EndStep(c, s.items.failed > 0 ? Verdict::Failed : Verdict::Passed);
}

}  // namespace Check
