#include "check/skipped_step.h"

#include "check/step_context.h"

namespace Check {

void RunStep(StepContext& c, SkippedStep& s, const Outcome*) {
  c.step().applies = s.applies;
  EndStep(c, Verdict::Skipped, s.note);
}

}  // namespace Check
