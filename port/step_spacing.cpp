#include "port/step_spacing.h"

#include <algorithm>

#include "config/line_settings.h"

namespace Port {

int64_t MinStepSpacingUs(const std::optional<std::string>& settings, int32_t frameBytes) {
  if (!settings || frameBytes <= 0) return kMinStepSpacingUs;
  const auto line = Module2::ParseLineSettings(*settings);
  if (!line) return kMinStepSpacingUs;

  const int64_t charHalfBits = Module2::CharacterHalfBits(*line);
  // (bytes + 3.5) characters = charHalfBits * (2 * bytes + 7) / 4 bits; in
  // microseconds, rounded up.
  const int64_t quarterBits = charHalfBits * (2 * static_cast<int64_t>(frameBytes) + 7);
  const int64_t perSecond = 4 * static_cast<int64_t>(line->baud);
  const int64_t lineUs = (quarterBits * 1'000'000 + perSecond - 1) / perSecond;
  return std::max(kMinStepSpacingUs, lineUs);
}

bool StepDue(const StepGate& gate, int64_t nowUs) {
  return !gate.lastStepUs || nowUs - *gate.lastStepUs >= gate.spacingUs;
}

void StepDone(StepGate& gate, int64_t nowUs, const std::optional<std::string>& settings, int32_t frameBytes) {
  gate.lastStepUs = nowUs;
  gate.spacingUs = MinStepSpacingUs(settings, frameBytes);
}

}  // namespace Port
