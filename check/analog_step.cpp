#include "check/analog_step.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "check/number_lists.h"
#include "check/reply_reading.h"
#include "check/step_context.h"
#include "exchange/controller_map.h"

namespace Check {
namespace {

namespace Map = Modbus::Controller;

constexpr std::array<int32_t, 3> kPointsMa{4, 12, 20};
constexpr auto kPoints = static_cast<int32_t>(kPointsMa.size());

int32_t Output(int32_t point) { return point / kPoints; }
int32_t Milliamperes(int32_t point) { return kPointsMa[static_cast<size_t>(point % kPoints)]; }

// "Выход 1, 4 мА".
std::string PointName(int32_t point) {
  return "Выход " + std::to_string(Output(point) + 1) + ", " + std::to_string(Milliamperes(point)) + " мА";
}

// The register value of `ma` (count 0 is 4 mA), clamped to a register.
int32_t AnalogCount(double ma) {
  const double count = std::round((ma - Map::kAnalogOffsetMa) / Map::kAnalogStepMa);
  return static_cast<int32_t>(std::clamp(count, 0.0, 65535.0));
}

void TakeAnswer(StepContext& c, AnalogStep& s, Answer answer) {
  ClosePrompt(c.state, c.link);
  const std::string name = PointName(s.point);
  if (answer == Answer::Yes) s.items.passed += 1;
  if (answer == Answer::No) s.items.failed += 1;
  if (answer == Answer::Skip)
    s.items.skipped.push_back(std::to_string(Milliamperes(s.point)) + " мА на выходе " +
                              std::to_string(Output(s.point) + 1));
  c.step().values.push_back({name,
                             answer == Answer::Yes  ? "подтверждено"
                             : answer == Answer::No ? "не подтверждено"
                                                    : "пропущено",
                             "", answer == Answer::No, true});
  if (answer == Answer::No) AddFault(c, name + ": не подтверждено");
}

}  // namespace

void RunStep(StepContext& c, AnalogStep& s, const Outcome* out) {
  if (out) {
    if (Repeat(c, *out)) return;
    if (Acknowledged(*out)) {
      const std::string output = std::to_string(Output(s.point) + 1);
      return ShowPrompt(c, {"Аналоговый выход " + output + ": " + std::to_string(Milliamperes(s.point)) +
                                " мА. Прибор показывает это значение?",
                            true, true, 0});
    }
    const std::string name = PointName(s.point);
    s.items.failed += 1;
    c.step().values.push_back({name, FaultText(*out), "", true, true});
    AddFault(c, name + ": " + FaultText(*out));
    s.point += 1;
  } else if (c.state.answer) {
    const Answer answer = *c.state.answer;
    c.state.answer.reset();
    TakeAnswer(c, s, answer);
    s.point += 1;
  } else if (c.state.prompt) {
    return;  // waiting for the operator
  }
  if (s.point < Map::kAnalogCount * kPoints) {
    c.state.analogTouched = true;
    return Send(c, WriteRegister(Map::kAnalogFirst + Output(s.point), AnalogCount(Milliamperes(s.point))),
                "аналогового выхода " + std::to_string(Output(s.point) + 1) + ", " +
                    std::to_string(Milliamperes(s.point)) + " мА");
  }
  c.step().itemsChecked =
      "Аналоговые выходы " + NumberList((1 << Map::kAnalogCount) - 1, Map::kAnalogCount) + " при 4, 12 и 20 мА";
  EndItems(c, s.items);
}

}  // namespace Check
