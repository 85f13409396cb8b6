#pragma once
// "Входы" on a test rig: each wired output on alone, then off; after each write
// the inputs are read until they follow (a relay may take a few exchanges), and
// every wired input must show what the wiring says.
#include <cstddef>
#include <cstdint>

#include "check/item_tally.h"
#include "check/own_requests.h"

namespace Check {

struct StepContext;

struct RigInputsStep {
  size_t wire = 0;       // into the recipe's loopback
  bool outputOn = true;  // the wire's output on, then off
  bool reading = false;  // the write is acknowledged: the inputs are being read
  int32_t reads = 0;     // reads of the inputs since the write
  ItemTally items;
};

void RunStep(StepContext& c, RigInputsStep& step, const Outcome* out);

}  // namespace Check
