#pragma once
// "Входы" with an operator: the signal applied to each input in turn, then removed,
// each within 30 s. While the signal is on input n every other input must stay
// off, and once it is removed all must be off: a short between inputs fails.
#include <cstdint>
#include <optional>
#include <string>

#include "check/item_tally.h"
#include "check/own_requests.h"

namespace Check {

struct StepContext;

struct OperatorInputsStep {
  int32_t input = 0;                     // under test, from 0
  bool removing = false;                 // the signal came: waiting for it to go
  bool prompted = false;                 // the first prompt is shown
  int32_t alongside = 0;                 // other inputs seen on while the signal was on this one
  bool read = false;                     // a read of the inputs was answered since the prompt
  std::optional<std::string> linkFault;  // why the last read was not, in words
  ItemTally items;
};

void RunStep(StepContext& c, OperatorInputsStep& step, const Outcome* out);

}  // namespace Check
