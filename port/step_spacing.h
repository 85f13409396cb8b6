#pragma once
// How close two exchange steps may come. Qt's repeating timer keeps its schedule,
// so a tick delayed by a busy machine is followed by the next one almost at once;
// a step that early finds no reply yet and sends again while the controller may
// still be answering. The timer's owner therefore skips a tick that comes sooner
// than this after the step before. Qt-free, so the rule is tested on its own.
#include <cstdint>
#include <optional>

#include "config/line_settings.h"

namespace Port {

// The floor between two steps, well under the 50 ms tick so an unloaded machine
// never loses one.
inline constexpr int64_t kMinStepSpacingUs = 40'000;

// Microseconds that must pass after a step that handed `frameBytes` bytes to the
// port before the next step may run: the floor, or the frame's time on the line
// plus 3.5 characters of silence (RTU framing) when that is longer. characterUs:
// one character on the line (0: unknown).
int64_t MinStepSpacingUs(int64_t characterUs, int32_t frameBytes);

// One character on the line in microseconds, rounded up: start, data, parity and
// stop bits at the line's speed.
int64_t CharacterUs(const Module2::LineSettings& line);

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

// A step ended at nowUs, having handed `frameBytes` bytes to the port. Only a step
// that sent counts: one that waited for a reply leaves the spacing as it was, so
// the reply is judged on the first tick after its time is up.
void StepDone(StepGate& gate, int64_t nowUs, int64_t characterUs, int32_t frameBytes);

}  // namespace Port
