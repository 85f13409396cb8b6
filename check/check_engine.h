#pragma once
// The controller check: the steps in order, each queueing its requests on the
// exchange ring between the idle poll's, and judging the replies the traffic tap
// reports. The clock's owner calls AdvanceCheck after every exchange step; the
// engine never sleeps or reads a clock. Stopping leaves the discrete outputs off
// and the stored address as it was.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/check_steps.h"
#include "check/operator_prompt.h"
#include "check/own_requests.h"
#include "check/recipe.h"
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

// Where a step stands; the engine's own bookkeeping.
struct StepProgress {
  int32_t phase = 0;                  // what the step does next
  int32_t item = 0;                   // output, input or analog point under test
  int32_t attempts = 0;               // attempts of the current request
  int32_t sent = 0;                   // link step: exchanges made
  std::array<int32_t, 4> failures{};  // link step: no answer, checksum, exception, a reply of another shape
  std::vector<int64_t> delaysUs;
  std::optional<uint64_t> request;  // ours, awaiting its outcome
  std::vector<uint8_t> positions;   // what it asked, for a repeat
  int64_t requestDeadlineMs = 0;
  std::vector<std::string> faults;  // what failed, in words
  std::optional<uint16_t> value;    // a value read earlier in the step (memory, inputs)
  std::vector<uint8_t> bytes;       // the memory step's first read
  int32_t passedItems = 0, failedItems = 0, skippedItems = 0;
  std::optional<Answer> answer;  // the operator's answer to the prompt shown
};

struct CheckState {
  bool running = false;  // steps under way, or the outputs being switched off after them
  bool stopped = false;  // ended by StopCheck
  CheckOptions options;
  std::vector<StepResult> steps;           // one per step of kAllSteps, in order
  size_t current = 0;                      // index into steps while running
  std::optional<Prompt> prompt;            // shown to the operator now
  std::optional<Version> protocolVersion;  // as the versions step read them
  std::optional<Version> softwareVersion;
  OwnRequests own;
  StepProgress progress;
  bool outputsTouched = false;  // outputs or analog outputs were written: switch off at the end
  bool analogTouched = false;
  int32_t shutdownPhase = 0;  // after the steps: outputs off, analog to 4 mA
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
bool CheckBusy(const CheckState& state);

// Failed when any step failed; Skipped when the check was stopped; Passed otherwise.
Verdict OverallVerdict(const CheckState& state);

}  // namespace Check
