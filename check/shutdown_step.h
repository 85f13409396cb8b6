#pragma once
// After the steps, or a stop: the discrete outputs off and the 4-20 mA outputs at
// 4 mA, where the check has touched them; then the check is over.
#include <cstdint>

#include "check/own_requests.h"

namespace Check {

struct StepContext;

struct ShutdownStep {
  bool outputsDone = false;
  int32_t analogDone = 0;  // 4-20 mA outputs set back to 4 mA
};

void RunStep(StepContext& c, ShutdownStep& step, const Outcome* out);

}  // namespace Check
