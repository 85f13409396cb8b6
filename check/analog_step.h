#pragma once
// "Аналоговые выходы": 4, 12 and 20 mA on each 4-20 mA output, each confirmed by
// the operator ("Да", "Нет" or "Пропустить").
#include <cstdint>

#include "check/item_tally.h"
#include "check/own_requests.h"

namespace Check {

struct StepContext;

struct AnalogStep {
  int32_t point = 0;  // output * 3 + the point's index
  ItemTally items;
};

void RunStep(StepContext& c, AnalogStep& step, const Outcome* out);

}  // namespace Check
