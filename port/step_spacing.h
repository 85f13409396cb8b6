#pragma once
// How close two exchange steps may come. Qt's repeating timer keeps its schedule,
// so a tick delayed by a busy machine is followed by the next one almost at once;
// a step that early finds no reply yet and sends again while the controller may
// still be answering. The timer's owner therefore skips a tick that comes sooner
// than this after the step before. Qt-free, so the rule is tested on its own.
#include <cstdint>
#include <optional>
#include <string>

namespace Port {

// The floor between two steps, well under the 50 ms tick so an unloaded machine
// never loses one.
inline constexpr int64_t kMinStepSpacingUs = 40'000;

// Microseconds that must pass after a step that handed `frameBytes` bytes to the
// port before the next step may run: the floor, or the frame's time on the line
// plus 3.5 characters of silence (RTU framing) at the given line settings when
// that is longer. Unusable or unset settings give the floor.
int64_t MinStepSpacingUs(const std::optional<std::string>& settings, int32_t frameBytes);

// The timer owner's record of the step before. Skipping a tick keeps the timer's
// own schedule, so an unloaded machine still steps once per tick (re-arming after
// a late step would shift it for good); a skipped tick only gives the reply in
// flight one more period. The spacing counts from the end of the step before,
// when its frame had been handed over.
struct StepGate {
  std::optional<int64_t> lastStepUs;  // when the last step ended
  int64_t spacingUs = 0;              // how long the next one must wait after it
};

// Whether a tick at nowUs may run a step.
bool StepDue(const StepGate& gate, int64_t nowUs);

// A step ended at nowUs, having handed `frameBytes` bytes to the port.
void StepDone(StepGate& gate, int64_t nowUs, const std::optional<std::string>& settings, int32_t frameBytes);

}  // namespace Port
