#include "check/check_engine.h"

#include "check/step_context.h"

namespace Check {
namespace {

// Which story a step runs, for this unit, program and bench.
StepState StepFor(StepId id, const CheckOptions& options) {
  switch (id) {
    case StepId::Link: return LinkStep{};
    case StepId::Versions: return VersionsStep{};
    case StepId::Outputs: return OutputsStep{};
    case StepId::Inputs:
      if (!options.recipe.loopback.empty()) return RigInputsStep{};
      if (options.attended) return OperatorInputsStep{};
      return SkippedStep{"нет стенда и оператора"};
    case StepId::Analog:
      if (!options.analogOutputs) return SkippedStep{"не применяется: нет аналоговых выходов", false};
      if (!options.attended) return SkippedStep{"нужен оператор"};
      return AnalogStep{};
    case StepId::Memory: return MemoryStep{};
  }
  return SkippedStep{};
}

void RunStep(StepContext&, std::monostate&, const Outcome*) {}

// The step under way, or the shutdown once the steps are over, with fresh state.
void BeginStep(StepContext& c) {
  CheckState& s = c.state;
  s.request = {};
  s.faults.clear();
  s.retries.clear();
  s.answer.reset();
  if (s.current >= s.steps.size()) {
    s.progress = ShutdownStep{};
    return;
  }
  s.progress = StepFor(c.step().id, s.options);
  c.step().verdict = Verdict::Running;
  if (c.link.events) c.link.events->StepStarted(c.step());
}

void Run(StepContext& c, const Outcome* out) {
  std::visit([&](auto& step) { RunStep(c, step, out); }, c.state.progress);
}

// Runs the step under way on `out`; a step that ends begins the next at once, so
// that no tick passes without a request of the check's while it has one to make.
void RunSteps(StepContext& c, const Outcome* out) {
  size_t step = c.state.current;
  Run(c, out);
  while (c.state.running && c.state.current != step) {
    step = c.state.current;
    BeginStep(c);
    Run(c, nullptr);
  }
}

// One tick of a running check: the outcome of its request judged, the next one queued.
void Advance(CheckState& state, CheckLink& link, int64_t nowMs) {
  StepContext c{state, link, nowMs};
  if (std::holds_alternative<std::monostate>(state.progress)) {
    BeginStep(c);
    return RunSteps(c, nullptr);
  }
  CheckRequest& request = state.request;
  if (request.id) {
    std::optional<Outcome> out = TakeOutcome(state.own, *request.id);
    if (!out) {
      // On the line it is the exchange's to judge, within its reply timeout.
      if (nowMs < request.deadlineMs || state.own.onLine == request.id) return;
      Forget(state.own, *request.id);  // never went out (closed port): it counts as unanswered
      out = Outcome{};
    }
    request.id.reset();
    return RunSteps(c, &*out);
  }
  if (request.positions.empty() || state.prompt || state.answer) return RunSteps(c, nullptr);
  SendAgain(c);  // the ring refused the last request: try it again
}

}  // namespace

void StartCheck(CheckState& state, const CheckOptions& options, int64_t nowMs) {
  state = CheckState{};
  state.options = options;
  state.running = true;
  state.startedMs = nowMs;
  for (StepId id : kAllSteps) {
    StepResult step;
    step.id = id;
    state.steps.push_back(step);
  }
}

void AdvanceCheck(CheckState& state, CheckLink& link, int64_t nowMs) {
  if (!state.running) return;
  Advance(state, link, nowMs);
  // An idle poll ahead of the request the check waits for, if never answered, must
  // not hold the check up; the window's own requests are repeated as ever.
  if (state.running && state.request.id) SendIdleOnce(link.exchange.txQueue);
}

void AnswerPrompt(CheckState& state, Answer answer) {
  if (!state.prompt) return;
  if (!state.prompt->yesNo && answer != Answer::Skip) return;
  if (!state.prompt->skip && answer == Answer::Skip) return;
  state.answer = answer;
}

void StopCheck(CheckState& state, CheckLink& link, int64_t nowMs) {
  // Once the steps are over only the switching off is left, and it runs to its end.
  if (!state.running || state.stopped || std::holds_alternative<ShutdownStep>(state.progress)) return;
  state.stopped = true;
  ClosePrompt(state, link);
  for (size_t i = state.current; i < state.steps.size(); ++i) {
    StepResult& step = state.steps[i];
    // A fault the step under way has already found stands: stopping must not
    // turn a unit that failed into one that merely went unchecked.
    const bool faultFound = i == state.current && !state.faults.empty();
    step.verdict = faultFound ? Verdict::Failed : Verdict::Skipped;
    step.note = faultFound ? JoinFaults(state.faults) + "; проверка остановлена" : "проверка остановлена";
    if (i == state.current && link.events) link.events->StepEnded(step);
  }
  if (state.request.id) Forget(state.own, *state.request.id);
  state.current = state.steps.size();
  StepContext c{state, link, nowMs};
  BeginStep(c);
  Run(c, nullptr);
  if (state.running && state.request.id) SendIdleOnce(link.exchange.txQueue);
}

bool CheckBusy(const CheckState& state) { return state.running; }

int32_t LinkExchangesMade(const CheckState& state) {
  const auto* link = std::get_if<LinkStep>(&state.progress);
  return link != nullptr ? link->sent : 0;
}

Verdict OverallVerdict(const CheckState& state) {
  for (const StepResult& step : state.steps)
    if (step.verdict == Verdict::Failed) return Verdict::Failed;
  if (state.stopped) return Verdict::Skipped;
  bool gap = false;
  for (const StepResult& step : state.steps) {
    if (step.verdict == Verdict::Pending || step.verdict == Verdict::Running) return Verdict::Pending;
    gap = gap || (step.verdict == Verdict::Skipped && step.applies);
  }
  return gap ? Verdict::Skipped : Verdict::Passed;
}

}  // namespace Check
