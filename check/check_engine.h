#pragma once
// The controller check's sequencer: the steps in order, each a story of its own
// (check/*_step.*) that queues its requests on the exchange ring between the idle
// poll's and judges the replies the traffic tap reports. The clock's owner calls
// AdvanceCheck after every exchange step; the engine never sleeps or reads a
// clock. Stopping leaves the discrete outputs off and the stored address as it was.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "check/analog_step.h"
#include "check/check_steps.h"
#include "check/link_step.h"
#include "check/memory_step.h"
#include "check/operator_inputs_step.h"
#include "check/operator_prompt.h"
#include "check/outputs_step.h"
#include "check/own_requests.h"
#include "check/recipe.h"
#include "check/rig_inputs_step.h"
#include "check/shutdown_step.h"
#include "check/skipped_step.h"
#include "check/versions_step.h"
#include "exchange/Modbus_lib.h"
#include "exchange/variant.h"

namespace Check {

struct CheckOptions {
  Recipe recipe;
  bool attended = true;       // an operator answers prompts (the window); false: operator steps are skipped
  bool analogOutputs = true;  // the full program: the 4-20 mA step runs
};

// News for the window or the bench program; every call is optional.
class CheckEvents {
 public:
  virtual ~CheckEvents() = default;
  virtual void StepStarted(const StepResult&) {}
  virtual void StepEnded(const StepResult&) {}
  virtual void PromptShown(const Prompt&) {}
  virtual void PromptClosed() {}
  virtual void CheckEnded() {}
};

// What the engine works on: the exchange state it queues on, the program's
// variant (status block, versions, analog panel), and where news goes.
struct CheckLink {
  Modbus::ExchangeState& exchange;
  const Modbus::Variant& variant;
  CheckEvents* events = nullptr;
};

// The check's one request awaiting its outcome, and what it asked, for another try.
struct CheckRequest {
  std::optional<uint64_t> id;  // none: answered, or refused by the ring
  std::vector<uint8_t> positions;
  std::string subject;  // what it checks, after "при проверке": "выхода 9"
  int32_t attempts = 0;
  int64_t deadlineMs = 0;  // by then it must at least have gone out
};

// The step under way, in the state of its own story (one file each); the
// shutdown after the steps. Nothing before the first tick.
using StepState = std::variant<std::monostate, LinkStep, VersionsStep, OutputsStep, RigInputsStep, OperatorInputsStep,
                               AnalogStep, MemoryStep, SkippedStep, ShutdownStep>;

struct CheckState {
  bool running = false;  // steps under way, or the outputs being switched off after them
  bool stopped = false;  // ended by StopCheck
  CheckOptions options;
  std::vector<StepResult> steps;           // one per step of kAllSteps, in order
  size_t current = 0;                      // index into steps while running
  std::optional<Prompt> prompt;            // shown to the operator now
  std::optional<Answer> answer;            // the operator's answer to it, until the step takes it
  std::optional<Version> protocolVersion;  // as the versions step read them
  std::optional<Version> softwareVersion;
  OwnRequests own;
  StepState progress;
  CheckRequest request;
  std::vector<std::string> faults;   // what the step under way found wrong, in words
  std::vector<std::string> retries;  // the step's requests sent again after a link failure, in words
  bool outputsTouched = false;       // outputs or analog outputs were written: switch off at the end
  bool analogTouched = false;
  int64_t startedMs = 0;
  int64_t endedMs = 0;
};

// Starts a check from its first step; a running one starts over.
void StartCheck(CheckState& state, const CheckOptions& options, int64_t nowMs);

// One tick, after the exchange step: takes the outcome of the check's request,
// judges it, and queues the next one. nowMs: the owner's monotonic clock.
void AdvanceCheck(CheckState& state, CheckLink& link, int64_t nowMs);

// The operator's answer to the prompt shown; ignored when none is shown.
void AnswerPrompt(CheckState& state, Answer answer);

// Ends the check at once: the step under way and those after it are "Пропущено".
// Queues the outputs off (and the analog outputs to 4 mA) when the check touched them.
void StopCheck(CheckState& state, CheckLink& link, int64_t nowMs);

// Running, or still switching the outputs off after its steps (or a stop).
// Exchanges the link step has made so far; 0 while another step runs.
int32_t LinkExchangesMade(const CheckState& state);

bool CheckBusy(const CheckState& state);

// Failed when any step failed; Skipped when the check was stopped, or when a step
// that applies to this unit was skipped (not all was checked); Passed otherwise.
Verdict OverallVerdict(const CheckState& state);

}  // namespace Check
