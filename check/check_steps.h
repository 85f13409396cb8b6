#pragma once
// The steps of the controller check, their verdicts and the measured values
// behind each verdict.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Check {

// In the order they run.
enum class StepId : uint8_t { Link, Versions, Outputs, Inputs, Analog, Memory };
inline constexpr std::array<StepId, 6> kAllSteps{StepId::Link,   StepId::Versions, StepId::Outputs,
                                                 StepId::Inputs, StepId::Analog,   StepId::Memory};

// "Связь", "Версии", "Выходы", "Входы", "Аналоговые выходы", "Память".
std::string_view StepName(StepId id);

// Pending: not reached yet; Running: under way. A finished step is one of the other three.
enum class Verdict : uint8_t { Pending, Running, Passed, Failed, Skipped };

// "Годен", "Не годен", "Пропущено"; "" for Pending, "Идёт" for Running.
std::string_view VerdictText(Verdict verdict);

// One measured value, as shown in the window and the record: what was measured,
// what came out, and the limit or expectation it was judged against ("" for none).
struct Measure {
  std::string name;
  std::string value;
  std::string limit;
  bool failed = false;  // this value is what failed the step
  bool item = false;    // one of the step's like items (an output, an input): listed only when one failed
};

struct StepResult {
  StepId id = StepId::Link;
  Verdict verdict = Verdict::Pending;
  std::vector<Measure> values;
  std::string note;  // why it failed or was skipped, in a line; "" when there is nothing to say
  // The step's items in a line ("Выходы 1–10 по одному, ..."): said once, with "как
  // задано", in place of the items when every one of them passed.
  std::string itemsChecked = {};
  // False for a step that cannot apply to this unit or program (no analog outputs):
  // skipped, it leaves no gap in the check. A step skipped for want of a rig or an
  // operator, or by the operator, is a gap that the overall verdict names.
  bool applies = true;
};

}  // namespace Check
