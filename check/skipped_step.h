#pragma once
// A step that does not run: no rig and no operator for the inputs, no operator or
// no analog outputs for the 4-20 mA step. It ends at once, saying why.
#include <string>

#include "check/own_requests.h"

namespace Check {

struct StepContext;

struct SkippedStep {
  std::string note;     // "нет стенда и оператора"
  bool applies = true;  // false: the step cannot apply to this program, so no gap
};

void RunStep(StepContext& c, SkippedStep& step, const Outcome* out);

}  // namespace Check
