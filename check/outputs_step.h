#pragma once
// "Выходы": each of the ten outputs alone, all on, all off; each pattern written
// and read back. Names the output that does not switch, or is on unbidden.
#include <cstdint>

#include "check/own_requests.h"

namespace Check {

struct StepContext;

struct OutputsStep {
  int32_t pattern = 0;       // 0..9: that output alone; 10: all on; 11: all off
  bool readingBack = false;  // the pattern's write is acknowledged
};

void RunStep(StepContext& c, OutputsStep& step, const Outcome* out);

}  // namespace Check
