#include "check/shutdown_step.h"

#include "check/step_context.h"
#include "exchange/controller_map.h"

namespace Check {

namespace Map = Modbus::Controller;

void RunStep(StepContext& c, ShutdownStep& s, const Outcome* out) {
  if (out && TryAgain(c, *out)) return;
  if (!s.outputsDone) {
    s.outputsDone = true;
    if (c.state.outputsTouched) return Send(c, WriteRegister(Map::kOutputs, 0), "выключения выходов");
  }
  if (c.state.analogTouched && s.analogDone < Map::kAnalogCount)
    return Send(c, WriteRegister(Map::kAnalogFirst + s.analogDone++, 0), "выключения аналоговых выходов");
  c.state.running = false;
  c.state.endedMs = c.nowMs;
  if (c.link.events) c.link.events->CheckEnded();
}

}  // namespace Check
