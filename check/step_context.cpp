#include "check/step_context.h"

#include <algorithm>

#include "check/reply_reading.h"
#include "exchange/controller_map.h"
#include "exchange/register_requests.h"

namespace Check {
namespace {

// A request of the check not answered in this many tries fails its step.
constexpr int32_t kAttempts = 3;
// A request that has not even gone out by then (a closed port) counts as unanswered:
// this long, and the reply timeout of the request that may be on the line ahead of it.
constexpr int64_t kRequestDeadlineMs = 2000;

}  // namespace

void SendAgain(StepContext& c) {
  CheckRequest& r = c.state.request;
  r.attempts += 1;
  r.id = PublishOwn(c.state.own, c.link.exchange.txQueue, r.positions);
  r.deadlineMs = c.nowMs + kRequestDeadlineMs + c.link.exchange.Pace.replyTimeoutUs / 1000;
}

void Send(StepContext& c, std::vector<uint8_t> positions, std::string subject) {
  c.state.request.positions = std::move(positions);
  c.state.request.subject = std::move(subject);
  c.state.request.attempts = 0;
  SendAgain(c);
}

bool TryAgain(StepContext& c, const Outcome& out) {
  if (!LinkFailed(out) || c.state.request.attempts >= kAttempts) return false;
  c.state.retries.push_back("проверка " + c.state.request.subject + ": " + FaultText(out));
  SendAgain(c);
  return true;
}

bool Repeat(StepContext& c, const Outcome& out) {
  if (TryAgain(c, out)) return true;
  if (!LinkFailed(out)) return false;
  AddFault(c, "нет связи при проверке " + c.state.request.subject + ": " + FaultText(out) + ", попыток " +
                  std::to_string(c.state.request.attempts));
  EndStep(c, Verdict::Failed);
  return true;
}

std::vector<uint8_t> ReadRegisters(int32_t reg, int32_t count) {
  const auto positions = Modbus::ReadRegistersPositions(reg, count);
  return {positions.begin(), positions.end()};
}

std::vector<uint8_t> WriteRegister(int32_t reg, int32_t value) {
  const auto positions = Modbus::WriteRegisterPositions(reg, value);
  return {positions.begin(), positions.end()};
}

std::vector<uint8_t> StatusRead(const StepContext& c) {
  return ReadRegisters(Modbus::Controller::kStatusBlock, c.link.variant.statusRegisterCount);
}

void ShowPrompt(StepContext& c, Prompt prompt) {
  c.state.prompt = std::move(prompt);
  c.state.answer.reset();
  if (c.link.events) c.link.events->PromptShown(*c.state.prompt);
}

void ClosePrompt(CheckState& state, CheckLink& link) {
  if (!state.prompt) return;
  state.prompt.reset();
  if (link.events) link.events->PromptClosed();
}

void AddFault(StepContext& c, const std::string& fault) {
  auto& faults = c.state.faults;
  if (std::find(faults.begin(), faults.end(), fault) == faults.end()) faults.push_back(fault);
}

std::string JoinFaults(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& f : faults) text += (text.empty() ? "" : "; ") + f;
  return text;
}

void EndStep(StepContext& c, Verdict verdict, std::string note) {
  ClosePrompt(c.state, c.link);
  StepResult& step = c.step();
  // The tries the link needed stand in the record, even of a step that passed.
  if (!c.state.retries.empty())
    step.values.push_back({"Сбои связи, запрос повторён", JoinFaults(c.state.retries), "", false});
  step.verdict = verdict;
  step.note = note.empty() ? JoinFaults(c.state.faults) : std::move(note);
  if (c.link.events) c.link.events->StepEnded(step);
  c.state.current += 1;
}

void EndItems(StepContext& c, const ItemTally& items) {
  const Verdict verdict = items.failed > 0                              ? Verdict::Failed
                          : !items.skipped.empty() || items.passed == 0 ? Verdict::Skipped
                                                                        : Verdict::Passed;
  std::string note = JoinFaults(c.state.faults);
  if (items.passed == 0 && items.failed == 0 && !items.skipped.empty()) {
    note = "пропущено оператором";
  } else if (!items.skipped.empty()) {
    std::string names;
    for (const std::string& item : items.skipped) names += (names.empty() ? "" : ", ") + item;
    note += (note.empty() ? "" : "; ") + std::string("не проверено: ") + names;
  }
  EndStep(c, verdict, note);
}

}  // namespace Check
