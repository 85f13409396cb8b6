#include "port/step_spacing.h"

#include <algorithm>

namespace Port {

int64_t CharacterUs(const Module2::LineSettings& line) {
  if (line.baud <= 0) return 0;
  const int64_t perSecond = 2 * static_cast<int64_t>(line.baud);
  return (Module2::CharacterHalfBits(line) * 1'000'000 + perSecond - 1) / perSecond;
}

int64_t MinStepSpacingUs(int64_t characterUs, int32_t frameBytes) {
  if (frameBytes <= 0) return kMinStepSpacingUs;
  // (bytes + 3.5) characters, rounded up.
  const int64_t lineUs = (characterUs * (2 * static_cast<int64_t>(frameBytes) + 7) + 1) / 2;
  return std::max(kMinStepSpacingUs, lineUs);
}

bool StepDue(const StepGate& gate, int64_t nowUs) {
  return !gate.lastStepUs || nowUs - *gate.lastStepUs >= gate.spacingUs;
}

void StepDone(StepGate& gate, int64_t nowUs, int64_t characterUs, int32_t frameBytes) {
  if (frameBytes <= 0) return;
  gate.lastStepUs = nowUs;
  gate.spacingUs = MinStepSpacingUs(characterUs, frameBytes);
}

}  // namespace Port
