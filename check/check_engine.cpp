#include "check/check_engine.h"

namespace Check {

void StartCheck(CheckState& state, const CheckOptions& options, int64_t nowMs) {
  state = CheckState{};
  state.options = options;
  state.running = true;
  state.startedMs = nowMs;
  for (StepId id : kAllSteps) state.steps.push_back({id, Verdict::Pending, {}, {}});
}

void AdvanceCheck(CheckState&, CheckLink&, int64_t) {}
void AnswerPrompt(CheckState&, Answer) {}
void StopCheck(CheckState& state, CheckLink&, int64_t) {
  state.running = false;
  state.stopped = true;
}
bool CheckBusy(const CheckState& state) { return state.running; }
Verdict OverallVerdict(const CheckState&) { return Verdict::Pending; }

}  // namespace Check
