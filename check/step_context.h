#pragma once
// What a step of the check works with while it runs, and the moves every step
// makes: sending the check's request (again, when it went unanswered), prompting
// the operator, noting a fault, ending the step.
//
// A step is a function RunStep(StepContext&, <its state>&, const Outcome*): called
// with no outcome when it begins and on ticks when it has no request out (a prompt
// shown), and with the outcome of each request it sent. It ends by EndStep; the
// sequencer then begins the next.
#include <cstdint>
#include <string>
#include <vector>

#include "check/check_engine.h"
#include "check/item_tally.h"

namespace Check {

struct StepContext {
  CheckState& state;
  CheckLink& link;
  int64_t nowMs;  // the owner's clock, for prompts' deadlines
  StepResult& step() { return state.steps[state.current]; }
  const Recipe& recipe() const { return state.options.recipe; }
};

// A new request of the check, `positions` as for Modbus::PublishRequest; `subject`
// says what it checks, as "при проверке <subject>" reads ("выхода 9").
void Send(StepContext& c, std::vector<uint8_t> positions, std::string subject);
// The same request once more: another try, or another read of the same thing.
void SendAgain(StepContext& c);
// A try the link failed (LinkFailed) is sent again while tries are left, and the
// retry is noted for the record: true when it was, and the step waits for that one.
bool TryAgain(StepContext& c, const Outcome& out);
// TryAgain, and when the link has failed every try, the step ends "Не годен" with
// "нет связи при проверке <subject>": the unit's function was never seen, so no
// fault of it is named. True when the outcome is dealt with.
bool Repeat(StepContext& c, const Outcome& out);

// The status poll of this program; one register read or written.
std::vector<uint8_t> StatusRead(const StepContext& c);
std::vector<uint8_t> ReadRegisters(int32_t reg, int32_t count);
std::vector<uint8_t> WriteRegister(int32_t reg, int32_t value);

void ShowPrompt(StepContext& c, Prompt prompt);
void ClosePrompt(CheckState& state, CheckLink& link);

// A fault of the step under way, in words; said once however often it is found.
void AddFault(StepContext& c, const std::string& fault);
// "a; b; c".
std::string JoinFaults(const std::vector<std::string>& faults);

// Ends the step under way with `verdict` and `note` (by default its faults).
void EndStep(StepContext& c, Verdict verdict, std::string note = {});

// Ends a step of items: Failed when an item failed; Skipped when one was skipped or
// none was judged; Passed otherwise. The note: the faults, then "не проверено:
// вход 4, вход 5"; "пропущено оператором" when every item was skipped.
void EndItems(StepContext& c, const ItemTally& items);

}  // namespace Check
